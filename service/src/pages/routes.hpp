#pragma once
// The service's own web pages; the service lists them in its one route table.

#include "core/router.hpp"

namespace umbra::pages {

// The human check and its proof, e-mail link pages, privacy, terms, contact, the index page,
// the style sheets and scripts of every page, and the health answer.
void routes(Router& r);

}  // namespace umbra::pages
