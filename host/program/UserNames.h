// User names as a policy file (`users = ...`) and a users file (one a line)
// write them. A name is compared with the name Squid authenticated, byte for
// byte but for ASCII case, and is never decoded: `bob%20x` is those seven
// bytes. A name written bare holds no blank, tab, comma or double quote; any
// name may be written in double quotes, in which \" is a quote, \\ a
// backslash and every other byte itself: "bob x", " anna", "a,b", "#1".
#pragma once

#include <string>
#include <string_view>
#include <vector>

// One name, trimmed of the blanks around it. False with the reason in `error`.
bool ParseUserName(std::string_view text, std::string &name, std::string &error);

// The comma-separated names of `users =` (a comma inside quotes is part of
// its name).
bool ParseUserList(std::string_view value, std::vector<std::string> &names, std::string &error);
