#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fetch.hpp"
#include "install.hpp"
#include "manifest.hpp"
#include "minisign.hpp"
#include "result.hpp"
#include "semver.hpp"

namespace umbra::update {

struct UpdaterSettings {
  std::string endpoint;   // with {{current_version}}, {{target}}, {{arch}}
  std::string publicKey;  // minisign public key; empty means updates are off
  std::string currentVersion;
  Platform platform;
  std::filesystem::path installDir;  // the folder a package replaces
  std::filesystem::path executable;  // the program, relative to installDir
  // Where packages are written while they download; empty: beside the install folder.
  std::filesystem::path stagingDir;
  FetchLimits feedLimits{std::size_t{64} * 1024};
  FetchLimits packageLimits{512ULL * 1024 * 1024, std::chrono::milliseconds{15'000},
                            std::chrono::milliseconds{30 * 60'000}, std::chrono::seconds{30}};
};

// A file in the staging folder, removed with its owner.
class StagedFile {
 public:
  explicit StagedFile(std::filesystem::path path) : path_(std::move(path)) {}
  ~StagedFile();
  StagedFile(StagedFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  StagedFile& operator=(StagedFile&&) = delete;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A downloaded package whose signature and signed version have been checked. Its bytes stay in
// the staging file, which goes when the package is dropped.
struct Package {
  Offer offer;
  StagedFile file;
  Signature signature;
};

// Check, download and install, each a blocking call meant for a worker thread.
// No state is shared between calls, so several may run at once.
class Updater {
 public:
  explicit Updater(UpdaterSettings settings);

  // No value: the feed has nothing newer (HTTP 204, or not a greater version).
  Result<std::optional<Offer>> check() const;
  // Fetches the package and accepts it only when the trusted key signed it and the
  // signed trusted comment names the offered version, which must be newer than ours.
  Result<Package> download(const Offer& offer) const;
  // Verifies once more and swaps the install folder for the package's contents.
  Status install(const Package& package) const;

  const UpdaterSettings& settings() const { return settings_; }

 private:
  Result<PublicKey> key() const;
  Status checkPackage(const Offer& offer, const Signature& signature, const std::filesystem::path& file) const;

  UpdaterSettings settings_;
};

// The `version:` value of a trusted comment ("version:0.2.3 timestamp:…"), if exactly one.
std::optional<std::string> signedVersion(std::string_view trustedComment);

}  // namespace umbra::update
