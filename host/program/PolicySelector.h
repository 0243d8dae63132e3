// Which policy decides a request: the first in file order whose conditions all
// hold. Within a kind any item may match; a policy without conditions takes
// everyone. No policy taking the request is answered by the caller as a block
// ("no policy"), never as a pass.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "PolicyFile.h"

struct PolicyRequest {
    std::string client; // an address as Squid writes it; "" or "-" when unknown
    std::string user;   // decoded; "" or "-": no user, which matches no user condition
    WeekMoment at;      // local time
};

inline constexpr size_t kNoPolicy = static_cast<size_t>(-1);

// The index of the deciding policy, or kNoPolicy.
size_t ChoosePolicy(const PolicySet &set, const PolicyRequest &request);

// Conditions that can never match, one line each ("policy X (line N): ..."):
// a policy that an earlier one takes whole (after one that takes everyone,
// say), and a users condition that names nobody.
std::vector<std::string> NeverMatching(const PolicySet &set);
