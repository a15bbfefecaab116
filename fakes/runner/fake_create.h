#pragma once

namespace fake {

// `vellmarch create <name> [--ide <id>]... --no-interactive`, run in the parent folder.
int runCreate(int argc, char** argv);

} // namespace fake
