// zype-host --check FILE --as USER: whether the user Squid runs its helpers
// as can read every file a helper reads for FILE (the configuration or the
// policy file, each policy's configuration and users files, the rating
// library's control file, its database and snapshot folder, the libraries)
// and use the state folder. A file root reads but the proxy's user cannot
// would make every request "filter unavailable" at the first start.
#pragma once

#include <string>
#include <vector>

#include "ZyPort/UserAccess.h"

// The files and folders a helper of FILE uses, each once, in the order met;
// only those that exist (a missing one is the plain check's concern).
std::vector<ZyPort::AccessCheck> FilesOfHelper(const std::string &path);

// Prints each file the user cannot use ("PATH: USER cannot read it: why")
// and a summary; 0 when the user can use them all, 1 otherwise or when the
// check cannot be run.
int CheckAs(const std::string &path, const std::string &user);
