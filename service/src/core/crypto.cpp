/*
 * Wraps libsodium for randomness, hashing and password checks, and OpenSSL's HMAC for
 * authenticator codes. A new authenticator secret is random bytes written in base32, and
 * base32_decode turns it back into the key that the code functions take. Matching recomputes the
 * codes around the current step and compares them in constant time. No state is kept here, so
 * remembering the last accepted step is up to the caller.
 */
#include "crypto.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sodium.h>

#include <array>

namespace umbra::crypto {

bool init() { return sodium_init() >= 0; }

std::string random_token(size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  randombytes_buf(raw.data(), raw.size());
  // The length macro counts the closing zero byte: 32 random bytes need 43 characters plus that
  // zero. The resize below cuts the string at the zero.
  std::string out(sodium_base64_ENCODED_LEN(bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), raw.data(), raw.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(out.find('\0'));
  return out;
}

std::string sha256_hex(std::string_view text) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(text.data()), text.size());
  // One character more than the digits, because sodium_bin2hex writes a closing zero; pop_back
  // removes it again.
  std::string hex(digest.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
  hex.pop_back();
  return hex;
}

// The salt and the cost settings are part of the returned text, so hashing the same password twice
// gives different results. Check a password with verify_password, never by comparing hashes.
std::optional<std::string> hash_password(std::string_view password) {
  std::array<char, crypto_pwhash_STRBYTES> out{};
  if (crypto_pwhash_str_alg(out.data(), password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
    return std::nullopt;
  return std::string(out.data());
}

bool verify_password(const std::string& hash, std::string_view password) {
  // A valid hash with its closing zero fits in crypto_pwhash_STRBYTES, so longer text cannot have
  // come from hash_password.
  if (hash.size() >= crypto_pwhash_STRBYTES) return false;
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

namespace {
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
}

std::string base32_encode(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (auto b : bytes) {
    // `bits` counts the bits not yet written; older bits above them are masked off by `& 31`. The
    // byte 0x66 (01100110) gives 01100 = 12, "M", and leaves 110.
    buffer = (buffer << 8) | b;
    bits += 8;
    while (bits >= 5) {
      out += kAlphabet[(buffer >> (bits - 5)) & 31];
      bits -= 5;
    }
  }
  // Leftover bits are filled with zeros on the right: 110 becomes 11000 = 24, so 0x66 encodes as
  // "MY".
  if (bits > 0) out += kAlphabet[(buffer << (5 - bits)) & 31];
  return out;
}

std::optional<std::vector<std::uint8_t>> base32_decode(std::string_view text) {
  std::vector<std::uint8_t> out;
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    // Padding and spaces are skipped and lower case is accepted, so a secret typed by hand in
    // groups still decodes. Any other character outside the alphabet fails the whole text.
    if (c == '=' || c == ' ') continue;
    char u = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    auto pos = kAlphabet.find(u);
    if (pos == std::string_view::npos) return std::nullopt;
    buffer = (buffer << 5) | static_cast<unsigned>(pos);
    bits += 5;
    if (bits >= 8) {
      out.push_back(static_cast<std::uint8_t>((buffer >> (bits - 8)) & 0xff));
      bits -= 8;
    }
  }
  // Fewer than eight remaining bits are dropped: "MY" carries ten bits and gives the single byte
  // 0x66. Empty text gives an empty key, not nullopt.
  return out;
}

std::string new_totp_secret() {
  std::vector<std::uint8_t> raw(20);
  randombytes_buf(raw.data(), raw.size());
  return base32_encode(raw);
}

std::string totp_code(const std::vector<std::uint8_t>& key, std::int64_t unix_seconds) {
  auto counter = static_cast<std::uint64_t>(unix_seconds / 30);
  std::array<unsigned char, 8> msg{};
  // The counter goes into the message with its highest byte first, as the standard demands; second
  // 59 is step 1.
  for (int i = 7; i >= 0; --i) {
    msg[static_cast<size_t>(i)] = static_cast<unsigned char>(counter & 0xff);
    counter >>= 8;
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
  unsigned int len = 0;
  HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), msg.data(), msg.size(), mac.data(), &len);
  // The low four bits of the last byte pick an offset from 0 to 15, so the four bytes read end at
  // index 18 at most, inside the 20-byte SHA-1 result. The 0x7f mask clears the top bit to keep
  // the number within 31 bits.
  unsigned offset = mac[len - 1] & 0x0f;
  std::uint32_t bin = (static_cast<std::uint32_t>(mac[offset] & 0x7f) << 24) |
                      (static_cast<std::uint32_t>(mac[offset + 1]) << 16) |
                      (static_cast<std::uint32_t>(mac[offset + 2]) << 8) | mac[offset + 3];
  std::string code = std::to_string(bin % 1000000);
  // Leading zeros are put back, so 4821 becomes "004821".
  return std::string(6 - code.size(), '0') + code;
}

std::optional<std::int64_t> totp_match(const std::vector<std::uint8_t>& key, std::string_view code,
                                       std::int64_t unix_seconds, std::optional<std::int64_t> last_step) {
  if (code.size() != 6) return std::nullopt;
  std::int64_t now_step = unix_seconds / 30;
  for (std::int64_t step = now_step - 1; step <= now_step + 1; ++step) {
    // Skipping steps up to the last accepted one makes a code single-use, provided the caller
    // saves the returned step. At second 95 the current step is 3 and steps 2 to 4 are tried; with
    // `last_step` 3 only step 4 is left.
    if (last_step && step <= *last_step) continue;
    if (same(totp_code(key, step * 30), code)) return step;
  }
  return std::nullopt;
}

std::vector<std::string> recovery_codes(int count) {
  // Leaves out i, l, o, 0 and 1, which are easily misread. randombytes_uniform picks among the 31
  // characters without favouring some, as a plain remainder would.
  static constexpr std::string_view letters = "abcdefghjkmnpqrstuvwxyz23456789";
  std::vector<std::string> codes;
  for (int i = 0; i < count; ++i) {
    std::string code;
    for (int j = 0; j < 8; ++j) {
      if (j == 4) code += '-';
      code += letters[randombytes_uniform(static_cast<std::uint32_t>(letters.size()))];
    }
    codes.push_back(code);
  }
  return codes;
}

bool same(std::string_view a, std::string_view b) {
  // sodium_memcmp reads the same number of bytes from both sides, so the lengths must agree first.
  // A difference in length therefore returns early.
  if (a.size() != b.size()) return false;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace umbra::crypto
