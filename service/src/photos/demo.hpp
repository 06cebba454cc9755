#pragma once
// Demo photos: small real images, made when the demo is seeded, on two of the demo operator's jobs.

#include <string>

#include "core/db.hpp"
#include "core/result.hpp"

namespace umbra::photos {

// Once per store: adds the demo photos and writes their files into the data folder.
Status seed_demo(db::Conn& db, const std::string& data_dir);

}  // namespace umbra::photos
