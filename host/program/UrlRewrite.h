// What a policy's rewriting made of a request's URL (SafeSearch,
// RewriteRules): the URL that is judged and fetched instead, or a redirect.
#pragma once

#include <string>

struct UrlRewrite {
    std::string url;    // the new URL (or CONNECT target)
    int redirect = 0;   // 0: fetched in place of the old one; else the status of a redirect
    std::string reason; // "safe search" or "rewrite", counted as the verdict's reason
    std::string words;  // "safe search: www.google.com -> forcesafesearch.google.com"
};
