/*
 * Turns account data the caller has already loaded into the JSON its holder reads. account_view
 * builds the user part, nests the result of mechanic_view for mechanics, and adds the client's
 * standing last. Neither function touches the database.
 */
#include "accounts/views.hpp"

#include "core/http.hpp"

namespace umbra::accounts {

nlohmann::json mechanic_view(const store::MechanicRow& m) {
  return nlohmann::json{{"isAvailable", m.available},
                        {"verificationStatus", m.verification},
                        {"idVerification", m.id_verification},
                        {"payouts", m.payouts},
                        {"homeBaseAirport", m.home_base},
                        {"serviceRadius", or_null(m.radius)},
                        {"certificateNumber", m.certificate},
                        {"isIA", m.is_ia},
                        {"iaExpiresAt", or_null(m.ia_expires)},
                        {"ratings", m.ratings},
                        {"yearsExperience", m.years}};
}

nlohmann::json account_view(const User& u, const std::optional<std::string>& phone,
                            const std::optional<store::MechanicRow>& mechanic, bool stale_client) {
  nlohmann::json user{{"id", u.public_id},         {"role", to_string(u.role)},           {"fullName", u.full_name},
                      {"email", u.email},          {"emailConfirmed", u.email_confirmed}, {"phone", or_null(phone)},
                      {"twoStepEnabled", u.mfa_on}};
  nlohmann::json record{{"user", user}, {"textsAvailable", false}};
  // A mechanic without a stored row gets `mechanic: null`, while other roles get no such key, so a
  // client can tell the two cases apart. The null is wrapped in json because both arms of the
  // conditional need one type.
  if (u.is_mechanic()) record["mechanic"] = mechanic ? mechanic_view(*mechanic) : nlohmann::json(nullptr);
  if (stale_client)
    record["client"] = {{"standing", "stale"},
                        {"message", "This version of Umbra Vazovodo is out of date. Update it to keep taking jobs."}};
  else
    record["client"] = {{"standing", "current"}};
  return record;
}

}  // namespace umbra::accounts
