// CRC-32 (IEEE 802.3, reflected, as zlib computes it), in pieces.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Zidarir {

// Continues a checksum: start with 0, feed pieces in order.
uint32_t Crc32(uint32_t crc, const unsigned char *data, size_t size);

} // namespace Zidarir
