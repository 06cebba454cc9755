/*
 * Tests the path from a request to a served asset: cleaning the request path, finding an entry in
 * the map, decompressing it and adding type and policy headers. Inputs are compressed with the
 * real brotli command, which must be installed, so the decoder is checked against an independent
 * encoder. The fixture builds a map of four entries for the lookup and serving tests, while one
 * separate test compares the map embedded in the program with the built client on disk. Random
 * inputs use fixed seeds, so a failure can be repeated.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <optional>
#include <random>
#include <sstream>

#include "assets.h"
#include "shell/asset_map.h"
#include "shell/scheme.h"

namespace fs = std::filesystem;
using umbra::shell::AssetEntry;
using umbra::shell::AssetMap;

namespace {

std::vector<std::uint8_t> readBytes(const fs::path& path) {
  // The buffer gets its full size first because read fills existing elements and does not grow the
  // vector. A missing file makes file_size throw, which fails the calling test.
  std::vector<std::uint8_t> bytes(fs::file_size(path));
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// Compresses `content` with the real brotli tool and returns the compressed bytes.
std::vector<std::uint8_t> brotliTool(const std::string& content, int quality) {
  // The folder is named by process only and removed at the end, so calls within one process must
  // follow one another, not overlap.
  fs::path dir = fs::temp_directory_path() / ("umbra-brotli-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path input = dir / "input";
  // The temporary stream is flushed and closed at the semicolon, before the tool opens the file.
  std::ofstream(input, std::ios::binary) << content;
  std::string command =
      "brotli -f -q " + std::to_string(quality) + " -o '" + (dir / "input.br").string() + "' '" + input.string() + "'";
  // EXPECT records a failing tool but does not stop; without an output file, readBytes then
  // throws.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<std::uint8_t> out = readBytes(dir / "input.br");
  fs::remove_all(dir);
  return out;
}

// Adds whole words until the size is reached, so the text can run over by up to 8 bytes, one less
// than the longest word. The modulus must equal the number of words. The dash takes several bytes,
// so the text is not plain ASCII.
std::string sampleText(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  const std::string words[] = {"mechanic ", "grounded ", "KTEB ", "N123AB ", "\xe2\x80\x94 ", "\n", "{\"a\":1}"};
  std::string text;
  while (text.size() < size) text += words[random() % 7];
  return text;
}

}  // namespace

TEST(Decompress, RoundTripsWhatTheBrotliToolCompressed) {
  // Random bytes hardly compress, so this case covers the opposite of the repetitive sample texts.
  std::string binary(70000, '\0');
  std::mt19937 random(7);
  for (char& c : binary) c = static_cast<char>(random());
  const std::vector<std::pair<std::string, int>> cases{
      {"", 11},    {"a", 11}, {sampleText(1000, 1), 11}, {sampleText(300000, 2), 11}, {sampleText(300000, 3), 1},
      {binary, 11}};
  for (const auto& [content, quality] : cases) {
    auto result = umbra::shell::decompress(brotliTool(content, quality));
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(std::string(result.value().begin(), result.value().end()), content);
  }
}

// Each stream is damaged differently: cut in half, followed by one extra byte, or never valid. The
// extra byte shows that decompress must use up its whole input, not just reach the end of a good
// stream.
TEST(Decompress, ReportsDamagedStreams) {
  std::vector<std::uint8_t> good = brotliTool(sampleText(5000, 4), 11);
  std::vector<std::uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  std::vector<std::uint8_t> trailing = good;
  trailing.push_back(0x42);
  std::vector<std::uint8_t> garbage(64, 0xff);
  for (const auto& bad : {truncated, trailing, garbage}) {
    EXPECT_FALSE(umbra::shell::decompress(bad).ok());
  }
}

// Compares in both directions: each file on disk must be in the map with the same bytes, and the
// equal count at the end rules out entries with no file behind them. UMBRA_CLIENT_DIST must name
// the same client build that was embedded, or the contents differ.
TEST(GeneratedMap, HoldsEveryFileOfTheBuiltClientCompressed) {
  const fs::path dist = UMBRA_CLIENT_DIST;
  AssetMap map(umbra::host::embeddedAssets());
  std::size_t files = 0;
  for (const auto& item : fs::recursive_directory_iterator(dist)) {
    if (!item.is_regular_file()) continue;
    ++files;
    // Map keys start with a slash and use forward slashes on every platform, so assets/a.js under
    // the dist folder becomes /assets/a.js.
    std::string key = "/" + fs::relative(item.path(), dist).generic_string();
    const AssetEntry* entry = map.find(key);
    ASSERT_NE(entry, nullptr) << key;
    auto bytes = umbra::shell::decompress(entry->compressed);
    ASSERT_TRUE(bytes.ok()) << key;
    EXPECT_EQ(bytes.value(), readBytes(item.path())) << key;
  }
  EXPECT_EQ(map.entries().size(), files);
  for (const AssetEntry& entry : map.entries()) EXPECT_EQ(entry.path.front(), '/');
}

// Gives each test a fresh small map. The map hands out pointers into entries_, so entries_ must be
// filled before map_ is built and not resized afterwards.
class ResolveTest : public ::testing::Test {
 protected:
  static std::vector<std::uint8_t> pack(const std::string& text) { return brotliTool(text, 11); }
  void SetUp() override {
    index_ = pack("<!doctype html><p>index");
    about_ = pack("<p>about");
    script_ = pack("console.log(1)");
    // The index comes first because a later test drops it by skipping one entry.
    entries_ = {
        {"/index.html", index_}, {"/about.html", about_}, {"/assets/app-1.js", script_}, {"/icon-32.png", script_}};
    map_ = AssetMap(entries_);
  }
  std::vector<std::uint8_t> index_, about_, script_;
  std::vector<AssetEntry> entries_;
  AssetMap map_;
};

// The order is the exact path, then the path with .html added, then the index. So /about has no
// exact entry but finds /about.html, while /jobs/42/close-out finds neither and gets the index for
// the client to route. Query and fragment are cut and escapes decoded first (%61 is a), and
// matching is case-sensitive, so /ABOUT also ends at the index.
TEST_F(ResolveTest, ExactThenHtmlThenIndex) {
  const std::vector<std::pair<std::string, std::string>> cases{{"/index.html", "/index.html"},
                                                               {"/", "/index.html"},
                                                               {"/about", "/about.html"},
                                                               {"/about.html", "/about.html"},
                                                               {"/assets/app-1.js", "/assets/app-1.js"},
                                                               {"/assets/app-1.js?v=2#x", "/assets/app-1.js"},
                                                               {"/download", "/index.html"},
                                                               {"/%61bout", "/about.html"},
                                                               {"/assets/", "/index.html"},
                                                               {"/ABOUT", "/index.html"},
                                                               {"/jobs/42/close-out", "/index.html"},
                                                               {"/caf%C3%A9", "/index.html"}};
  for (const auto& [request, expected] : cases) {
    const AssetEntry* entry = map_.resolve(request);
    ASSERT_NE(entry, nullptr) << request;
    EXPECT_EQ(entry->path, expected) << request;
  }
}

// A malformed path must not fall back to the index as an unknown one does. Dot segments,
// backslashes, control characters, empty segments, broken escapes and overlong paths are refused,
// and escaping them does not help: %2f and %5c fail too, as does %25, which decodes to a percent
// sign.
TEST_F(ResolveTest, HostilePathsAreRefused) {
  const std::vector<std::string> cases{"",
                                       "index.html",
                                       "../index.html",
                                       "/../etc/passwd",
                                       "/assets/../index.html",
                                       "/./index.html",
                                       "/%2e%2e/etc/passwd",
                                       "/%2E%2E%2Findex.html",
                                       "/assets%2fapp-1.js",
                                       "/a%5cb",
                                       "/a\\b",
                                       "/a%00b",
                                       std::string("/a\0b", 4),
                                       "/a%",
                                       "/a%2",
                                       "/a%zz",
                                       "/%25",
                                       "//index.html",
                                       "/assets//app-1.js",
                                       "/a\x01",
                                       "/a\x7f",
                                       "/" + std::string(1100, 'a'),
                                       "/" + std::string(600, 'a') + "%2"};
  for (const std::string& request : cases) {
    EXPECT_EQ(map_.resolve(request), nullptr) << request;
    // Status 400 marks a refused path, as opposed to 404 for a well-formed path with nothing to
    // serve.
    EXPECT_EQ(umbra::shell::serveAsset(map_, request, "p").status, 400) << request;
  }
}

TEST_F(ResolveTest, ServedPagesCarryThePolicyAndTheirType) {
  // The type comes from the entry found, not from the request: /download has no extension, yet it
  // is served as HTML because it resolved to /index.html.
  auto page = umbra::shell::serveAsset(map_, "/download", "default-src 'self'");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
  EXPECT_EQ(page.headers["Content-Security-Policy"], "default-src 'self'");
  EXPECT_EQ(std::string(page.body.begin(), page.body.end()), "<!doctype html><p>index");
  auto script = umbra::shell::serveAsset(map_, "/assets/app-1.js", "p");
  EXPECT_EQ(script.contentType, "text/javascript; charset=utf-8");
  EXPECT_FALSE(script.headers.contains("Content-Security-Policy"));
  // Skipping the first entry removes /index.html, so the last fallback fails and the result is
  // 404.
  AssetMap noIndex(std::span<const AssetEntry>(entries_).subspan(1));
  EXPECT_EQ(umbra::shell::serveAsset(noIndex, "/download", "p").status, 404);
}

TEST_F(ResolveTest, DamagedEntryIsAnErrorNotACrash) {
  // Three bytes are only the start of the stream: the lookup succeeds but decompression fails,
  // which must come out as status 500.
  std::vector<std::uint8_t> broken(index_.begin(), index_.begin() + 3);
  std::vector<AssetEntry> entries{{"/index.html", broken}};
  EXPECT_EQ(umbra::shell::serveAsset(AssetMap(entries), "/", "p").status, 500);
}

// Only a dot in the last path segment counts, so /dir.d/file has no extension. Case is ignored,
// and a missing or unknown extension gives the generic binary type.
TEST(ContentType, FromTheExtension) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-D1.js", "text/javascript; charset=utf-8"},
      {"/assets/index-D1.css", "text/css; charset=utf-8"},
      {"/assets/a.woff2", "font/woff2"},
      {"/assets/a.woff", "font/woff"},
      {"/icon-32.png", "image/png"},
      {"/A.PNG", "image/png"},
      {"/worker.mjs", "text/javascript; charset=utf-8"},
      {"/noextension", "application/octet-stream"},
      {"/dir.d/file", "application/octet-stream"},
      {"/x.unknown", "application/octet-stream"}};
  for (const auto& [path, type] : cases) EXPECT_EQ(umbra::shell::contentTypeFor(path), type) << path;
}

// Joins up to 11 path fragments per round, a quarter of the rounds without a forced leading slash,
// to reach combinations the tables above do not list.
TEST_F(ResolveTest, RandomPathsNeverEscapeTheMap) {
  const std::vector<std::string> tokens{"/",  ".",     "..",    "%",       "2e",
                                        "2E", "2f",    "5c",    "00",      "25",
                                        "a",  "index", ".html", "\\",      std::string(1, '\0'),
                                        "?",  "#",     "\x7f",  "\xc3\xa9"};
  std::mt19937 random(2026);
  for (int round = 0; round < 20000; ++round) {
    std::string path = random() % 4 == 0 ? "" : "/";
    for (int n = static_cast<int>(random() % 12); n > 0; --n) path += tokens[random() % tokens.size()];
    const AssetEntry* entry = map_.resolve(path);
    if (entry != nullptr) {
      // Compares addresses, not contents: the result must be one of the fixture's own entries.
      bool inMap = std::any_of(entries_.begin(), entries_.end(), [&](const AssetEntry& e) { return &e == entry; });
      ASSERT_TRUE(inMap) << path;
    }
    std::optional<std::string> clean = umbra::shell::cleanRequestPath(path);
    if (!clean) continue;
    ASSERT_EQ(clean->front(), '/') << path;
    for (const char* bad : {"/../", "/./", "//", "\\"}) ASSERT_EQ(clean->find(bad), std::string::npos) << path;
    // The NUL is searched as a character because as a C string it would be empty and match
    // everywhere.
    ASSERT_EQ(clean->find('\0'), std::string::npos) << path;
    // The patterns above need a slash after the dots, so a path ending in /.. would slip past them
    // without this check.
    ASSERT_FALSE(clean->ends_with("/..") || clean->ends_with("/.")) << path;
  }
}
