/*
 * Downloads over HTTPS, or over plain HTTP from this machine, into memory or into an open file,
 * with limits on size and time. Both fetch functions check the address with urlAllowed, set up a
 * curl handle with applyLimits and let a write callback fill a sink. The callback stops a transfer
 * by returning 0 and leaves the reason in the sink, so the sink's flags are read before curl's own
 * code. A finished transfer yields the HTTP status whatever it is, and judging it is left to the
 * caller.
 */
#include "fetch.hpp"

#include <curl/curl.h>
#include <unistd.h>

#include <cerrno>

#include <memory>
#include <mutex>

namespace umbra::update {
namespace {

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlUrlDeleter {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
struct CurlTextDeleter {
  void operator()(char* text) const { curl_free(text); }
};
using CurlText = std::unique_ptr<char, CurlTextDeleter>;

// curl's global set-up must not run twice at the same time; call_once lets any thread come first
// and makes the others wait.
void initCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Returns null when the address lacks the part. The text is allocated by curl and has to go back
// through curl_free, hence the deleter.
CurlText urlPart(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK) return nullptr;
  return CurlText(text);
}

struct Sink {
  std::vector<std::uint8_t>* body;
  std::size_t maxBytes;
  bool overflow = false;
};

// Takes a chunk whole or not at all. With maxBytes 100 and 90 bytes held, 10 more are accepted and
// 11 are refused.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t n = size * count;
  if (sink->body->size() + n > sink->maxBytes) {
    sink->overflow = true;
    return 0;  // aborts the transfer
  }
  sink->body->insert(sink->body->end(), data, data + n);
  return n;
}

// The descriptor is borrowed and never closed here. Two flags keep a too large download apart from
// a failed write, since curl reports both as the same write error.
struct FileSink {
  int fd;
  std::size_t maxBytes;
  std::size_t written = 0;
  bool overflow = false;
  bool failed = false;
};

std::size_t toFile(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<FileSink*>(user);
  const std::size_t n = size * count;
  if (sink->written + n > sink->maxBytes) {
    sink->overflow = true;
    return 0;
  }
  std::size_t done = 0;
  // write() may take only part of a chunk: if 6 of 10 bytes go out, the next round sends the last
  // 4 from data + 6. An interrupted call is repeated.
  while (done < n) {
    const ssize_t w = ::write(sink->fd, data + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      sink->failed = true;
      return 0;
    }
    done += static_cast<std::size_t>(w);
  }
  sink->written += n;
  return n;
}

void applyLimits(CURL* curl, const FetchLimits& limits) {
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectTimeout.count()));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.totalTimeout.count()));
  // Less than 1 byte per second for the whole stall time, which curl takes in seconds, ends the
  // transfer as a timeout.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stallTimeout.count()));
  // Refuses early when the server announces its size; the sinks catch a body whose size was not
  // announced.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
  // Keeps curl from using signals for its timeouts, which would be unsafe in a program with
  // several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https,http");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 3L);
  // Plain HTTP is open to the first address only, so a loopback server can redirect to HTTPS but
  // not to another HTTP address.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
}

}  // namespace

// Compares the parsed host as a whole, so a longer name that merely starts with "localhost" does
// not pass. An address without a scheme fails in the parser.
bool urlAllowed(const std::string& text) {
  initCurl();
  std::unique_ptr<CURLU, CurlUrlDeleter> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return false;
  const auto scheme = urlPart(url.get(), CURLUPART_SCHEME);
  const auto host = urlPart(url.get(), CURLUPART_HOST);
  if (!scheme || !host) return false;
  const std::string s = scheme.get();
  const std::string h = host.get();
  if (s == "https") return true;
  return s == "http" && (h == "127.0.0.1" || h == "[::1]" || h == "localhost");
}

// Writes from the descriptor's current position. A failed transfer can leave part of the data
// there, and a 404 page is written like any other body, so check the status before using the file.
Result<long> fetchToFile(const std::string& url, const FetchLimits& limits, int fd) {
  if (!urlAllowed(url)) return fail("the address is neither HTTPS nor a loopback HTTP address");
  initCurl();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return fail("the download could not be prepared");
  FileSink sink{fd, limits.maxBytes};
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, toFile);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
  applyLimits(curl.get(), limits);
  const CURLcode code = curl_easy_perform(curl.get());
  if (sink.overflow || code == CURLE_FILESIZE_EXCEEDED) {
    return fail("the download is larger than " + std::to_string(limits.maxBytes) + " bytes");
  }
  if (sink.failed) return fail("the download could not be written to the staging folder");
  if (code == CURLE_OPERATION_TIMEDOUT) return fail("the download timed out");
  if (code != CURLE_OK) return fail(std::string("the download failed: ") + curl_easy_strerror(code));
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  return status;
}

// Collects straight into response.body, which must stay in place until the transfer is over. On
// failure the partial body is dropped with the response.
Result<FetchResponse> fetch(const std::string& url, const FetchLimits& limits) {
  if (!urlAllowed(url)) return fail("the address is neither HTTPS nor a loopback HTTP address");
  initCurl();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return fail("the download could not be prepared");
  FetchResponse response;
  Sink sink{&response.body, limits.maxBytes};
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
  applyLimits(curl.get(), limits);
  const CURLcode code = curl_easy_perform(curl.get());
  if (sink.overflow || code == CURLE_FILESIZE_EXCEEDED) {
    return fail("the download is larger than " + std::to_string(limits.maxBytes) + " bytes");
  }
  // One message for the connect, total and stall limits, because curl reports all three with this
  // code.
  if (code == CURLE_OPERATION_TIMEDOUT) return fail("the download timed out");
  if (code != CURLE_OK) return fail(std::string("the download failed: ") + curl_easy_strerror(code));
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &response.status);
  return response;
}

}  // namespace umbra::update
