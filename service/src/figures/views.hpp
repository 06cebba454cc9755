#pragma once
// The business figures as the desk reads them: the overview's `revenue` and the owner's figures.

#include <nlohmann/json.hpp>

#include "figures/figures.hpp"
#include "figures/store.hpp"

namespace umbra::figures {

nlohmann::json revenue_json(const Revenue& r);

// One window's figures and the one before it, as `GET /admin/metrics` answers them.
struct Window {
  store::Activity activity;
  Books books;
};
nlohmann::json metrics_json(const Window& now, const Window& before, const store::Standing& standing,
                            std::int64_t now_ms);

}  // namespace umbra::figures
