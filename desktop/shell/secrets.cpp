#include "secrets.h"

#include <libsecret/secret.h>

#include <memory>

namespace umbra::shell {
namespace {

const SecretSchema* schema() {
  static const SecretSchema value = {
      "org.umbra.BearerToken",
      SECRET_SCHEMA_NONE,
      {{"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &value;
}

// A pending call: the reply, and the account text that must outlive the async call.
struct Pending {
  Reply reply;
  std::string account;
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

SecretsFacility::SecretsFacility(std::string account, std::string label)
    : account_(std::move(account)), label_(std::move(label)) {}

void SecretsFacility::invoke(const Call& call, Reply reply) {
  const auto& op = call.operation;
  if (op == "get") {
    auto* pending = new Pending{std::move(reply), account_};
    secret_password_lookup(schema(), nullptr, looked, pending, "account", pending->account.c_str(), nullptr);
    return;
  }
  if (op == "set") {
    const auto value = call.args.find("value");
    if (value == call.args.end() || !value->is_string() || value->get<std::string>().empty()) {
      return reply.reject("value must be non-empty text");
    }
    const auto text = value->get<std::string>();
    if (text.size() > kMaxSecretBytes || !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
      return reply.reject("value is too long or not text");
    }
    auto* pending = new Pending{std::move(reply), account_};
    secret_password_store(schema(), SECRET_COLLECTION_DEFAULT, label_.c_str(), text.c_str(), nullptr, stored, pending,
                          "account", pending->account.c_str(), nullptr);
    return;
  }
  if (op == "delete") {
    auto* pending = new Pending{std::move(reply), account_};
    secret_password_clear(schema(), nullptr, cleared, pending, "account", pending->account.c_str(), nullptr);
    return;
  }
  reply.reject("not available");
}

}  // namespace umbra::shell
