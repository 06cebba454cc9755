#include "tiles/routes.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tiles/store.hpp"

namespace umbra::tiles {

namespace {

using json = nlohmann::json;

// Font stacks the map style names; a request's font stack only selects one of these.
constexpr std::array<const char*, 2> kFontStacks{"Noto Sans Regular", "Noto Sans Bold"};
// The deepest zoom a tile address may have; deeper ones are not map addresses at all.
constexpr int kMaxZoom = 24;
constexpr const char* kTileCache = "public, max-age=86400";

std::filesystem::path tiles_dir() {
  if (const char* env = std::getenv("UMBRA_TILES_DIR"); env && *env) return env;
#ifdef UMBRA_TILES_DEFAULT_DIR
  return UMBRA_TILES_DEFAULT_DIR;
#else
  return "tiles";
#endif
}

bool read_file(const std::filesystem::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

// A whole number of one to nine digits, or nothing.
std::optional<std::int64_t> small_number(const std::string& digits) {
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  return std::stoll(digits);
}

json number_list(const std::string& text) {
  json out = json::array();
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    char* end = nullptr;
    double v = std::strtod(item.c_str(), &end);
    if (end == item.c_str()) return nullptr;
    out.push_back(v);
  }
  return out;
}

// The tile description: what the set holds and where its tiles are.
json description(const TileStore& store, const std::string& origin) {
  const auto& meta = store.metadata();
  auto get = [&](const char* key, const std::string& fallback) {
    auto it = meta.find(key);
    return it == meta.end() ? fallback : it->second;
  };
  json out{{"tilejson", "3.0.0"},
           {"name", get("name", "tiles")},
           {"scheme", "xyz"},
           {"tiles", json::array({origin + "/tiles/{z}/{x}/{y}.pbf"})},
           {"minzoom", std::atoi(get("minzoom", "0").c_str())},
           {"maxzoom", std::atoi(get("maxzoom", "14").c_str())},
           {"attribution", get("attribution", "")}};
  if (auto bounds = number_list(get("bounds", "")); bounds.is_array() && bounds.size() == 4) out["bounds"] = bounds;
  if (auto center = number_list(get("center", "")); center.is_array() && center.size() == 3) out["center"] = center;
  auto layers = json::parse(get("json", "{}"), nullptr, false);
  out["vector_layers"] =
      layers.is_object() && layers.contains("vector_layers") ? layers["vector_layers"] : json::array();
  return out;
}

struct Tiles {
  std::filesystem::path dir;
  std::unique_ptr<TileStore> store;
};

using Params = std::vector<std::string>;

void serve_tile(Tiles& t, const Params& p, http::Response& res) {
  auto z = small_number(p.at(0));
  auto x = small_number(p.at(1));
  auto y = small_number(p.at(2));
  if (!z || !x || !y || *z > kMaxZoom || *x >= (std::int64_t{1} << *z) || *y >= (std::int64_t{1} << *z)) {
    res.status = 404;
    return;
  }
  res.set_header("Cache-Control", kTileCache);
  auto data = t.store ? t.store->tile(static_cast<int>(*z), *x, *y) : std::nullopt;
  // Outside the demo area there is nothing to draw: an empty answer, which maps read as an empty tile.
  if (!data || data->empty()) {
    res.status = 204;
    return;
  }
  bool gzipped = data->size() > 2 && static_cast<unsigned char>((*data)[0]) == 0x1f &&
                 static_cast<unsigned char>((*data)[1]) == 0x8b;
  if (gzipped) res.set_header("Content-Encoding", "gzip");
  res.set_content(std::move(*data), "application/x-protobuf");
}

// One block of 256 code points ("0-255", "256-511", …) of a font stack on the fixed list.
void serve_glyphs(Tiles& t, const char* stack, const std::string& range, http::Response& res) {
  auto dash = range.find('-');
  auto first = dash == std::string::npos ? std::nullopt : small_number(range.substr(0, dash));
  auto last = dash == std::string::npos ? std::nullopt : small_number(range.substr(dash + 1));
  if (!first || !last || *first % 256 != 0 || *last != *first + 255 || *last > 65535) {
    res.status = 404;
    return;
  }
  // The file name is made from the known stack and the parsed numbers, never from the address.
  std::string data;
  read_file(t.dir / "fonts" / stack / (std::to_string(*first) + "-" + std::to_string(*last) + ".pbf"), data);
  res.set_header("Cache-Control", kTileCache);
  // A block the build did not render answers as an empty glyph set (an empty message), not an error.
  res.set_content(std::move(data), "application/x-protobuf");
}

}  // namespace

void routes(Router& r) {
  auto t = std::make_shared<Tiles>();
  t->dir = tiles_dir();
  std::string error;
  auto file = t->dir / "planet.mbtiles";
  t->store = TileStore::open(file.string(), error);
  if (!t->store) std::fprintf(stderr, "tiles: %s; the map will show no streets\n", error.c_str());

  App& app = r.app();
  // What was found is what the configuration page reports: it never probes the tile set itself.
  if (t->store) {
    const auto& meta = t->store->metadata();
    auto get = [&](const char* key) {
      auto it = meta.find(key);
      return it == meta.end() ? std::string("?") : it->second;
    };
    app.start_notes.put("tiles",
                        {true, "The street map is drawn from the local tile set " + file.string() + " (zoom " +
                                   get("minzoom") + "–" + get("maxzoom") + "), served by this service under /tiles."});
  } else {
    app.start_notes.put("tiles", {false, "No tile set could be opened at " + file.string() + " (" + error +
                                             "), so maps show no streets."});
  }
  r.page("GET", "/tiles/planet", [t, &app](const http::Request&, http::Response& res, const Params&) {
    if (!t->store) {
      res.status = 404;
      return;
    }
    res.set_header("Cache-Control", "public, max-age=300");
    res.set_content(description(*t->store, app.site_origin).dump(), "application/json");
  });
  r.page("GET", "/tiles/:z/:x/:y\\.pbf",
         [t](const http::Request&, http::Response& res, const Params& p) { serve_tile(*t, p, res); });
  // One route per font stack: a request names a stack only by matching one of these.
  for (const char* stack : kFontStacks) {
    r.page("GET", std::string("/tiles/fonts/") + stack + "/:range\\.pbf",
           [t, stack](const http::Request&, http::Response& res, const Params& p) {
             serve_glyphs(*t, stack, p.at(0), res);
           });
  }
}

}  // namespace umbra::tiles
