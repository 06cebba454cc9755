/*
 * Turns gathered evidence into the status lines of the configuration page, then sums them up. A
 * builder per service tests its worst case first and returns early, so a line carries one state
 * and one explanation. `lines` runs them all on one `Evidence`, whose `now_ms` is the only clock
 * used here, and `summarise` counts the states that come out. The state words are plain strings
 * shared between the builders and `summarise`, so a new or misspelt one would be counted in the
 * total and nowhere else. `builds` stands apart: it marks and orders the client builds for the
 * same page.
 */
#include "health/health.hpp"

#include <algorithm>
#include <filesystem>

#include "core/builds.hpp"
#include "core/clock.hpp"
#include "mail/drain.hpp"

namespace umbra::health {

namespace {

// "2026-05-01 14:03 UTC" from an ISO time.
std::string when(const std::string& iso) {
  // The time of day ends at character 16, so anything shorter is shown as it came; `substr` would
  // throw if the text ended before position 11.
  if (iso.size() < 16) return iso;
  // Characters 0 to 9 are the date and 11 to 15 the hour and minute; the separator at 10 and the
  // seconds are dropped. No zone is converted, so the input must already be in UTC.
  return iso.substr(0, 10) + " " + iso.substr(11, 5) + " UTC";
}

// Groups digits in threes. The sign is set aside first so that it never counts as a digit: -1234
// becomes "-1,234".
std::string thousands(std::int64_t n) {
  auto digits = std::to_string(n < 0 ? -n : n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever the digits still to come are a multiple of three. For 1234567 that
    // is at i = 1 (six left) and i = 4 (three left), giving 1,234,567. The test on i keeps 123
    // from starting with a comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

// The state is ok whatever the count, since having no payments is no sign of a failure. The "30
// days" is fixed text and has to match the window the evidence was counted over.
Line payments(const Evidence& e) {
  std::string detail = "Card payments go through this service's hosted checkout stand-in: " +
                       count(e.work.payments_since, "payment", "payments") + " in the last 30 days";
  // The sentence is left open above, so both branches must supply its full stop.
  detail += e.work.last_payment_at ? ", the last at " + when(*e.work.last_payment_at) + "." : ".";
  return {"payments", "Card payments", "ok", detail, std::nullopt};
}

// Overdue mail is tested before mail that gave up, because a stopped drain is the graver state and
// hides the other. With 2 overdue and 5 given up the line says down and mentions only the 2.
Line email(const Evidence& e) {
  const auto& q = e.mail;
  Line line{"email", "E-mail", "ok", "", std::nullopt};
  if (q.overdue > 0) {
    line.state = "down";
    // The ten minutes here are written out by hand, while the count behind them uses `kOverdueMs`;
    // change both together.
    line.detail = count(q.overdue, "e-mail has", "e-mails have") +
                  " been due for more than 10 minutes without being sent, so the drain is not draining. Run "
                  "“Send queued email now” and read the service's log.";
    return line;
  }
  if (q.gave_up_since > 0) {
    line.state = "degraded";
    line.detail = count(q.gave_up_since, "e-mail", "e-mails") + " gave up in the last day after " +
                  std::to_string(mail::kMaxAttempts) +
                  " attempts each; they are listed below under the messages that gave up.";
    return line;
  }
  line.detail = "The drain writes each e-mail as a message file under " + mail::folder(e.data_dir) + ": " +
                count(q.sent_since, "e-mail", "e-mails") + " sent in the last day, " + std::to_string(q.waiting) +
                " waiting";
  line.detail += q.last_sent_at ? ", the last sent at " + when(*q.last_sent_at) + "." : ".";
  return line;
}

// Without a register the line is down or not configured; with one, it is at worst degraded,
// because checks can still read the register in force.
Line faa(const Evidence& e) {
  Line line{"faa", "FAA airmen register", "ok", "", std::nullopt};
  if (!e.faa) {
    // A refused import that left no register counts as down and shows its own message. No run at
    // all, or a run that went well, reads as not configured.
    line.state = e.faa_run && !e.faa_run->ok ? "down" : "not_configured";
    line.detail = e.faa_run && !e.faa_run->ok
                      ? e.faa_run->message
                      : "No airmen register has been imported yet, so certificate checks answer that it is "
                        "unavailable.";
    // The steps are given for both states, but `summarise` looks at the setup only for
    // not_configured, so a down line still counts as broken.
    line.setup = Setup{
        std::nullopt,
        std::nullopt,
        {"Put the FAA's airmen file at " + (std::filesystem::path(e.data_dir) / registry::kRegisterFile).string() +
             ", or leave it out to use the register bundled with the service.",
         "Press “Check the FAA now”."}};
    return line;
  }
  // A time that does not parse is taken as now, which makes the register's age zero and keeps it
  // from being called out of date.
  auto imported = clock::parse_iso(e.faa->imported_at).value_or(e.now_ms);
  // Only a refusal later than the import in force matters; an older one has been overtaken by that
  // import. The times are compared as text, which gives time order as long as both keep the same
  // ISO layout.
  if (e.faa_run && !e.faa_run->ok && e.faa_run->at > e.faa->imported_at) {
    line.state = "degraded";
    line.detail = "The last file was refused at " + when(e.faa_run->at) + ". " + e.faa_run->message;
    return line;
  }
  // The limit is exclusive: a register exactly 45 days old is still ok, and one millisecond more
  // makes it degraded.
  if (e.now_ms - imported > kRegisterStaleDays * clock::kDay) {
    line.state = "degraded";
    line.detail = "The register in force was imported " + e.faa->imported_at.substr(0, 10) + ", more than " +
                  std::to_string(kRegisterStaleDays) +
                  " days ago; the FAA publishes a new file every month. Press “Check the FAA now” after putting "
                  "the new file in place.";
    return line;
  }
  line.detail = "The register imported " + when(e.faa->imported_at) + " from " + e.faa->source + " lists " +
                thousands(e.faa->rows) + " airmen; certificate checks and re-check flags read it.";
  return line;
}

// An empty list is tested before the last run, so a failed import with no airports known reads as
// not configured rather than degraded.
Line airports(const Evidence& e) {
  Line line{"airports", "Airports", "ok", "", std::nullopt};
  if (e.work.airports == 0) {
    line.state = "not_configured";
    line.detail = "No airports are known, so no job can be posted and no home base chosen.";
    line.setup = Setup{std::nullopt, std::nullopt, {"Press “Import every airport”."}};
    return line;
  }
  if (e.airports_run && !e.airports_run->ok) {
    line.state = "degraded";
    line.detail = "The last import failed at " + when(e.airports_run->at) + ": " + e.airports_run->message + " " +
                  thousands(e.work.airports) + " airports are still known.";
    return line;
  }
  line.detail = thousands(e.work.airports) +
                " airports from the list bundled with the service are known to posting, "
                "the board and home bases";
  // Airports can be known without any recorded run, in which case the sentence ends without a
  // reading time.
  line.detail += e.airports_run ? "; the list was last read at " + when(e.airports_run->at) + "." : ".";
  return line;
}

Line photos(const Evidence& e) {
  std::string detail = "Photos are kept under " + (std::filesystem::path(e.data_dir) / "photos").string() +
                       " by the photo store at " + e.photo_origin + ": " + count(e.work.photos, "photo", "photos") +
                       " stored";
  detail += e.work.last_photo_at ? ", the last added at " + when(*e.work.last_photo_at) + "." : ".";
  return {"photos", "Photo store", "ok", detail, std::nullopt};
}

// The note left at start decides this line, so a tile set added later shows only after a restart.
// A note that is not ok supplies its own explanation; a missing note gets the fixed one.
Line tiles(const Evidence& e) {
  Line line{"tiles", "Map tiles", "ok", "", std::nullopt};
  if (e.tiles && e.tiles->ok) {
    line.detail = e.tiles->detail;
    return line;
  }
  line.state = "not_configured";
  line.detail = e.tiles ? e.tiles->detail : "The tile service has not started, so maps show no streets.";
  line.setup = Setup{std::nullopt,
                     std::nullopt,
                     {"Build the tile set and its glyphs with `make build` (its CMake target umbra-tiles writes "
                      "them to tiles/ in the build folder, where the service looks by default).",
                      "Or point UMBRA_TILES_DIR at another folder that holds planet.mbtiles and its fonts folder.",
                      "Start the service again."}};
  return line;
}

Line alerting(const Evidence& e) {
  Line line{"alerting", "Alerting", "ok", "", std::nullopt};
  auto file = alert_sink::path(e.data_dir);
  // A recorded failure outranks everything else, including the time of an earlier alert that was
  // written.
  if (e.sink.failure) {
    line.state = "down";
    line.detail =
        "The last alert could not be written: " + *e.sink.failure + ". Nobody hears about an e-mail that gives up.";
    return line;
  }
  line.detail = "Alerts (an e-mail that gave up, a test from here) are written to " + file;
  line.detail += e.sink.last_at
                     ? "; the last, “" + e.sink.last_title.value_or("") + "”, at " + when(*e.sink.last_at) + "."
                     : "; none has been written yet.";
  return line;
}

Line hosted_pages(const Evidence& e) {
  return {"identity", "Payouts and ID checks", "ok",
          "Payout set-up and ID checks run on this service's hosted stand-in pages: " +
              count(e.work.payouts_ready, "mechanic has", "mechanics have") + " payouts ready and " +
              std::to_string(e.work.ids_verified) + " a verified ID.",
          std::nullopt};
}

// When the check is off, the setup carries an `on_purpose` reason, so the line is counted as a
// choice and not as work to do.
Line human_check(const Evidence& e) {
  if (e.human_check_required)
    return {"human_check", "Human check", "ok",
            "Sign-in, sign-up and applications ask for a human check: " +
                count(e.work.proofs_used_since, "proof was", "proofs were") + " used in the last 30 days.",
            std::nullopt};
  return {"human_check", "Human check", "not_configured", "Sign-in, sign-up and applications ask for no human check.",
          Setup{"This service listens on this machine only, so there are no strangers to tell apart from people.",
                std::nullopt,
                {"Start the service with --require-human-check where others can reach it."}}};
}

Line texts() {
  return {"texts", "Text messages", "not_configured",
          "No text messages are sent; operators who ask for texts are told by e-mail, and mechanics by desktop "
          "alerts.",
          Setup{"Job updates reach everyone by e-mail and desktop alerts; texts would add a cost per message.",
                "A text-message sender in the service, which it does not have yet.",
                {"Add a sender for a text-message provider, with its key taken from the host's environment.",
                 "Redeploy, then offer texts to operators again."}}};
}

// There is a `waits_on` but no `on_purpose`, so this line counts as to do, unlike the one for
// texts.
Line updates() {
  return {"updates", "App update feed", "not_configured",
          "Installed apps ask for updates, and this service answers none, so every build stays as it was installed.",
          Setup{std::nullopt,
                "An update feed, which this service does not serve yet.",
                {"Make each release with tools/release/make-release.sh, signed with the key pair "
                 "tools/release/make-key.sh makes (its public key goes in config/*.json as updatePublicKey).",
                 "Serve the manifest.json it writes at /api/updates/windows, and the package at the address "
                 "the manifest gives.",
                 "Redeploy; the builds below then show whether the update reached anybody."}}};
}

}  // namespace

// Only exactly 1 takes the singular, so 0 reads "0 e-mails" and 1200 reads "1,200 e-mails".
// Callers may pass the verb along with the noun, as in "e-mail has" and "e-mails have".
std::string count(std::int64_t n, const std::string& one, const std::string& many) {
  return thousands(n) + " " + (n == 1 ? one : many);
}

// This order is the order in the answer, since the views copy the lines as they come.
std::vector<Line> lines(const Evidence& e) {
  return {email(e), faa(e),      airports(e),    payments(e), hosted_pages(e), photos(e),
          tiles(e), alerting(e), human_check(e), texts(),     updates()};
}

Summary summarise(const std::vector<Line>& lines) {
  Summary s;
  s.total = static_cast<std::int64_t>(lines.size());
  for (const auto& l : lines) {
    if (l.state == "ok") ++s.working;
    if (l.state == "down" || l.state == "degraded") ++s.broken;
    // The conditional picks which counter to raise. A line without a setup, or with one that gives
    // no `on_purpose` reason, is to do.
    if (l.state == "not_configured") ++(l.setup && l.setup->on_purpose ? s.on_purpose : s.to_do);
  }
  return s;
}

std::vector<Build> builds(const std::vector<store::BuildRow>& rows, const std::optional<std::string>& minimum) {
  std::vector<Build> out;
  out.reserve(rows.size());
  for (const auto& r : rows)
    out.push_back({r.platform, r.version, r.devices, umbra::builds::stale(r.version, minimum)});
  // The comparison has to stay a strict order, or the sort is undefined; two builds alike in
  // platform and version must answer false both ways.
  std::ranges::sort(out, [](const Build& a, const Build& b) {
    // Named platforms alphabetically, then builds that named none.
    if (a.platform != b.platform) return b.platform ? a.platform && *a.platform < *b.platform : true;
    // Within a platform a build without a version goes last; when both lack one, neither comes
    // first.
    if (!a.version || !b.version) return a.version.has_value();
    // The arguments are swapped to put the newest first: a precedes b when b is the older.
    return umbra::builds::older(*b.version, *a.version);
  });
  return out;
}

}  // namespace umbra::health
