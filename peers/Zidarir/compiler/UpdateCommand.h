// zype-ratings update: a new database from a published list, in force only
// when every step succeeded.
#pragma once

namespace Zidarir {

int RunUpdate(int argc, char **argv);

} // namespace Zidarir
