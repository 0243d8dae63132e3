// The folder where zype-host keeps what it writes itself: the last-good copy
// of each configuration. The package's is /var/lib/zype (owned by proxy,
// 0700); --state-dir chooses another. Without the option the folder lies
// beside the program's prefix: /usr/bin/zype-host uses /var/lib/zype,
// PREFIX/bin/zype-host uses PREFIX/var/lib/zype.
#pragma once

#include <functional>
#include <string>

// The folder for the program at `programPath` when no option names one.
std::string DefaultStateFolder(const std::string &programPath);

// Chooses the folder for this process; an empty text picks the default.
void UseStateFolder(std::string folder);

// The folder in force (the default until UseStateFolder names another).
const std::string &StateFolder();

// Makes the folder or accepts it as the helper's own (a folder, no link, of
// the helper's user, not writable by others); false with a reason otherwise.
bool PrepareStateFolder(std::string &reason);

// Accepts the folder where --stats writes the counters' files, checked as the
// state folder is (a folder, no link, of the helper's user, not writable by
// others) but never made: it is shared with the collector that reads it.
// False with a reason otherwise.
bool CheckStatsFolder(const std::string &folder, std::string &reason);

// PrepareStateFolder for one user of the folder, whose `state` keeps the
// answer (0 not yet prepared, 1 ready, -1 unusable): the first call prepares
// it and, when it cannot serve, says "zype-host: WARNING: REASON; " followed
// by `consequence`; later calls give the kept answer.
bool PrepareStateFolderOnce(int &state, const std::function<void(const std::string &)> &say,
                            const std::string &consequence);

// The state file kept for the configuration at `configPath`: its file name,
// a short hash of the whole path (two files of one name in different folders
// keep different copies) and `suffix`, in the state folder.
std::string StateFileFor(const std::string &configPath, const std::string &suffix);
