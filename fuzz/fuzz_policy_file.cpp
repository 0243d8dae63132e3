// Arbitrary text as a policy file of zype-host, and as the time windows and
// the addresses of its conditions. A refusal names its line; an accepted file
// names a configuration for every policy, and the choice of a policy and the
// check of what can never match finish on it. A window holds at its own start,
// a network contains its own address.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "AddressMatch.h"
#include "PolicyFile.h"
#include "PolicySelector.h"
#include "TimeWindow.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    std::string error;
    // No folder: a users file named in the text is looked up relative to the
    // working folder, where the fuzzer's scratch files do not match its names.
    PolicySet set;
    if (ParsePolicyText(text, std::string(), set, error)) {
        for (const Policy &policy : set.policies) {
            if (policy.name.empty() || policy.config.empty())
                __builtin_trap();
        }
        for (const char *client : {"10.1.2.3", "2001:db8::1", "-", ""}) {
            const size_t chosen =
                ChoosePolicy(set, PolicyRequest{client, "anna", WeekMoment{1, 540}});
            if (chosen != kNoPolicy && chosen >= set.policies.size())
                __builtin_trap();
        }
        NeverMatching(set);
    } else if (error.rfind("line ", 0) != 0) {
        __builtin_trap();
    }
    std::vector<TimeWindow> windows;
    if (ParseTimeWindows(text, windows, error)) {
        for (const TimeWindow &window : windows) {
            for (int day = 0; day < 7; ++day) {
                if ((window.days >> day & 1u) != 0 && !window.Holds(WeekMoment{day, window.start}))
                    __builtin_trap();
            }
        }
    }
    AddressNetwork network;
    if (ParseAddressNetwork(text, network, error) &&
        (!network.Contains(network.base) || !network.Covers(network)))
        __builtin_trap();
    WeekMoment at;
    if (ParseWeekMoment(text, at, error) &&
        (at.day < 0 || at.day > 6 || at.minute < 0 || at.minute >= 1440))
        __builtin_trap();
    return 0;
}
