// The system's resolver declarations (addrinfo, getaddrinfo, getnameinfo) on
// either backend. Internal to zyport.
#pragma once

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif
