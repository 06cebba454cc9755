/*
 * Turns a stored mechanic profile and its review summary into the JSON the profile page shows. The
 * verification texts become plain booleans here, which then decide the badges.
 */
#include "mechanics/views.hpp"

#include "core/http.hpp"

namespace umbra::mechanics {

// Order matters, as the list is shown strongest first. A mechanic with nothing to claim gets an
// empty array, not null.
nlohmann::json claims(bool certificate, bool id_checked, bool ia) {
  auto list = nlohmann::json::array();
  if (certificate) list.push_back({{"label", "Certificate verified by Vazovodo"}, {"strong", true}});
  if (id_checked) list.push_back({{"label", "Government ID checked"}, {"strong", true}});
  if (ia) list.push_back({{"label", "Holds an Inspection Authorization"}, {"strong", false}});
  return list;
}

nlohmann::json profile_view(const std::string& public_id, const store::Profile& p, const nlohmann::json& reviews) {
  // Only the exact text "VERIFIED" counts; any other status reads as not verified. The same flag
  // feeds both the claim and certificateVerified, so the two can't disagree.
  bool certificate = p.verification == "VERIFIED";
  return nlohmann::json{{"id", public_id},
                        {"fullName", p.full_name},
                        {"homeBase", p.home_base},
                        {"serviceRadius", or_null(p.radius)},
                        {"ratings", p.ratings},
                        {"isIA", p.is_ia},
                        {"isAvailable", p.available},
                        {"yearsExperience", p.years},
                        {"reviewCount", reviews.value("count", 0)},
                        {"avgRating", reviews.value("average", nlohmann::json(nullptr))},
                        {"claims", claims(certificate, p.id_verification == "VERIFIED", p.is_ia)},
                        {"certificateVerified", certificate},
                        {"reviews", reviews.value("list", nlohmann::json::array())}};
}

}  // namespace umbra::mechanics
