/*
 * Shapes roster rows, counts and re-checks into the JSON the overview carries. The page builder
 * trims the surplus row, derives the next cursor from what remains, and renders each row with the
 * register in force, so that the stored data and the register's verdict appear side by side.
 * Nothing is read from the database here.
 */
#include "desk/roster_views.hpp"

#include <cmath>

#include "core/http.hpp"

namespace umbra::desk {

using json = nlohmann::json;

namespace {

// `words` is the key the explanation goes under: "detail" for the register, "note" for the
// certificate check.
json check_json(const registry::Check& c, const char* words) {
  return {{"status", c.status}, {"label", c.label}, {words, or_null(c.detail)}};
}

json row_json(const store::RosterRow& r, const std::optional<registry::InForce>& in_force) {
  registry::Listing listing;
  // The airman stays unset when the register has no row for the certificate. The first field is
  // left empty, as faa_column gets the certificate separately.
  if (r.airman_name) listing.airman = registry::Airman{"", *r.airman_name, r.airman_ratings.value_or("")};
  listing.listed_before = r.listed_before;
  json rating = nullptr;
  // Null rather than zero without reviews. Rounding keeps two decimals: 4.6667 becomes 467 / 100 =
  // 4.67.
  if (r.review_count > 0) rating = {{"avg", std::round(r.review_avg * 100) / 100}, {"count", r.review_count}};
  registry::Check cert{r.check_status.value_or("NOT_RUN"), registry::check_label(r.check_status), r.check_note};
  return {{"id", r.id},
          {"fullName", r.full_name},
          {"verifiedName", or_null(r.verified_name)},
          {"lastNote", or_null(r.last_note)},
          {"available", r.available},
          {"suspended", r.suspended},
          {"suspendedReason", r.suspended ? or_null(r.suspended_reason) : json(nullptr)},
          {"duplicateCertificates", r.duplicates},
          {"rating", rating},
          {"joinedAt", r.joined_at},
          {"homeBase", r.home_base},
          {"ratings", r.ratings},
          {"isIA", r.is_ia},
          {"verification", r.verification},
          {"idCheck", {{"status", r.id_verification}, {"label", id_check_label(r.id_verification)}}},
          {"faa", check_json(registry::faa_column(in_force, listing, r.certificate), "detail")},
          {"certificateNumber", r.certificate},
          {"certCheck", check_json(cert, "note")}};
}

}  // namespace

json roster_json(std::vector<store::RosterRow> rows, const RosterQuery& query, const store::RosterCounts& counts,
                 std::int64_t waiting, const std::optional<registry::InForce>& in_force) {
  json next = nullptr;
  // Relies on the rows having been read with kRosterPage as the limit. 26 rows become 25, and the
  // 25th's id is the cursor; 25 or fewer leave `next` null. The cursor must come from the last row
  // kept, or the dropped one would be skipped on the next page.
  if (rows.size() > static_cast<size_t>(kRosterPage)) {
    rows.pop_back();
    next = std::to_string(rows.back().row_id);
  }
  json out = json::array();
  for (const auto& r : rows) out.push_back(row_json(r, in_force));
  return {{"rows", out},
          {"total", counts.of(query.tab)},
          {"tab", kTabNames.name(query.tab)},
          {"search", or_null(query.search)},
          {"counts",
           {{"pending", counts.pending},
            {"verified", counts.verified},
            {"suspended", counts.suspended},
            {"rejected", counts.rejected},
            {"all", counts.all}}},
          {"pending", waiting},
          {"next", next}};
}

json recheck_json(const std::vector<store::Recheck>& rows) {
  // Starts as an array so that no rows give [] and not null.
  json out = json::array();
  for (const auto& r : rows)
    out.push_back({{"id", r.id}, {"name", r.name}, {"homeBase", r.home_base}, {"flaggedAt", or_null(r.flagged_at)}});
  return out;
}

}  // namespace umbra::desk
