// A teacher's temporary bypass: the grants that the block page service writes
// and that the helpers read, one file in the state folder:
//
//   zype-bypass-grants 1
//   grant client:10.0.0.7 www.casino.example 4A 1798790400
//   grant user:alice video.example 31 1798790700
//   mac 5f0c...   (HMAC-SHA256, hex, of every byte before this line)
//
// Each grant lets one client address or one user reach one site (its host
// name, lower case, no port) while it is blocked for one category code, until
// a time (seconds since 1970, UTC). The key is a file that only the service
// and the helpers may read; a client without it cannot make a file that
// verifies. A file that does not verify, is cut, holds one line out of form
// or is not the helpers' own (ReadStateTextFile) is refused whole: no grant of
// it counts. The grants need OpenSSL: the Windows build has none.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Grant {
    std::string who;  // "client:ADDRESS" or "user:NAME"
    std::string site; // host name
    std::string code; // category code
    int64_t expires = 0;
};

// The file's name in a state folder.
std::string GrantsFile(const std::string &stateFolder);

// The HMAC-SHA256 of `text` under `key`, in lower-case hex; empty in a build
// without OpenSSL.
std::string GrantMac(std::string_view key, std::string_view text);

// The file's text for these grants under the key.
std::string FormatGrants(const std::vector<Grant> &grants, std::string_view key);

// The grants of a file's text; false with the reason when it is refused whole.
bool ParseGrants(std::string_view text, std::string_view key, std::vector<Grant> &grants,
                 std::string &error);

// Reads a key file (at least 32 bytes, one of the helpers' own state files).
bool ReadGrantKey(const std::string &path, std::string &key, std::string &error);

// The site of a URL as a grant names it: "http://User@WWW.Casino.example:80/x"
// and "www.casino.example:443" give "www.casino.example"; empty for none.
std::string GrantSite(std::string_view url);

// Whether a word fits a grant's field (no blank, no control byte, 1 to 255 bytes).
bool IsGrantWord(std::string_view word);

// The grants in force, read again when the file changes (looked at no more
// than once a second). A file refused whole leaves no grant.
class GrantBook {
public:
    GrantBook(std::string path, std::string key);
    // The grant that lets the request pass at `now`, or null.
    const Grant *Find(std::string_view client, std::string_view user, std::string_view url,
                      std::string_view code, int64_t now);
    // The last refusal, for the log ("" when the file was taken).
    const std::string &Problem() const { return m_problem; }

private:
    void Refresh(int64_t now);

    std::string m_path;
    std::string m_key;
    std::vector<Grant> m_grants;
    std::string m_problem;
    uint64_t m_stamp = 0;
    bool m_present = false;
    int64_t m_lastLook = -1;
};
