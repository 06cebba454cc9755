/*
 * Builds the JSON one viewer sees of one record. Most of it is the stored row; superseded and
 * canCorrect are worked out on each call from the row, the viewer and the job.
 */
#include "records/views.hpp"

#include "core/http.hpp"
#include "records/records.hpp"

namespace umbra::records {

nlohmann::json record_view(const store::Record& r, const User& viewer, const jobs::Job& job) {
  bool superseded = r.superseded_by_id.has_value();
  // Starting from an explicit array makes a record without directives show [] rather than null.
  auto directives = nlohmann::json::array();
  // An absent due value is sent as empty text here, while the record's own optional fields go
  // through or_null.
  for (const auto& d : r.directives)
    directives.push_back({{"adNumber", d.ad_number},
                          {"method", d.method},
                          {"description", d.description},
                          {"recurring", d.recurring},
                          {"nextDueAt", d.next_due_at.value_or("")},
                          {"nextDueAtHours", d.next_due_at_hours.value_or("")}});
  // The id sent is the public one, which a client hands back as supersedesId to correct this
  // record. Row ids are not included.
  return nlohmann::json{
      {"id", r.public_id},
      {"summary", r.summary},
      {"inspectionType", r.inspection_type},
      {"aircraftTimeInService", or_null(r.aircraft_time_in_service)},
      {"workCompletedAt", or_null(r.work_completed_at)},
      {"signedOffAt", r.signed_off_at},
      {"performedByName", r.performed_by_name},
      {"hoursLabor", or_null(r.hours_labor)},
      {"partsUsed", or_null(r.parts_used)},
      {"labourCents", or_null(r.labour_cents)},
      {"partsCents", or_null(r.parts_cents)},
      {"totalCents", or_null(r.total_cents)},
      {"approver",
       {{"name", r.approver_name}, {"certificateNumber", r.approver_certificate}, {"heldIA", r.approver_held_ia}}},
      {"superseded", superseded},
      {"correctionReason", or_null(r.correction_reason)},
      {"canCorrect", can_correct(viewer.id, r.mechanic_id, superseded, job)},
      {"adCompliance", directives}};
}

}  // namespace umbra::records
