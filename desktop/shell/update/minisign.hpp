#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "result.hpp"

namespace umbra::update {

// Ed25519 keys and signatures in the minisign text formats, verified with libsodium.
enum class SignatureAlgorithm { Legacy, Prehashed };  // "Ed" signs the bytes, "ED" their BLAKE2b-512

struct PublicKey {
  std::array<std::uint8_t, 8> keyId{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  SignatureAlgorithm algorithm = SignatureAlgorithm::Prehashed;
  std::array<std::uint8_t, 8> keyId{};
  std::array<std::uint8_t, 64> signature{};
  std::string trustedComment;
  std::array<std::uint8_t, 64> globalSignature{};
};

// Accepts the two-line public-key file, that file's text as one base64 line (how the
// settings carry it), or the bare key line.
Result<PublicKey> parsePublicKey(std::string_view text);

// Parses the four-line signature file.
Result<Signature> parseSignature(std::string_view text);

// Checks the key id, the signature over the data and the trusted comment's global signature.
Status verify(const PublicKey& key, const Signature& signature, std::span<const std::uint8_t> data);

// The key id as minisign prints it (hex of the little-endian number).
std::string keyIdText(const std::array<std::uint8_t, 8>& keyId);

}  // namespace umbra::update
