#pragma once
// Schema steps and data files compiled into the binary.

#include <optional>
#include <string_view>
#include <vector>

#include "db.hpp"

namespace umbra::embedded {

const std::vector<db::Migration>& migrations();
// ident,name,place,latitude,longitude — United States airports with ICAO identifiers.
std::string_view airports_csv();
// certificate,name,ratings — the small airmen register bundled with the service.
std::string_view airmen_csv();
// The demo accounts and jobs loaded by --demo.
std::string_view demo_seed();
// A web file (page, style sheet, script) from a domain's `web/` folder, by file name.
std::optional<std::string_view> web_file(std::string_view name);

}  // namespace umbra::embedded
