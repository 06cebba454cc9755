#pragma once
// The secrets facility "secrets": the one stored credential (the bearer token) in the
// operating system's credential store, the Secret Service (libsecret; GNOME Keyring, KWallet).
//
//   get    -> the stored text, or null when none is stored
//   set    ({value}) -> null; replaces what was stored
//   delete -> null; also when nothing was stored
//
// The store is read once when the window is made, before the page loads; the page's first `get`
// is answered from that read (or waits for it), unless a `set` or `delete` came before it.
//
// When no credential store answers (no Secret Service on the session bus, or the store is
// locked and cannot be opened), every operation rejects with a message that begins
// "unavailable:" so the page can keep the token in memory only. Nothing is ever written
// elsewhere; the value is never logged.

#include <memory>
#include <string>

#include "facility.h"

namespace umbra::shell {

/// The largest credential accepted.
inline constexpr std::size_t kMaxSecretBytes = std::size_t{16} * 1024;

class SecretsFacility final : public Facility {
 public:
  /// `schemaName` names the kind of item in the store, `account` the stored item (the program's
  /// identifier), `label` is what keyring managers show.
  SecretsFacility(std::string schemaName, std::string account, std::string label);
  SecretsFacility(const SecretsFacility&) = delete;
  SecretsFacility& operator=(const SecretsFacility&) = delete;
  std::string_view name() const override { return "secrets"; }
  void invoke(const Call& call, Reply reply) override;
  /// Starts reading the stored credential, so that the page's first `get` finds it read.
  void attach(Shell& shell, Window& main) override;

 private:
  struct FirstRead;
  std::shared_ptr<FirstRead> first_;  // the read started at attach, until a get takes it or a write voids it
  std::string schemaName_;
  struct SchemaUnref {
    void operator()(void* schema) const;
  };
  std::unique_ptr<void, SchemaUnref> schema_;  // the store's SecretSchema for schemaName_
  std::string account_;
  std::string label_;
};

}  // namespace umbra::shell
