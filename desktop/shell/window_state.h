#pragma once
// The window-state keeper's record and file. The file `.window-state.json` lives in the per-user
// settings folder named after the identifier and holds one object per window label:
//   {"main": {"x": 10, "y": 20, "width": 1200, "height": 820, "maximized": false,
//             "visible": true, "decorated": true, "fullscreen": false}}
// A missing, truncated or corrupt file, or a record with values out of range, reads as "no
// state" (first-start defaults); the reason is reported, never trusted.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "result.h"
#include "geometry.h"

namespace umbra::shell {

inline constexpr std::string_view kWindowStateFileName = ".window-state.json";

/// <user config dir>/<identifier>/.window-state.json
std::filesystem::path windowStatePath(std::string_view identifier);

/// Reads the record of `label`; an error (not found, corrupt, out of range) says why.
Result<WindowStateRecord> readWindowState(const std::filesystem::path& file, std::string_view label);

/// Writes the record of `label`, keeping other windows' records of a readable file; the file is
/// replaced atomically (written beside it, then renamed), so a crash never leaves it half-written.
Status writeWindowState(const std::filesystem::path& file, std::string_view label, const WindowStateRecord& record);

}  // namespace umbra::shell
