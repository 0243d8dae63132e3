// The debug log's settings: read from storage into a DebugConfig and widened
// into the DebugConfigW that the debug library takes.
#pragma once

#include <memory>
#include <string>

#include "ZyCommon/ZyComn_Storage.h"
#include "ZyQelDbg.h"

namespace ZyCommon::DebugSettings {

// The storage of a key kind; null for a kind without a backend (only the INI
// file, kind 1, has one).
std::unique_ptr<Storage::Base> CreateStorage(uint32_t kind);

// Fills config (whose owner code the caller has set) with the time, the session
// flag, the logger name and the settings of the session's section. A storage
// error ends the reading early, keeping what was read and the defaults of the
// rest. False when the key names no usable storage.
bool Read(const std::string &loggerName, const Storage::Key &key, DebugConfig &config);

// The same settings with the texts converted to UTF-16 (cut to their arrays).
DebugConfigW ToWide(const DebugConfig &config);

// The file of the debug library in the key's folder; empty without a folder.
std::string LibraryPath(const char *folder);

} // namespace ZyCommon::DebugSettings
