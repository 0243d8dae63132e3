// Policies whose blocked requests go to a page elsewhere (as squidGuard's
// per-acl redirect does): "POLICY URL" lines, "#" comments. The URL takes the
// codes of zype-host's --block-page, each replaced by its field percent-
// escaped: %u the URL, %r the reason, %c the category code, %n its name, %p the
// policy, %a the client, %i the user, %% a percent sign.
#pragma once

#include <map>
#include <string>

// False with "FILE:LINE: what" for a line that is not "POLICY URL" with an
// http:// or https:// URL of printable bytes, or a policy named twice.
bool ParseRedirects(const std::string &text, const std::string &name,
                    std::map<std::string, std::string> &redirects, std::string &error);

// The URL for a request's fields (those of the block page's query).
std::string ExpandRedirect(const std::string &page,
                           const std::map<std::string, std::string> &fields);
