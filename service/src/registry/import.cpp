/*
 * Brings an airmen register into force, or refuses it and leaves the last one standing. An import
 * picks its source, parses the whole text, compares its size with the last import, and only then
 * replaces the stored rows and updates the mechanics' flags. Since refusals return before the
 * first write, they change nothing. import_register neither opens nor commits a transaction; its
 * caller must hold one, as seed_demo does.
 */
#include "registry/import.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/embedded.hpp"
#include "registry/registry.hpp"
#include "registry/store.hpp"

namespace umbra::registry {

namespace {

// Holds the whole text along with the name that is shown to the desk and stored with the import.
struct Source {
  std::string name, text;
};

// The data folder's register file, or the bundled one; nullopt with a reason when the file is there
// but cannot be read whole.
Result<Source> read_source(const std::string& data_dir) {
  namespace fs = std::filesystem;
  auto path = fs::path(data_dir) / kRegisterFile;
  std::error_code ec;
  if (!fs::exists(path, ec))
    return Source{"the register bundled with the service", std::string(embedded::airmen_csv())};
  // The size is checked before reading, so an oversized file is not pulled into memory.
  auto size = fs::file_size(path, ec);
  if (ec) return invalid(nullptr, "The register file " + std::string(kRegisterFile) + " could not be read.");
  if (size > kMaxFileBytes)
    return invalid(nullptr, "The register file is far larger than any register; it was not read.");
  // Binary mode keeps the bytes as they are on disk, so the digest and the line-end checks see the
  // real content.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // A failed open sets failbit without eofbit and is refused here. An empty file passes and is
  // refused later by parse.
  if (!in.good() && !in.eof()) return invalid(nullptr, "The register file could not be read.");
  return Source{kRegisterFile, text.str()};
}

std::string plural(std::int64_t n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Joins the reason to what remains in force, so `why` has to end as a full sentence. The listed
// count is that of the kept register, or 0 when there is none, and flagged is 0 because no
// mechanic was touched.
ImportOutcome refused(const std::string& why, const std::optional<store::Import>& last) {
  std::string kept = last ? " The register imported " + last->imported_at.substr(0, 10) + " (" +
                                plural(last->rows, "airman", "airmen") + ") stays in force."
                          : " No register is in force yet.";
  return {false, why + kept, last ? last->rows : 0, 0};
}

}  // namespace

ImportOutcome import_register(db::Conn& db, const std::string& data_dir, const std::string& now) {
  auto last = store::last_import(db);
  auto source = read_source(data_dir);
  if (!source) return refused(source.error(), last);
  auto airmen = parse(source->text);
  if (!airmen) return refused(airmen.error(), last);
  auto rows = static_cast<std::int64_t>(airmen->size());
  // Skipped on the first import, when there is nothing to compare with.
  if (last && far_smaller(rows, last->rows))
    return refused("The register file lists " + plural(rows, "airman", "airmen") + ", far fewer than the " +
                       std::to_string(last->rows) + " of the last import, so it looks damaged and was refused.",
                   last);
  auto digest = crypto::sha256_hex(source->text);
  // From here on the database changes, so checks that can refuse a file belong above this line.
  store::replace(db, *airmen, {source->name, rows, digest, now});
  // Flagging runs before mark_listed because it concerns mechanics whom the previous register
  // listed; marking first would mix the new listing into that comparison.
  auto flagged = store::flag_unlisted(db, now);
  store::mark_listed(db, now);
  std::string message = "Imported " + source->name + ": " + plural(rows, "airman", "airmen") + ". ";
  message += flagged == 0 ? "No approved mechanic has dropped off it."
                          : plural(flagged, "approved mechanic is", "approved mechanics are") +
                                " no longer listed and flagged for re-check on the desk.";
  return {true, message, rows, flagged};
}

std::optional<RegisterState> register_state(db::Conn& db) {
  auto last = store::last_import(db);
  if (!last) return std::nullopt;
  return RegisterState{last->imported_at, last->source, last->rows};
}

Status seed_demo(db::Conn& db, const std::string& data_dir) {
  // An earlier import, from whatever source, makes this a no-op, so repeated starts do not replace
  // the register.
  if (store::last_import(db)) return Status::done();
  db::Tx tx(db, db::Tx::Kind::Immediate);
  auto outcome = import_register(db, data_dir, clock::now_iso());
  // A damaged file in the data folder leaves the demo without a register, as it would any desk.
  if (!outcome.ok) {
    // The refusal goes to stderr and the function still reports done, so a bad register does not
    // stop the demo from starting. This path returns without committing.
    std::fprintf(stderr, "demo register not imported: %s\n", outcome.message.c_str());
    return Status::done();
  }
  tx.commit();
  return Status::done();
}

}  // namespace umbra::registry
