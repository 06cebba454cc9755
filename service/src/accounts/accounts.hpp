#pragma once
// Rules of accounts: the password rule, the sign-up and application forms, client versions.
// No SQL and no HTTP: callers hand in what the store knows.

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/result.hpp"

namespace umbra::accounts {

// The reason a new password is refused, or empty when it is acceptable.
std::string password_problem(const std::string& password);

// Whether version text a is older than b ("0.2.1" < "0.10.0").
bool version_older(const std::string& a, const std::string& b);

// The device label as sent, trimmed and cut to a sensible length.
std::string device_label(const nlohmann::json& body);

struct SignIn {
  std::string email, password;
};
Result<SignIn> read_sign_in(const nlohmann::json& body);

struct SignUp {
  std::string full_name, email, password;
};
Result<SignUp> read_sign_up(const nlohmann::json& body);

struct Application {
  std::string name, phone, email, password, certificate, ia_expires, ratings, home_base, radius;
  bool is_ia = false;
  std::int64_t years = 0;
  std::string carrier, policy, insurance_expires, insurance_notes;
};
// Reads the mechanic application; `known_airport` says whether an identifier is in the airport table.
Result<Application> read_application(const nlohmann::json& body,
                                     const std::function<bool(const std::string&)>& known_airport, std::int64_t now_ms);

}  // namespace umbra::accounts
