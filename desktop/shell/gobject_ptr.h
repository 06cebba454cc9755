#pragma once
// The owner of one GObject reference (shell-internal): unref'd when the owner goes.

#include <memory>

#include <glib-object.h>

namespace umbra::shell {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

}  // namespace umbra::shell
