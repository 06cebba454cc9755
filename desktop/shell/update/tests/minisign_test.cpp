/*
 * Tests key parsing, signature parsing and verification against keys and signatures that the real
 * minisign program makes while the tests run. The suite creates two key pairs and one data file
 * once, in a temporary folder. Each test then signs that file as needed, takes the resulting text
 * apart by line, and hands whole, damaged or altered forms to the parsers and to verify. Where
 * verification must fail, a fragment of the error message shows which check refused. The minisign
 * program has to be on the PATH, or the suite's setup throws.
 */
#include "minisign.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <functional>
#include <memory>

#include "support.hpp"

namespace umbra::update {
namespace {

using namespace testing;

std::string base64(const std::string& text) {
  std::string out(sodium_base64_encoded_len(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  // The encoded length from sodium counts the terminating NUL, which a std::string must not keep
  // as content: "abc" needs 5, and dropping the last character leaves "YWJj".
  out.resize(out.size() - 1);
  return out;
}

// Returns the line at a zero-based index without its newline, or "" when there are too few lines.
// A final newline opens no further line: in "a\nb\n" index 1 gives "b" and index 2 gives "".
std::string line(const std::string& text, int index) {
  std::size_t start = 0;
  for (int i = 0; i < index && start != std::string::npos; ++i) {
    start = text.find('\n', start);
    if (start != std::string::npos) ++start;
  }
  if (start == std::string::npos || start >= text.size()) return "";
  const auto end = text.find('\n', start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

class MinisignTest : public ::testing::Test {
 protected:
  // Runs once for the suite, since each key pair costs a run of the external program. The tests
  // share these statics and must not change them.
  static void SetUpTestSuite() {
    dir_ = std::make_unique<TempDir>();
    key_ = makeKeyPair(*dir_ / "trusted");
    other_ = makeKeyPair(*dir_ / "other");
    data_ = *dir_ / "package.bin";
    // This makes 100,018 bytes, so the offset 5000 that RefusesEveryAlteration flips lies well
    // inside the data.
    writeText(data_, std::string(100'000, 'x') + "end of the package");
  }
  // Deletes the folder when the suite ends instead of leaving it to the destruction of static
  // objects.
  static void TearDownTestSuite() { dir_.reset(); }

  // sign writes to one fixed path beside the data file, so the text is returned rather than the
  // path: a second call replaces the file but not a text already read.
  static std::string signedText(const KeyPair& key, bool legacy, const std::string& comment = "version:1.2.3") {
    return readText(sign(key, data_, comment, legacy));
  }
  static PublicKey trustedKey() { return *parsePublicKey(key_.publicText()); }

  static inline std::unique_ptr<TempDir> dir_;
  static inline KeyPair key_;
  static inline KeyPair other_;
  static inline std::filesystem::path data_;
};

TEST_F(MinisignTest, VerifiesBothAlgorithmsMadeByTheRealTool) {
  const auto bytes = readBytes(data_);
  for (const bool legacy : {false, true}) {
    const auto sig = parseSignature(signedText(key_, legacy));
    ASSERT_TRUE(sig.ok()) << sig.error().message;
    EXPECT_EQ(sig->algorithm, legacy ? SignatureAlgorithm::Legacy : SignatureAlgorithm::Prehashed);
    EXPECT_EQ(sig->trustedComment, "version:1.2.3");
    const auto verified = verify(trustedKey(), *sig, bytes);
    EXPECT_TRUE(verified.ok()) << (legacy ? "legacy: " : "prehashed: ") << verified.error().message;
  }
}

TEST_F(MinisignTest, ReadsThePublicKeyInEachFormTheSettingsMayCarry) {
  const auto file = key_.publicText();
  const auto expected = trustedKey();
  const std::string settingsForm = base64(file);
  // In order: the whole key file, that file encoded once more as base64, the bare key line, and
  // the encoded form with blanks and a newline around it. All four must give the same key.
  for (const auto& form : {file, settingsForm, line(file, 1), "  " + settingsForm + "\n"}) {
    const auto key = parsePublicKey(form);
    ASSERT_TRUE(key.ok()) << form << ": " << key.error().message;
    EXPECT_EQ(key->keyId, expected.keyId);
    EXPECT_EQ(key->key, expected.key);
  }
  // The key id reads as the tool writes it, so an error naming a key can be matched against the key file.
  EXPECT_TRUE(line(file, 0).ends_with(" " + keyIdText(expected.keyId)))
      << line(file, 0) << " vs " << keyIdText(expected.keyId);
}

TEST(KeyIdText, WritesTheIdAsTheToolDoes) {
  // Little-endian bytes, upper-case hexadecimal, no leading zeros.
  EXPECT_EQ(keyIdText({0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE}), "FEDCBA9876543210");
  // The last byte is the most significant, so 0x01 comes first and loses its zero, which leaves 15
  // digits.
  EXPECT_EQ(keyIdText({0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01}), "123456789ABCDEF");
  EXPECT_EQ(keyIdText({0x01, 0, 0, 0, 0, 0, 0, 0}), "1");
  // Dropping leading zeros must stop at the last digit, or this id would print as nothing.
  EXPECT_EQ(keyIdText({}), "0");
}

TEST_F(MinisignTest, RefusesMalformedPublicKeys) {
  const auto file = key_.publicText();
  const auto keyLine = line(file, 1);
  // A key line is 56 base64 characters for 42 bytes: 2 of algorithm, 8 of key id and 32 of key.
  // Keeping 55 loses one character, and the next case puts a bad one in its place. The unknown
  // algorithm case encodes 2 + 40 bytes, so its length is right and only its first two bytes can
  // give it away.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"spaces only", "   \n "},
      {"not base64", "this is not a key"},
      {"key line cut short", keyLine.substr(0, 55)},
      {"key line with a bad character", keyLine.substr(0, 55) + "*"},
      {"file without comment", keyLine + "\n" + keyLine + "\n"},
      {"file with a third line", file + keyLine + "\n"},
      {"base64 of garbage", base64("untrusted comment: x\nAAAA\n")},
      {"unknown algorithm", base64(std::string("Xd") + std::string(40, 'k')).substr(0, 56)},
      {"far too long", std::string(5000, 'A')},
  };
  for (const auto& [name, text] : cases) EXPECT_FALSE(parsePublicKey(text).ok()) << name;
}

TEST_F(MinisignTest, RefusesMalformedSignatureFiles) {
  const auto good = signedText(key_, false);
  const auto l0 = line(good, 0), l1 = line(good, 1), l2 = line(good, 2), l3 = line(good, 3);
  // The signature line holds 74 bytes in 100 characters and the global signature 64 bytes in 88.
  // The cuts at 96 and 84 are multiples of four, so both remain valid base64 and decode to 72 and
  // 63 bytes: only a length check can refuse them.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"three lines", l0 + "\n" + l1 + "\n" + l2 + "\n"},
      {"five lines", good + "extra\n"},
      {"no untrusted comment", "comment: x\n" + l1 + "\n" + l2 + "\n" + l3 + "\n"},
      {"no trusted comment prefix", l0 + "\n" + l1 + "\ncomment: x\n" + l3 + "\n"},
      {"signature line not base64", l0 + "\n!!!!\n" + l2 + "\n" + l3 + "\n"},
      {"signature line short", l0 + "\n" + l1.substr(0, 96) + "\n" + l2 + "\n" + l3 + "\n"},
      {"global signature short", l0 + "\n" + l1 + "\n" + l2 + "\n" + l3.substr(0, 84) + "\n"},
      {"unknown algorithm", l0 + "\n" + base64("Xx" + std::string(72, 's')) + "\n" + l2 + "\n" + l3 + "\n"},
      {"far too long", std::string(5000, 'A')},
  };
  for (const auto& [name, text] : cases) EXPECT_FALSE(parseSignature(text).ok()) << name;
  // The untouched text has to parse, or the refusals above would prove nothing about the damage.
  EXPECT_TRUE(parseSignature(good).ok());
  // Windows line ends are read like Unix ones.
  EXPECT_TRUE(parseSignature(l0 + "\r\n" + l1 + "\r\n" + l2 + "\r\n" + l3 + "\r\n").ok());
}

TEST_F(MinisignTest, RefusesEveryAlteration) {
  const auto bytes = readBytes(data_);
  const auto good = *parseSignature(signedText(key_, false));
  const auto legacyGood = *parseSignature(signedText(key_, true));
  using Alter = std::function<void(Signature&, std::vector<std::uint8_t>&)>;
  // Each row names one change and the message it must cause. The global signature covers the
  // signature bytes as well as the trusted comment, so flipping a signature bit breaks both; the
  // row expects the refusal of the package signature.
  const std::vector<std::tuple<const char*, Signature, Alter, const char*>> cases = {
      {"one package byte", good, [](auto&, auto& d) { d[5000] ^= 1; }, "does not verify"},
      {"one package byte, legacy", legacyGood, [](auto&, auto& d) { d[5000] ^= 1; }, "does not verify"},
      {"a byte appended", good, [](auto&, auto& d) { d.push_back(0); }, "does not verify"},
      {"signature bit", good, [](auto& s, auto&) { s.signature[3] ^= 1; }, "does not verify"},
      {"trusted comment edited", good, [](auto& s, auto&) { s.trustedComment = "version:9.9.9"; }, "trusted comment"},
      {"global signature bit", good, [](auto& s, auto&) { s.globalSignature[0] ^= 1; }, "trusted comment"},
      {"algorithm switched", good, [](auto& s, auto&) { s.algorithm = SignatureAlgorithm::Legacy; }, "does not verify"},
      {"key id changed", good, [](auto& s, auto&) { s.keyId[0] ^= 1; }, "not with the trusted key"},
  };
  for (const auto& [name, original, alter, expected] : cases) {
    // Works on copies, so that one row's change does not carry over into the next.
    auto sig = original;
    auto data = bytes;
    alter(sig, data);
    const auto verified = verify(trustedKey(), sig, data);
    ASSERT_FALSE(verified.ok()) << name;
    EXPECT_NE(verified.error().message.find(expected), std::string::npos) << name << ": " << verified.error().message;
  }
}

TEST_F(MinisignTest, RefusesASignatureOfAnotherKey) {
  // The data is intact and the signature genuine, so the key is the only thing wrong.
  const auto sig = *parseSignature(signedText(other_, false));
  const auto verified = verify(trustedKey(), sig, readBytes(data_));
  ASSERT_FALSE(verified.ok());
  EXPECT_NE(verified.error().message.find("not with the trusted key"), std::string::npos);
  // Even with the key id forged to match, the signature itself does not verify.
  auto forged = sig;
  forged.keyId = trustedKey().keyId;
  EXPECT_FALSE(verify(trustedKey(), forged, readBytes(data_)).ok());
}

}  // namespace
}  // namespace umbra::update
