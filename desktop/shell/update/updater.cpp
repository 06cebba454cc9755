#include "updater.hpp"

#include <algorithm>

namespace umbra::update {

std::optional<std::string> signedVersion(std::string_view trustedComment) {
  std::optional<std::string> found;
  std::size_t at = 0;
  while (at < trustedComment.size()) {
    const auto end = std::min(trustedComment.find_first_of(" \t", at), trustedComment.size());
    const auto word = trustedComment.substr(at, end - at);
    at = end + 1;
    if (!word.starts_with("version:")) continue;
    if (found) return std::nullopt;  // two claims: trust neither
    found = std::string(word.substr(8));
  }
  return found;
}

Updater::Updater(UpdaterSettings settings) : settings_(std::move(settings)) {}

Result<PublicKey> Updater::key() const { return parsePublicKey(settings_.publicKey); }

Result<std::optional<Offer>> Updater::check() const {
  const auto running = SemVer::parse(settings_.currentVersion);
  if (!running) return fail("the running version is not a semantic version");
  if (auto k = key(); !k) return fail("updates are off: " + k.error().message);
  if (auto own = checkSelfUpdating(settings_.installDir); !own) return own.error();
  const auto url = expandEndpoint(settings_.endpoint, settings_.currentVersion, settings_.platform);
  const auto response = fetch(url, settings_.feedLimits);
  if (!response) return response.error();
  if (response->status == 204) return std::optional<Offer>{};
  if (response->status != 200) return fail("the update feed answered HTTP " + std::to_string(response->status));
  const std::string_view body(reinterpret_cast<const char*>(response->body.data()), response->body.size());
  return parseManifest(body, *running, settings_.platform);
}

Status Updater::checkPackage(const Offer& offer, const Signature& signature,
                             const std::vector<std::uint8_t>& bytes) const {
  const auto publicKey = key();
  if (!publicKey) return publicKey.error();
  if (auto verified = verify(*publicKey, signature, bytes); !verified) return verified.error();
  // The feed's version field is not signed: only the signed one counts, and it must be
  // the offered version and newer than this one, so an old signed package cannot come back.
  const auto claimed = signedVersion(signature.trustedComment);
  if (!claimed) return fail("the package's signature names no version");
  const auto signedV = SemVer::parse(*claimed);
  const auto offeredV = SemVer::parse(offer.version);
  const auto runningV = SemVer::parse(settings_.currentVersion);
  if (!signedV || !offeredV || !(*signedV == *offeredV)) {
    return fail("the package is signed as version " + *claimed + ", not " + offer.version);
  }
  if (!runningV || *signedV <= *runningV) return fail("the package is not newer than the running version");
  return Done{};
}

Result<Package> Updater::download(const Offer& offer) const {
  auto signature = parseSignature(offer.signature);
  if (!signature) return signature.error();
  auto response = fetch(offer.url, settings_.packageLimits);
  if (!response) return response.error();
  if (response->status != 200) return fail("the package download answered HTTP " + std::to_string(response->status));
  if (auto checked = checkPackage(offer, *signature, response->body); !checked) return checked.error();
  return Package{offer, std::move(response->body), std::move(*signature)};
}

Status Updater::install(const Package& package) const {
  if (auto checked = checkPackage(package.offer, package.signature, package.bytes); !checked) return checked.error();
  return installArchive(package.bytes, settings_.installDir, settings_.executable);
}

}  // namespace umbra::update
