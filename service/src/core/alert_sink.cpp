/*
 * Appends alerts to a log file as JSON lines and reads the last one back for display. One mutex
 * covers both writing and reading, so within this process a reader does not meet a half-written
 * line. The latest failure is kept in memory only and is gone after a restart, while the last
 * alert survives in the file.
 */
#include "alert_sink.hpp"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

namespace umbra::alert_sink {

namespace {

// Writers append one after the other; the last failure is remembered until a write succeeds.
std::mutex& sink_mutex() {
  // A function-local static is built on first use, and C++ makes that construction thread-safe.
  static std::mutex m;
  return m;
}
// Returns a bare reference to shared state, so hold `sink_mutex` while using it.
std::optional<std::string>& last_failure() {
  static std::optional<std::string> failure;
  return failure;
}

// The last line of a file without reading all of it: alerts are short, so the last 16 KiB hold it.
std::string last_line(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  in.seekg(0, std::ios::end);
  auto size = static_cast<std::int64_t>(in.tellg());
  // A file of 20000 bytes is read from 3616; one shorter than 16 KiB is read from 0.
  auto from = std::max<std::int64_t>(0, size - 16 * 1024);
  in.seekg(from);
  std::string tail(static_cast<size_t>(size - from), '\0');
  in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
  while (!tail.empty() && tail.back() == '\n') tail.pop_back();
  // Trailing newlines are already gone, otherwise this search would stop at the end of the file
  // and return an empty line.
  auto cut = tail.rfind('\n');
  return cut == std::string::npos ? tail : tail.substr(cut + 1);
}

}  // namespace

std::string path(const std::string& data_dir) {
  return (std::filesystem::path(data_dir) / "alerts" / "alerts.log").string();
}

Status raise(const std::string& data_dir, const std::string& title, const std::string& detail, const std::string& now) {
  std::lock_guard lock(sink_mutex());
  auto file = path(data_dir);
  std::error_code ec;
  // With an error code this does not throw. A failure surfaces when the stream cannot open, and
  // its message is added to the reason below.
  std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
  std::ofstream out(file, std::ios::binary | std::ios::app);
  // Invalid UTF-8 is replaced, where the default handler would throw. Indent -1 and JSON's
  // escaping of newlines keep each alert on one line.
  auto line = nlohmann::json{{"at", now}, {"title", title}, {"detail", detail}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (out) out << line << '\n';
  // Flushing before the test brings out write errors that would otherwise sit in the buffer.
  out.flush();
  if (!out) {
    last_failure() = "the alert sink " + file + " could not be written" + (ec ? ": " + ec.message() : "");
    return internal(*last_failure());
  }
  last_failure().reset();
  return Status::done();
}

State state(const std::string& data_dir) {
  std::lock_guard lock(sink_mutex());
  State s;
  s.failure = last_failure();
  // Parsing without exceptions turns a missing file, an empty one or a broken line into a
  // non-object, which leaves the last alert unset.
  auto line = nlohmann::json::parse(last_line(path(data_dir)), nullptr, false);
  if (line.is_object()) {
    if (line.contains("at") && line["at"].is_string()) s.last_at = line["at"].get<std::string>();
    if (line.contains("title") && line["title"].is_string()) s.last_title = line["title"].get<std::string>();
  }
  return s;
}

}  // namespace umbra::alert_sink
