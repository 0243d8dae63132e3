// Pieces of record reading both backends share. Internal to zyport.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ZyPort {

// The character strings of TXT data (each a length byte and its bytes);
// false when one runs past the data.
bool SplitCharacterStrings(const uint8_t *data, size_t size, std::vector<std::string> &out);
// Lower case, no trailing dot.
void NormaliseDnsName(std::string &name);

} // namespace ZyPort
