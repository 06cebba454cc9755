#include "secrets.h"

#include <libsecret/secret.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace umbra::shell {

namespace {

// A store that asks the user to unlock or create a keyring where nobody can answer (no prompter
// on this desktop) would leave the call hanging; after this long it counts as unavailable.
constexpr guint kStoreTimeoutSeconds = 15;

gboolean expire(gpointer data) {
  g_cancellable_cancel(static_cast<GCancellable*>(data));
  return G_SOURCE_CONTINUE;  // removed with the pending call
}

// A call under way: where its answer goes (the page's reply, or a function for a lookup), the
// account text that must outlive the async call, and the cancellable its time-out fires.
template <typename Done>
struct Pending {
  Pending(Done d, std::string a) : done(std::move(d)), account(std::move(a)), cancellable(g_cancellable_new()) {
    timer = g_timeout_add_seconds(kStoreTimeoutSeconds, expire, cancellable);
  }
  ~Pending() {
    if (timer != 0) g_source_remove(timer);
    g_object_unref(cancellable);
  }
  Pending(const Pending&) = delete;
  Pending& operator=(const Pending&) = delete;

  Done done;
  std::string account;
  GCancellable* cancellable;
  guint timer = 0;
};

// Every failure of the store reads the same to the page: there is no usable store.
std::string unavailable(const GError* error) {
  return std::string("unavailable: ") + (error ? error->message : "no credential store");
}

// What one lookup found: the stored text (wiped when freed), nothing stored, or the store's failure.
struct Lookup {
  struct Wipe {
    void operator()(gchar* text) const { secret_password_free(text); }
  };
  std::unique_ptr<gchar, Wipe> value;
  std::optional<std::string> failure;  // the page's whole rejection message
};

using LookupDone = std::function<void(Lookup)>;

void answer(Reply& reply, const Lookup& lookup) {
  if (lookup.failure) return reply.reject(*lookup.failure);
  if (lookup.value == nullptr) return reply.resolve(nullptr);
  reply.resolve(std::string(lookup.value.get()));
}

void looked(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending<LookupDone>> pending(static_cast<Pending<LookupDone>*>(data));
  GError* error = nullptr;
  Lookup lookup;
  lookup.value.reset(secret_password_lookup_finish(result, &error));
  if (error) {
    lookup.value.reset();
    lookup.failure = unavailable(error);
    g_error_free(error);
  }
  pending->done(std::move(lookup));
}

void lookUp(const void* schema, const std::string& account, LookupDone done) {
  auto* pending = new Pending<LookupDone>(std::move(done), account);
  secret_password_lookup(static_cast<const SecretSchema*>(schema), pending->cancellable, looked, pending, "account",
                         pending->account.c_str(), nullptr);
}

void stored(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending<Reply>> pending(static_cast<Pending<Reply>*>(data));
  GError* error = nullptr;
  if (!secret_password_store_finish(result, &error)) {
    pending->done.reject(unavailable(error));
    g_clear_error(&error);
    return;
  }
  pending->done.resolve(nullptr);
}

void cleared(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending<Reply>> pending(static_cast<Pending<Reply>*>(data));
  GError* error = nullptr;
  secret_password_clear_finish(result, &error);  // FALSE with no error: nothing was stored
  if (error) {
    pending->done.reject(unavailable(error));
    g_error_free(error);
    return;
  }
  pending->done.resolve(nullptr);
}

}  // namespace

struct SecretsFacility::FirstRead {
  std::optional<Lookup> found;   // set once the store answered
  std::optional<Reply> waiting;  // the page's first get, when it came before the answer
};

SecretsFacility::SecretsFacility(std::string schemaName, std::string account, std::string label)
    : schemaName_(std::move(schemaName)),
      schema_(secret_schema_new(schemaName_.c_str(), SECRET_SCHEMA_NONE, "account", SECRET_SCHEMA_ATTRIBUTE_STRING,
                                nullptr)),
      account_(std::move(account)),
      label_(std::move(label)) {}

// The page reads the stored credential before it draws anything; reading it now, while the web
// process starts and loads the page, takes the credential store's round trips off that path.
void SecretsFacility::attach(Shell& /*shell*/, Window& /*main*/) {
  auto first = std::make_shared<FirstRead>();
  first_ = first;
  lookUp(schema_.get(), account_, [first](Lookup lookup) {
    first->found.emplace(std::move(lookup));
    if (first->waiting) {
      answer(*first->waiting, *first->found);
      first->waiting.reset();
    }
  });
}

void SecretsFacility::SchemaUnref::operator()(void* schema) const {
  secret_schema_unref(static_cast<SecretSchema*>(schema));
}

void SecretsFacility::invoke(const Call& call, Reply reply) {
  const auto& op = call.operation;
  if (op == "get") {
    // The page's first read is answered by the one started at attach, unless a write came first.
    if (std::shared_ptr<FirstRead> first = std::exchange(first_, nullptr)) {
      if (first->found) return answer(reply, *first->found);
      first->waiting.emplace(std::move(reply));
      return;
    }
    auto shared = std::make_shared<Reply>(std::move(reply));
    lookUp(schema_.get(), account_, [shared](const Lookup& lookup) { answer(*shared, lookup); });
    return;
  }
  if (op == "set") {
    if (!call.args.contains("value") || !call.args["value"].is_string()) {
      return reply.reject("value must be non-empty text");
    }
    const auto text = call.args["value"].get<std::string>();
    if (text.empty()) return reply.reject("value must be non-empty text");
    if (text.size() > kMaxSecretBytes || !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
      return reply.reject("value is too long or not text");
    }
    first_.reset();  // what was read at start-up is stale from here on
    auto* pending = new Pending<Reply>(std::move(reply), account_);
    secret_password_store(static_cast<const SecretSchema*>(schema_.get()), SECRET_COLLECTION_DEFAULT, label_.c_str(),
                          text.c_str(), pending->cancellable, stored, pending, "account", pending->account.c_str(),
                          nullptr);
    return;
  }
  if (op == "delete") {
    first_.reset();
    auto* pending = new Pending<Reply>(std::move(reply), account_);
    secret_password_clear(static_cast<const SecretSchema*>(schema_.get()), pending->cancellable, cleared, pending,
                          "account", pending->account.c_str(), nullptr);
    return;
  }
  reply.reject("not available");
}

}  // namespace umbra::shell
