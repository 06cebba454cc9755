#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "result.hpp"

namespace umbra::update {

// A folder that updates may replace holds this file; the release script puts it into every
// package. A program installed among others (/usr/local/bin) has none, and is never replaced.
inline constexpr const char* kSelfUpdateMarker = ".umbra-self-update";

/// An error unless `installDir` is a folder of its own that updates may replace.
Status checkSelfUpdating(const std::filesystem::path& installDir);

// Replaces the install folder with the contents of a verified .tar.gz archive file.
// The archive is unpacked into a work folder beside the install folder; only when the
// unpacked tree is complete (it holds `executable`, a path relative to the folder) are
// the two swapped in one atomic rename. Any failure before the swap leaves the install
// folder exactly as it was; left-over work folders of an interrupted install are removed
// by the next install.
Status installArchive(const std::filesystem::path& archive, const std::filesystem::path& installDir,
                      const std::filesystem::path& executable);

// The work folders of earlier, interrupted installs beside `installDir`.
void removeStaleWork(const std::filesystem::path& installDir);

}  // namespace umbra::update
