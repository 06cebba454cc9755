#pragma once
// Secrets: random tokens, one-way token hashes, Argon2id passwords and authenticator codes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace umbra::crypto {

// Must run once before any other call; false when libsodium cannot start.
bool init();

// A random token of `bytes` random bytes, as URL-safe base64 without padding.
std::string random_token(size_t bytes = 32);
// The SHA-256 of a text as lower-case hex; tokens are stored only in this form.
std::string sha256_hex(std::string_view text);

// Argon2id hash in the self-describing text form, or nullopt when memory ran out.
std::optional<std::string> hash_password(std::string_view password);
bool verify_password(const std::string& hash, std::string_view password);

// RFC 4648 base32 (upper case, no padding) for authenticator secrets.
std::string base32_encode(const std::vector<std::uint8_t>& bytes);
std::optional<std::vector<std::uint8_t>> base32_decode(std::string_view text);
// A fresh 160-bit authenticator secret in base32.
std::string new_totp_secret();
// The RFC 6238 code (SHA-1, 30-second steps, 6 digits) for the step that holds `unix_seconds`.
std::string totp_code(const std::vector<std::uint8_t>& key, std::int64_t unix_seconds);
// The step in [now-1, now+1] whose code matches and is later than `last_step`, or nullopt.
std::optional<std::int64_t> totp_match(const std::vector<std::uint8_t>& key, std::string_view code,
                                       std::int64_t unix_seconds, std::optional<std::int64_t> last_step);

// Ten recovery codes of the form "abcd-efgh".
std::vector<std::string> recovery_codes(int count = 10);
// Compares two texts in time independent of where they differ.
bool same(std::string_view a, std::string_view b);

}  // namespace umbra::crypto
