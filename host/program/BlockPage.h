// The block page of a blocked request: the --block-page template with its
// codes replaced by percent-escaped values of the request and its verdict.
//   %u the URL          %r the reason in words   %c the category code
//   %n the category's name                       %p the policy that decided
//   %a the client's address                      %i the user
//   %% a percent sign; any other code stays as written.
#pragma once

#include <string>
#include <string_view>

struct BlockPageFacts {
    std::string_view url;
    std::string_view reason;
    std::string_view code;
    std::string_view categoryName;
    std::string_view policy;
    std::string_view client;
    std::string_view user;
};

std::string ExpandBlockPage(std::string_view page, const BlockPageFacts &facts);
