// Which policy decides a request: the first in file order whose conditions all
// hold. Within a kind any item may match; a policy without conditions takes
// everyone. No policy taking the request is answered by the caller as a block
// ("no policy"), never as a pass.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Membership.h"
#include "PolicyFile.h"

struct PolicyRequest {
    std::string client; // an address as Squid writes it; "" or "-" when unknown
    std::string user;   // decoded; "" or "-": no user, which matches no user condition
    WeekMoment at;      // local time
};

inline constexpr size_t kNoPolicy = static_cast<size_t>(-1);

// The index of the deciding policy, or kNoPolicy (also when a policy that
// needs a directory is reached: ChoosePolicy below asks the directory).
size_t ChoosePolicy(const PolicySet &set, const PolicyRequest &request);

// The membership of `user` in directory number `directory`, or nullptr with
// the reason in `why` when it cannot be learnt.
using MembershipOf =
    std::function<const Membership *(size_t directory, std::string_view user, std::string &why)>;

struct PolicyChoice {
    size_t index = kNoPolicy;
    bool undecided = false; // a membership that decides could not be learnt
    std::string why;
};

// As above, asking for a membership only when a policy that needs one is
// reached and its other conditions hold. One that cannot be learnt leaves the
// request undecided: it never falls through to a later policy.
PolicyChoice ChoosePolicy(const PolicySet &set, const PolicyRequest &request,
                          const MembershipOf &membershipOf);

// Conditions that can never match, one line each ("policy X (line N): ..."):
// a policy that an earlier one takes whole (after one that takes everyone,
// say), and a users condition that names nobody.
std::vector<std::string> NeverMatching(const PolicySet &set);
