/*
 * Fills an empty photo store with sample pictures for the demo operator's jobs. Each picture is
 * generated, written to the photos folder under a new id, and then recorded and taken through the
 * same states in the database. It needs the demo jobs to exist already; without them it succeeds
 * and adds nothing.
 */
#include "photos/demo.hpp"

#include <filesystem>
#include <fstream>
#include <vector>

#include "core/clock.hpp"
#include "photos/photos.hpp"
#include "photos/store.hpp"

namespace umbra::photos {

namespace {
struct DemoJob {
  std::int64_t id, operator_id, mechanic_id;
};

// Jobs without a mechanic are left out, so mechanic_id can be read as a plain number. Ordering by
// id keeps the pairing with the sample sets stable.
std::vector<DemoJob> demo_jobs(db::Conn& db) {
  auto st = db.prepare(
      "SELECT j.id, j.operator_id, j.mechanic_id FROM jobs j JOIN users u ON u.id = j.operator_id "
      "WHERE u.email = 'operator@demo.test' AND j.mechanic_id IS NOT NULL AND j.status IN ('MATCHED', 'IN_PROGRESS') "
      "ORDER BY j.id LIMIT 2");
  std::vector<DemoJob> out;
  while (st.step()) out.push_back({st.i64(0), st.i64(1), st.i64(2)});
  return out;
}

bool write_file(const std::filesystem::path& path, const std::string& bytes) {
  // Written beside its target and then renamed, so a half-written file never stands under the
  // final name.
  auto incoming = path.string() + ".seed";
  {
    // The inner block closes the stream, and so flushes it, before the rename.
    std::ofstream out(incoming, std::ios::binary | std::ios::trunc);
    if (!(out << bytes)) return false;
  }
  std::error_code ec;
  std::filesystem::rename(incoming, path, ec);
  return !ec;
}
}  // namespace

Status seed_demo(db::Conn& db, const std::string& data_dir) {
  auto any = db.prepare("SELECT COUNT(*) FROM photos");
  // Any photo at all stops the seeding, so a restart adds no duplicates.
  if (any.step() && any.i64(0) > 0) return Status::done();
  auto folder = std::filesystem::path(data_dir) / "photos";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return internal("cannot create " + folder.string());
  struct Shot {
    bool by_mechanic;
    std::uint32_t a, b;
    const char* caption;
  };
  // The outer index matches the job and the inner one its photos.
  const std::vector<std::vector<Shot>> shots{
      {{false, 0x3B5B7A, 0xC9A45C, "Left main gear, as found"}, {false, 0x6B6B6B, 0xE0E0E0, nullptr}},
      {{false, 0x8A3B2E, 0xF2E3C6, "Oil on the lower cowling"}, {true, 0x2E5E4E, 0xD8D0C0, "Seal replaced"}}};
  auto jobs = demo_jobs(db);
  auto now = clock::now_ms();
  // Stops at the shorter of the two lists, so one demo job uses only the first set.
  for (size_t j = 0; j < jobs.size() && j < shots.size(); ++j) {
    for (size_t k = 0; k < shots[j].size(); ++k) {
      const auto& shot = shots[j][k];
      auto png = demo_png(160, 120, shot.a, shot.b);
      auto id = new_photo_id();
      if (!write_file(folder / id, png)) return internal("cannot write a demo photo");
      auto uploader = shot.by_mechanic ? jobs[j].mechanic_id : jobs[j].operator_id;
      // The first photo is dated 90 minutes ago, the second 80, so they keep their order.
      auto at = clock::iso(now - static_cast<std::int64_t>(90 - 10 * k) * clock::kMinute);
      // A null caption becomes an absent one, as a string can't be built from a null pointer.
      std::optional<std::string> caption = shot.caption ? std::optional<std::string>(shot.caption) : std::nullopt;
      store::add(db, id, jobs[j].id, uploader, shot.by_mechanic ? "MECHANIC" : "OPERATOR", "image/png",
                 static_cast<std::int64_t>(png.size()), at, caption);
      // The row starts as ASKED, so this move has to follow the add.
      store::move(db, id, "ASKED", "STORED");
      store::confirm(db, id, at);
    }
  }
  return Status::done();
}

}  // namespace umbra::photos
