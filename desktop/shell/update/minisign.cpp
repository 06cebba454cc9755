/*
 * Reads minisign public keys and signatures from text and checks data against them with libsodium.
 * The parsers cut records of fixed size out of base64 lines and refuse any other length. verify
 * then compares the key ids, checks the signature over the data, and last the global signature
 * that covers the trusted comment. That comment is plain outside text until verify has succeeded.
 * Each path into libsodium initialises it first.
 */
#include "minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>

namespace umbra::update {
namespace {

constexpr std::size_t kMaxText = 4096;
constexpr std::string_view kUntrusted = "untrusted comment:";
// The trailing space belongs to the prefix: the signed comment starts right after it, and one byte
// more or less would make the global signature fail.
constexpr std::string_view kTrusted = "trusted comment: ";

void initSodium() {
  static std::once_flag once;
  std::call_once(once, [] {
    // sodium_init answers 1 when the library was already set up, so only a negative value is a
    // failure.
    if (sodium_init() < 0) std::abort();  // no randomness source: nothing can be trusted
  });
}

std::string_view trim(std::string_view s) {
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Decodes strict base64 of exactly `size` bytes; anything else is refused.
std::optional<std::vector<std::uint8_t>> decodeExact(std::string_view text, std::size_t size) {
  initSodium();
  // The spare bytes let a slightly longer text decode, to be refused by the length test; a much
  // longer one fails in the decoder.
  std::vector<std::uint8_t> out(size + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // Because `end` is passed, the decoder may succeed with characters left over; comparing it with
  // the end of the text refuses those.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size() || length != size) {
    return std::nullopt;
  }
  out.resize(size);
  return out;
}

// The lines are views into `text`, which must outlive them. Blank lines at the end are dropped so
// that callers can insist on an exact count, while blank lines in between are kept and counted.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto eol = text.find('\n');
    auto line = text.substr(0, eol);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (eol == std::string_view::npos) break;
    text.remove_prefix(eol + 1);
  }
  while (!lines.empty() && trim(lines.back()).empty()) lines.pop_back();
  return lines;
}

Result<PublicKey> parseKeyLine(std::string_view line) {
  // The 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key, hence the offsets 2
  // and 10 below.
  const auto bytes = decodeExact(trim(line), 42);
  if (!bytes) return fail("the update public key is not a minisign key");
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return fail("the update public key is not an Ed25519 key");
  PublicKey key;
  std::copy_n(bytes->begin() + 2, 8, key.keyId.begin());
  std::copy_n(bytes->begin() + 10, 32, key.key.begin());
  return key;
}

Result<PublicKey> parseKeyFile(std::string_view text) {
  const auto lines = splitLines(text);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrusted)) {
    return fail("the update public key file has not the two minisign lines");
  }
  return parseKeyLine(lines[1]);
}

}  // namespace

// Tells the three accepted forms apart by shape: a line break means the key file, 56 characters
// the bare key line, and anything else is taken as the key file in base64.
Result<PublicKey> parsePublicKey(std::string_view text) {
  text = trim(text);
  if (text.empty()) return fail("no update public key is set");
  if (text.size() > kMaxText) return fail("the update public key is too long");
  if (text.find('\n') != std::string_view::npos) return parseKeyFile(text);
  // 42 bytes make 56 base64 characters. A whole key file cannot be mistaken for that: its shortest
  // form has 18 + 1 + 56 = 75 bytes, which make 100 characters.
  if (text.size() == 56) return parseKeyLine(text);
  initSodium();
  // Base64 decodes to fewer bytes than it has characters, so the text's own size is room enough.
  std::string decoded(text.size(), '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(), text.data(), text.size(),
                        nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return fail("the update public key is not base64");
  }
  decoded.resize(length);
  return parseKeyFile(decoded);
}

Result<Signature> parseSignature(std::string_view text) {
  if (text.size() > kMaxText) return fail("the signature is too long");
  const auto lines = splitLines(text);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    return fail("the signature has not the four minisign lines");
  }
  // 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature; the global
  // signature is a bare 64.
  const auto main = decodeExact(trim(lines[1]), 74);
  const auto global = decodeExact(trim(lines[3]), 64);
  if (!main || !global) return fail("the signature is not valid base64 of the right length");
  Signature sig;
  if ((*main)[0] != 'E' || ((*main)[1] != 'd' && (*main)[1] != 'D')) {
    return fail("the signature uses an unknown algorithm");
  }
  sig.algorithm = (*main)[1] == 'D' ? SignatureAlgorithm::Prehashed : SignatureAlgorithm::Legacy;
  std::copy_n(main->begin() + 2, 8, sig.keyId.begin());
  std::copy_n(main->begin() + 10, 64, sig.signature.begin());
  // Copied without trimming, since its exact bytes are signed; splitLines has removed only the
  // line ending.
  sig.trustedComment = std::string(lines[2].substr(kTrusted.size()));
  std::copy_n(global->begin(), 64, sig.globalSignature.begin());
  return sig;
}

Status verify(const PublicKey& key, const Signature& sig, std::span<const std::uint8_t> data) {
  initSodium();
  // This gives a clear message when another key was used. The proof lies in the signature checks
  // below, not in the id.
  if (key.keyId != sig.keyId) {
    return fail("the package is signed with key " + keyIdText(sig.keyId) + ", not with the trusted key " +
                keyIdText(key.keyId));
  }
  // BLAKE2b mixes the output length into its result, so the digest must have the full 64 bytes to
  // match what was signed.
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  const std::uint8_t* message = data.data();
  std::size_t messageSize = data.size();
  if (sig.algorithm == SignatureAlgorithm::Prehashed) {
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    message = digest.data();
    messageSize = digest.size();
  }
  if (crypto_sign_verify_detached(sig.signature.data(), message, messageSize, key.key.data()) != 0) {
    return fail("the package signature does not verify");
  }
  // The global signature covers the 64 signature bytes followed by the comment. This ties the
  // comment to this one signature, so a comment moved over from another package fails.
  std::vector<std::uint8_t> signedComment(sig.signature.begin(), sig.signature.end());
  signedComment.insert(signedComment.end(), sig.trustedComment.begin(), sig.trustedComment.end());
  if (crypto_sign_verify_detached(sig.globalSignature.data(), signedComment.data(), signedComment.size(),
                                  key.key.data()) != 0) {
    return fail("the signature's trusted comment does not verify");
  }
  return Done{};
}

std::string keyIdText(const std::array<std::uint8_t, 8>& keyId) {
  std::string out;
  char buffer[3];
  // The id is stored with its lowest byte first, so it is read backwards: EF CD AB and five zero
  // bytes give "0000000000ABCDEF", shown as "ABCDEF".
  for (auto it = keyId.rbegin(); it != keyId.rend(); ++it) {
    std::snprintf(buffer, sizeof buffer, "%02X", *it);
    out += buffer;
  }
  // Written as the signing tool writes it in its comments: hexadecimal without leading zeros.
  const auto first = out.find_first_not_of('0');
  return first == std::string::npos ? "0" : out.substr(first);
}

}  // namespace umbra::update
