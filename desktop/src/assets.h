#pragma once
// The maps built into the program; their sources are generated at build time (tools/asset_map).

#include <span>

#include "shell/asset_map.h"

namespace umbra::host {

/// The built client (client/dist), or the test fixtures in the test host.
std::span<const shell::AssetEntry> embeddedAssets();
/// The icon set (desktop/icons/*.png).
std::span<const shell::AssetEntry> embeddedIcons();

}  // namespace umbra::host
