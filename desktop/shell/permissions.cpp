/*
 * Answers whether a page call may go ahead by looking it up in a table of rules, without side
 * effects. The checks run from the outside in: window, facility, operation, then the URL scope if
 * the operation has one. The first check that fails fixes the verdict and the message.
 */
#include "permissions.h"

#include <algorithm>
#include <utility>

namespace umbra::shell {

PermissionSet::PermissionSet(std::string windowLabel, std::map<std::string, FacilityRules, std::less<>> rules)
    : window_(std::move(windowLabel)), rules_(std::move(rules)) {}

namespace {

std::string callName(std::string_view facility, std::string_view operation) {
  return std::string(facility) + "." + std::string(operation);
}

}  // namespace

bool urlMatchesScope(std::string_view url, std::string_view pattern) {
  // A trailing '*' makes the pattern a prefix; anything else, including a lone "*", must equal the
  // URL exactly.
  if (pattern.size() < 2 || pattern.back() != '*') return url == pattern;
  std::string_view prefix = pattern.substr(0, pattern.size() - 1);
  if (url.size() <= prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = url[i];
    // Only the URL is lowered, so a pattern's prefix has to be written in lower case to match.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  // Nothing that a URL parser would strip or stop at may follow the scheme prefix.
  return std::ranges::none_of(url, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

Decision PermissionSet::decide(std::string_view window, std::string_view facility, std::string_view operation,
                               const nlohmann::json& args) const {
  const std::string name = callName(facility, operation);
  if (window != window_) return {Verdict::Refused, name + " is not allowed in this window"};
  auto rules = rules_.find(facility);
  if (rules == rules_.end()) return {Verdict::UnknownFacility, name + ": unknown facility"};
  const FacilityRules& r = rules->second;
  // Refused is tested before granted, so an operation listed in both is refused.
  if (r.refused.contains(operation)) return {Verdict::Refused, name + " is not allowed"};
  if (!r.granted.contains(operation)) return {Verdict::UnknownOperation, name + ": unknown operation"};
  auto scope = r.urlScopes.find(operation);
  if (scope == r.urlScopes.end()) return {Verdict::Allowed, {}};
  auto url = args.is_object() ? args.find("url") : args.end();
  if (!args.is_object() || url == args.end() || !url->is_string()) {
    return {Verdict::OutOfScope, name + ": a url text is required"};
  }
  // One matching pattern is enough; a scope with an empty list admits no URL.
  for (const std::string& pattern : scope->second) {
    if (urlMatchesScope(url->get_ref<const std::string&>(), pattern)) return {Verdict::Allowed, {}};
  }
  return {Verdict::OutOfScope, name + " is not allowed for this URL"};
}

}  // namespace umbra::shell
