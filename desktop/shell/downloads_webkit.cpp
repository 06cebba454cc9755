/*
 * Listens for downloads starting in a web context and lets one continue only when
 * pageGeneratedDownload accepts its address; the rest are cancelled and logged by origin. An
 * accepted download gets two handlers of its own: one picks the folder and a free name, sets the
 * destination and tells the page that name, the other logs the name at the end. The context must
 * outlive the keeper, whose destructor still uses it.
 */
#include "downloads_webkit.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "bridge_webkit.h"
#include "downloads.h"

namespace umbra::shell {
namespace {

namespace fs = std::filesystem;

// Falls back to "Downloads" under the home folder when XDG names no folder.
fs::path downloadsFolder() {
  const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (xdg != nullptr && *xdg != '\0') return xdg;
  return fs::path(g_get_home_dir()) / "Downloads";
}

gboolean onDecideDestination(WebKitDownload* download, const gchar* suggested, gpointer /*data*/) {
  const fs::path folder = downloadsFolder();
  std::error_code error;
  fs::create_directories(folder, error);
  const fs::path target = freePath(folder, safeFileName(suggested != nullptr ? suggested : ""));
  g_autofree gchar* uri = g_filename_to_uri(target.c_str(), nullptr, nullptr);
  if (uri == nullptr) {
    webkit_download_cancel(download);
    return TRUE;
  }
  // freePath only looked; should another file take the name before the write, the download fails
  // instead of replacing it.
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, uri);
  // The page says where the file went; the name may differ from the one it asked for.
  if (WebKitWebView* view = webkit_download_get_web_view(download)) {
    const std::string script = savedNameScript(target.filename().string());
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
  return TRUE;
}

// Logs the bare file name without its folder; the name is empty when there is no destination or
// its URI does not convert to a path.
void onFinished(WebKitDownload* download, gpointer /*data*/) {
  const gchar* destination = webkit_download_get_destination(download);
  g_autofree gchar* path = destination != nullptr ? g_filename_from_uri(destination, nullptr, nullptr) : nullptr;
  std::fprintf(stderr, "saved a file: %s\n", path != nullptr ? fs::path(path).filename().c_str() : "");
}

}  // namespace

DownloadKeeper::DownloadKeeper(WebKitWebContext* context, std::string localOrigin)
    : context_(context), localOrigin_(std::move(localOrigin)) {
  g_signal_connect(context_, "download-started", G_CALLBACK(onStarted), this);
}

// Matches the handler by the `this` given as its data. Downloads already accepted carry null data,
// so their handlers stay connected and run on without the keeper.
DownloadKeeper::~DownloadKeeper() { g_signal_handlers_disconnect_by_data(context_, this); }

void DownloadKeeper::onStarted(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto* self = static_cast<DownloadKeeper*>(data);
  const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
  if (uri == nullptr || !pageGeneratedDownload(uri, self->localOrigin_)) {
    const std::string origin = uriOrigin(uri);
    std::fprintf(stderr, "download refused: %s\n", origin.empty() ? "(not an address of the page)" : origin.c_str());
    webkit_download_cancel(download);
    return;
  }
  // The download holds these until it ends; no pointer to the keeper is kept.
  g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(onFinished), nullptr);
}

}  // namespace umbra::shell
