#include "DatabaseSnapshot.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>

#include "Guard.h"
#include "ZyPort/File.h"
#include "ZyPort/FileMark.h"
#include "ZyPort/FileText.h"
#include "ZyPort/Module.h"
#include "ZyPort/System.h"

namespace Zidarir {

namespace {

// Offsets in the file are 32-bit: no database is larger.
constexpr uint64_t kMaxDatabaseSize = 0xFFFFFFFFu;

std::string Hex8(uint32_t value)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

bool Fail(std::string *why, const std::string &reason)
{
    if (why != nullptr)
        *why = reason;
    return false;
}

// The snapshot's name for the source whose file starts with `head`: the
// source's path, the size and the checksum the header states. Empty when the
// bytes start no database.
std::string SnapshotName(const std::string &source, const std::string &head)
{
    if (head.size() < kDbHeaderSize || std::memcmp(head.data(), kDbMagic, sizeof kDbMagic) != 0)
        return std::string();
    const auto *bytes = reinterpret_cast<const unsigned char *>(head.data());
    return Hex8(DbHash(source)) + "-" + Hex8(ReadLe32(bytes + kHdrFileSize)) +
           Hex8(ReadLe32(bytes + kHdrChecksum)) + ".zrdb";
}

// The snapshot's name for the source when the file `path` (the source or a
// copy of it) is as long as its header says; else empty.
std::string WholeName(const std::string &source, const std::string &path, std::string &head)
{
    ZyPort::FileIdentity identity;
    if (!ZyPort::ReadFileStart(path, kDbHeaderSize, head) || head.size() != kDbHeaderSize ||
        !ZyPort::IdentifyFile(path, identity) ||
        identity.size !=
            ReadLe32(reinterpret_cast<const unsigned char *>(head.data()) + kHdrFileSize))
        return std::string();
    return SnapshotName(source, head);
}

// A snapshot file in use: mapped, and marked (ZyPort/FileMark.h) for as long
// as this process maps it. The last user of the file, in this process or any
// other, removes it when it lets it go.
struct SnapshotUse {
    std::optional<RatingDbFile> file{std::in_place};
    ZyPort::FileMark mark;
    std::string path;

    ~SnapshotUse()
    {
        if (path.empty())
            return;
        file.reset(); // unmapped first: Windows removes no mapped file
        mark.Release();
        ForgetSnapshot(path);
    }
};

// The snapshot file at `path`, marked, still at its name and verified whole;
// null when it fails. `mark` is taken over when it is held (the writer's mark
// on the file it published).
std::shared_ptr<const RatingDbFile> Verified(const std::string &path, std::string *why,
                                             ZyPort::FileMark mark = ZyPort::FileMark())
{
    auto use = std::make_shared<SnapshotUse>();
    use->mark = std::move(mark);
    // A user that removes it when it lets it go removes it under the only
    // mark: a file marked here is kept, one removed meanwhile is not used.
    if ((!use->mark.Held() && !use->mark.Share(path)) || !use->mark.StillAt(path)) {
        Fail(why, "the snapshot " + path + " went while it was opened");
        return nullptr;
    }
    if (!use->file->Open(path, why)) {
        use->mark.Release();
        return nullptr; // a damaged file is the caller's to replace
    }
    use->path = path;
    return std::shared_ptr<const RatingDbFile>(use, &*use->file);
}

DatabaseSnapshot InMemory(const std::string &source, std::string *why)
{
    std::string bytes, reason;
    if (!ZyPort::ReadTextFile(source, kMaxDatabaseSize, bytes, reason)) {
        Fail(why, reason);
        return {};
    }
    auto file = std::make_shared<RatingDbFile>();
    if (!file->Adopt(std::move(bytes), why))
        return {};
    return {std::move(file), std::string()};
}

// A name for a copy under way, unique among the processes and threads that
// share the folder.
std::string PartName(const std::string &source)
{
    static std::atomic<uint32_t> counter{0};
    return "." + Hex8(DbHash(source)) + "." + std::to_string(ZyPort::GetProcessId()) + "." +
           std::to_string(++counter) + ".part";
}

} // namespace

DatabaseSnapshot TakeSnapshot(const std::string &source, const std::string &folder,
                              std::string *why)
{
    if (folder.empty())
        return InMemory(source, why);
    // Another process may have made this snapshot already.
    std::string head;
    const std::string existing = WholeName(source, source, head);
    if (!existing.empty())
        if (auto file = Verified(folder + existing, nullptr))
            return {std::move(file), folder + existing};
    const std::string part = folder + PartName(source);
    uint32_t code = 0;
    if (!ZyPort::CopyToNewFile(source, part, kMaxDatabaseSize, &code)) {
        Fail(why, FileProblem(code));
        return {};
    }
    // The copy is named after its own header: a copy caught half-written
    // under a whole header fails the verification below.
    const std::string name = WholeName(source, part, head);
    if (name.empty()) {
        RatingDbFile probe;
        if (probe.Open(part, why) || why == nullptr || why->empty())
            Fail(why, "not a rating database");
        ZyPort::RemoveFile(part);
        return {};
    }
    const std::string path = folder + name;
    // A file already of that name that does not verify is a damaged leftover:
    // it is replaced once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Marked before it has its name, so that no sweeper finds it unused.
        ZyPort::FileMark mark;
        mark.Share(part);
        switch (ZyPort::PublishFile(part, path)) {
        case ZyPort::PublishResult::Published:
            if (auto file = Verified(path, why, std::move(mark)))
                return {std::move(file), path};
            ZyPort::RemoveFile(path);
            return {};
        case ZyPort::PublishResult::Exists:
            mark.Release();
            if (auto file = Verified(path, nullptr)) {
                ZyPort::RemoveFile(part);
                return {std::move(file), path};
            }
            ForgetSnapshot(path); // damaged and unused: replaced
            break;
        case ZyPort::PublishResult::Failed:
            attempt = 2;
            break;
        }
    }
    ZyPort::RemoveFile(part);
    Fail(why, "the snapshot cannot be written in " + folder);
    return {};
}

std::string SnapshotFolder(const std::string &configured)
{
    const char separator = ZyPort::PathSeparator();
    const auto ensure = [separator](std::string folder) {
        uint32_t error = 0;
        while (folder.size() > 1 && (folder.back() == '/' || folder.back() == separator))
            folder.pop_back();
        return ZyPort::EnsurePrivateFolder(folder.c_str(), &error) ? folder + separator
                                                                   : std::string();
    };
    if (!configured.empty())
        return ensure(configured);
    const std::string user =
        ensure(ZyPort::TemporaryFolderPath() + "zype-" + std::to_string(ZyPort::CurrentUserId()));
    return user.empty() ? user : ensure(user + "ratings");
}

bool ForgetSnapshot(const std::string &path)
{
    ZyPort::FileMark only;
    return only.TakeOnly(path) && only.StillAt(path) && ZyPort::RemoveFile(path);
}

void SweepSnapshots(const std::string &folder)
{
    if (folder.empty())
        return;
    std::error_code ec;
    std::filesystem::directory_iterator it(std::filesystem::path(folder), ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::string path = folder + name;
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".zrdb") == 0) {
            ForgetSnapshot(path);
            continue;
        }
        // ".<hash>.<pid>.<n>.part": unmarked while it is written, but its
        // writer runs.
        const size_t pidAt = name.find('.', 1);
        if (name.size() < 6 || name[0] != '.' || pidAt == std::string::npos ||
            name.compare(name.size() - 5, 5, ".part") != 0)
            continue;
        const uint32_t writer =
            static_cast<uint32_t>(std::strtoul(name.c_str() + pidAt + 1, nullptr, 10));
        if (writer != 0 && !ZyPort::IsProcessRunning(writer))
            ForgetSnapshot(path);
    }
}

LiveDatabase::LiveDatabase(std::string source, std::string folder, uint32_t intervalMs,
                           Report report)
    : m_source(std::move(source)), m_folder(std::move(folder)), m_intervalMs(intervalMs),
      m_report(std::move(report))
{}

bool LiveDatabase::Start(uint32_t nowMs, std::string *why)
{
    Guard guard(m_lock);
    m_missing = !ZyPort::IdentifyFile(m_source, m_seen);
    DatabaseSnapshot snapshot = TakeSnapshot(m_source, m_folder, why);
    if (!snapshot.file)
        return false;
    m_current = std::move(snapshot);
    m_lastLookMs = nowMs;
    return true;
}

std::shared_ptr<const RatingDbFile> LiveDatabase::Current(uint32_t nowMs)
{
    {
        Guard guard(m_lock);
        if (m_looking || nowMs - m_lastLookMs < m_intervalMs)
            return m_current.file;
        m_looking = true;
        m_lastLookMs = nowMs;
    }
    // Other threads go on rating from the database in force meanwhile.
    DatabaseSnapshot fresh = Look();
    Guard guard(m_lock);
    m_looking = false;
    if (!fresh.file)
        return m_current.file;
    // The earlier snapshot goes with its last rating under way here, and its
    // file with its last user in any process.
    m_current = std::move(fresh);
    return m_current.file;
}

std::string LiveDatabase::SnapshotPath()
{
    Guard guard(m_lock);
    return m_current.path;
}

DatabaseSnapshot LiveDatabase::Look()
{
    ZyPort::FileIdentity identity;
    if (!ZyPort::IdentifyFile(m_source, identity)) {
        if (!m_missing)
            m_report("rating database \"" + m_source +
                     "\" has gone; rating goes on from the database loaded before");
        m_missing = true;
        return {};
    }
    if (!m_missing && identity == m_seen)
        return {};
    m_missing = false;
    m_seen = identity;
    std::string why;
    DatabaseSnapshot snapshot = TakeSnapshot(m_source, m_folder, &why);
    if (!snapshot.file) {
        m_report("rating database \"" + m_source + "\" changed but cannot be used: " + why +
                 "; rating goes on from the database loaded before");
        return {};
    }
    if (!snapshot.path.empty() && snapshot.path == m_current.path)
        return {}; // the same content
    return snapshot;
}

} // namespace Zidarir
