// Which rated category bytes a comma-separated text of category codes names.
// The verdict asks this for every category of every rated URL; a snapshot
// builds it once from each of its two blocked-category texts, so that the
// question costs one table read however long the texts are.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

class CCategoryByteSet {
public:
    CCategoryByteSet();
    virtual ~CCategoryByteSet();

    // Splits the text into its items (CCsv) and marks every byte whose code
    // (CategoryByteToCode) equals one of them.
    void Build(std::string_view codes);
    bool Holds(int8_t category) const { return m_abHolds[static_cast<uint8_t>(category)]; }

private:
    std::array<bool, 256> m_abHolds;
};
