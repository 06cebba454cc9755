/*
 * Turns the feed's JSON answer into an offer for one platform, and fills the placeholders of the
 * feed's address. parseManifest compares versions before it reads the rest, so an answer with
 * nothing newer is accepted even if it names no package. For a newer version, readOffer takes
 * notes and date from the top level, but url and signature from the entry that packageEntry picks.
 * Field types are tested before they are read, so a wrong type ends as an error value.
 */
#include "manifest.hpp"

#include <nlohmann/json.hpp>

namespace umbra::update {
namespace {

using nlohmann::json;

// The search goes on behind the inserted text, so a replacement that contains `from` is not
// expanded again and the loop ends.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Reads an optional text field; present with another type is an error.
Result<std::optional<std::string>> optionalText(const json& object, const char* name) {
  // Missing and null are treated alike; whether the field is required is left to the caller.
  if (!object.contains(name) || object[name].is_null()) return std::optional<std::string>{};
  const json& value = object[name];
  if (!value.is_string()) return fail(std::string("the update answer's \"") + name + "\" is not text");
  return std::optional<std::string>{value.get<std::string>()};
}

// Finds url and signature: the platform entry when the answer has one for us, else the top level.
Result<const json*> packageEntry(const json& root, const Platform& platform) {
  // The pointer returned leads into `root`, which must outlive it. The key is built like
  // "linux-x86_64".
  if (root.contains("platforms") && !root["platforms"].is_null()) {
    const json& platforms = root["platforms"];
    if (!platforms.is_object()) return fail("the update answer's \"platforms\" is not an object");
    if (platforms.contains(platform.key())) {
      const json& mine = platforms[platform.key()];
      if (!mine.is_object()) return fail("the update answer's platform entry is not an object");
      return &mine;
    }
    // With "platforms" present but without our key, a top-level url is enough to fall back on the
    // root; otherwise the error names the platform.
    if (!root.contains("url")) return fail("the update answer has no package for " + platform.key());
  }
  return &root;
}

Result<Offer> readOffer(const json& root, std::string version, const Platform& platform) {
  Offer offer;
  offer.version = std::move(version);
  auto notes = optionalText(root, "notes");
  auto pubDate = optionalText(root, "pub_date");
  if (!notes) return notes.error();
  if (!pubDate) return pubDate.error();
  offer.notes = *notes;
  offer.pubDate = *pubDate;
  const auto entry = packageEntry(root, platform);
  if (!entry) return entry.error();
  // The first star opens the Result, the second follows the pointer into the JSON.
  auto url = optionalText(**entry, "url");
  auto signature = optionalText(**entry, "signature");
  if (!url) return url.error();
  if (!signature) return signature.error();
  // optionalText lets an absent field pass, so the two required ones are checked here, and empty
  // text counts as absent.
  if (!*url || (*url)->empty()) return fail("the update answer has no package url");
  if (!*signature || (*signature)->empty()) return fail("the update answer has no package signature");
  offer.url = **url;
  offer.signature = **signature;
  return offer;
}

}  // namespace

std::string expandEndpoint(std::string_view endpoint, std::string_view currentVersion, const Platform& platform) {
  std::string url(endpoint);
  replaceAll(url, "{{current_version}}", currentVersion);
  replaceAll(url, "{{target}}", platform.target);
  replaceAll(url, "{{arch}}", platform.arch);
  return url;
}

Result<std::optional<Offer>> parseManifest(std::string_view body, const SemVer& running, const Platform& platform) {
  // With exceptions off, bad syntax yields a discarded value, which must be tested before any
  // other use.
  const json root = json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded()) return fail("the update answer is not JSON");
  if (!root.is_object()) return fail("the update answer is not a JSON object");
  const auto version = optionalText(root, "version");
  if (!version) return version.error();
  if (!*version) return fail("the update answer has no version");
  const auto offered = SemVer::parse(**version);
  if (!offered) return fail("the update answer's version \"" + **version + "\" is not a semantic version");
  // Build metadata does not count: running 1.2.0 and offered 1.2.0+5 gives no offer. Running
  // 1.2.0-rc.1 and offered 1.2.0 goes on, since a release ranks above its pre-releases.
  if (*offered <= running) return std::optional<Offer>{};
  auto offer = readOffer(root, **version, platform);
  if (!offer) return offer.error();
  return std::optional<Offer>{std::move(*offer)};
}

}  // namespace umbra::update
