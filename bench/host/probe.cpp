// The start-up probe as a facility of the benchmark build of the host: it contributes the
// probe script to every page and answers no calls.

#include <memory>
#include <string>

#include "probe_js.h"
#include "shell/facility.h"

namespace umbra::host {

class BenchProbe final : public shell::Facility {
 public:
  std::string_view name() const override { return "benchProbe"; }
  void invoke(const shell::Call& /*call*/, shell::Reply reply) override { reply.reject("not available"); }
  std::vector<std::string> pageScripts() const override { return {std::string(bench::kProbeJs)}; }
};

std::unique_ptr<shell::Facility> makeBenchProbe() { return std::make_unique<BenchProbe>(); }

}  // namespace umbra::host
