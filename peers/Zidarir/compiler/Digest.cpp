#include "Digest.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace Zidarir {

std::string FileDigest(const std::string &path, const std::string &algorithm)
{
    const EVP_MD *md = algorithm == "md5" ? EVP_md5() : EVP_sha256();
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX *)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(path.c_str(), "rb"),
                                                          std::fclose);
    if (!context || !file || EVP_DigestInit_ex(context.get(), md, nullptr) != 1)
        return std::string();
    unsigned char buffer[1 << 16];
    size_t read;
    while ((read = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        if (EVP_DigestUpdate(context.get(), buffer, read) != 1)
            return std::string();
    if (std::ferror(file.get()))
        return std::string();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return std::string();
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

std::string StatedDigest(const std::string &text, size_t hexLength)
{
    const size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos)
        return std::string();
    const size_t end = text.find_first_of(" \t\r\n", start);
    std::string word = text.substr(start, end == std::string::npos ? end : end - start);
    if (word.size() != hexLength)
        return std::string();
    for (char &c : word) {
        if (c >= 'A' && c <= 'F')
            c = static_cast<char>(c - 'A' + 'a');
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return std::string();
    }
    return word;
}

std::string ListedDigest(const std::string &text, const std::string &name, size_t hexLength)
{
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        std::string line = text.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        const size_t blank = line.find_first_of(" \t");
        if (blank == std::string::npos)
            continue;
        std::string listed = line.substr(line.find_first_not_of(" \t", blank));
        if (!listed.empty() && listed[0] == '*')
            listed.erase(0, 1);
        const size_t slash = listed.find_last_of('/');
        if (slash != std::string::npos)
            listed.erase(0, slash + 1);
        if (listed == name)
            return StatedDigest(line.substr(0, blank), hexLength);
    }
    return std::string();
}

} // namespace Zidarir
