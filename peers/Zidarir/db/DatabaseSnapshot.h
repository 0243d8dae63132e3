// The database a running library rates from, kept apart from the file that the
// administrator changes. A mapped file that is cut short or rewritten in place
// faults or changes under its readers; a snapshot is a copy that nobody
// changes: written under a temporary name, verified whole (header, checksum,
// every region) and only then used. Every process that takes a snapshot of the
// same content in the same folder maps the same file, so the pages are in
// memory once for all of them; the last of them to let it go removes it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "RatingDb.h"
#include "ZyPort/FileCopy.h"
#include "ZyPort/Sync.h"

namespace Zidarir {

struct DatabaseSnapshot {
    std::shared_ptr<const RatingDbFile> file; // null: no usable database
    std::string path;                         // the snapshot file; empty for a copy in memory
};

// A snapshot of the database file `source`. With a folder (ending in a
// separator): the file there named after the source and the size and checksum
// its header states, reused when it exists and verifies, else copied from the
// source and installed without replacing anything. With an empty folder: a copy
// in this process's own memory. A null file with the reason in *why (may be
// null) when the source is missing, half-written or damaged.
DatabaseSnapshot TakeSnapshot(const std::string &source, const std::string &folder,
                              std::string *why);

// Removes the snapshot file at `path` when no process marks it (none maps
// it); true when it was removed.
bool ForgetSnapshot(const std::string &path);

// Removes the snapshots in `folder` that no process uses (their users ended,
// also when killed) and the copies under way whose writers are gone.
void SweepSnapshots(const std::string &folder);

// The folder for snapshots: `configured` when it is not empty, else
// "zype-<user>/ratings/" in the user's temporary folder; created readable by
// its owner only (an own folder open to others is narrowed). Empty when it
// cannot be made or is not ours (another owner, a link): each process then
// keeps its own copy in memory.
std::string SnapshotFolder(const std::string &configured);

// The database in force for one source file. Every call of Current may look at
// the source (size, modification time and file identity), at most once per
// interval; when it changed, a new snapshot is taken, and it replaces the one
// in force only when it verifies. Until then every rating comes from the last
// database that verified, whatever happens to the file. A rating that holds a
// database keeps it whole, however many changes follow. Any thread.
class LiveDatabase {
public:
    using Report = std::function<void(const std::string &)>;

    // report receives, in words, each change of the source that cannot be used.
    LiveDatabase(std::string source, std::string folder, uint32_t intervalMs, Report report);

    // The first snapshot; false with the reason (the database cannot be used).
    bool Start(uint32_t nowMs, std::string *why);

    // The database in force at nowMs (a millisecond clock; wraps).
    std::shared_ptr<const RatingDbFile> Current(uint32_t nowMs);

    // The snapshot file in force (empty for a copy in memory).
    std::string SnapshotPath();

private:
    // Looks at the source; a snapshot when it changed and checks whole.
    DatabaseSnapshot Look();

    const std::string m_source;
    const std::string m_folder;
    const uint32_t m_intervalMs;
    const Report m_report;
    ZyPort::RecursiveLock m_lock;
    DatabaseSnapshot m_current;
    uint32_t m_lastLookMs = 0;
    bool m_looking = false;
    // Written only by the one thread that looks (m_looking).
    ZyPort::FileIdentity m_seen;
    bool m_missing = false;
};

} // namespace Zidarir
