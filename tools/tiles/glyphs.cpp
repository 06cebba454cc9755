// umbra-glyphs: renders one font's glyphs as signed-distance fields into the glyph PBF files a
// vector map reads (one file per block of 256 code points), using FreeType's SDF renderer.
//
//   umbra-glyphs FONT.ttf OUT_DIR FIRST-LAST...    e.g. umbra-glyphs NotoSans-Regular.ttf out 0-255 256-511
//
// Every block of the 65536 code points gets a file; blocks outside the listed ones hold no glyphs.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// The glyph metrics maps expect: 24 px glyphs with a 3 px border, an edge at 192 of 255 and
// 8 px of distance across the rest of the range.
constexpr int kSize = 24;
constexpr int kBuffer = 3;
constexpr int kSpread = 8;
constexpr double kEdge = 192.0;
constexpr double kPerPixel = 255.0 / kSpread;

struct LibraryDone {
  void operator()(FT_Library lib) const { FT_Done_FreeType(lib); }
};
struct FaceDone {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using Library = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryDone>;
using Face = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceDone>;

// Hand-written protocol-buffer encoding of the small glyph schema:
// glyphs { repeated fontstack stacks = 1 }
// fontstack { string name = 1; string range = 2; repeated glyph glyphs = 3 }
// glyph { uint32 id = 1; bytes bitmap = 2; uint32 width = 3; uint32 height = 4; sint32 left = 5;
//         sint32 top = 6; uint32 advance = 7 }
class Writer {
 public:
  void varint(std::uint64_t v) {
    while (v >= 0x80) {
      out_.push_back(static_cast<char>((v & 0x7f) | 0x80));
      v >>= 7;
    }
    out_.push_back(static_cast<char>(v));
  }
  void key(int field, int wire) { varint(static_cast<std::uint64_t>(field) << 3 | static_cast<unsigned>(wire)); }
  void uint(int field, std::uint32_t v) {
    key(field, 0);
    varint(v);
  }
  void sint(int field, std::int32_t v) {
    key(field, 0);
    varint(static_cast<std::uint32_t>((v << 1) ^ (v >> 31)));
  }
  void bytes(int field, const std::string& v) {
    key(field, 2);
    varint(v.size());
    out_ += v;
  }
  const std::string& str() const { return out_; }

 private:
  std::string out_;
};

struct Glyph {
  std::uint32_t id = 0;
  std::string bitmap;
  int width = 0, height = 0, left = 0, top = 0, advance = 0;
};

std::string encode(const Glyph& g) {
  Writer w;
  w.uint(1, g.id);
  if (!g.bitmap.empty()) w.bytes(2, g.bitmap);
  w.uint(3, static_cast<std::uint32_t>(g.width));
  w.uint(4, static_cast<std::uint32_t>(g.height));
  w.sint(5, g.left);
  w.sint(6, g.top);
  w.uint(7, static_cast<std::uint32_t>(g.advance));
  return w.str();
}

// Renders one code point; false when the font has no glyph for it.
bool render(FT_Face face, std::uint32_t code, int ascender, Glyph& out) {
  FT_UInt index = FT_Get_Char_Index(face, code);
  if (index == 0) return false;
  // The plain coverage bitmap gives the glyph's tight box; the SDF bitmap is sampled into it.
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING) || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL))
    return false;
  FT_GlyphSlot slot = face->glyph;
  out.id = code;
  out.advance = static_cast<int>(std::lround(slot->advance.x / 64.0));
  out.width = static_cast<int>(slot->bitmap.width);
  out.height = static_cast<int>(slot->bitmap.rows);
  out.left = slot->bitmap_left;
  // Maps measure a glyph's top from the line's ascender, not from the baseline.
  out.top = slot->bitmap_top - ascender;
  int box_left = slot->bitmap_left;
  int box_top = slot->bitmap_top;
  if (out.width == 0 || out.height == 0) {
    out.width = out.height = 0;
    return true;  // a space: metrics only
  }
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING) || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_SDF)) return false;
  const FT_Bitmap& sdf = slot->bitmap;
  int w = out.width + 2 * kBuffer;
  int h = out.height + 2 * kBuffer;
  out.bitmap.assign(static_cast<size_t>(w) * static_cast<size_t>(h), '\0');
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Pixel (x, y) of the output lies at this column and row of FreeType's field.
      int sx = box_left - kBuffer + x - slot->bitmap_left;
      int sy = slot->bitmap_top - (box_top + kBuffer - y);
      double distance = -kSpread;  // outside the field: far outside the glyph
      if (sx >= 0 && sy >= 0 && sx < static_cast<int>(sdf.width) && sy < static_cast<int>(sdf.rows)) {
        unsigned char v = sdf.buffer[sy * sdf.pitch + sx];
        // FreeType writes 128 on the outline and larger values inside, over its spread.
        distance = (v - 128.0) / 128.0 * kSpread;
      }
      double value = std::clamp(kEdge + distance * kPerPixel, 0.0, 255.0);
      out.bitmap[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
          static_cast<char>(static_cast<unsigned char>(std::lround(value)));
    }
  }
  return true;
}

bool parse_range(const std::string& text, std::uint32_t& first) {
  unsigned a = 0;
  unsigned b = 0;
  if (std::sscanf(text.c_str(), "%u-%u", &a, &b) != 2 || a % 256 != 0 || b != a + 255 || b > 65535) return false;
  first = a;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: umbra-glyphs FONT OUT_DIR FIRST-LAST...\n");
    return 2;
  }
  std::vector<std::uint32_t> rendered;
  for (int i = 3; i < argc; ++i) {
    std::uint32_t first = 0;
    if (!parse_range(argv[i], first)) {
      std::fprintf(stderr, "umbra-glyphs: %s is not a block of 256 code points\n", argv[i]);
      return 2;
    }
    rendered.push_back(first);
  }
  FT_Library raw_lib = nullptr;
  if (FT_Init_FreeType(&raw_lib)) return 1;
  Library lib(raw_lib);
  FT_Int spread = kSpread;
  FT_Property_Set(lib.get(), "sdf", "spread", &spread);
  FT_Face raw_face = nullptr;
  if (FT_New_Face(lib.get(), argv[1], 0, &raw_face)) {
    std::fprintf(stderr, "umbra-glyphs: cannot read the font %s\n", argv[1]);
    return 1;
  }
  Face face(raw_face);
  FT_Set_Pixel_Sizes(face.get(), 0, kSize);
  int ascender = static_cast<int>(std::lround(face->size->metrics.ascender / 64.0));
  std::string name = std::string(face->family_name) + " " + face->style_name;
  std::filesystem::path dir = std::filesystem::path(argv[2]) / name;
  std::filesystem::create_directories(dir);
  for (std::uint32_t first = 0; first < 65536; first += 256) {
    std::string range = std::to_string(first) + "-" + std::to_string(first + 255);
    Writer stack;
    stack.bytes(1, name);
    stack.bytes(2, range);
    if (std::find(rendered.begin(), rendered.end(), first) != rendered.end()) {
      for (std::uint32_t code = first; code <= first + 255; ++code) {
        Glyph g;
        if (render(face.get(), code, ascender, g)) stack.bytes(3, encode(g));
      }
    }
    Writer file;
    file.bytes(1, stack.str());
    std::ofstream out(dir / (range + ".pbf"), std::ios::binary);
    out << file.str();
    if (!out) {
      std::fprintf(stderr, "umbra-glyphs: cannot write %s\n", (dir / (range + ".pbf")).c_str());
      return 1;
    }
  }
  std::printf("%s: %zu blocks rendered\n", name.c_str(), rendered.size());
  return 0;
}
