#include "run.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "assets.h"
#include "config.h"
#include "extensions.h"
#include "shell/core_facilities.h"
#include "shell/map_view.h"
#include "shell/shell.h"
#include "shell/window.h"

namespace umbra::host {

#ifdef UMBRA_BENCH_PROBE
// The host benchmark's probe (bench/host): reports start-up marks from the page.
std::unique_ptr<shell::Facility> makeBenchProbe();
#endif

shell::Result<RunOptions> parseRunOptions(int argc, char** argv) {
  RunOptions options;
  const char* dev = std::getenv("UMBRA_DEV");
  options.development = dev != nullptr && std::strcmp(dev, "1") == 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--dev") == 0) {
      options.development = true;
    } else {
      return shell::Error{std::string("unknown argument: ") + argv[i]};
    }
  }
  return options;
}

namespace {

// Test host only: the rig's loopback server is admitted by the policy, the window opens the page
// the test names, and the page's console goes to standard output.
void applyTestHostSwitches([[maybe_unused]] shell::Context& context) {
#ifdef UMBRA_TESTHOST
  if (const char* origin = std::getenv("UMBRA_TESTHOST_ORIGIN")) context.policy.extraOrigins.emplace_back(origin);
  if (const char* page = std::getenv("UMBRA_TESTHOST_PAGE")) context.window.startPath = page;
  context.consoleToStdout = true;
  // "lat,lon,accuracy" answers every position watch with that fix; "none" makes it fail.
  if (const char* position = std::getenv("UMBRA_TESTHOST_POSITION")) {
    context.fixedPositionSource = true;
    shell::GeoPosition fix;
    if (std::sscanf(position, "%lf,%lf,%lf", &fix.latitude, &fix.longitude, &fix.accuracy) == 3) {
      context.fixedPosition = fix;
    }
  }
#endif
#ifdef UMBRA_BENCH_PROBE
  context.consoleToStdout = true;
  // The benchmark compares engine settings in one run.
  if (const char* limit = std::getenv("UMBRA_BENCH_MEMORY_LIMIT_MB")) {
    context.webProcessMemoryLimitMB = static_cast<unsigned>(std::strtoul(limit, nullptr, 10));
  }
#endif
}

// Test host only: the rig's own update feed and the public key of its throwaway signing key
// (made per test run; no secret key is ever kept with the program).
void applyTestHostUpdateSwitches([[maybe_unused]] HostSettings& settings) {
#ifdef UMBRA_TESTHOST
  if (const char* endpoint = std::getenv("UMBRA_TESTHOST_UPDATE_ENDPOINT")) settings.update.endpoint = endpoint;
  if (const char* key = std::getenv("UMBRA_TESTHOST_UPDATE_KEY")) settings.update.publicKey = key;
#endif
}

// Test host only: the rig wakes the page's poller every UMBRA_TESTHOST_POLL_MS milliseconds, so
// its tests wait seconds for a poll.
IntegrationOptions integrationOptions() {
  IntegrationOptions options;
#ifdef UMBRA_TESTHOST
  if (const char* ms = std::getenv("UMBRA_TESTHOST_POLL_MS")) {
    const long value = std::strtol(ms, nullptr, 10);
    if (value > 0) options.pollInterval = std::chrono::milliseconds(value);
  }
#endif
  return options;
}

}  // namespace

shell::Result<shell::Context> makeContext(const RunOptions& options) {
  shell::Result<HostSettings> settings = parseHostSettings(embeddedSettingsJson());
  if (!settings) return shell::Error{settings.error()};
  shell::Context context;
  context.identity = programIdentity();
  context.window = mainWindowConfig();
  context.assets = shell::AssetMap(embeddedAssets());
  context.icons = shell::AssetMap(embeddedIcons());
  if (context.icons.entries().empty()) return shell::Error{"the icon set is empty"};
  if (!options.development && context.assets.find("/index.html") == nullptr) {
    return shell::Error{"the embedded client has no /index.html"};
  }
  context.policy = settings.value().policy;
  if (std::string guard = guardScript(); !guard.empty()) context.evaluatedScripts.push_back(guard);
  context.evaluatedScripts.emplace_back(kPollSnippet);
  context.evaluatedScripts.emplace_back(kClosedToTraySnippet);
  context.permissions = mainWindowPermissions();
  context.webProcessMemoryLimitMB = kWebProcessMemoryLimitMB;
  if (options.development) context.developmentUrl = std::string(kDevelopmentUrl);
  const char* gpu = std::getenv("UMBRA_GPU");
  context.acceleratedCompositing = gpu != nullptr && std::strcmp(gpu, "1") == 0;
  applyTestHostSwitches(context);
  return context;
}

namespace {

void pageLoadHook(shell::Window& window, shell::LoadStage /*stage*/) {
  if (window.label() != "main") return;
  static const std::string guard = guardScript();
  if (!guard.empty()) window.evaluate(guard);
}

// Test host only: UMBRA_TESTHOST_SCRIPT names script files (separated by ':') that run at the
// start of every document of the main window, so a desktop test can read the real client's
// screen and drive it the way a person would (find a control by its label, press it).
void addTestHostScripts([[maybe_unused]] shell::Shell& shell) {
#ifdef UMBRA_TESTHOST
  const char* paths = std::getenv("UMBRA_TESTHOST_SCRIPT");
  shell::Window* main = shell.window("main");
  if (paths == nullptr || main == nullptr) return;
  std::istringstream list(paths);
  for (std::string path; std::getline(list, path, ':');) {
    if (path.empty()) continue;
    std::ifstream file(path, std::ios::binary);
    std::ostringstream source;
    source << file.rdbuf();
    if (!file || source.str().empty()) {
      std::fprintf(stderr, "test script %s could not be read\n", path.c_str());
      continue;
    }
    main->addUserScript(source.str(), shell::ScriptWorld::Page);
  }
#endif
}

void bringMainForward(shell::Shell& shell) {
  if (shell::Window* main = shell.window("main")) main->bringForward();
}

// The page's script engine collects its whole heap on a timer whose delay grows as the share of
// time it may spend on it per megabyte allocated shrinks. At the engine's default a page that idles
// after a map closed puts that collection off for minutes, and each closed map's canvas, WebGL
// context and tiles wait with it: the map host kept +5.3 to +6.4 MB more after each
// open-and-close cycle, and +2.2 to +2.8 MB with the share below (bench/map/run.sh cycles), with
// the same paint and frame times (UMBRA_MAP_COMPARE). Set before any thread starts and before the
// page's process is made, which inherits it; a value already in the environment wins.
void tuneScriptCollections() {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): no other thread exists yet.
  setenv("JSC_percentCPUPerMBForFullTimer", "0.002", 0);
}

}  // namespace

int run(int argc, char** argv) {
  tuneScriptCollections();
  shell::Result<RunOptions> options = parseRunOptions(argc, argv);
  if (!options) {
    std::fprintf(stderr, "%s\nusage: %s [--dev]\n", options.error().c_str(), argv[0]);
    return 2;
  }
  HostSettings settings = hostSettings();
  applyTestHostUpdateSwitches(settings);
  shell::Builder builder;
  builder.facility(makeUpdaterFacility(settings))
      .facility(std::make_unique<shell::ProcessFacility>())
      .facility(makeNotificationFacility(settings))
      .facility(std::make_unique<shell::SingleInstanceGuard>(bringMainForward))
      .facility(std::make_unique<shell::WindowStateKeeper>())
      .facility(makeOpenerFacility(settings))
      .facility(std::make_unique<shell::AppFacility>("deb"))
      .facility(std::make_unique<shell::WindowFacility>())
      .facility(makeSecretsFacility(settings))
      .facility(std::make_unique<shell::MapViewFacility>("/map.html"));
#ifdef UMBRA_BENCH_PROBE
  builder.facility(makeBenchProbe());
#endif
  const IntegrationOptions integration = integrationOptions();
  builder.hooks({pageLoadHook,
                 [integration](shell::Shell& shell) {
                   addTestHostScripts(shell);
                   return setupExtensions(shell, integration);
                 },
                 onWindowEvent});
  RunOptions chosen = options.value();
  return builder.run(argc, argv, [chosen] { return makeContext(chosen); });
}

}  // namespace umbra::host
