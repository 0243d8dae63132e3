// File digests for the checksums a list's publisher gives beside its archive.
#pragma once

#include <string>

namespace Zidarir {

// The lower-case hexadecimal digest ("md5" or "sha256") of a file; empty
// when it cannot be read.
std::string FileDigest(const std::string &path, const std::string &algorithm);

// The digest a checksum file states: its first word ("HEX  name" or "HEX"),
// lower case; empty when that is not hexadecimal of the expected length.
std::string StatedDigest(const std::string &text, size_t hexLength);

// The digest a list of checksums (md5sum's output: "HEX  name" a line, as
// UT1's MD5SUM.LST) gives for the file named name (its last part compared,
// "./" and a "*" before it ignored); empty when it names no such file.
std::string ListedDigest(const std::string &text, const std::string &name, size_t hexLength);

} // namespace Zidarir
