/*
 * Delivers due outbox mail by writing message files, then records the outcome of each try in the
 * database. For each mail `drain_outbox` asks `refusal` first, then has `write_file` build the
 * text through `message` and put it in place, and finally marks the row sent or failed, with
 * `retry_at` choosing the next moment. The file is written before the row is marked, so an
 * interrupted drain can write a mail again; its name depends only on the creation time and id, so
 * the new file replaces the old one.
 */
#include "mail/drain.hpp"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "core/alert_sink.hpp"
#include "core/clock.hpp"

namespace umbra::mail {

namespace {

constexpr const char* kFrom = "Umbra Vazovodo <no-reply@umbra-vazovodo.invalid>";
// RFC 5322 allows at most 998 characters on a line, not counting its end.
constexpr size_t kMaxLine = 998;

// A header value on one line: line breaks and other control characters become spaces.
std::string one_line(const std::string& value) {
  // A CR LF inside a value would end the header and start another; here it becomes two spaces. The
  // unsigned cast keeps UTF-8 bytes, negative where `char` is signed, from counting as control
  // characters.
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    auto b = static_cast<unsigned char>(c);
    out += (b < 0x20 || b == 0x7f) ? ' ' : c;
  }
  return out;
}

bool ascii(const std::string& s) {
  return std::ranges::all_of(s, [](char c) { return static_cast<unsigned char>(c) <= 0x7e; });
}

// `sodium_base64_ENCODED_LEN` counts the NUL: 45 bytes need 61 characters, and 60 remain after the
// resize.
std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// The subject as RFC 2047 encoded words when it is not plain ASCII. Words hold at most 45 bytes
// of text each, cut between UTF-8 characters, so every word stays a valid sequence.
std::string subject_header(const std::string& subject) {
  auto text = one_line(subject);
  if (ascii(text)) return text;
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    // 45 bytes become 60 base64 characters, and the 12 around them make 72, under RFC 2047's limit
    // of 75 per word. When the cut falls inside a character, `end` steps back: if byte 45 is the
    // second half of a two-byte letter, the word ends at 44.
    size_t end = std::min(text.size(), at + 45);
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    // Folds onto a continuation line; readers drop the white space between neighbouring encoded
    // words, so the text joins without a gap.
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + base64(text.substr(at, end - at)) + "?=";
    at = end;
  }
  return out;
}

std::string rfc5322_date(const std::string& iso) {
  // An unreadable creation time falls back to the present, so the message still has a valid Date.
  auto ms = clock::parse_iso(iso).value_or(clock::now_ms());
  std::time_t secs = ms / 1000;
  std::tm tm{};
  gmtime_r(&secs, &tm);
  // Fixed English names, because the standard requires them and `strftime` would follow the
  // locale.
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[tm.tm_wday], tm.tm_mday,
                months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

// The body's lines, without their ends (LF or CRLF).
std::vector<std::string> lines_of(const std::string& body) {
  // "a\r\nb\n" gives "a" and "b": a final line end adds no empty line, and an empty body gives no
  // lines.
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(body);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Quoted-printable (RFC 2045): lines of at most 76 characters with soft breaks.
std::string quoted_printable(const std::vector<std::string>& lines) {
  static const char* const hex = "0123456789ABCDEF";
  std::string out;
  for (const auto& line : lines) {
    std::string cur;
    for (size_t i = 0; i < line.size(); ++i) {
      auto b = static_cast<unsigned char>(line[i]);
      bool last = i + 1 == line.size();
      std::string piece;
      // Blanks stay literal except at the end of a line, where transport may strip them, so a last
      // space becomes `=20`. The byte 0xC3 becomes `=C3`.
      if ((b >= 33 && b <= 126 && b != '=') || ((b == ' ' || b == '\t') && !last))
        piece = std::string(1, static_cast<char>(b));
      else
        piece = std::string{'=', hex[b >> 4], hex[b & 15]};
      // 75 characters plus the soft break's `=` make 76. Pieces are added whole, so an escape is
      // never split: with 74 characters in `cur`, a three-character piece starts a new line.
      if (cur.size() + piece.size() > 75) {
        out += cur + "=\r\n";
        cur.clear();
      }
      cur += piece;
    }
    out += cur + "\r\n";
  }
  return out;
}

}  // namespace

std::string folder(const std::string& data_dir) { return (std::filesystem::path(data_dir) / "mail").string(); }

std::string file_name(const store::Mail& mail) {
  std::string stamp;
  // Only digits are kept, and the cut at 14 drops fractions of a second. The id is padded, 42
  // becoming 000042, so mails of the same second sort by number.
  for (char c : mail.created_at)
    if (std::isdigit(static_cast<unsigned char>(c))) stamp += c;
  stamp = stamp.substr(0, 14);  // YYYYMMDDhhmmss
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s-%06lld.eml", stamp.c_str(), static_cast<long long>(mail.id));
  return buf;
}

std::string message(const store::Mail& mail) {
  auto lines = lines_of(mail.body);
  // One line over 998 bytes switches the whole body to quoted-printable, since the encoding is
  // declared once per message.
  bool plain = std::ranges::all_of(lines, [](const auto& l) { return l.size() <= kMaxLine; });
  std::string out;
  out += "Date: " + rfc5322_date(mail.created_at) + "\r\n";
  out += std::string("From: ") + kFrom + "\r\n";
  out += "To: " + one_line(mail.to) + "\r\n";
  out += "Subject: " + subject_header(mail.subject) + "\r\n";
  // Built from the id and creation time alone, so each retry carries the same Message-ID.
  out += "Message-ID: <outbox-" + std::to_string(mail.id) + "." + file_name(mail).substr(0, 14) +
         "@umbra-vazovodo.invalid>\r\n";
  out += "MIME-Version: 1.0\r\n";
  out += "Content-Type: text/plain; charset=utf-8\r\n";
  out += std::string("Content-Transfer-Encoding: ") + (plain ? "8bit" : "quoted-printable") + "\r\n";
  out += "\r\n";
  if (plain) {
    for (const auto& line : lines) out += line + "\r\n";
  } else {
    out += quoted_printable(lines);
  }
  return out;
}

std::optional<std::string> refusal(const std::string& to) {
  auto at = to.rfind('@');
  std::string domain = at == std::string::npos ? std::string() : to.substr(at + 1);
  for (auto& c : domain) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string failing = kFailingDomain;
  // The dot is part of the suffix test: `mail.fail.test` is refused, `notfail.test` is not.
  bool refused = domain == failing || (domain.size() > failing.size() && domain.ends_with("." + failing));
  if (!refused) return std::nullopt;
  return "550 5.1.1 <" + one_line(to) + ">: the mail server for " + domain + " accepts no mail for this address";
}

std::optional<std::int64_t> retry_at(std::int64_t attempts, std::int64_t now_ms) {
  // The bounds keep the index inside the four waits: attempt 1 waits one minute, attempt 4 two
  // hours, and attempt 5 gets nothing.
  if (attempts < 1 || attempts >= kMaxAttempts) return std::nullopt;
  return now_ms + kRetryAfterMs[attempts - 1];
}

namespace {

// Writes one mail's file beside its name and renames it into place; the reason when it could not.
std::optional<std::string> write_file(const std::filesystem::path& dir, const store::Mail& mail) {
  auto target = dir / file_name(mail);
  auto part = target;
  part += ".part";
  {
    // The inner block closes the file before the rename, and the flush brings out write errors
    // while they can still be reported.
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << message(mail);
    out.flush();
    if (!out) return "the message file " + part.string() + " could not be written";
  }
  std::error_code ec;
  std::filesystem::rename(part, target, ec);
  if (ec) return "the message file could not be put in place: " + ec.message();
  return std::nullopt;
}

std::mutex& drain_mutex() {
  static std::mutex m;
  return m;
}

}  // namespace

Drained drain_outbox(App& app) {
  // Taken before the connection, so a second drain waits without holding one from the pool.
  std::lock_guard one_at_a_time(drain_mutex());
  auto lease = app.pool.acquire();
  auto due = store::due(*lease, clock::now_iso(), kPerDrain);
  Drained drained;
  if (due.empty()) return drained;
  std::filesystem::path dir = folder(app.config.data_dir);
  std::error_code ec;
  // An error is not checked here: if the folder is missing, each write fails and its reason is
  // recorded on the mail.
  std::filesystem::create_directories(dir, ec);
  for (const auto& mail : due) {
    auto failure = refusal(mail.to);
    if (!failure) failure = write_file(dir, mail);
    auto now_ms = clock::now_ms();
    auto now = clock::iso(now_ms);
    // Taken per mail and only after the file work, so other writers do not wait for the disk. The
    // transaction is declared after the lock and therefore ends before it is released.
    std::lock_guard writer(app.write_lock);
    db::Tx tx(*lease, db::Tx::Kind::Immediate);
    if (!failure) {
      if (store::mark_sent(*lease, mail.id, now)) ++drained.sent;
      tx.commit();
      continue;
    }
    // `mail.attempts` was read before this try, hence the + 1: a first failure asks for
    // `retry_at(1)`, a fifth gets nothing and gives up.
    auto next = retry_at(mail.attempts + 1, now_ms);
    if (!store::mark_failed(*lease, mail.id, *failure, now, next ? std::optional(clock::iso(*next)) : std::nullopt))
      continue;
    // Committed before the alert, so the give-up stays recorded whatever becomes of the alert,
    // whose result is ignored.
    tx.commit();
    ++drained.failed;
    if (next) continue;
    ++drained.gave_up;
    // Somebody was not told something: a person should know, whether or not they look at the desk.
    (void)alert_sink::raise(app.config.data_dir, "An e-mail gave up",
                            "The " + mail.kind + " to " + mail.to + " (\"" + mail.subject + "\") gave up after " +
                                std::to_string(kMaxAttempts) + " attempts: " + *failure,
                            now);
  }
  return drained;
}

}  // namespace umbra::mail
