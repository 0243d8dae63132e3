// The "zone" command of zype-ratings.
#pragma once

namespace Zidarir {

// argv[1] is "zone". Exit code: 0 written, 1 not written, 2 bad command line.
int RunZone(int argc, char **argv);

} // namespace Zidarir
