// zype-host --check on a policy file: the file itself, every configuration it
// names (each once), and the conditions that can never match.
#pragma once

#include <functional>
#include <string>

// `checkConfiguration` checks one configuration file, prints what it finds
// and answers 0 or 1. Answers 0 when everything loads, else 1.
int CheckPolicyFile(const std::string &path,
                    const std::function<int(const std::string &)> &checkConfiguration);

// Whether the file at `path` reads as a policy file.
bool IsPolicyFile(const std::string &path);
