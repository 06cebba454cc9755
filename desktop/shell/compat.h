#pragma once
// WebKitGTK version differences in one place. Include instead of <webkit2/webkit2.h>.

#include <webkit2/webkit2.h>

#if !WEBKIT_CHECK_VERSION(2, 40, 0)
#error "WebKitGTK 2.40 or later is required (script message handlers with reply)"
#endif

// A website data manager with its own base folders: the page's local storage lives there and
// persists between runs.
#define UMBRA_NEW_DATA_MANAGER(data, cache) \
  webkit_website_data_manager_new("base-data-directory", (data), "base-cache-directory", (cache), nullptr)
