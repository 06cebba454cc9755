#pragma once
// Registers the local origin's scheme on a web context (shell-internal).

#include <string>

#include "asset_map.h"
#include "compat.h"

namespace umbra::shell {

struct LocalOrigin {
  std::string origin;  // umbra://localhost
  const AssetMap* assets = nullptr;
  std::string policy;
};

/// `origin` must outlive the context.
void registerLocalOrigin(WebKitWebContext* context, const std::string& scheme, const LocalOrigin* origin);

}  // namespace umbra::shell
