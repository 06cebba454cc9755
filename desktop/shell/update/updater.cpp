/*
 * Takes a program to a newer version: asks a feed for an offer, downloads the package into a
 * staging file, verifies it and hands it to the installer. The Offer from check() goes into
 * download(), whose Package goes into install(); the last two both pass through checkPackage(),
 * which maps the staged file and compares the signed, offered and running versions. The methods
 * only read settings_, and failures come back as results carrying a message.
 */
#include "updater.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <span>
#include <system_error>

namespace umbra::update {

namespace fs = std::filesystem;

// A moved-from StagedFile has an empty path, so only the last owner removes the file. A removal
// error is dropped because a destructor cannot return it.
StagedFile::~StagedFile() {
  if (path_.empty()) return;
  std::error_code ignored;
  fs::remove(path_, ignored);
}

namespace {

// A read-only map of a staged package: the signature is checked over the file's pages without
// copying them onto the heap.
class MappedFile {
 public:
  static Result<std::shared_ptr<MappedFile>> open(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail("the downloaded package is gone: " + std::string(std::strerror(errno)));
    struct stat info {};
    if (fstat(fd, &info) != 0) {
      ::close(fd);
      return fail("the downloaded package cannot be read");
    }
    auto mapped = std::make_shared<MappedFile>();
    mapped->size_ = static_cast<std::size_t>(info.st_size);
    // mmap refuses a length of zero, so an empty file keeps data_ null and bytes() gives an empty
    // span.
    if (mapped->size_ > 0) {
      // The mapping outlives the descriptor, so fd can be closed below while the pages stay
      // readable.
      void* data = mmap(nullptr, mapped->size_, PROT_READ, MAP_PRIVATE, fd, 0);
      if (data == MAP_FAILED) {
        ::close(fd);
        return fail("the downloaded package cannot be read");
      }
      mapped->data_ = static_cast<const std::uint8_t*>(data);
    }
    ::close(fd);
    return mapped;
  }
  MappedFile() = default;
  ~MappedFile() {
    if (data_ != nullptr) munmap(const_cast<std::uint8_t*>(data_), size_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

fs::path stagingFolder(const UpdaterSettings& settings) {
  if (!settings.stagingDir.empty()) return settings.stagingDir;
  return settings.installDir.parent_path();
}

}  // namespace

// Splits on blanks and tabs: in "version:0.2.3 timestamp:17" the first word ends at 13 and the
// next starts at 14. After the last word find_first_of gives npos, which min() turns into the
// size, and the loop ends.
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
  // Without a usable key the check stops here, before any request is sent.
  if (auto k = key(); !k) return fail("updates are off: " + k.error().message);
  if (auto own = checkSelfUpdating(settings_.installDir); !own) return own.error();
  const auto url = expandEndpoint(settings_.endpoint, settings_.currentVersion, settings_.platform);
  const auto response = fetch(url, settings_.feedLimits);
  if (!response) return response.error();
  // This is a success holding an empty optional, which callers must tell apart from an error.
  if (response->status == 204) return std::optional<Offer>{};
  if (response->status != 200) return fail("the update feed answered HTTP " + std::to_string(response->status));
  const std::string_view body(reinterpret_cast<const char*>(response->body.data()), response->body.size());
  return parseManifest(body, *running, settings_.platform);
}

Status Updater::checkPackage(const Offer& offer, const Signature& signature, const fs::path& file) const {
  const auto publicKey = key();
  if (!publicKey) return publicKey.error();
  const auto mapped = MappedFile::open(file);
  if (!mapped) return mapped.error();
  // The trusted comment is read only after this passes; until then its version is just text that
  // came with the offer.
  if (auto verified = verify(*publicKey, signature, (*mapped)->bytes()); !verified) return verified.error();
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
  // With 1.2.0 running, a package both offered and signed as 1.2.0 passes the comparison above and
  // is refused here.
  if (!runningV || *signedV <= *runningV) return fail("the package is not newer than the running version");
  return Done{};
}

Result<Package> Updater::download(const Offer& offer) const {
  auto signature = parseSignature(offer.signature);
  if (!signature) return signature.error();
  const fs::path folder = stagingFolder(settings_);
  std::error_code error;
  // The error is not examined: if the folder is still absent, mkostemp fails next and that failure
  // is reported.
  fs::create_directories(folder, error);
  std::string pattern = (folder / ".umbra-package-XXXXXX").string();
  // mkostemp overwrites the X's inside pattern, so the real file name is known only after this
  // call.
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return fail("no staging file could be made for the package: " + std::string(std::strerror(errno)));
  // From here on, each early return deletes the file through this owner.
  StagedFile staged{fs::path(pattern)};
  auto status = fetchToFile(offer.url, settings_.packageLimits, fd);
  // The result is kept and judged after the close, so no return below leaves fd open.
  const bool stored = fsync(fd) == 0;
  ::close(fd);
  if (!status) return status.error();
  if (*status != 200) return fail("the package download answered HTTP " + std::to_string(*status));
  if (!stored) return fail("the package could not be written to the staging folder");
  if (auto checked = checkPackage(offer, *signature, staged.path()); !checked) return checked.error();
  return Package{offer, std::move(staged), std::move(*signature)};
}

// The file has lain on disk since download(), so its bytes are checked again right before they are
// used.
Status Updater::install(const Package& package) const {
  if (auto checked = checkPackage(package.offer, package.signature, package.file.path()); !checked) {
    return checked.error();
  }
  return installArchive(package.file.path(), settings_.installDir, settings_.executable);
}

}  // namespace umbra::update
