#pragma once
// The desk's mechanic roster: its tabs, the overview query it reads (tab, search, cursor), how a
// search is compared, the words of the ID check, and the decisions a dispatcher may take.
// No SQL and no HTTP here.

#include <cstdint>
#include <optional>
#include <string>

#include "core/names.hpp"
#include "core/result.hpp"

namespace umbra::desk {

enum class Tab { Pending, Verified, Suspended, Rejected, All };
inline constexpr Names<Tab, 5> kTabNames{{{{Tab::Pending, "pending"},
                                           {Tab::Verified, "verified"},
                                           {Tab::Suspended, "suspended"},
                                           {Tab::Rejected, "rejected"},
                                           {Tab::All, "all"}}}};

// Mechanics per roster page.
inline constexpr int kRosterPage = 25;
// Characters a roster search may have.
inline constexpr size_t kSearchMax = 60;
// Flagged mechanics the re-check panel lists at most.
inline constexpr int kRecheckLimit = 100;
// Characters of a suspension reason and of a note clearing a re-check flag.
inline constexpr size_t kReasonMax = 1000;
inline constexpr size_t kNoteMax = 500;

// The roster's part of the overview query: the tab (waiting mechanics first when none is given),
// the search, and the cursor `r` (the last row's id).
struct RosterQuery {
  Tab tab = Tab::Pending;
  std::optional<std::string> search;
  std::optional<std::int64_t> after;
};
Result<RosterQuery> read_roster_query(const std::optional<std::string>& tab, const std::optional<std::string>& search,
                                      const std::optional<std::string>& cursor);

// A search as the store compares it: `text` matches names and e-mails (spaces collapsed; LIKE
// wildcards escaped with '\'), `cert` certificate numbers without spaces or dashes (empty when the
// search holds no letter or digit).
struct SearchPatterns {
  std::string text, cert;
};
SearchPatterns search_patterns(const std::string& search);

// The words of a government ID check status.
std::string id_check_label(const std::string& status);

// A dispatcher's decision on a waiting mechanic: VERIFIED or REJECTED.
Result<std::string> read_decision(const std::string& status);

}  // namespace umbra::desk
