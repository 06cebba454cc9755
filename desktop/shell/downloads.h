#pragma once
// Files the page generates and saves (a link to a blob: address of the local origin with a
// `download` name, such as a CSV export) land in the user's Downloads folder (XDG), never over
// an existing file: "ledger.csv", then "ledger (1).csv", "ledger (2).csv", ...
// Every other download (a response that asks to be saved, a framed page's file) is refused: the
// page did not make it.

#include <filesystem>
#include <string>
#include <string_view>

namespace umbra::shell {

/// Whether a download from `uri` is one the page generated itself (blob: of the local origin).
bool pageGeneratedDownload(std::string_view uri, std::string_view localOrigin);

/// A plain file name from the name the page suggested: no folders, no control characters, no
/// leading dots; "download" when nothing is left.
std::string safeFileName(std::string_view suggested);

/// `name` in `folder`, or the first "stem (n).ext" that does not exist there yet.
std::filesystem::path freePath(const std::filesystem::path& folder, const std::string& name);

/// The snippet that tells the page which name a file it saved went under, so it can say "Saved as
/// ledger (1).csv": calls `window.__umbraFileSaved` with the name as a script string literal.
std::string savedNameScript(std::string_view name);

}  // namespace umbra::shell
