// Sections that another user or a hostile process placed under the name: the
// reader refuses anything but a regular shared-memory object owned by its
// own effective user or by root. The test plays that other party with the
// system's own calls on the shared-memory folder.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "ZyPort/SharedMemory.h"
#include "ZyPort/Types.h"

namespace {

constexpr uid_t kNobody = 65534;

struct Planted {
    std::string name; // the section name the reader asks for
    std::string path; // where the object lies
    explicit Planted(const char *stem)
        : name(std::string("Global\\") + stem + std::to_string(getpid())), path("/dev/shm/" + name)
    {}
    ~Planted() { unlink(path.c_str()); }
};

TEST(SharedMemoryOwner, ForeignOrIrregularObjectsAreRefused)
{
    struct Case {
        const char *stem;
        bool (*plant)(const Planted &);
        uint32_t error; // 0: opened
    } cases[] = {
        {"zyport_own_",
         [](const Planted &p) {
             const int fd = shm_open(("/" + p.name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
             return fd >= 0 && ftruncate(fd, 4096) == 0 && close(fd) == 0;
         },
         0},
        {"zyport_fifo_", [](const Planted &p) { return mkfifo(p.path.c_str(), 0600) == 0; },
         ZyPort::kErrAccessDenied},
        {"zyport_foreign_",
         [](const Planted &p) {
             const int fd = shm_open(("/" + p.name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
             const bool ok =
                 fd >= 0 && ftruncate(fd, 4096) == 0 && fchown(fd, kNobody, kNobody) == 0;
             if (fd >= 0)
                 close(fd);
             return ok;
         },
         ZyPort::kErrAccessDenied},
        {"zyport_link_",
         [](const Planted &p) { return symlink("/etc/passwd", p.path.c_str()) == 0; },
         31u}, // ERROR_GEN_FAILURE: the link is not followed
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stem);
        Planted planted(c.stem);
        if (!c.plant(planted)) {
            // Only root can give an object to another user.
            ASSERT_NE(geteuid(), 0u);
            continue;
        }
        uint32_t error = 0;
        ZyPort::MappingHandle mapping = ZyPort::OpenMapping(planted.name.c_str(), &error);
        EXPECT_EQ(mapping != nullptr, c.error == 0);
        EXPECT_EQ(error, c.error);
        if (mapping != nullptr)
            ZyPort::CloseMapping(mapping, &error);
    }
}

} // namespace
