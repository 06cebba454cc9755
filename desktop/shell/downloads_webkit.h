#pragma once
// Connects the download rules of downloads.h to a web context (shell-internal).

#include <string>

#include "compat.h"

namespace umbra::shell {

class DownloadKeeper {
 public:
  DownloadKeeper(WebKitWebContext* context, std::string localOrigin);
  ~DownloadKeeper();
  DownloadKeeper(const DownloadKeeper&) = delete;
  DownloadKeeper& operator=(const DownloadKeeper&) = delete;

 private:
  static void onStarted(WebKitWebContext*, WebKitDownload* download, gpointer data);
  WebKitWebContext* context_;  // the shell's
  std::string localOrigin_;
};

}  // namespace umbra::shell
