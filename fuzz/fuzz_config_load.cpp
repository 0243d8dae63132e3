// Feeds arbitrary bytes as the host's configuration items through
// CUrlFilterConfig::Load, and compares the snapshot's indexed lookups with
// the plain searches.
//
// Input: one flag byte, then for each item whose flag bit is set a u16 length
// (little-endian) and that many bytes. Flag bits: 0 main block, 1 categories,
// 2 category groups, 3 group values, 4 content-scan record; bit 5 repeats each
// item's bytes up to the item's size (full, unterminated texts from short
// inputs); bits 6 and 7 pick a count written over the tables' counts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "EmbeddedHost.h"
#include "GroupLookupReference.h"
#include "config/UrlFilterConfig.h"

namespace {

struct ItemSlot {
    uint32_t dwType; // 0: the content-scan record
    size_t size;
};

const ItemSlot kSlots[] = {
    {ZYPE_CFG_MAIN, sizeof(ZypeURLFilterConfig)},
    {ZYPE_CFG_CATEGORIES, sizeof(ZypeCategoryList)},
    {ZYPE_CFG_CATEGORY_GROUPS, sizeof(ZypeCategoryGroupList)},
    {ZYPE_CFG_GROUP_VALUES, sizeof(ZypeGroupValueList)},
    {0, sizeof(ZypeContentScanConfig)},
};

const uint32_t kCounts[] = {0, 256, 257, 0xFFFFFFFFu};

std::vector<uint8_t> TakeChunk(const uint8_t *&data, size_t &size)
{
    if (size < 2) {
        size = 0;
        return {};
    }
    size_t length = static_cast<size_t>(data[0]) | (static_cast<size_t>(data[1]) << 8);
    data += 2;
    size -= 2;
    if (length > size) {
        length = size;
    }
    std::vector<uint8_t> chunk(data, data + length);
    data += length;
    size -= length;
    return chunk;
}

// The chunk repeated up to the item's size, doubling the filled part each step.
std::vector<uint8_t> Tile(const std::vector<uint8_t> &chunk, size_t itemSize)
{
    if (chunk.empty()) {
        return {};
    }
    std::vector<uint8_t> item(itemSize);
    size_t filled = std::min(chunk.size(), itemSize);
    std::memcpy(item.data(), chunk.data(), filled);
    while (filled < itemSize) {
        const size_t step = std::min(filled, itemSize - filled);
        std::memcpy(item.data() + filled, item.data(), step);
        filled += step;
    }
    return item;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static CEmbeddedHost host;
    host.Reset();
    if (size == 0) {
        return 0;
    }
    const uint8_t flags = data[0];
    ++data;
    --size;
    const bool tile = (flags & 0x20) != 0;

    for (size_t slot = 0; slot < std::size(kSlots); ++slot) {
        if ((flags & (1u << slot)) == 0) {
            continue;
        }
        std::vector<uint8_t> bytes = TakeChunk(data, size);
        if (tile) {
            bytes = Tile(bytes, kSlots[slot].size);
        }
        if (kSlots[slot].dwType == 0) {
            host.SetRawContentScan(std::move(bytes));
        } else {
            host.SetRawItem(kSlots[slot].dwType, std::move(bytes));
        }
    }
    if (const uint8_t countChoice = static_cast<uint8_t>(flags >> 6); countChoice != 0) {
        for (uint32_t type :
             {ZYPE_CFG_CATEGORIES, ZYPE_CFG_CATEGORY_GROUPS, ZYPE_CFG_GROUP_VALUES}) {
            host.SetCountOverride(type, kCounts[countChoice]);
        }
    }

    CUrlFilterConfig config;
    config.m_pFunc = host.Param();
    if (config.Load() == 0) {
        // The lookups the scan path makes, on whatever the tables hold, each
        // with the answer of the plain search it replaces.
        using namespace GroupLookupReference;
        CUrlCategory category;
        CUrlCategoryGroup group;
        for (const auto &entry : config.m_mapCategories) {
            config.FindCategory(entry.first, category);
            const CUrlCategoryGroup *expected = ReferenceGroup(config, entry.first);
            if (config.FindCategoryGroup(entry.first, group) != (expected != nullptr) ||
                (expected != nullptr && group.m_strId != expected->m_strId))
                __builtin_trap();
        }
        for (const auto *groups : {&config.m_mapBlockGroups, &config.m_mapPhishGroups})
            for (const auto &entry : *groups)
                if (config.GetGroupValue(entry.first) != ReferenceGroupValue(config, entry.first))
                    __builtin_trap();
        if (config.GetBlockCategories() != ReferenceCollect(config.m_mapBlockGroups) ||
            config.GetBlockPhishCategories() != ReferenceCollect(config.m_mapPhishGroups))
            __builtin_trap();
        for (int value = -128; value < 128; ++value) {
            const auto byte = static_cast<int8_t>(value);
            if (config.GetBlockCategoryBytes()->Holds(byte) !=
                    ReferenceHolds(config.GetBlockCategories(), byte) ||
                config.GetBlockPhishCategoryBytes()->Holds(byte) !=
                    ReferenceHolds(config.GetBlockPhishCategories(), byte))
                __builtin_trap();
        }
        config.GetGroupValue("01");
        config.IsExcludedExtension("jpg");
        config.IsExcludedExtension("");
    }
    return 0;
}
