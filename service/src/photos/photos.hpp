#pragma once
// The rules of job photos: the accepted image types and their first bytes, the photo ids the store
// accepts as file names, and the signed addresses of the photo store. No SQL and no HTTP here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace umbra::photos {

// The media types a photo may have, in the order the client offers them.
inline constexpr std::string_view kAcceptedTypes[] = {"image/jpeg", "image/png", "image/webp"};
bool accepted_type(std::string_view content_type);
// Whether the first bytes of a file are those of an image of that type.
bool magic_matches(std::string_view content_type, std::string_view head);

// A new photo id: "p_" and 22 URL-safe random characters.
std::string new_photo_id();
// Whether text is a photo id as this service makes them; only such ids become file names.
bool valid_photo_id(std::string_view id);

// What an address of the photo store grants: the one upload of a photo (its type, its declared
// length and the store's size cap), or reading it; until `expires_ms`.
enum class Grant { Upload, Read };
struct Address {
  Grant grant = Grant::Read;
  std::string photo_id;
  std::string content_type;     // Upload only
  std::int64_t size_bytes = 0;  // Upload only: the length declared at step one
  std::int64_t max_bytes = 0;   // Upload only: the store's cap
  std::int64_t expires_ms = 0;
};

// Signs and reads addresses with a key that lives only in this process.
class Signer {
 public:
  explicit Signer(std::string key) : key_(std::move(key)) {}
  // The path and query of an address ("/objects/{id}?…&sig=…").
  std::string path_and_query(const Address& address) const;
  // The grant an address carries, when its signature is good and it has not expired at `now_ms`.
  std::optional<Address> verify(Grant grant, std::string_view photo_id, const std::string& type,
                                const std::string& size, const std::string& max, const std::string& expires,
                                const std::string& signature, std::int64_t now_ms) const;

 private:
  std::string mac(const Address& address) const;
  std::string key_;
};

// A fresh signing key (32 random bytes).
std::string new_signing_key();

// How long an upload address and an image address stay good.
inline constexpr std::int64_t kUploadLifeMs = std::int64_t{15} * 60'000;
inline constexpr std::int64_t kReadLifeMs = std::int64_t{60} * 60'000;
// The photo store's default cap on one photo.
inline constexpr std::int64_t kDefaultMaxBytes = std::int64_t{12} * 1024 * 1024;

// A small real PNG image (8-bit RGB) with a diagonal two-colour pattern, for the demo.
std::string demo_png(int width, int height, std::uint32_t rgb_a, std::uint32_t rgb_b);

}  // namespace umbra::photos
