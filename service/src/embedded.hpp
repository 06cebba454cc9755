#pragma once
// Schema steps and data files compiled into the binary.

#include <string_view>
#include <vector>

#include "db.hpp"

namespace umbra::embedded {

const std::vector<db::Migration>& migrations();
// ident,name,place,latitude,longitude — United States airports with ICAO identifiers.
std::string_view airports_csv();
// The demo accounts and jobs loaded by --demo.
std::string_view demo_seed();

}  // namespace umbra::embedded
