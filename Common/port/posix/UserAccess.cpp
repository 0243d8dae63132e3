#include "ZyPort/UserAccess.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Fd.h"

namespace ZyPort {

namespace {

// 0 when the user may use it, else the errno of the refusal.
int TryOne(const AccessCheck &check)
{
    if (check.folder)
        return access(check.path.c_str(), R_OK | W_OK | X_OK) == 0 ? 0 : errno;
    const int fd = open(check.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno;
    close(fd);
    return 0;
}

void TakeResults(std::vector<AccessCheck> &checks, const std::vector<int> &errors)
{
    for (size_t i = 0; i < checks.size(); ++i)
        checks[i].problem = errors[i] == 0 ? std::string() : std::strerror(errors[i]);
}

} // namespace

bool CheckAccessAs(const std::string &user, std::vector<AccessCheck> &checks, std::string &reason)
{
    errno = 0;
    const passwd *entry = getpwnam(user.c_str());
    if (entry == nullptr) {
        reason = "no user " + user + (errno != 0 ? std::string(": ") + std::strerror(errno) : "");
        return false;
    }
    const uid_t uid = entry->pw_uid;
    const gid_t gid = entry->pw_gid;
    std::vector<int> errors(checks.size(), 0);
    if (geteuid() == uid && getuid() == uid) {
        for (size_t i = 0; i < checks.size(); ++i)
            errors[i] = TryOne(checks[i]);
        TakeResults(checks, errors);
        return true;
    }
    if (geteuid() != 0) {
        reason = "checking as " + user + " needs root (run the check as root, or as " + user + ")";
        return false;
    }
    int channel[2];
    if (pipe(channel) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    const pid_t child = fork();
    if (child < 0) {
        reason = std::strerror(errno);
        close(channel[0]);
        close(channel[1]);
        return false;
    }
    if (child == 0) {
        close(channel[0]);
        // Groups first, then the group, then the user: after setuid nothing
        // else can be changed.
        if (initgroups(user.c_str(), gid) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
            _exit(2);
        for (size_t i = 0; i < checks.size(); ++i)
            errors[i] = TryOne(checks[i]);
        const char *data = reinterpret_cast<const char *>(errors.data());
        size_t left = errors.size() * sizeof(int);
        while (left > 0) {
            const ssize_t n = write(channel[1], data, left);
            if (n <= 0)
                _exit(3);
            data += n;
            left -= static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(channel[1]);
    Posix::Fd from{channel[0]};
    char *data = reinterpret_cast<char *>(errors.data());
    size_t got = 0;
    const size_t want = errors.size() * sizeof(int);
    while (got < want) {
        const ssize_t n = read(from.fd, data + got, want - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || got != want) {
        reason = "cannot take the identity of " + user;
        return false;
    }
    TakeResults(checks, errors);
    return true;
}

} // namespace ZyPort
