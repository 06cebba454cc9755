/*
 * Keeps window size, position and display flags on disk, one record per window label inside a
 * single JSON object. Reading accepts a record whole or reports an error, and writing merges one
 * record into what the file already holds. Both go through readJsonFile, so a damaged file is an
 * error to the reader but an empty starting point to the writer.
 */
#include "window_state.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include <glib.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

namespace umbra::shell {

namespace fs = std::filesystem;

fs::path windowStatePath(std::string_view identifier) {
  return fs::path(g_get_user_config_dir()) / std::string(identifier) / std::string(kWindowStateFileName);
}

namespace {

// Window sizes and positions beyond this are not a real desktop's; such a record is corrupt.
constexpr int kLimit = 100000;

Result<nlohmann::json> readJsonFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Error{"no window state at " + file.string()};
  std::ostringstream text;
  text << in.rdbuf();
  // With exceptions switched off, a syntax error or an empty file yields a discarded value, which
  // the next line turns into an error.
  nlohmann::json json = nlohmann::json::parse(text.str(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) return Error{"window state is not a JSON object: " + file.string()};
  return json;
}

// Accepts integers from low to kLimit inclusive and leaves out untouched otherwise; a JSON 10.0 is
// a float and is refused.
bool readInt(const nlohmann::json& o, const char* key, int low, int& out) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_number_integer()) return false;
  // The range is checked before narrowing to int: 4294967297 is refused here, whereas a direct
  // cast would turn it into 1.
  auto v = it->get<long long>();
  if (v < low || v > kLimit) return false;
  out = static_cast<int>(v);
  return true;
}

bool readBool(const nlohmann::json& o, const char* key, bool& out) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

}  // namespace

Result<WindowStateRecord> readWindowState(const fs::path& file, std::string_view label) {
  Result<nlohmann::json> json = readJsonFile(file);
  if (!json) return Error{json.error()};
  auto it = json.value().find(std::string(label));
  if (it == json.value().end() || !it->is_object()) return Error{"no window state for " + std::string(label)};
  const nlohmann::json& o = *it;
  WindowStateRecord r;
  // Position may be negative, as on a monitor left of the primary one, but width and height start
  // at 1. The first failing field stops the chain, and the partly filled record is dropped.
  bool ok = readInt(o, "x", -kLimit, r.position.x) && readInt(o, "y", -kLimit, r.position.y) &&
            readInt(o, "width", 1, r.size.width) && readInt(o, "height", 1, r.size.height) &&
            readBool(o, "maximized", r.maximized) && readBool(o, "visible", r.visible) &&
            readBool(o, "decorated", r.decorated) && readBool(o, "fullscreen", r.fullscreen);
  if (!ok) return Error{"window state of " + std::string(label) + " is incomplete or out of range"};
  return r;
}

Status writeWindowState(const fs::path& file, std::string_view label, const WindowStateRecord& r) {
  Result<nlohmann::json> existing = readJsonFile(file);
  nlohmann::json all = existing ? existing.value() : nlohmann::json::object();
  // Replaces the label's whole record, so fields not listed here do not survive a save.
  all[std::string(label)] = {{"x", r.position.x},        {"y", r.position.y},         {"width", r.size.width},
                             {"height", r.size.height},  {"maximized", r.maximized},  {"visible", r.visible},
                             {"decorated", r.decorated}, {"fullscreen", r.fullscreen}};
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) return Error{"cannot create " + file.parent_path().string() + ": " + ec.message()};
  fs::path temporary = file;
  // The process id keeps two running processes from writing the same temporary file; staying in
  // the target's folder keeps the rename within one filesystem.
  temporary += ".tmp-" + std::to_string(getpid());
  {
    // The inner block closes the stream before the rename. Flushing first brings buffered write
    // errors, such as a full disk, to light while the old file is still in place.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << all.dump(2) << '\n';
    out.flush();
    if (!out) {
      fs::remove(temporary, ec);
      return Error{"cannot write " + temporary.string()};
    }
  }
  fs::rename(temporary, file, ec);
  if (ec) {
    fs::remove(temporary, ec);
    return Error{"cannot replace " + file.string()};
  }
  return {};
}

}  // namespace umbra::shell
