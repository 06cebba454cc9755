#pragma once
// The one transition table of a job's status. Every status move — a mechanic accepting, an
// operator choosing, the assigned mechanic setting off or starting work, a cancellation, and the
// desk's moves — is a row: the action, who may take it, the statuses it may start from and the
// status it ends in. Routes ask `move` before they write, and the store's conditional update
// repeats the from-status so that two racing requests cannot both move the job.

#include <array>
#include <initializer_list>
#include <span>
#include <string>

#include "core/names.hpp"
#include "core/result.hpp"
#include "jobs/jobs.hpp"

namespace umbra::jobs {

enum class JobAction {
  Accept,          // a mechanic takes a FIRST job
  Choose,          // the operator (or the desk for them) picks one of the answers on a CHOOSE job
  SetOff,          // the assigned mechanic is on the way
  StartWork,       // the assigned mechanic starts work
  Cancel,          // the operator (or the desk for them) cancels on the cancellation terms
  DeskMatch,       // the desk assigns, or re-assigns, a verified mechanic
  DeskEnRoute,     // the desk marks the job en route
  DeskInProgress,  // the desk marks the job in progress
  DeskComplete,    // the desk closes the job as complete
  DeskCancel,      // the desk cancels the job (refunding a paid one)
};

inline constexpr Names<JobAction, 10> kActionNames{{{{JobAction::Accept, "accept"},
                                                     {JobAction::Choose, "choose"},
                                                     {JobAction::SetOff, "set off"},
                                                     {JobAction::StartWork, "start work"},
                                                     {JobAction::Cancel, "cancel"},
                                                     {JobAction::DeskMatch, "desk match"},
                                                     {JobAction::DeskEnRoute, "desk en route"},
                                                     {JobAction::DeskInProgress, "desk in progress"},
                                                     {JobAction::DeskComplete, "desk complete"},
                                                     {JobAction::DeskCancel, "desk cancel"}}}};

// Who asks, as the job sees them.
enum class Actor { Operator, AssignedMechanic, OtherMechanic, Staff };

inline constexpr Names<Actor, 4> kActorNames{{{{Actor::Operator, "operator"},
                                               {Actor::AssignedMechanic, "assigned mechanic"},
                                               {Actor::OtherMechanic, "other mechanic"},
                                               {Actor::Staff, "staff"}}}};

// A small set of enumerators as bits.
template <typename E>
class Set {
 public:
  constexpr Set(std::initializer_list<E> values) {
    for (auto v : values) bits_ |= 1U << static_cast<unsigned>(v);
  }
  constexpr bool has(E v) const { return (bits_ >> static_cast<unsigned>(v)) & 1U; }

 private:
  unsigned bits_ = 0;
};

struct Transition {
  JobAction action;
  Set<Actor> who;
  Set<JobStatus> from;
  JobStatus to;
  // Said when the job is not at a status the move starts from (409 conflict).
  const char* wrong_status;
  // Said to someone who may see the job but may not make this move (403 forbidden).
  const char* wrong_actor;
};

// The table itself, one row per action.
std::span<const Transition> transitions();

// The status the action leads to, or why it may not happen now: `forbidden` for the wrong
// person, `conflict` for the wrong status.
Result<JobStatus> move(JobAction action, JobStatus from, Actor who);

// The actor a relation makes; nullopt for someone the job is not visible to.
std::optional<Actor> actor(Relation rel);

}  // namespace umbra::jobs
