/*
 * Checks the shell's handling of text that comes from the page: addresses to open, notifications,
 * navigations and download names, plus the split of an install path. The cases call plain
 * functions with literal input and compare the results, so no window or event loop is started.
 * Tables of input and expected outcome drive most address and name checks, and a failing row
 * prints its input. Only the free-name test touches the disk, in a folder it makes and removes
 * itself.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "shell/downloads.h"
#include "shell/navigation.h"
#include "shell/notify.h"
#include "shell/opener.h"
#include "shell/updater_facility.h"

namespace umbra::shell {
namespace {

TEST(Opener, HandsOverOnlyTheFourSchemes) {
  // Scheme matching ignores case, but a right scheme is not enough: "https:/x" lacks a host and
  // "mailto:" lacks an address. The last two rows start like accepted addresses and fail for one
  // reason each, a line break and a length of 9,020 bytes.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://umbravazovodo.com/download", true},
      {"http://example.com/", true},
      {"HTTPS://EXAMPLE.COM/", true},
      {"mailto:ops@example.com?subject=AOG", true},
      {"tel:+15551234567", true},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"data:text/html,<b>x</b>", false},
      {"umbra://localhost/index.html", false},
      {"about:blank", false},
      {"ftp://example.com/", false},
      {"https:", false},
      {"https:/x", false},
      {"mailto:", false},
      {"no scheme at all", false},
      {"", false},
      {"https://example.com/\nSet-Cookie: x", false},
      {"https://example.com/" + std::string(9000, 'a'), false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(urlForSystemHandler(url).ok(), allowed) << url;
}

TEST(Notification, ReadsTitleAndBody) {
  const auto both =
      parseNotification({{"title", "Aircraft grounded at KTEB · 13 mi"}, {"body", "N123AB — Citation CJ3"}});
  ASSERT_TRUE(both.ok());
  EXPECT_EQ(both.value().title, "Aircraft grounded at KTEB · 13 mi");
  EXPECT_EQ(both.value().body, "N123AB — Citation CJ3");
  EXPECT_TRUE(parseNotification({{"title", "t"}}).ok());
  // An explicit null body counts as a missing one, while a body of another type, such as 5 below,
  // refuses the whole notification.
  EXPECT_TRUE(parseNotification({{"title", "t"}, {"body", nullptr}}).ok());
  for (const auto& bad : {nlohmann::json::object(), nlohmann::json{{"title", ""}}, nlohmann::json{{"title", 5}},
                          nlohmann::json{{"title", "t"}, {"body", 5}}}) {
    EXPECT_FALSE(parseNotification(bad).ok()) << bad.dump();
  }
}

TEST(Notification, CapsLongTextOnACharacterBoundary) {
  std::string title;
  // The title comes to 200 * 2 + 1 = 401 bytes, well over the cap of 256. The caps count bytes, so
  // a cut could fall inside a character; an even size shows that only whole pairs were kept.
  for (int i = 0; i < 200; ++i) title += "é";  // two bytes each
  title += "x";
  const auto text = parseNotification({{"title", title}, {"body", std::string(5000, 'b')}});
  ASSERT_TRUE(text.ok());
  EXPECT_LE(text.value().title.size(), 256u);
  EXPECT_EQ(text.value().title.size() % 2, 0u);  // no half character left at the end
  EXPECT_EQ(text.value().body.size(), 2048u);
}

// A `bin` folder is not taken as the install folder: the split moves up one level and keeps "bin/"
// in the executable part. In both layouts, folder, slash and executable joined give back the input
// path.
TEST(Updater, FindsTheInstallFolderOfTheProgram) {
  const auto inBin = installLayoutOf("/opt/umbra/bin/umbra-vazovodo");
  EXPECT_EQ(inBin.folder, "/opt/umbra");
  EXPECT_EQ(inBin.executable, "bin/umbra-vazovodo");
  const auto flat = installLayoutOf("/opt/umbra/umbra-vazovodo");
  EXPECT_EQ(flat.folder, "/opt/umbra");
  EXPECT_EQ(flat.executable, "umbra-vazovodo");
}

TEST(Navigation, KeepsTheMainFrameOnTheLocalOrigin) {
  // The first list holds the origin the main frame may show, the second the origins that may load
  // only inside a frame.
  const NavigationRules rules{{"umbra://localhost"}, {"https://umbravazovodo.com", "https://api.umbravazovodo.com"}};
  struct Case {
    std::string uri;
    bool clicked;
    NavigationVerdict verdict;
  };
  const std::vector<Case> cases = {
      {"umbra://localhost/index.html", false, NavigationVerdict::Load},
      {"umbra://localhost/download", true, NavigationVerdict::Load},
      {"https://api.umbravazovodo.com/human-check", false, NavigationVerdict::Load},  // framed
      {"about:blank", false, NavigationVerdict::Load},
      {"blob:umbra://localhost/5f1c", false, NavigationVerdict::Load},
      {"https://example.com/", false, NavigationVerdict::Refuse},
      {"https://example.com/", true, NavigationVerdict::HandToSystem},
      {"mailto:ops@example.com", true, NavigationVerdict::HandToSystem},
      {"tel:+15551234567", false, NavigationVerdict::Refuse},
      {"file:///home/user/dropped.pdf", false, NavigationVerdict::Refuse},
      {"file:///home/user/dropped.pdf", true, NavigationVerdict::Refuse},
      {"ftp://example.com/", true, NavigationVerdict::Refuse},
      {"umbra://elsewhere/index.html", false, NavigationVerdict::Refuse},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decideNavigation(rules, c.uri, c.clicked), c.verdict) << c.uri << " clicked=" << c.clicked;
  }
  // decideNavigation is not told which frame is loading, so it answers Load for framed origins
  // too. This second check is what keeps them out of the main frame.
  EXPECT_TRUE(mainFrameMayShow(rules, "umbra://localhost/index.html"));
  EXPECT_FALSE(mainFrameMayShow(rules, "https://umbravazovodo.com/"));
  EXPECT_FALSE(mainFrameMayShow(rules, "data:text/html,x"));
}

TEST(Downloads, TakesOnlyWhatThePageGenerated) {
  EXPECT_TRUE(pageGeneratedDownload("blob:umbra://localhost/5f1c-77", "umbra://localhost"));
  EXPECT_FALSE(pageGeneratedDownload("blob:umbra://localhost.evil/5f1c", "umbra://localhost"));
  EXPECT_FALSE(pageGeneratedDownload("blob:https://api.example.com/5f1c", "umbra://localhost"));
  EXPECT_FALSE(pageGeneratedDownload("https://api.example.com/export.csv", "umbra://localhost"));
  EXPECT_FALSE(pageGeneratedDownload("data:text/csv,a", "umbra://localhost"));

  // Only the last path part survives, with backslashes counted as separators too. The leading dot
  // goes, so no hidden file is made, control characters are dropped, and a name with nothing left
  // becomes "download".
  const std::vector<std::pair<std::string, std::string>> names = {{"ledger.csv", "ledger.csv"},
                                                                  {"../../etc/passwd", "passwd"},
                                                                  {"C:\\x\\y.csv", "y.csv"},
                                                                  {".bashrc", "bashrc"},
                                                                  {"a\nb.csv", "ab.csv"},
                                                                  {"", "download"},
                                                                  {"..", "download"}};
  for (const auto& [suggested, safe] : names) EXPECT_EQ(safeFileName(suggested), safe) << suggested;
}

TEST(Downloads, TellsThePageTheNameUsedAsAStringLiteral) {
  // The name ends up inside script source, so quotes, backslashes and control characters are
  // escaped. Angle brackets are escaped so the text can't close a script element, and U+2028
  // because older engines end a line there. Other UTF-8, such as the é, passes unchanged.
  const std::vector<std::pair<std::string, std::string>> names = {
      {"ledger (1).csv", R"("ledger (1).csv")"},         {R"(a"b\c.csv)", R"("a\"b\\c.csv")"},
      {"</script>.csv", R"("\u003c/script\u003e.csv")"}, {"tab\tname", R"("tab\u0009name")"},
      {"line\xE2\x80\xA8sep", R"("line\u2028sep")"},     {"caf\xC3\xA9.csv", "\"caf\xC3\xA9.csv\""}};
  for (const auto& [name, literal] : names)
    EXPECT_EQ(savedNameScript(name), "window.__umbraFileSaved && window.__umbraFileSaved(" + literal + ")") << name;
}

TEST(Downloads, NeverPicksAnExistingFile) {
  namespace fs = std::filesystem;
  // The process id keeps test runs going on at the same time out of each other's folder.
  const fs::path folder = fs::temp_directory_path() / ("umbra-downloads-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  EXPECT_EQ(freePath(folder, "ledger.csv"), folder / "ledger.csv");
  std::ofstream(folder / "ledger.csv") << "x";
  std::ofstream(folder / "ledger (1).csv") << "x";
  // With the plain name and "(1)" taken, the count moves on to 2. The number goes before the
  // extension, or at the end when there is none, as with "notes (1)".
  EXPECT_EQ(freePath(folder, "ledger.csv"), folder / "ledger (2).csv");
  std::ofstream(folder / "notes") << "x";
  EXPECT_EQ(freePath(folder, "notes"), folder / "notes (1)");
  fs::remove_all(folder);
}

}  // namespace
}  // namespace umbra::shell
