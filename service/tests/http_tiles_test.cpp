// The local tile service against the real binary and the tiles and glyphs the build made: the tile
// description, tiles with their encoding and caching, empty answers outside the demo area, glyph
// blocks from the fixed list only, and a corrupt tile set reported rather than trusted.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>

#include "harness.hpp"

namespace umbra::test {
namespace {

struct Raw {
  int status = 0;
  std::string body;
  httplib::Headers headers;
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

enum class Decompress { Yes, No };

Raw get(const Server& s, const std::string& path, httplib::Headers headers = {},
        Decompress decompress = Decompress::Yes) {
  httplib::Client client("127.0.0.1", s.port());
  client.set_read_timeout(20, 0);
  client.set_decompress(decompress == Decompress::Yes);
  auto res = client.Get(path.c_str(), headers);
  Raw r;
  if (!res) return r;
  r.status = res->status;
  r.body = res->body;
  r.headers = res->headers;
  return r;
}

// The address of the tile that holds a point at zoom z.
std::string tile_path(double lat, double lon, int z) {
  double n = std::pow(2.0, z);
  double rad = lat * std::numbers::pi / 180.0;
  auto x = static_cast<long>((lon + 180.0) / 360.0 * n);
  auto y = static_cast<long>((1.0 - std::asinh(std::tan(rad)) / std::numbers::pi) / 2.0 * n);
  return "/tiles/" + std::to_string(z) + "/" + std::to_string(x) + "/" + std::to_string(y) + ".pbf";
}

TEST(Tiles, DescriptionNamesTheSchemaLayersAndThisServersTiles) {
  Server s;
  auto r = get(s, "/tiles/planet");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.header("Content-Type").rfind("application/json", 0), 0u);
  auto d = json::parse(r.body);
  EXPECT_EQ(d["tiles"][0], "http://127.0.0.1:" + std::to_string(s.port()) + "/tiles/{z}/{x}/{y}.pbf");
  EXPECT_EQ(d["maxzoom"], 14);
  std::vector<std::string> layers;
  for (auto& l : d["vector_layers"]) layers.push_back(l["id"]);
  for (const char* needed :
       {"transportation", "transportation_name", "aeroway", "aerodrome_label", "water", "place", "park"})
    EXPECT_NE(std::find(layers.begin(), layers.end(), needed), layers.end()) << needed;
}

TEST(Tiles, TilesOfTheDemoAreaAreGzippedVectorTilesThatMayBeCached) {
  Server s({"--demo", "--allow-origin", "http://127.0.0.1:4173"});
  // Colorado Springs' airport, at every zoom the street map uses.
  for (int z : {10, 11, 12, 13, 14}) {
    auto path = tile_path(38.8058, -104.7010, z);
    auto r = get(s, path, {{"Origin", "http://127.0.0.1:4173"}}, Decompress::No);
    ASSERT_EQ(r.status, 200) << z;
    EXPECT_EQ(r.header("Content-Type"), "application/x-protobuf");
    EXPECT_EQ(r.header("Content-Encoding"), "gzip");
    EXPECT_NE(r.header("Cache-Control").find("max-age="), std::string::npos);
    EXPECT_EQ(r.header("Access-Control-Allow-Origin"), "http://127.0.0.1:4173");
    ASSERT_GT(r.body.size(), 20u);
    EXPECT_EQ(static_cast<unsigned char>(r.body[0]), 0x1f);
    EXPECT_EQ(static_cast<unsigned char>(r.body[1]), 0x8b);
    // Unpacked, it is a vector tile (layers are field 3) with the runways, streets and the airport's name.
    auto plain = get(s, path).body;
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(plain[0], '\x1a');
    if (z >= 11) {
      EXPECT_NE(plain.find("runway"), std::string::npos) << z;
    }
    if (z <= 12) {
      EXPECT_NE(plain.find("transportation"), std::string::npos) << z;
      EXPECT_NE(plain.find("City of Colorado Springs Municipal Airport"), std::string::npos) << z;
    }
  }
}

TEST(Tiles, PlacesWithoutTilesAnswerEmptyAndImpossibleAddressesAnswerJson) {
  Server s;
  for (auto path : {tile_path(51.5, -0.12, 12), tile_path(-33.9, 151.2, 14), std::string("/tiles/20/1/1.pbf")}) {
    auto r = get(s, path);
    EXPECT_EQ(r.status, 204) << path;
    EXPECT_TRUE(r.body.empty());
    EXPECT_NE(r.header("Cache-Control").find("max-age="), std::string::npos);
  }
  for (auto path : {"/tiles/3/8/0.pbf", "/tiles/3/0/8.pbf", "/tiles/25/0/0.pbf", "/tiles/1/99999999999/0.pbf",
                    "/tiles/x/0/0.pbf", "/tiles/1/0/0.png"}) {
    auto r = get(s, path);
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_EQ(json::parse(r.body, nullptr, false)["error"]["code"], "not_found") << path;
  }
}

TEST(Tiles, GlyphBlocksComeOnlyFromTheFixedList) {
  Server s;
  struct Case {
    std::string path;
    int status;
    size_t min_size;
  };
  for (const auto& c : std::vector<Case>{
           {"/tiles/fonts/Noto%20Sans%20Regular/0-255.pbf", 200, 20000},
           {"/tiles/fonts/Noto%20Sans%20Bold/0-255.pbf", 200, 20000},
           {"/tiles/fonts/Noto%20Sans%20Bold/256-511.pbf", 200, 20000},
           {"/tiles/fonts/Noto%20Sans%20Regular/8192-8447.pbf", 200, 1000},
           // Blocks outside the Latin ones hold no glyphs but are still glyph sets.
           {"/tiles/fonts/Noto%20Sans%20Regular/19968-20223.pbf", 200, 0},
           {"/tiles/fonts/Noto%20Sans%20Italic/0-255.pbf", 404, 0},
           {"/tiles/fonts/Noto%20Sans%20Regular,Arial/0-255.pbf", 404, 0},
           {"/tiles/fonts/Noto%20Sans%20Regular/1-256.pbf", 404, 0},
           {"/tiles/fonts/Noto%20Sans%20Regular/0-511.pbf", 404, 0},
           {"/tiles/fonts/Noto%20Sans%20Regular/65536-65791.pbf", 404, 0},
           {"/tiles/fonts/..%2F..%2F..%2Fetc/0-255.pbf", 404, 0},
           {"/tiles/fonts/%2E%2E/planet.mbtiles", 404, 0},
       }) {
    auto r = get(s, c.path);
    EXPECT_EQ(r.status, c.status) << c.path;
    if (c.status != 200) continue;
    EXPECT_EQ(r.header("Content-Type"), "application/x-protobuf") << c.path;
    EXPECT_GE(r.body.size(), c.min_size) << c.path;
    // Every answer is a glyph set: field 1 (the font stack), length-delimited.
    ASSERT_FALSE(r.body.empty()) << c.path;
    EXPECT_EQ(r.body[0], '\x0a') << c.path;
  }
}

TEST(Tiles, ACorruptTileSetIsReportedAndServesNothing) {
  auto dir = std::filesystem::temp_directory_path() / ("umbra-tiles-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "planet.mbtiles") << "this is not a tile set, just text long enough to look like a file";
  ::setenv("UMBRA_TILES_DIR", dir.c_str(), 1);
  Server s;
  ::unsetenv("UMBRA_TILES_DIR");
  EXPECT_EQ(get(s, "/tiles/planet").status, 404);
  EXPECT_EQ(get(s, tile_path(38.8058, -104.7010, 12)).status, 204);
  // The service itself still answers.
  EXPECT_FALSE(s.sign_in("operator@demo.test").empty());
  EXPECT_NE(s.log().find("tiles: "), std::string::npos);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace umbra::test
