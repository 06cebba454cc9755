#pragma once
// Rules of close-out and corrections: the terms shown before signing, and reading the typed
// form (money in dollars, hours, dates, job type, directive rows). No SQL and no HTTP.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "jobs/jobs.hpp"
#include "records/store.hpp"

namespace umbra::records {

inline constexpr size_t kMaxAdRows = 10;
inline const std::string kAttestation =
    "I performed or supervised this work, and I have made or will make the matching entries in the aircraft's "
    "maintenance records.";

// The mechanic as a summary records them, from their profile at the time of signing.
struct Approver {
  std::string name, kind_label, ratings, certificate;
  bool held_ia = false;
  bool ia_claimed_but_lapsed = false;
};
Approver approver(const std::string& name, const jobs::MechanicStanding& m, const std::string& certificate,
                  const std::string& ratings, const std::string& today);
nlohmann::json terms_view(const Approver& a);

// Done when the assigned mechanic may file the job's first summary now.
Status may_close_out(const jobs::Job& job, bool already_filed, const Approver& a);
// Done when the mechanic may correct `record` of this job now.
Status may_correct(const jobs::Job& job, const store::Record& record, std::int64_t mechanic_id);

// The filled record (without ids, signer or approver) from a close-out or correction body.
// `today` is the service's UTC date; a work date up to a day later is accepted (the mechanic's
// calendar may be ahead of UTC).
Result<store::Record> read_close_out(const nlohmann::json& body, const std::string& today, bool with_directives);
// The correction's reason and the record it supersedes.
struct CorrectionOf {
  std::string supersedes_id, reason;
};
Result<CorrectionOf> read_correction(const nlohmann::json& body);

}  // namespace umbra::records
