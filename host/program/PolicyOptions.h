// The options of zype-host that go with a policy file: --policies FILE, and
// for the shell --client, --user and --at.
#pragma once

#include <string>

#include "Options.h"
#include "PolicySelector.h"
#include "RequestLine.h"

bool IsPolicyOption(const std::string &arg);
// Takes the option's value; false with the reason (given twice, ...).
bool SetPolicyOption(HostOptions &options, const std::string &arg, const std::string &value,
                     std::string &error);
// After the whole command line: the combinations that make no sense.
bool CheckPolicyOptions(const HostOptions &options, bool configGiven, std::string &error);

// The request a shell use judges as: --client, --user, and --at or now. With
// `timed` false the moment is left unset, for policies without time windows.
PolicyRequest ShellPolicyRequest(const HostOptions &options, bool timed = true);

// The request a line of Squid's names: its client and its user (which Squid
// writes URL-escaped), now (with `timed`).
PolicyRequest SquidPolicyRequest(const RequestLine &line, bool timed = true);
