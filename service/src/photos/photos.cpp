/*
 * Holds the pure rules for photo types and ids, the signing of store addresses, and a small PNG
 * writer. `path_and_query` and `verify` are two halves of one agreement: both build an `Address`
 * and pass it to `mac`, so a change to the signed fields must suit both. The PNG writer builds its
 * image from the bottom up: pixel rows go into a zlib stream, the stream into a chunk, and the
 * chunks after the file signature. Nothing here keeps state apart from the signer's key.
 */
#include "photos/photos.hpp"

#include <sodium.h>

#include <array>
#include <algorithm>
#include <charconv>

#include "core/crypto.hpp"
#include "core/url.hpp"

namespace umbra::photos {

// The match is exact, so "image/PNG" or a type with parameters is refused.
bool accepted_type(std::string_view content_type) {
  return std::ranges::any_of(kAcceptedTypes, [&](std::string_view t) { return t == content_type; });
}

// A head shorter than the expected bytes fails the size test, which also keeps `substr` from
// throwing.
bool magic_matches(std::string_view content_type, std::string_view head) {
  auto starts = [&](std::string_view prefix, size_t at = 0) {
    return head.size() >= at + prefix.size() && head.substr(at, prefix.size()) == prefix;
  };
  if (content_type == "image/jpeg") return starts("\xFF\xD8\xFF");
  if (content_type == "image/png") return starts("\x89PNG\r\n\x1A\n");
  // Bytes 4 to 7 hold the RIFF length, which varies by file, so they are skipped.
  if (content_type == "image/webp") return starts("RIFF") && starts("WEBP", 8);
  return false;
}

std::string new_photo_id() { return "p_" + crypto::random_token(16); }

// With no dot or slash allowed, an accepted id can't step out of the photo folder. New ids are 24
// characters long, well within the limits.
bool valid_photo_id(std::string_view id) {
  if (id.size() < 12 || id.size() > 64 || id.substr(0, 2) != "p_") return false;
  return std::ranges::all_of(id.substr(2), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

namespace {
// Takes the text only if all of it is one number: "12" gives 12, while "12x", " 12", "+12", an
// empty text and a value too big for 64 bits give nothing. A minus sign is accepted.
std::optional<std::int64_t> whole(const std::string& text) {
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}
}  // namespace

std::string new_signing_key() { return crypto::random_token(32); }

// For a read address the upload fields are signed at their defaults, an empty line and two zeros.
// The leading word keeps a read signature from working as an upload one.
std::string Signer::mac(const Address& a) const {
  // Every field the grant depends on is signed, each on its own line, so none can be moved into another.
  std::string text = std::string(a.grant == Grant::Upload ? "upload" : "read") + "\n" + a.photo_id + "\n" +
                     a.content_type + "\n" + std::to_string(a.size_bytes) + "\n" + std::to_string(a.max_bytes) + "\n" +
                     std::to_string(a.expires_ms);
  std::array<unsigned char, crypto_auth_hmacsha256_BYTES> out{};
  crypto_auth_hmacsha256_state st;
  crypto_auth_hmacsha256_init(&st, reinterpret_cast<const unsigned char*>(key_.data()), key_.size());
  crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  crypto_auth_hmacsha256_final(&st, out.data());
  // The 32 bytes become 43 characters; the buffer has one more for the closing zero, which the
  // resize cuts off.
  std::string encoded(sodium_base64_ENCODED_LEN(out.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(encoded.data(), encoded.size(), out.data(), out.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  encoded.resize(encoded.find('\0'));
  return encoded;
}

// The parameter names must match those `ObjectStore` reads. The type is encoded for its slash,
// while the signature's alphabet already suits a URL.
std::string Signer::path_and_query(const Address& a) const {
  std::string q = "/objects/" + a.photo_id + "?";
  if (a.grant == Grant::Upload)
    q += "type=" + url::encode(a.content_type) + "&size=" + std::to_string(a.size_bytes) +
         "&max=" + std::to_string(a.max_bytes) + "&";
  return q + "expires=" + std::to_string(a.expires_ms) + "&sig=" + mac(a);
}

// Rebuilds the address from the request's own values and signs it again, so a changed id, type,
// size, cap or expiry gives a different signature. The caller names the grant it expects; the
// query can't choose it.
std::optional<Address> Signer::verify(Grant grant, std::string_view photo_id, const std::string& type,
                                      const std::string& size, const std::string& max, const std::string& expires,
                                      const std::string& signature, std::int64_t now_ms) const {
  if (!valid_photo_id(photo_id)) return std::nullopt;
  Address a;
  a.grant = grant;
  a.photo_id = std::string(photo_id);
  auto exp = whole(expires);
  if (!exp) return std::nullopt;
  a.expires_ms = *exp;
  if (grant == Grant::Upload) {
    auto s = whole(size);
    auto m = whole(max);
    if (!s || !m) return std::nullopt;
    a.content_type = type;
    a.size_bytes = *s;
    a.max_bytes = *m;
  }
  if (!crypto::same(mac(a), signature)) return std::nullopt;
  // The last millisecond still counts: an address expiring at 1000 passes at 1000 and fails at
  // 1001.
  if (now_ms > a.expires_ms) return std::nullopt;
  return a;
}

// ------------------------------------------------------------------ demo images

namespace {
// Writes the highest byte first, as PNG and zlib require: 0x01020304 becomes 01 02 03 04.
void put32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

std::uint32_t crc32(std::string_view data) {
  std::uint32_t c = 0xFFFFFFFFU;
  for (unsigned char b : data) {
    c ^= b;
    // The subtraction turns the low bit into a mask of all ones or all zeros, so the polynomial is
    // applied without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320U & (0U - (c & 1U)));
  }
  return c ^ 0xFFFFFFFFU;
}

// The length counts the data alone, but the checksum covers the four type letters too. Empty data
// is valid and gives length 0, as IEND needs.
void chunk(std::string& png, const char* type, const std::string& data) {
  put32(png, static_cast<std::uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  png += body;
  put32(png, crc32(body));
}

// A zlib stream of stored (uncompressed) blocks: valid, and needs no compressor.
std::string zlib_stored(const std::string& raw) {
  std::string out = "\x78\x01";
  size_t pos = 0;
  // The body runs at least once, so empty input still gets its closing block.
  do {
    // A stored block's length field has 16 bits, so 70000 bytes become blocks of 65535 and 4465.
    size_t n = std::min<size_t>(65535, raw.size() - pos);
    bool last = pos + n == raw.size();
    out += static_cast<char>(last ? 1 : 0);
    out += static_cast<char>(n & 0xFF);
    out += static_cast<char>(n >> 8);
    // The length is followed by its complement, both low byte first: 4465 is 0x1171 and gives 71
    // 11 8E EE.
    out += static_cast<char>(~n & 0xFF);
    out += static_cast<char>((~n >> 8) & 0xFF);
    out.append(raw, pos, n);
    pos += n;
  } while (pos < raw.size());
  // Adler-32 over the raw bytes, not the blocks: the single byte 97 gives a = 98 and b = 98,
  // stored as 00 62 00 62.
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  put32(out, (b << 16) | a);
  return out;
}
}  // namespace

std::string demo_png(int width, int height, std::uint32_t rgb_a, std::uint32_t rgb_b) {
  std::string png = "\x89PNG\r\n\x1A\n";
  std::string header;
  put32(header, static_cast<std::uint32_t>(width));
  put32(header, static_cast<std::uint32_t>(height));
  // The explicit length is needed because the text contains zero bytes, which would otherwise end
  // it early.
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace
  chunk(png, "IHDR", header);
  std::string raw;
  raw.reserve(static_cast<size_t>(height) * (1 + 3 * static_cast<size_t>(width)));
  for (int y = 0; y < height; ++y) {
    raw += '\0';  // filter: none
    for (int x = 0; x < width; ++x) {
      // The colour changes every 16 steps of x + y: sums 0 to 15 take the first colour, 16 to 31
      // the second, and 32 starts again.
      std::uint32_t rgb = ((x + y) / 16) % 2 == 0 ? rgb_a : rgb_b;
      raw += static_cast<char>((rgb >> 16) & 0xFF);
      raw += static_cast<char>((rgb >> 8) & 0xFF);
      raw += static_cast<char>(rgb & 0xFF);
    }
  }
  chunk(png, "IDAT", zlib_stored(raw));
  chunk(png, "IEND", "");
  return png;
}

}  // namespace umbra::photos
