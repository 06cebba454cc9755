#pragma once
// The run routine: registers the facilities in order and the three hooks, builds the context on
// the start-up thread and hands the main thread to the shell's event loop.

#include <optional>
#include <string>

#include "shell/context.h"
#include "shell/result.h"

namespace umbra::host {

struct RunOptions {
  /// --dev or UMBRA_DEV=1: load the client from the development server instead of the map.
  bool development = false;
};

/// Options from the command line and environment; an error for an unknown argument.
shell::Result<RunOptions> parseRunOptions(int argc, char** argv);

/// The application context; called on the start-up thread.
shell::Result<shell::Context> makeContext(const RunOptions& options);

int run(int argc, char** argv);

}  // namespace umbra::host
