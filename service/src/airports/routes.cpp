// Airport suggestions for the posting form and the application (no sign-in needed).
#include "airports/routes.hpp"
#include "airports/store.hpp"

namespace umbra::airports {

namespace {

Reply suggestions(Ctx& ctx) {
  auto q = trim(ctx.req.get_param_value("q"));
  json list = json::array();
  if (q.size() < 2 || q.size() > 60) return ok(list);
  for (const auto& a : store::suggest(ctx.db, q, 10)) {
    json item{{"ident", a.ident}, {"name", a.name}};
    if (!a.place.empty()) item["place"] = a.place;
    list.push_back(item);
  }
  return ok(list);
}

}  // namespace

void routes(Router& r) { r.api("GET", "/api/v1/airports", Access::Public, suggestions); }

}  // namespace umbra::airports
