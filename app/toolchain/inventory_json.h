#pragma once

#include "app/toolchain/toolchain.h"
#include "app/util/json.h"

namespace corvane {

// The inventory as JSON, for diagnostics and developer programs: each tool with its action and
// every candidate, the version managers, the flags and the derived needsSetup.
[[nodiscard]] Json inventoryToJson(const ToolchainInventory& inventory);

} // namespace corvane
