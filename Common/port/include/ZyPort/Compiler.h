// Compiler attributes that differ between the two toolchains.
#pragma once

// printf-style format checking: fmt is the 1-based index of the format
// argument, first that of the first variadic argument (count "this" in members).
#if defined(__MINGW32__)
#define ZY_PRINTF_FORMAT(fmt, first) __attribute__((format(gnu_printf, fmt, first)))
#else
#define ZY_PRINTF_FORMAT(fmt, first) __attribute__((format(printf, fmt, first)))
#endif

// Marks a function exported from a shared library (the Windows images use .def files).
#if defined(_WIN32)
#define ZY_EXPORT
#else
#define ZY_EXPORT __attribute__((visibility("default")))
#endif

// A few instructions on a path taken millions of times a second, which the
// compiler would otherwise call (both toolchains are GCC-compatible).
#define ZY_ALWAYS_INLINE inline __attribute__((always_inline))
