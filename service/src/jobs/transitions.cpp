/*
 * Decides whether a status move is allowed by looking it up in a constant table, without touching
 * the database. A caller turns the viewer's relation to the job into an actor, then passes that
 * actor, the action and the current status to move, which returns the new status or a refusal with
 * the row's own message. Changing a rule means editing a row, not the lookup code.
 */
#include "jobs/transitions.hpp"

#include <stdexcept>

namespace umbra::jobs {

namespace {

using S = JobStatus;
using A = Actor;

// Used as the starting set for DeskMatch. It includes Matched, so the desk can swap the mechanic
// on a job that stays Matched, and it leaves out Complete and Cancelled.
constexpr Set<S> kActive{S::Submitted, S::Matched, S::EnRoute, S::InProgress};
constexpr const char* kStaffOnly = "Only Vazovodo dispatch can do this.";

// The desk may move a job forwards or backwards to any of its four statuses; asking for the
// status the job already has is answered "unchanged" by the desk before it asks the table.
constexpr std::array<Transition, 10> kTable{{
    {JobAction::Accept,
     {A::OtherMechanic},
     {S::Submitted},
     S::Matched,
     "Another mechanic took this job a moment ago.",
     "Only mechanics can do this."},
    {JobAction::Choose,
     {A::Operator, A::Staff},
     {S::Submitted},
     S::Matched,
     "A mechanic is already on this job.",
     "Only the operator who posted the job chooses its mechanic."},
    {JobAction::SetOff,
     {A::AssignedMechanic},
     {S::Matched},
     S::EnRoute,
     "The job cannot move to that step from where it is now.",
     "You are not the mechanic on this job."},
    {JobAction::StartWork,
     {A::AssignedMechanic},
     {S::Matched, S::EnRoute},
     S::InProgress,
     "The job cannot move to that step from where it is now.",
     "You are not the mechanic on this job."},
    {JobAction::Cancel,
     {A::Operator, A::Staff},
     {S::Submitted, S::Matched, S::EnRoute},
     S::Cancelled,
     "Work has started. Call your mechanic, or ask dispatch to stop the job.",
     "Only the operator who posted the job can cancel it."},
    {JobAction::DeskMatch,
     {A::Staff},
     kActive,
     S::Matched,
     "This job is finished, so it cannot be matched.",
     kStaffOnly},
    {JobAction::DeskEnRoute,
     {A::Staff},
     {S::Submitted, S::Matched, S::InProgress, S::Complete, S::Cancelled},
     S::EnRoute,
     "It already had that status. Nothing changed.",
     kStaffOnly},
    {JobAction::DeskInProgress,
     {A::Staff},
     {S::Submitted, S::Matched, S::EnRoute, S::Complete, S::Cancelled},
     S::InProgress,
     "It already had that status. Nothing changed.",
     kStaffOnly},
    {JobAction::DeskComplete,
     {A::Staff},
     {S::Submitted, S::Matched, S::EnRoute, S::InProgress, S::Cancelled},
     S::Complete,
     "It already had that status. Nothing changed.",
     kStaffOnly},
    {JobAction::DeskCancel,
     {A::Staff},
     {S::Submitted, S::Matched, S::EnRoute, S::InProgress, S::Complete},
     S::Cancelled,
     "It already had that status. Nothing changed.",
     kStaffOnly},
}};

}  // namespace

// The span points at the constant table, which lives as long as the program, so callers may keep
// it.
std::span<const Transition> transitions() { return kTable; }

Result<JobStatus> move(JobAction action, JobStatus from, Actor who) {
  for (const auto& t : kTable) {
    if (t.action != action) continue;
    // The actor is checked before the status, so the wrong person gets the 403 even when the
    // status is wrong too. For SetOff on a Submitted job, another mechanic gets "You are not the
    // mechanic on this job.", while the assigned mechanic would get the conflict.
    if (!t.who.has(who)) return forbidden(t.wrong_actor);
    if (!t.from.has(from)) return conflict(t.wrong_status);
    // Nothing has been written at this point; the caller still has to store the returned status.
    return t.to;
  }
  // Every action has a row; a missing one is a mistake in this file.
  throw std::logic_error("no transition row for an action");
}

std::optional<Actor> actor(Relation rel) {
  switch (rel) {
    case Relation::Operator:
      return Actor::Operator;
    case Relation::Mechanic:
      return Actor::AssignedMechanic;
    // A browsing mechanic becomes OtherMechanic, the one actor that the Accept row admits.
    case Relation::Browser:
      return Actor::OtherMechanic;
    case Relation::Staff:
      return Actor::Staff;
    case Relation::None:
      return std::nullopt;
  }
  // Reached only if `rel` holds a value outside the enumerators. Leaving out a default case lets
  // the compiler warn when a new relation is not handled.
  return std::nullopt;
}

}  // namespace umbra::jobs
