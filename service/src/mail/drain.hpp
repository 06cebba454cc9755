#pragma once
// Mail leaves this machine nowhere: the drain writes each due outbox mail as an RFC 5322 message
// file (`.eml`) into the data folder's `mail/` folder, where a person walking a flow opens the
// confirmation and reset links by hand. The service drains at start and then every few seconds.

#include <cstdint>
#include <string>

#include "core/app.hpp"
#include "mail/store.hpp"

namespace umbra::mail {

// How often the running service drains the outbox.
inline constexpr std::int64_t kDrainEveryMs = 2'000;
// The most mails one drain writes; the rest wait for the next.
inline constexpr int kPerDrain = 200;

// The folder the drain writes into.
std::string folder(const std::string& data_dir);
// The message file's name: its creation time and outbox number, so a listing sorts oldest first.
std::string file_name(const store::Mail& mail);
// The whole message as RFC 5322 text with CRLF line ends: headers free of line breaks, a subject
// outside ASCII as an encoded word, the body as UTF-8 text (quoted-printable when a line is too
// long for plain 8-bit).
std::string message(const store::Mail& mail);

// Writes every due mail to `folder(data_dir)` and marks it sent; gives how many were written.
// A file is written beside its name and renamed into place, so a reader never sees half a mail.
int drain_outbox(App& app);

}  // namespace umbra::mail
