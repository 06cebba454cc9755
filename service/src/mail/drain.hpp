#pragma once
// Mail leaves this machine nowhere: the drain writes each due outbox mail as an RFC 5322 message
// file (`.eml`) into the data folder's `mail/` folder, where a person walking a flow opens the
// confirmation and reset links by hand. The service drains at start and then every few seconds.

#include <cstdint>
#include <optional>
#include <string>

#include "core/app.hpp"
#include "mail/store.hpp"

namespace umbra::mail {

// How often the running service drains the outbox.
inline constexpr std::int64_t kDrainEveryMs = 2'000;
// The most mails one drain writes; the rest wait for the next.
inline constexpr int kPerDrain = 200;

// How many times the drain tries one mail before it gives up, and the wait after each failed try.
inline constexpr int kMaxAttempts = 5;
inline constexpr std::int64_t kRetryAfterMs[kMaxAttempts - 1] = {60'000, 5 * 60'000, 30 * 60'000, 2 * 60 * 60'000};
// Recipients at this reserved domain are refused, as a mail server refuses a mailbox that does not
// exist, so failed tries, retries and dead letters happen here as they would with a real server.
inline constexpr const char* kFailingDomain = "fail.test";

// Why the delivery to `to` is refused, or nothing when it is accepted.
std::optional<std::string> refusal(const std::string& to);
// When to try a mail again after its `attempts`-th failed try; nothing once the schedule gives up.
std::optional<std::int64_t> retry_at(std::int64_t attempts, std::int64_t now_ms);

// The folder the drain writes into.
std::string folder(const std::string& data_dir);
// The message file's name: its creation time and outbox number, so a listing sorts oldest first.
std::string file_name(const store::Mail& mail);
// The whole message as RFC 5322 text with CRLF line ends: headers free of line breaks, a subject
// outside ASCII as an encoded word, the body as UTF-8 text (quoted-printable when a line is too
// long for plain 8-bit).
std::string message(const store::Mail& mail);

// What one drain did.
struct Drained {
  int sent = 0, failed = 0, gave_up = 0;
};
// Writes every due mail to `folder(data_dir)` and marks it sent. A refused recipient or a file that
// cannot be written is a failed try: the mail waits for its next try on the schedule, or gives up
// (with an alert in the local alert sink) after the last. A file is written beside its name and
// renamed into place, so a reader never sees half a mail. One drain runs at a time, so the timer and
// the desk's "Send queued email now" never send one mail twice.
Drained drain_outbox(App& app);

}  // namespace umbra::mail
