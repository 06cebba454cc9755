#include "secrets.h"

#include <libsecret/secret.h>

#include <memory>

namespace umbra::shell {
namespace {

// A store that asks the user to unlock or create a keyring where nobody can answer (no prompter
// on this desktop) would leave the call hanging; after this long it counts as unavailable.
constexpr guint kStoreTimeoutSeconds = 15;

// A pending call: the reply, the account text that must outlive the async call, and the
// cancellable its time-out fires.
struct Pending {
  Pending(Reply r, std::string a) : reply(std::move(r)), account(std::move(a)), cancellable(g_cancellable_new()) {
    timer = g_timeout_add_seconds(kStoreTimeoutSeconds, expire, cancellable);
  }
  ~Pending() {
    if (timer != 0) g_source_remove(timer);
    g_object_unref(cancellable);
  }
  Pending(const Pending&) = delete;
  Pending& operator=(const Pending&) = delete;

  static gboolean expire(gpointer data) {
    g_cancellable_cancel(static_cast<GCancellable*>(data));
    return G_SOURCE_CONTINUE;  // removed by the destructor
  }

  Reply reply;
  std::string account;
  GCancellable* cancellable;
  guint timer = 0;
};

// Every failure of the store reads the same to the page: there is no usable store.
void rejectUnavailable(Reply& reply, GError* error) {
  reply.reject(std::string("unavailable: ") + (error ? error->message : "no credential store"));
}

void looked(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GError* error = nullptr;
  gchar* value = secret_password_lookup_finish(result, &error);
  if (error) {
    rejectUnavailable(pending->reply, error);
    g_error_free(error);
    return;
  }
  if (value == nullptr) {
    pending->reply.resolve(nullptr);
    return;
  }
  std::string text(value);
  secret_password_free(value);
  pending->reply.resolve(text);
}

void stored(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GError* error = nullptr;
  if (!secret_password_store_finish(result, &error)) {
    rejectUnavailable(pending->reply, error);
    g_clear_error(&error);
    return;
  }
  pending->reply.resolve(nullptr);
}

void cleared(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GError* error = nullptr;
  secret_password_clear_finish(result, &error);  // FALSE with no error: nothing was stored
  if (error) {
    rejectUnavailable(pending->reply, error);
    g_error_free(error);
    return;
  }
  pending->reply.resolve(nullptr);
}

}  // namespace

SecretsFacility::SecretsFacility(std::string schemaName, std::string account, std::string label)
    : schemaName_(std::move(schemaName)),
      schema_(secret_schema_new(schemaName_.c_str(), SECRET_SCHEMA_NONE, "account", SECRET_SCHEMA_ATTRIBUTE_STRING,
                                nullptr)),
      account_(std::move(account)),
      label_(std::move(label)) {}

void SecretsFacility::SchemaUnref::operator()(void* schema) const {
  secret_schema_unref(static_cast<SecretSchema*>(schema));
}

void SecretsFacility::invoke(const Call& call, Reply reply) {
  const auto& op = call.operation;
  if (op == "get") {
    auto* pending = new Pending(std::move(reply), account_);
    secret_password_lookup(static_cast<const SecretSchema*>(schema_.get()), pending->cancellable, looked, pending,
                           "account", pending->account.c_str(), nullptr);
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
    auto* pending = new Pending(std::move(reply), account_);
    secret_password_store(static_cast<const SecretSchema*>(schema_.get()), SECRET_COLLECTION_DEFAULT, label_.c_str(),
                          text.c_str(), pending->cancellable, stored, pending, "account", pending->account.c_str(),
                          nullptr);
    return;
  }
  if (op == "delete") {
    auto* pending = new Pending(std::move(reply), account_);
    secret_password_clear(static_cast<const SecretSchema*>(schema_.get()), pending->cancellable, cleared, pending,
                          "account", pending->account.c_str(), nullptr);
    return;
  }
  reply.reject("not available");
}

}  // namespace umbra::shell
