#pragma once
// The update facility "updater": the page's half of self-update, over the updater core
// (shell/update). Each operation runs on a worker thread and answers on the main thread.
//
//   check              -> null, or {rid, version, notes?, pubDate?}; rid names the offer
//   download ({rid})   -> null once the package is fetched and its signature verified
//   install ({rid})    -> null once the install folder holds the new version (then the page
//                         asks the process facility to relaunch)
//   downloadAndInstall ({rid})
//
// A failed install drops the downloaded package; a later check may offer it again.

#include <filesystem>
#include <memory>

#include "facility.h"
#include "update/updater.hpp"

namespace umbra::shell {

/// Where the running program is installed: the folder holding bin/<program> (or the program's
/// own folder when it is not in a bin folder), and the program's path inside it.
struct InstallLayout {
  std::filesystem::path folder;
  std::filesystem::path executable;
};
InstallLayout installLayoutOf(const std::filesystem::path& program);

class UpdaterFacility final : public Facility {
 public:
  explicit UpdaterFacility(update::UpdaterSettings settings);
  ~UpdaterFacility() override;
  std::string_view name() const override { return "updater"; }
  void attach(Shell& shell, Window& main) override;
  void detach(Shell& shell) override;
  void invoke(const Call& call, Reply reply) override;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace umbra::shell
