/*
 * Runs the updater from end to end against a local feed server, with packages built by the real
 * release script and signed with throwaway keys. Each table case prepares the feed's answer in a
 * Workshop; check, download and install then run in that order up to the first refusal, and the
 * outcome, its message and the whole install folder are compared. The server must exist before the
 * Workshop, whose manifests carry its address, and the answer must be set before the check.
 * Separate tests cover interrupted installs, file modes, the mark in the install folder, a missing
 * key and the addresses that may be fetched.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "feed_server.hpp"
#include "support.hpp"
#include "updater.hpp"

#ifndef UMBRA_RELEASE_SCRIPT
#error "UMBRA_RELEASE_SCRIPT must name tools/release/make-release.sh"
#endif

namespace umbra::update {
namespace {

using namespace testing;
using Tree = std::map<std::string, std::string>;  // relative path -> contents

void writeTree(const fs::path& dir, const Tree& tree) {
  for (const auto& [path, text] : tree) writeText(dir / path, text);
}

// Records regular files only, so an empty folder goes unnoticed in a comparison. The map sorts by
// path, which makes the order of the directory walk irrelevant.
Tree readTree(const fs::path& dir) {
  Tree tree;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) tree[fs::relative(entry.path(), dir).string()] = readText(entry.path());
  }
  return tree;
}

std::string noise(std::size_t n) {  // compresses badly, so archive size follows n
  std::string s(n, '\0');
  // A fixed seed gives the same bytes on every run. It must not be zero, because the shifts and
  // xors below would then yield only zeros.
  std::uint32_t x = 2463534242u;
  for (auto& c : s) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = static_cast<char>(x);
  }
  return s;
}

// The installed state before each update. kNext changes two of these files and adds one, so
// comparing trees tells an old, a new and a half-replaced folder apart. The empty
// .umbra-self-update is the mark without which the updater refuses to act.
const Tree kRunning = {
    {"bin/umbra-vazovodo", "program 0.2.2"}, {"share/notes.txt", "old notes"}, {".umbra-self-update", ""}};
const Tree kNext = {{"bin/umbra-vazovodo", "program 0.2.3"},
                    {"share/notes.txt", "new notes"},
                    {"share/added.txt", "+"},
                    {".umbra-self-update", ""}};

// Everything one case needs: keys, the folders and a release made by the real script.
class Workshop {
 public:
  // The base ends in an open query, so a file name put after it becomes query text and the path
  // stays /pkg whatever the package is called. The install folder starts out as kRunning.
  explicit Workshop(std::string base)
      : base_(std::move(base) + "/pkg?name="),
        trusted_(makeKeyPair(dir_ / "trusted")),
        other_(makeKeyPair(dir_ / "other")) {
    writeTree(installDir(), kRunning);
  }
  fs::path installDir() const { return dir_ / "app"; }
  const KeyPair& trusted() const { return trusted_; }
  const KeyPair& other() const { return other_; }

  // Runs tools/release/make-release.sh on `tree`; the manifest points at the feed's /pkg.
  FeedAnswer release(const Tree& tree, const std::string& version, const KeyPair& key, bool legacy = false) {
    return release(tree, version, key.secretKey, legacy);
  }
  FeedAnswer release(const Tree& tree, const std::string& version, const fs::path& secretKey, bool legacy) {
    // The counter goes up here and is reused on the next line, so the first release uses src-1 and
    // rel-1. Fresh folders keep files of an earlier release out of a later one.
    const auto source = dir_ / ("src-" + std::to_string(++count_));
    const auto out = dir_ / ("rel-" + std::to_string(count_));
    writeTree(source, tree);
    // writeText sets no execute bit, so the program gets it here, before packing. The test for
    // existence is for trees without the program, such as kNoProgram, where setting permissions
    // would throw.
    if (fs::exists(source / "bin/umbra-vazovodo")) {
      fs::permissions(source / "bin/umbra-vazovodo", fs::perms::owner_exec, fs::perm_options::add);
    }
    std::vector<std::string> args{"bash",          UMBRA_RELEASE_SCRIPT,
                                  "--install-dir", source,
                                  "--version",     version,
                                  "--secret-key",  secretKey,
                                  "--out",         out,
                                  "--url-base",    base_};
    if (legacy) args.push_back("--legacy");
    if (run(args) != 0) throw std::runtime_error("make-release.sh failed");
    FeedAnswer answer;
    answer.manifest = readText(out / "manifest.json");
    // The name has to match what the script writes: readBytes returns nothing for a missing file,
    // and the mistake would surface only later, as a package that does not verify.
    answer.package = readBytes(out / ("umbra-vazovodo-" + version + "-linux-x86_64.tar.gz"));
    return answer;
  }
  // A package signed like a release but whose bytes are not an archive.
  FeedAnswer signedJunk(const std::string& version) {
    const auto file = dir_ / "junk.tar.gz";
    writeText(file, "this is not a gzip archive");
    // The key is the trusted one and the signed version equals the offered one, so this package
    // passes the download checks and can fail only at unpacking.
    const auto sig = sign(trusted_, file, "version:" + version, false);
    FeedAnswer answer;
    answer.package = readBytes(file);
    answer.manifest =
        nlohmann::json{{"version", version}, {"url", base_ + "/pkg"}, {"signature", readText(sig)}}.dump();
    return answer;
  }
  // Lists the updater's working folders, which lie beside the install folder "app" and are named
  // after it. None may remain once an update has ended, whether it succeeded or not.
  std::vector<fs::path> leftovers() const {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(dir_.path())) {
      if (e.path().filename().string().starts_with(".app.update-")) found.push_back(e.path());
    }
    return found;
  }

 private:
  // Declared before the keys, because members are initialised in this order and the key pairs are
  // made inside this folder.
  TempDir dir_;
  std::string base_;
  KeyPair trusted_;
  KeyPair other_;
  int count_ = 0;
};

// Changes the manifest after signing. The signature text stays as it was, so an edited field can
// contradict what was signed.
void editManifest(FeedAnswer& a, const std::function<void(nlohmann::json&)>& edit) {
  auto json = nlohmann::json::parse(a.manifest);
  edit(json);
  a.manifest = json.dump();
}

// Names the stage at which a run ended, so a case fails if the right refusal comes from the wrong
// stage.
enum class Outcome { Installed, NoUpdate, CheckFails, DownloadFails, InstallFails };

struct FeedCase {
  const char* name;
  // A function rather than a finished answer, because the table is built before any Workshop or
  // server exists.
  std::function<FeedAnswer(Workshop&)> answer;
  Outcome outcome;
  // The default suits cases without a message: searching for an empty string succeeds at position
  // 0.
  const char* message = "";  // part of the refusal's sentence
  std::size_t packageLimit = 512 * 1024 * 1024;
};

UpdaterSettings settingsFor(const Workshop& w, const FeedServer& feed, std::size_t packageLimit) {
  UpdaterSettings s;
  s.endpoint = feed.base() + "/feed?version={{current_version}}&target={{target}}&arch={{arch}}";
  s.publicKey = w.trusted().publicText();
  s.currentVersion = "0.2.2";
  s.installDir = w.installDir();
  s.executable = "bin/umbra-vazovodo";
  s.feedLimits.totalTimeout = s.packageLimits.totalTimeout = std::chrono::seconds(20);
  // Far shorter than the 20 seconds allowed in total, so the stalled download is given up after
  // about one second without data.
  s.packageLimits.stallTimeout = std::chrono::seconds(1);
  s.packageLimits.maxBytes = packageLimit;
  return s;
}

// Runs check, download and install as the page would, stopping at the first refusal.
std::pair<Outcome, std::string> runUpdate(const Updater& updater) {
  // The offer has two layers: a failed check, and a successful one that may hold no update. Both
  // must be ruled out before the double dereference below.
  const auto offer = updater.check();
  if (!offer) return {Outcome::CheckFails, offer.error().message};
  if (!offer->has_value()) return {Outcome::NoUpdate, ""};
  const auto package = updater.download(**offer);
  if (!package) return {Outcome::DownloadFails, package.error().message};
  const auto installed = updater.install(*package);
  if (!installed) return {Outcome::InstallFails, installed.error().message};
  return {Outcome::Installed, ""};
}

void PrintTo(const FeedCase& c, std::ostream* os) { *os << c.name; }

class FeedTable : public ::testing::TestWithParam<FeedCase> {};

TEST_P(FeedTable, OnlyAVerifiedNewerPackageChangesTheInstallFolder) {
  const auto& c = GetParam();
  FeedServer feed;
  Workshop workshop(feed.base());
  feed.answer(c.answer(workshop));
  const Updater updater(settingsFor(workshop, feed, c.packageLimit));

  const auto [outcome, message] = runUpdate(updater);

  // Holds for every case, including those that fail in the check: each of them got as far as
  // asking the feed, with all placeholders filled in.
  EXPECT_EQ(feed.lastQuery(), "version=0.2.2&target=linux&arch=x86_64");
  EXPECT_EQ(outcome, c.outcome) << message;
  EXPECT_NE(message.find(c.message), std::string::npos) << message;
  // Only a completed install may show the new tree; after any other outcome the folder must match
  // the old one file by file.
  EXPECT_EQ(readTree(workshop.installDir()), c.outcome == Outcome::Installed ? kNext : kRunning);
  EXPECT_TRUE(workshop.leftovers().empty());
}

// The 64 KiB of noise hardly shrink when packed, so the archive stays above the 16 KiB limit of
// the oversized case. Repeated text would compress to less than that and pass.
const Tree kHuge = {{"bin/umbra-vazovodo", "program 0.2.3"}, {"share/big.bin", noise(64 * 1024)}};
// Properly signed, so it gets through check and download and is refused only by the install step.
const Tree kNoProgram = {{"share/notes.txt", "a package without the program"}};

INSTANTIATE_TEST_SUITE_P(
    Feed, FeedTable,
    ::testing::Values(
        FeedCase{"valid", [](Workshop& w) { return w.release(kNext, "0.2.3", w.trusted()); }, Outcome::Installed},
        FeedCase{"valid_legacy_signature", [](Workshop& w) { return w.release(kNext, "0.2.3", w.trusted(), true); },
                 Outcome::Installed},
        FeedCase{"no_content",
                 [](Workshop&) {
                   FeedAnswer a;
                   // HTTP 204 means there is no update, so the answer carries no manifest.
                   a.status = 204;
                   return a;
                 },
                 Outcome::NoUpdate},
        FeedCase{"same_version", [](Workshop& w) { return w.release(kNext, "0.2.2", w.trusted()); }, Outcome::NoUpdate},
        FeedCase{"older_version", [](Workshop& w) { return w.release(kNext, "0.1.0", w.trusted()); },
                 Outcome::NoUpdate},
        FeedCase{"tampered_byte",
                 [](Workshop& w) {
                   auto a = w.release(kNext, "0.2.3", w.trusted());
                   // Flips one bit in the middle and leaves the size as it was, so the signature
                   // has to catch it.
                   a.package[a.package.size() / 2] ^= 0x20;
                   return a;
                 },
                 Outcome::DownloadFails, "does not verify"},
        FeedCase{"other_key", [](Workshop& w) { return w.release(kNext, "0.2.3", w.other()); }, Outcome::DownloadFails,
                 "not with the trusted key"},
        FeedCase{"manifest_version_differs_from_signed",
                 [](Workshop& w) {
                   auto a = w.release(kNext, "0.2.3", w.trusted());
                   // The trusted comment still says 0.2.3. The check accepts 0.2.4 as newer, and
                   // the download then finds that offer and signature disagree.
                   editManifest(a, [](auto& j) { j["version"] = "0.2.4"; });
                   return a;
                 },
                 Outcome::DownloadFails, "signed as version 0.2.3"},
        FeedCase{"old_signed_package_offered_as_new",
                 [](Workshop& w) {
                   auto a = w.release(kNext, "0.2.1", w.trusted());
                   // A genuine but older package: 0.2.1 is below the running 0.2.2. The edited
                   // manifest gets it past the check, and the signed version stops the downgrade.
                   editManifest(a, [](auto& j) { j["version"] = "0.2.3"; });
                   return a;
                 },
                 Outcome::DownloadFails, "signed as version 0.2.1"},
        FeedCase{"oversized_package", [](Workshop& w) { return w.release(kHuge, "0.2.3", w.trusted()); },
                 Outcome::DownloadFails, "larger than", 16 * 1024},
        FeedCase{"oversized_feed_answer",
                 [](Workshop& w) {
                   auto a = w.release(kNext, "0.2.3", w.trusted());
                   // settingsFor leaves the feed's size limit at its default, and 70 KiB of notes
                   // exceed it although the manifest is otherwise valid.
                   editManifest(a, [](auto& j) { j["notes"] = std::string(70 * 1024, 'n'); });
                   return a;
                 },
                 Outcome::CheckFails, "larger than"},
        FeedCase{"stalled_download",
                 [](Workshop& w) {
                   auto a = w.release(kNext, "0.2.3", w.trusted());
                   a.stallPackage = true;
                   return a;
                 },
                 Outcome::DownloadFails, "timed out"},
        FeedCase{"malformed_json",
                 [](Workshop&) {
                   FeedAnswer a;
                   // Breaks off where the url's value should follow, so the text is not complete
                   // JSON.
                   a.manifest = R"({"version": "0.2.3", "url": )";
                   return a;
                 },
                 Outcome::CheckFails, "not JSON"},
        FeedCase{"feed_error",
                 [](Workshop&) {
                   FeedAnswer a;
                   a.status = 500;
                   return a;
                 },
                 Outcome::CheckFails, "HTTP 500"},
        FeedCase{"signed_package_without_the_program",
                 [](Workshop& w) { return w.release(kNoProgram, "0.2.3", w.trusted()); }, Outcome::InstallFails,
                 "does not hold the program"},
        FeedCase{"signed_package_that_is_no_archive", [](Workshop& w) { return w.signedJunk("0.2.3"); },
                 Outcome::InstallFails, "could not be unpacked"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Install, RemovesWhatAnInterruptedInstallLeftBehind) {
  FeedServer feed;
  Workshop workshop(feed.base());
  feed.answer(workshop.release(kNext, "0.2.3", workshop.trusted()));
  // Named and placed like the updater's own working folder, as if an earlier run had stopped while
  // unpacking.
  const auto stale = workshop.installDir().parent_path() / ".app.update-abc123";
  writeText(stale / "tree/bin/umbra-vazovodo", "half unpacked");
  // Makes sure that leftovers recognises the planted folder; otherwise finding none at the end
  // would prove nothing.
  ASSERT_EQ(workshop.leftovers().size(), 1u);

  // 1 << 20 is a limit of 1 MiB, ample for these small trees.
  const auto [outcome, message] = runUpdate(Updater(settingsFor(workshop, feed, 1 << 20)));

  EXPECT_EQ(outcome, Outcome::Installed) << message;
  EXPECT_TRUE(workshop.leftovers().empty());
  EXPECT_EQ(readTree(workshop.installDir()), kNext);
}

TEST(Install, KeepsTheProgramRunnable) {
  FeedServer feed;
  Workshop workshop(feed.base());
  auto answer = workshop.release(kNext, "0.2.3", workshop.trusted());
  feed.answer(answer);
  const auto [outcome, message] = runUpdate(Updater(settingsFor(workshop, feed, 1 << 20)));
  ASSERT_EQ(outcome, Outcome::Installed) << message;
  // Modes travel in the archive: the program that was executable stays executable.
  const auto perms = fs::status(workshop.installDir() / "bin/umbra-vazovodo").permissions();
  EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);
}

TEST(Updater, LeavesAProgramInstalledAmongOthersAlone) {
  FeedServer feed;
  Workshop workshop(feed.base());
  feed.answer(workshop.release(kNext, "0.2.3", workshop.trusted()));
  const auto settings = settingsFor(workshop, feed, 1 << 20);
  // Offered a valid package while the check found the mark, then the mark is gone.
  const Updater updater(settings);
  const auto offer = updater.check();
  ASSERT_TRUE(offer.ok() && offer->has_value()) << (offer.ok() ? "" : offer.error().message);
  const auto package = updater.download(**offer);
  ASSERT_TRUE(package.ok());
  // The same updater object has already accepted the folder. Both install and the second check
  // must now refuse, so the mark has to be looked for on each call and not remembered.
  fs::remove(workshop.installDir() / ".umbra-self-update");
  const auto installed = updater.install(*package);
  ASSERT_FALSE(installed.ok());
  EXPECT_NE(installed.error().message.find("not installed in a folder of its own"), std::string::npos);
  const auto check = updater.check();
  ASSERT_FALSE(check.ok());
  EXPECT_NE(check.error().message.find("updates are off"), std::string::npos);
  // The test removed the mark itself, so the expected tree is the old one without it; the refused
  // install may have changed nothing else.
  auto expected = kRunning;
  expected.erase(".umbra-self-update");
  EXPECT_EQ(readTree(workshop.installDir()), expected);
}

TEST(Updater, RefusesToCheckWithoutATrustedKey) {
  FeedServer feed;
  Workshop workshop(feed.base());
  auto settings = settingsFor(workshop, feed, 1 << 20);
  settings.publicKey = "";
  // No release is prepared, because the refusal must come before any request goes out.
  const auto offer = Updater(settings).check();
  ASSERT_FALSE(offer.ok());
  EXPECT_NE(offer.error().message.find("updates are off"), std::string::npos);
  EXPECT_EQ(feed.lastQuery(), "");  // nothing was asked of the feed
}

TEST(Fetch, AllowsPlainHttpOnlyToThisMachine) {
  const std::vector<std::pair<const char*, bool>> cases = {{"https://updates.example.com/feed", true},
                                                           {"http://127.0.0.1:8080/feed", true},
                                                           {"http://localhost/feed", true},
                                                           {"http://[::1]:9/feed", true},
                                                           {"http://updates.example.com/feed", false},
                                                           {"http://127.0.0.1.example.com/feed", false},
                                                           {"file:///etc/passwd", false},
                                                           {"ftp://127.0.0.1/feed", false},
                                                           {"not a url", false},
                                                           {"", false}};
  for (const auto& [url, allowed] : cases) EXPECT_EQ(urlAllowed(url), allowed) << url;
}

}  // namespace
}  // namespace umbra::update
