// Whether another user (the proxy's, say) may use files: each one tried with
// that user's identity, groups included.
#pragma once

#include <string>
#include <vector>

namespace ZyPort {

struct AccessCheck {
    std::string path;
    bool folder = false; // a folder the user reads, writes and enters; else a file it reads
    std::string problem; // out: the system's text of the refusal; empty when allowed
};

// Tries every check as `user` (POSIX: in a child process that takes the
// user's groups, group and id, then opens each file or tests each folder;
// only root can do so, or the user itself, which tries them in place).
// False with the reason when the checks could not be run (an unknown user,
// not root, a system without users to switch to).
bool CheckAccessAs(const std::string &user, std::vector<AccessCheck> &checks, std::string &reason);

} // namespace ZyPort
