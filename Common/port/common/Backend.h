// The calls each backend (win32/, posix/) provides to the common part of the
// OS layer (common/). Arguments arrive checked; code receives the system error
// (0 on success). Internal to zyport.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ZyPort/Types.h"

struct addrinfo;

namespace ZyPort::Backend {

// ---- Modules: path and name non-empty, module non-null ----
ModuleHandle LoadModule(const char *path, uint32_t &code);
void *FindProcAddress(ModuleHandle module, const char *name, uint32_t &code);
bool UnloadModule(ModuleHandle module, uint32_t &code);
// The own module when the entry point recorded none.
ModuleHandle DefaultOwnModule();
// path non-empty.
std::string ShortPath(const std::string &path, uint32_t &code);

// ---- Named mappings: names non-empty, size nonzero, handles and views non-null ----
MappingHandle OpenNamedMapping(const char *fullName, uint32_t &code);
// created (may be null) tells whether this call made the section.
MappingHandle CreateNamedMapping(const char *fullName, size_t size, bool *created, uint32_t &code);
// Copies size bytes at offset between the section and buffer (non-null when size > 0).
bool CopyMapping(MappingHandle mapping, uint64_t offset, void *buffer, size_t size, bool write,
                 uint32_t &code);
void *MapView(MappingHandle mapping, bool readOnly, uint32_t &code);
bool UnmapView(MappingHandle mapping, void *view, uint32_t &code);
bool CloseMappingHandle(MappingHandle mapping, uint32_t &code);

// ---- Profile files: a value request of one file (IsIniValueRequest), a
// buffer of size > 0; section non-null for a write ----
uint32_t IniReadInt(const char *section, const char *key, int32_t defaultValue, const char *path);
uint32_t IniReadString(const char *section, const char *key, const char *defaultValue, char *buffer,
                       uint32_t size, const char *path);
bool IniWriteValue(const char *section, const char *key, const char *value, const char *path,
                   uint32_t &code);
// Writes the system's cached copy of the file out.
void IniFlush(const char *path);

// ---- Name resolution ----
// One call of the system resolver for a node. The result list stays allocated
// (and on Windows the socket library started) while the object lives.
class ResolverCall {
public:
    ResolverCall(const char *node, const addrinfo &hints);
    ~ResolverCall();
    ResolverCall(const ResolverCall &) = delete;
    ResolverCall &operator=(const ResolverCall &) = delete;

    int Code() const { return m_code; }
    const addrinfo *First() const { return m_code == 0 ? m_list : nullptr; }

private:
    addrinfo *m_list = nullptr;
    int m_code = 0;
    bool m_startedHere = false;
};

// Prepares the query of an IPv6 literal (family, protocol and flags already
// set for the literal form); false when the text cannot be a bare literal for
// this resolver.
bool PrepareLiteralQuery(const char *text, addrinfo &hints);

// ---- Client sockets (sockets are intptr_t, -1 none) ----
// Starts the socket library once for the process; false when it cannot start.
bool StartSockets();
void CloseSocket(intptr_t socket);
bool SetNonBlocking(intptr_t socket);
// Waits until the socket can be read (forRead) or written: > 0 ready, 0 time-out, < 0 error.
int PollSocket(intptr_t socket, bool forRead, uint32_t milliseconds);
// The last socket call would block (or a connection is under way).
bool LastCallWouldBlock();
// The last receive found a datagram larger than its buffer and dropped it
// (Windows reports that as an error; POSIX cuts the datagram silently).
bool LastCallDroppedLargeDatagram();
// The pending error of a socket (SO_ERROR), 0 when none.
int PendingSocketError(intptr_t socket);
bool SystemRandom(void *buffer, size_t size);

} // namespace ZyPort::Backend
