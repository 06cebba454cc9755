// Job photos: the operator and the assigned mechanic add them, both and staff see them. The bytes
// go straight to the photo store at a signed address; the service only issues the address and
// shows the photo once its upload is confirmed.
#include "photos/routes.hpp"

#include <filesystem>

#include "core/clock.hpp"
#include "jobs/views.hpp"
#include "photos/object_store.hpp"
#include "photos/photos.hpp"
#include "photos/store.hpp"
#include "photos/sweep.hpp"

namespace umbra::photos {

namespace {
using jobs::Relation;

const std::string kNoPhoto = "We could not find that photo.";

// The job when the viewer is a party to it: its operator, its assigned mechanic or staff.
std::optional<jobs::Seen> on_job(Ctx& ctx) { return jobs::as_party(ctx.db, ctx.me(), ctx.param("id")); }

// Why the viewer may not add a photo to the job now, or nothing when they may.
std::optional<Failure> refusal_to_add(const jobs::Seen& j) {
  if (j.rel == Relation::Staff) return forbidden("Only the operator and the mechanic on this job add photos.");
  if (!jobs::may_add_photos(j.rel, j.job)) return conflict("This job is finished; its photos stay as they are.");
  return std::nullopt;
}

// An image address good until the end of the next whole hour, so one photo keeps one address a while.
std::string read_address(const App& app, const std::string& photo_id) {
  auto now = clock::now_ms();
  Address a{Grant::Read, photo_id, "", 0, 0, (now / kReadLifeMs + 2) * kReadLifeMs};
  return app.photo_origin + Signer(app.photo_key).path_and_query(a);
}

json view(const App& app, const store::Photo& p) {
  bool present = std::filesystem::exists(ObjectStore::folder(app) / p.public_id);
  return json{{"id", p.public_id},
              {"url", present ? json(read_address(app, p.public_id)) : json(nullptr)},
              {"caption", or_null(p.caption)},
              {"uploadedByName", p.uploader_name},
              {"uploadedByRole", p.uploader_role},
              {"at", p.confirmed_at.value_or(p.asked_at)}};
}

Reply list(Ctx& ctx) {
  auto j = on_job(ctx);
  if (!j) return not_found(jobs::kGone);
  json items = json::array();
  for (const auto& p : store::confirmed(ctx.db, j->job.id)) items.push_back(view(ctx.app, p));
  return ok(items);
}

Reply ask(Ctx& ctx) {
  Form form(ctx.body);
  auto type = form.text("contentType", 100, "Say what kind of image this is.");
  auto size = form.integer("sizeBytes", 1, std::int64_t{1} << 40, "Give the photo's size in bytes.");
  if (form.ok() && !accepted_type(type)) form.error("contentType", "Photos must be JPEG, PNG or WebP images.");
  if (!form.ok()) return form.first_refusal();
  ctx.write();
  auto j = on_job(ctx);
  if (!j) return not_found(jobs::kGone);
  if (auto refused = refusal_to_add(*j)) return *refused;
  auto id = new_photo_id();
  const auto* role = jobs::role_name(j->rel);
  store::add(ctx.db, id, j->job.id, ctx.me().id, role, type, *size, clock::now_iso());
  Address a{Grant::Upload, id, type, *size, ctx.app.config.photo_max_bytes, clock::now_ms() + kUploadLifeMs};
  return created(json{{"photoId", id},
                      {"uploadUrl", ctx.app.photo_origin + Signer(ctx.app.photo_key).path_and_query(a)},
                      {"contentType", type}});
}

Reply confirm(Ctx& ctx) {
  Form form(ctx.body);
  auto id = form.text("photoId", 64, "Say which photo was uploaded.");
  if (!form.ok()) return form.first_refusal();
  ctx.write();
  auto j = on_job(ctx);
  if (!j) return not_found(jobs::kGone);
  if (auto refused = refusal_to_add(*j)) return *refused;
  auto photo = store::find(ctx.db, id);
  if (!photo || photo->job_id != j->job.id || photo->uploader_id != ctx.me().id) return not_found(kNoPhoto);
  if (photo->state == "CONFIRMED") return ok(view(ctx.app, *photo));
  if (abandoned(photo->asked_at, clock::now_ms())) return not_found(kNoPhoto);
  if (photo->state != "STORED" || !store::confirm(ctx.db, id, clock::now_iso()))
    return conflict("The photo has not arrived at the photo store. Upload it first.");
  return ok(view(ctx.app, *store::find(ctx.db, id)));
}

}  // namespace

void routes(Router& r) {
  r.api("GET", "/api/v1/jobs/:id/photos", Access::SignedIn, list);
  r.api("POST", "/api/v1/jobs/:id/photos", Access::SignedIn, ask);
  r.api("PATCH", "/api/v1/jobs/:id/photos", Access::SignedIn, confirm);
}

}  // namespace umbra::photos
