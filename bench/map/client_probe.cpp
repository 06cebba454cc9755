// The map client build's probe as a facility: it contributes the probe script to every page and
// answers no calls.

#include <memory>
#include <string>

#include "client_probe_js.h"
#include "shell/facility.h"

namespace umbra::host {

class MapClientProbe final : public shell::Facility {
 public:
  std::string_view name() const override { return "mapProbe"; }
  void invoke(const shell::Call& /*call*/, shell::Reply reply) override { reply.reject("not available"); }
  std::vector<std::string> pageScripts() const override { return {std::string(bench::kMapClientProbeJs)}; }
};

std::unique_ptr<shell::Facility> makeBenchProbe() { return std::make_unique<MapClientProbe>(); }

}  // namespace umbra::host
