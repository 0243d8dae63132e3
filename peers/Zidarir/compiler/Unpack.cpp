#include "Unpack.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <vector>

namespace Zidarir {

namespace {

using Reader = std::unique_ptr<struct archive, int (*)(struct archive *)>;

std::string Problem(struct archive *archive, const std::string &what)
{
    const char *text = archive != nullptr ? archive_error_string(archive) : nullptr;
    return what + (text != nullptr ? std::string(": ") + text : std::string());
}

// Null with why when the file is no tar archive (plain or gzip-compressed).
Reader OpenArchive(const std::string &path, std::string &why)
{
    Reader reader(archive_read_new(), archive_read_free);
    if (reader) {
        archive_read_support_filter_gzip(reader.get());
        archive_read_support_filter_none(reader.get());
        archive_read_support_format_tar(reader.get());
        if (archive_read_open_filename(reader.get(), path.c_str(), 1 << 16) != ARCHIVE_OK) {
            why = Problem(reader.get(), "not a tar archive, or damaged");
            return Reader(nullptr, archive_read_free);
        }
    }
    return reader;
}

// Checks one member; the reason when it may not be unpacked.
bool MemberAllowed(struct archive_entry *entry, std::string &why)
{
    const char *raw = archive_entry_pathname(entry);
    const std::string name = raw != nullptr ? raw : "";
    const auto refuse = [&](const std::string &what) {
        why = "member \"" + name + "\": " + what;
        return false;
    };
    if (!StaysInside(name))
        return refuse("an absolute name or one that climbs out of the folder");
    const char *hard = archive_entry_hardlink(entry);
    if (hard != nullptr)
        return StaysInside(hard) ? true : refuse("a hard link to a file outside the folder");
    switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
    case AE_IFDIR:
        return true;
    case AE_IFLNK: {
        const char *target = archive_entry_symlink(entry);
        const std::string folder = name.substr(0, name.find_last_of('/') + 1);
        if (target == nullptr || !StaysInside(target, folder))
            return refuse("a link that points out of the folder");
        return true;
    }
    default:
        return refuse("a device, FIFO or socket");
    }
}

} // namespace

bool StaysInside(const std::string &name, const std::string &from)
{
    if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos)
        return false;
    std::vector<std::string> parts;
    const std::string path = from + name;
    for (size_t start = 0; start <= path.size();) {
        const size_t slash = std::min(path.find('/', start), path.size());
        const std::string part = path.substr(start, slash - start);
        if (part == "..") {
            if (parts.empty())
                return false;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = slash + 1;
    }
    return true;
}

bool Unpack(const std::string &archive, const std::string &folder, uint64_t maxBytes,
            std::string &why)
{
    // First pass: every member is checked before one byte is written.
    {
        Reader reader = OpenArchive(archive, why);
        if (!reader)
            return false;
        struct archive_entry *entry = nullptr;
        uint64_t total = 0;
        int status;
        while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
            if (!MemberAllowed(entry, why))
                return false;
            total += static_cast<uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0));
            if (total > maxBytes) {
                why = "the archive unpacks to more than " + std::to_string(maxBytes) + " bytes";
                return false;
            }
            // Reading the data checks the compressed stream to its end.
            if (archive_read_data_skip(reader.get()) != ARCHIVE_OK) {
                why = Problem(reader.get(), "damaged or cut short");
                return false;
            }
        }
        if (status != ARCHIVE_EOF) {
            why = Problem(reader.get(), "damaged or cut short");
            return false;
        }
    }
    Reader reader = OpenArchive(archive, why);
    std::unique_ptr<struct archive, int (*)(struct archive *)> writer(archive_write_disk_new(),
                                                                      archive_write_free);
    if (!reader || !writer) {
        why = why.empty() ? "cannot unpack" : why;
        return false;
    }
    // No owner or mode bits from the archive, and never through a link.
    // (Names are made absolute below, under a folder with no link in its path.)
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                     ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                     ARCHIVE_EXTRACT_NO_OVERWRITE);
    struct archive_entry *entry = nullptr;
    int status;
    uint64_t total = 0;
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
        if (!MemberAllowed(entry, why))
            return false;
        const std::string name = archive_entry_pathname(entry);
        archive_entry_set_pathname(entry, (folder + "/" + name).c_str());
        if (const char *hard = archive_entry_hardlink(entry))
            archive_entry_set_hardlink(entry, (folder + "/" + hard).c_str());
        archive_entry_set_perm(entry, archive_entry_filetype(entry) == AE_IFDIR ? 0700 : 0600);
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) {
            why = Problem(writer.get(), "member \"" + name + "\" cannot be unpacked");
            return false;
        }
        const void *block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int read;
        while ((read = archive_read_data_block(reader.get(), &block, &size, &offset)) ==
               ARCHIVE_OK) {
            total += size;
            if (total > maxBytes) {
                why = "the archive unpacks to more than " + std::to_string(maxBytes) + " bytes";
                return false;
            }
            if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK) {
                why = Problem(writer.get(), "member \"" + name + "\" cannot be written");
                return false;
            }
        }
        if (read != ARCHIVE_EOF) {
            why = Problem(reader.get(), "damaged or cut short");
            return false;
        }
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) {
            why = Problem(writer.get(), "member \"" + name + "\" cannot be written");
            return false;
        }
    }
    if (status != ARCHIVE_EOF) {
        why = Problem(reader.get(), "damaged or cut short");
        return false;
    }
    return archive_write_close(writer.get()) == ARCHIVE_OK ||
           (why = Problem(writer.get(), "cannot finish unpacking"), false);
}

} // namespace Zidarir
