#pragma once
// The local tile service: the tile set's description, vector tiles and glyphs under /tiles, read
// from the files the build makes (the folder named by UMBRA_TILES_DIR, else the build's own).

#include "core/router.hpp"

namespace umbra::tiles {

void routes(Router& r);

}  // namespace umbra::tiles
