#include "updater_facility.h"

#include <atomic>
#include <map>
#include <optional>
#include <thread>

#include "shell.h"

namespace umbra::shell {

namespace fs = std::filesystem;

InstallLayout installLayoutOf(const fs::path& program) {
  const auto dir = program.parent_path();
  if (dir.filename() == "bin" && dir.has_parent_path())
    return {dir.parent_path(), fs::path("bin") / program.filename()};
  return {dir, program.filename()};
}

// Offers and packages by rid; touched on the main thread only. Workers get copies.
struct UpdaterFacility::State {
  explicit State(update::UpdaterSettings settings) : updater(std::move(settings)) {}
  update::Updater updater;
  Shell* shell = nullptr;
  std::atomic<bool> alive{true};
  std::uint64_t nextRid = 1;
  std::map<std::string, update::Offer> offers;
  // A package's staging file goes when its last holder drops it (the map, or a running install).
  std::map<std::string, std::shared_ptr<const update::Package>> packages;

  // After an install (done or failed), a failed download, or a newer check, the offer is spent.
  void drop(const std::string& rid) {
    offers.erase(rid);
    packages.erase(rid);
  }
  bool installing = false;  // one install at a time: two swaps of the same folder must not interleave

  // Runs `work` on its own thread, then `done` with its result on the main thread.
  template <typename Work, typename Done>
  static void background(const std::shared_ptr<State>& state, Work work, Done done) {
    std::thread([state, work = std::move(work), done = std::move(done)]() mutable {
      auto result = work();
      if (!state->alive) return;
      state->shell->runOnMain([state, result = std::move(result), done = std::move(done)]() mutable {
        if (state->alive) done(*state, std::move(result));
      });
    }).detach();
  }
};

namespace {

std::optional<std::string> ridOf(const Call& call) {
  if (!call.args.contains("rid")) return std::nullopt;
  const nlohmann::json& rid = call.args["rid"];
  if (rid.is_string()) return rid.get<std::string>();
  if (rid.is_number_unsigned()) return std::to_string(rid.get<std::uint64_t>());
  return std::nullopt;
}

nlohmann::json describe(const std::string& rid, const update::Offer& offer) {
  nlohmann::json out{{"rid", rid}, {"version", offer.version}};
  if (offer.notes) out["notes"] = *offer.notes;
  if (offer.pubDate) out["pubDate"] = *offer.pubDate;
  return out;
}

}  // namespace

UpdaterFacility::UpdaterFacility(update::UpdaterSettings settings)
    : state_(std::make_shared<State>(std::move(settings))) {}

UpdaterFacility::~UpdaterFacility() { state_->alive = false; }

void UpdaterFacility::attach(Shell& shell, Window& /*main*/) { state_->shell = &shell; }

void UpdaterFacility::detach(Shell& /*shell*/) { state_->alive = false; }

void UpdaterFacility::invoke(const Call& call, Reply reply) {
  auto shared = std::make_shared<Reply>(std::move(reply));
  const auto& op = call.operation;
  if (op == "check") {
    State::background(
        state_, [state = state_] { return state->updater.check(); },
        [shared](State& state, update::Result<std::optional<update::Offer>> offer) {
          // A newer check replaces what earlier ones offered and downloaded.
          state.offers.clear();
          state.packages.clear();
          if (!offer) return shared->reject(offer.error().message);
          if (!offer->has_value()) return shared->resolve(nullptr);
          const auto rid = std::to_string(state.nextRid++);
          state.offers[rid] = **offer;
          shared->resolve(describe(rid, **offer));
        });
    return;
  }
  const auto rid = ridOf(call);
  if (!rid || !state_->offers.contains(*rid)) return shared->reject("no update with that rid");
  const bool fetch = op == "download" || op == "downloadAndInstall";
  const bool install = op == "install" || op == "downloadAndInstall";
  if (!fetch && !install) return shared->reject("not available");
  auto held = state_->packages.contains(*rid) ? state_->packages.at(*rid) : nullptr;
  if (!fetch && !held) return shared->reject("the update has not been downloaded");
  if (install && state_->installing) return shared->reject("an update is already being installed");
  state_->installing = state_->installing || install;
  const auto offer = state_->offers.at(*rid);
  State::background(
      state_,
      [state = state_, offer, held, fetch, install]() -> update::Result<std::shared_ptr<const update::Package>> {
        auto package = held;
        if (fetch) {
          auto downloaded = state->updater.download(offer);
          if (!downloaded) return downloaded.error();
          package = std::make_shared<const update::Package>(std::move(*downloaded));
        }
        if (install) {
          if (auto done = state->updater.install(*package); !done) return done.error();
        }
        return package;
      },
      [shared, rid = *rid, install](State& state, update::Result<std::shared_ptr<const update::Package>> result) {
        if (install) state.installing = false;
        if (!result || install) state.drop(rid);  // a failed or used package is dropped
        if (!result) return shared->reject(result.error().message);
        if (!install && state.offers.contains(rid)) state.packages[rid] = *result;
        shared->resolve(nullptr);
      });
}

}  // namespace umbra::shell
