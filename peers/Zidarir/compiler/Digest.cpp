#include "Digest.h"

#include <openssl/evp.h>

#include <cstdio>
#include <memory>

namespace Zidarir {

std::string FileDigest(const std::string &path, const std::string &algorithm)
{
    const EVP_MD *md = algorithm == "md5" ? EVP_md5() : EVP_sha256();
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX *)> context(EVP_MD_CTX_new(),
                                                               EVP_MD_CTX_free);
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

} // namespace Zidarir
