#pragma once
// What an account holder sees of their own account: the record answered by GET /me.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "accounts/store.hpp"
#include "core/roles.hpp"

namespace umbra::accounts {

// The `mechanic` object of the account record.
nlohmann::json mechanic_view(const store::MechanicRow& m);
// The account record; `stale_message` is set when the client is older than the service accepts.
nlohmann::json account_view(const User& u, const std::optional<std::string>& phone,
                            const std::optional<store::MechanicRow>& mechanic, bool stale_client);

}  // namespace umbra::accounts
