#pragma once
// The permission set of a window: which facility operations its page may call. Decided in the
// shell before any facility sees a call; the decision table is data, so it can be read and tested.
//
// A facility known to the set lists every operation it has; each is either granted or refused.
// Calls to an unlisted facility or operation are refused as unknown. A grant may carry a URL
// scope (the open-URL facility: "http://*", "https://*", "mailto:*", "tel:*"): the call's `url`
// argument must match one of the patterns.

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace umbra::shell {

enum class Verdict { Allowed, Refused, UnknownFacility, UnknownOperation, OutOfScope };

struct Decision {
  Verdict verdict;
  /// For refusals, the sentence the page's Error carries, naming facility and operation.
  std::string message;
  bool allowed() const { return verdict == Verdict::Allowed; }
};

struct FacilityRules {
  std::set<std::string, std::less<>> granted;
  std::set<std::string, std::less<>> refused;
  /// operation -> URL patterns its `url` argument must match ("scheme:*" or "scheme://*").
  std::map<std::string, std::vector<std::string>, std::less<>> urlScopes;
};

class PermissionSet {
 public:
  PermissionSet() = default;
  PermissionSet(std::string windowLabel, std::map<std::string, FacilityRules, std::less<>> rules);

  Decision decide(std::string_view window, std::string_view facility, std::string_view operation,
                  const nlohmann::json& args) const;

 private:
  std::string window_;
  std::map<std::string, FacilityRules, std::less<>> rules_;
};

/// True when `url` matches the pattern ("https://*" matches any https URL; "mailto:*" any mailto).
bool urlMatchesScope(std::string_view url, std::string_view pattern);

}  // namespace umbra::shell
