// A verdict of the filter library in words, as administrators read it in logs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "CategoryNames.h"
#include "HostConfiguration.h"
#include "ZypeUrlF.h"

struct HostVerdict {
    enum class Kind {
        Judged,       // `record` holds the library's verdict
        EngineError,  // the library answered `code` without a verdict
        TooLong,      // longer than the library takes: blocked without asking it
        Unconfigured, // no configuration loaded: `message` says why
    };
    Kind kind = Kind::Judged;
    int32_t code = ZYPE_OK;
    ZypeURLFilterOutput record{};
    bool block = false;
    std::string reason;  // what decided, in one or two words ("blacklist")
    std::string message; // the same with its details ("category 4A Gambling, group 01 Leisure")
    // With a policy file: the policy that decided ("" when none took the request).
    std::optional<std::string> policy;
};

// A fixed text field of the record; a text that fills its array has no NUL.
template <size_t N>
std::string_view RecordField(const char (&text)[N])
{
    size_t length = 0;
    while (length < N && text[length] != '\0')
        ++length;
    return {text, length};
}

// Names from a category map, asked before the configuration's own names; set
// once before the first verdict is described.
void UseCategoryMap(CategoryNames names);

// The name of a category code: from the category map when one is in use and
// names it, else from the configuration's categories; empty when neither names
// it. Every name in a message is looked up here.
std::string CategoryName(const CHostConfiguration &config, std::string_view code);

// Whether the URL's file extension is one of the configuration's exclusion
// extensions (compared without case; items are taken as written).
bool HasExcludedExtension(const CHostConfiguration &config, std::string_view url);

// Fills block, reason and message of a verdict from its kind and record.
void DescribeVerdict(HostVerdict &verdict, const CHostConfiguration &config, std::string_view url);
