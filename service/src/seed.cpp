/*
 * Fills a store from one JSON document of accounts, jobs, audit rows and outbox mails. The
 * document refers to accounts by short keys, so accounts load first and their new ids and roles
 * are kept in a Loader that later steps look them up in; audit rows come after jobs because they
 * name a job's id. Past times are given as minutes before the load and turned into stamps from one
 * shared clock reading. Everything is written in one transaction, and a missing required field or
 * an unknown key throws, which ends the load before the commit.
 */
#include "seed.hpp"

#include <map>
#include <nlohmann/json.hpp>

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/store.hpp"
#include "payments/payments.hpp"
#include "payments/store.hpp"
#include "records/store.hpp"

namespace umbra::seed {

namespace {
using nlohmann::json;

// State for one load: the connection is borrowed and must outlive the loader, and the maps, keyed
// by the document's account keys, fill up as accounts are read.
struct Loader {
  db::Conn& conn;
  std::map<std::string, std::int64_t> users;
  std::map<std::string, std::string> roles;
  // Read once, so two entries with the same number of minutes get exactly the same stamp however
  // long the load takes.
  std::int64_t now = clock::now_ms();

  // A missing key counts as 0 and gives the time of the load; 90 gives an hour and a half before
  // it. A key present but null throws, since value falls back only when the key is absent.
  std::string ago(const json& j, const char* key) const { return clock::iso(now - j.value(key, 0) * clock::kMinute); }
  // Resolves an account key to its row id. A key not loaded yet throws, so a typing slip in the
  // document stops the load instead of leaving a job without its account.
  std::int64_t user(const json& j, const char* key) const {
    auto name = j.at(key).get<std::string>();
    auto it = users.find(name);
    if (it == users.end()) throw std::runtime_error("unknown account key " + name);
    return it->second;
  }
  // Missing and null both become nullopt, which is stored as NULL. The contains test must come
  // first, because operator[] on a const object is undefined for an absent key.
  static std::optional<std::string> opt(const json& j, const char* key) {
    if (!j.contains(key) || j[key].is_null()) return std::nullopt;
    return j[key].get<std::string>();
  }
  void add_user(const json& u);
  void add_mechanic(std::int64_t id, const json& m);
  void add_roster_parts(std::int64_t id, const json& m);
  void add_job(const json& j);
  void add_job_parts(std::int64_t job_id, const json& j);
  void add_desk_parts(std::int64_t job_id, const json& j);
  void add_audit(const json& a);
  void add_mail(const json& m);
  void add_records(std::int64_t job_id, std::int64_t mechanic_id, const json& list);
};

// The email counts as confirmed unless the document says false. A totpSecret goes straight in as
// the active secret with two-step on, with no set-up to confirm.
void Loader::add_user(const json& u) {
  // A ready passwordHash is stored as given; otherwise the plain password is required and hashed
  // here.
  std::string hash = u.contains("passwordHash") ? u["passwordHash"].get<std::string>()
                                                : crypto::hash_password(u.at("password").get<std::string>()).value();
  auto secret = opt(u, "totpSecret");
  auto confirmed = u.value("emailConfirmed", true) ? std::optional<std::string>(clock::iso(now)) : std::nullopt;
  conn.prepare(
          "INSERT INTO users (public_id, email, full_name, role, password_hash, phone, email_confirmed_at, "
          "totp_secret, mfa_enabled_at, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .args(store::new_id("u_"), u.at("email").get<std::string>(), u.at("fullName").get<std::string>(),
            u.at("role").get<std::string>(), hash, opt(u, "phone"), confirmed, secret,
            secret ? std::optional<std::string>(clock::iso(now)) : std::nullopt, clock::iso(now))
      .run();
  // Must be read before add_mechanic runs a further insert, which can change the last id.
  auto id = conn.last_id();
  users[u.at("key").get<std::string>()] = id;
  if (u.contains("mechanic")) add_mechanic(id, u["mechanic"]);
}

void Loader::add_mechanic(std::int64_t id, const json& m) {
  conn.prepare(
          "INSERT INTO mechanics (user_id, certificate_number, is_ia, ia_expires_at, ratings, home_base, "
          "service_radius, years_experience, verification_status, id_verification, payouts, is_available) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .args(id, m.at("certificateNumber").get<std::string>(), m.value("isIA", false), opt(m, "iaExpiresAt"),
            m.value("ratings", std::string("Airframe, Powerplant")), m.at("homeBaseAirport").get<std::string>(),
            opt(m, "serviceRadius"), m.value("yearsExperience", 0),
            m.value("verificationStatus", std::string("PENDING")), m.value("idVerification", std::string("UNVERIFIED")),
            m.value("payouts", std::string("not_started")), m.value("isAvailable", false))
      .run();
  // An UPDATE by user_id, so the row inserted above has to be there already.
  add_roster_parts(id, m);
}

// What the desk's roster keeps on a mechanic: the name on the verified ID, a suspension, the latest
// certificate check and note, and the marks of the airmen register.
void Loader::add_roster_parts(std::int64_t id, const json& m) {
  // Unlike ago alone, an absent key gives NULL here and not the time of the load, so a mechanic
  // without suspendedMinutesAgo is not suspended.
  auto at = [&](const char* key) { return m.contains(key) ? std::optional(ago(m, key)) : std::nullopt; };
  std::optional<std::string> check_status;
  std::optional<std::string> check_note;
  if (m.contains("certCheck")) {
    check_status = m["certCheck"].at("status").get<std::string>();
    check_note = opt(m["certCheck"], "note");
  }
  conn.prepare(
          "UPDATE mechanics SET id_name = ?, suspended_at = ?, suspended_reason = ?, cert_check_status = ?, "
          "cert_check_note = ?, cert_check_at = ?, faa_flagged_at = ?, faa_listed_at = ?, last_note = ? "
          "WHERE user_id = ?")
      .args(opt(m, "verifiedName"), at("suspendedMinutesAgo"), opt(m, "suspendedReason"), check_status, check_note,
            check_status ? std::optional(clock::iso(now)) : std::nullopt, at("faaFlaggedMinutesAgo"),
            at("faaListedMinutesAgo"), opt(m, "lastNote"), id)
      .run();
}

// Inserts the job first, because its timeline, messages, payment, records and review all carry its
// row id. Optional parts stay empty optionals and are stored as NULL.
void Loader::add_job(const json& j) {
  auto op = user(j, "operator");
  auto posted = ago(j, "postedMinutesAgo");
  std::optional<std::int64_t> mech;
  if (j.contains("mechanic")) mech = user(j, "mechanic");
  std::optional<std::int64_t> budget;
  if (j.contains("budgetCents") && !j["budgetCents"].is_null()) budget = j["budgetCents"].get<std::int64_t>();
  std::optional<std::string> eta;
  if (j.contains("etaMinutesFromNow"))
    eta = clock::iso(now + j["etaMinutesFromNow"].get<std::int64_t>() * clock::kMinute);
  // The arguments are bound by position, so a new column needs its value at the same place in both
  // lists. A held job gets no released_at; others are released as posted. matched_at is set only
  // with a mechanic, from matchedMinutesAgo or else the posting time.
  conn.prepare(
          "INSERT INTO jobs (public_id, operator_id, tail, airport, aircraft, issue, urgency, match_mode, "
          "certifications, requires_ia, budget_cents, contact_name, contact_phone, contact_email, operator_name, "
          "status, mechanic_id, released_at, eta_at, payment_status, closed_out, posted_at, matched_at, updated_at) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .args(j.contains("id") ? j["id"].get<std::string>() : store::new_id("j_"), op, j.at("tail").get<std::string>(),
            j.at("airport").get<std::string>(), j.at("aircraft").get<std::string>(), j.at("issue").get<std::string>(),
            j.value("urgency", std::string("GROUNDED_NOW")), j.value("matchMode", std::string("FIRST")),
            j.value("certifications", json::array({"AIRFRAME", "POWERPLANT"})).dump(), j.value("requiresIA", false),
            budget, j.at("contactName").get<std::string>(), j.at("contactPhone").get<std::string>(),
            j.at("contactEmail").get<std::string>(), j.value("operatorName", std::string()),
            j.value("status", std::string("SUBMITTED")), mech,
            j.value("held", false) ? std::nullopt : std::optional(posted), eta,
            j.value("paymentStatus", std::string("UNPAID")), j.value("closedOut", false), posted,
            mech ? std::optional(j.contains("matchedMinutesAgo") ? ago(j, "matchedMinutesAgo") : posted) : std::nullopt,
            posted)
      .run();
  auto job_id = conn.last_id();
  add_job_parts(job_id, j);
  add_desk_parts(job_id, j);
  // A paid or refunded job carries its payment, split as a card payment would be; `payoutHeld` holds the
  // mechanic's share as a payment made before their payouts were ready.
  auto paid = j.value("paymentStatus", std::string("UNPAID"));
  // The budget is the amount paid, so without one there is nothing to split and no payment row.
  if ((paid == "PAID" || paid == "REFUNDED") && budget) {
    // `paidMinutesAgo` dates the payment (and a refund) apart from the posting.
    auto paid_at = j.contains("paidMinutesAgo") ? ago(j, "paidMinutesAgo") : posted;
    auto refunded = paid == "REFUNDED" ? std::optional(paid_at) : std::nullopt;
    // Numbered parameters let the job id, bound once as ?1, serve twice. The subquery reads the
    // mechanic from the job row inserted above; when payoutHeld is false the CASE has no branch to
    // take and held_for is NULL.
    conn.prepare(
            "INSERT INTO payments (job_id, amount_cents, mechanic_share_cents, platform_fee_cents, paid_at, "
            "refunded_at, held_for) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
            "CASE WHEN ?7 THEN (SELECT mechanic_id FROM jobs WHERE id = ?1) END)")
        .args(job_id, *budget, payments::split(*budget).mechanic_share_cents,
              payments::split(*budget).platform_fee_cents, paid_at, refunded, j.value("payoutHeld", false))
        .run();
  }
  // Records need a mechanic on the job: user throws when the key is absent.
  if (j.contains("records")) add_records(job_id, user(j, "mechanic"), j["records"]);
  // The operator's rating of the mechanic on the job.
  if (j.contains("review"))
    conn.prepare(
            "INSERT INTO reviews (public_id, job_id, mechanic_id, operator_id, rating, comment, at) VALUES (?, ?, ?, "
            "?, "
            "?, ?, ?)")
        .args(store::new_id("rv_"), job_id, user(j, "mechanic"), op, j["review"].at("rating").get<std::int64_t>(),
              j["review"].value("comment", std::string()), ago(j["review"], "minutesAgo"))
        .run();
}

void Loader::add_records(std::int64_t job_id, std::int64_t mechanic_id, const json& list) {
  // The approver is copied from the mechanic's account, as at signing.
  auto st = conn.prepare(
      "SELECT u.full_name, m.certificate_number, m.is_ia FROM users u JOIN mechanics m ON m.user_id = u.id WHERE u.id "
      "= ?");
  // The statement stays on this one row for the whole loop, and each record copies its approver
  // from it.
  st.args(mechanic_id);
  if (!st.step()) throw std::runtime_error("a record's mechanic has no mechanic profile");
  // Document keys of the records added so far, for this job alone, so a correction can name only a
  // record earlier in the same list.
  std::map<std::string, std::int64_t> keys;
  for (const auto& r : list) {
    records::store::Record rec;
    rec.public_id = store::new_id("rec_");
    rec.job_id = job_id;
    rec.mechanic_id = mechanic_id;
    rec.summary = r.at("summary").get<std::string>();
    rec.inspection_type = r.value("inspectionType", std::string());
    rec.work_completed_at = ago(r, "minutesAgo").substr(0, 10);
    rec.signed_off_at = ago(r, "minutesAgo");
    rec.performed_by_name = r.value("performedByName", std::string());
    if (r.contains("hoursLabor")) rec.hours_labor = r["hoursLabor"].get<double>();
    if (r.contains("aircraftTimeInService")) rec.aircraft_time_in_service = r["aircraftTimeInService"].get<double>();
    rec.parts_used = opt(r, "partsUsed");
    if (r.contains("labourCents")) rec.labour_cents = r["labourCents"].get<std::int64_t>();
    if (r.contains("partsCents")) rec.parts_cents = r["partsCents"].get<std::int64_t>();
    // A given total wins over the sum. Otherwise one known part is enough, the other counting as
    // 0: labour 20000 without parts gives 20000. With neither, the total is left alone.
    if (r.contains("totalCents"))
      rec.total_cents = r["totalCents"].get<std::int64_t>();
    else if (rec.labour_cents || rec.parts_cents)
      rec.total_cents = rec.labour_cents.value_or(0) + rec.parts_cents.value_or(0);
    rec.approver_name = st.text(0);
    rec.approver_certificate = st.text(1);
    rec.approver_held_ia = st.i32(2) != 0;
    if (r.contains("supersedes")) rec.supersedes_id = keys.at(r["supersedes"].get<std::string>());
    rec.correction_reason = opt(r, "correctionReason");
    for (const auto& d : r.value("adCompliance", json::array())) {
      // `nextDueDaysFromNow` gives a due date relative to the seeding day, so an overdue one stays overdue.
      auto due = opt(d, "nextDueAt");
      // Wins over nextDueAt when both are given; -3 gives the date three days before the load.
      if (d.contains("nextDueDaysFromNow"))
        due = clock::iso(now + d["nextDueDaysFromNow"].get<std::int64_t>() * clock::kDay).substr(0, 10);
      rec.directives.push_back({d.at("adNumber").get<std::string>(), d.value("method", std::string()),
                                d.value("description", std::string()), d.value("recurring", false), due,
                                opt(d, "nextDueAtHours")});
    }
    auto id = records::store::add(conn, rec);
    if (!id) throw std::runtime_error("a seeded correction supersedes a record twice");
    keys[r.value("key", std::string())] = *id;
  }
}

void Loader::add_job_parts(std::int64_t job_id, const json& j) {
  // A job without a timeline gets a single entry, Posted, at its posting time; one with an empty
  // list gets none.
  json timeline = j.value(
      "timeline",
      json::array({json{{"status", "SUBMITTED"}, {"note", "Posted"}, {"minutesAgo", j.value("postedMinutesAgo", 0)}}}));
  for (const auto& t : timeline)
    conn.prepare("INSERT INTO timeline (job_id, status, note, at) VALUES (?, ?, ?, ?)")
        .args(job_id, t.at("status").get<std::string>(), opt(t, "note"), ago(t, "minutesAgo"))
        .run();
  for (const auto& r : j.value("responses", json::array()))
    conn.prepare("INSERT INTO responses (job_id, mechanic_id, eta_minutes, note, at) VALUES (?, ?, ?, ?, ?)")
        .args(job_id, user(r, "mechanic"), r.at("etaMinutes").get<std::int64_t>(), r.value("note", std::string()),
              ago(r, "minutesAgo"))
        .run();
  for (const auto& m : j.value("messages", json::array())) {
    auto from = m.at("from").get<std::string>();
    // Only accounts already in roles can be senders. An OWNER writes under the role ADMIN in
    // messages, while the incidents below store the role unchanged.
    auto role = roles.at(from);
    conn.prepare("INSERT INTO messages (public_id, job_id, sender_id, sender_role, body, at) VALUES (?, ?, ?, ?, ?, ?)")
        .args(store::new_id("m_"), job_id, user(m, "from"), role == "OWNER" ? "ADMIN" : role,
              m.at("body").get<std::string>(), ago(m, "minutesAgo"))
        .run();
  }
  // Reports filed on the job, in any state the desk can leave them.
  for (const auto& r : j.value("incidents", json::array())) {
    auto status = r.value("status", std::string("OPEN"));
    auto at = ago(r, "minutesAgo");
    std::optional<std::string> resolved;
    // A closed report is resolved at the moment it was filed, and in other states resolved_at
    // stays NULL.
    if (status == "CLOSED") resolved = at;
    conn.prepare(
            "INSERT INTO incidents (public_id, job_id, reporter_id, reporter_role, category, description, status, at, "
            "resolved_at, resolution_note) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .args(store::new_id("r_"), job_id, user(r, "from"), roles.at(r.at("from").get<std::string>()),
              r.value("category", std::string("OTHER")), r.at("description").get<std::string>(), status, at, resolved,
              r.value("note", std::string()))
        .run();
  }
  if (j.contains("position")) {
    const auto& p = j["position"];
    conn.prepare(
            "INSERT INTO positions (job_id, latitude, longitude, accuracy_m, at, received_at) VALUES (?, ?, ?, ?, ?, "
            "?)")
        .args(job_id, p.at("latitude").get<double>(), p.at("longitude").get<double>(), p.value("accuracyM", 10),
              ago(p, "minutesAgo"), ago(p, "minutesAgo"))
        .run();
  }
}
// What the desk keeps on a job: an incident hold and a cancellation fee still to invoice.
void Loader::add_desk_parts(std::int64_t job_id, const json& j) {
  if (j.contains("hold")) {
    const auto& h = j["hold"];
    conn.prepare("UPDATE jobs SET on_hold = 1, on_hold_message = ?, hold_at = ?, hold_reason = ? WHERE id = ?")
        .args("Vazovodo has put this job on hold. Nothing can change until it is released.", ago(h, "minutesAgo"),
              h.value("reason", std::string()), job_id)
        .run();
  }
  // A cancellation with a fee is left to the next statement, which sets cancelled_at too. There a
  // missing cancelledMinutesAgo means cancelled at the time of the load.
  if (j.contains("cancelledMinutesAgo") && !j.contains("cancelFeeCents"))
    conn.prepare("UPDATE jobs SET cancelled_at = ? WHERE id = ?").args(ago(j, "cancelledMinutesAgo"), job_id).run();
  if (j.contains("cancelFeeCents"))
    conn.prepare("UPDATE jobs SET cancel_fee_cents = ?, cancelled_at = ? WHERE id = ?")
        .args(j["cancelFeeCents"].get<std::int64_t>(), ago(j, "cancelledMinutesAgo"), job_id)
        .run();
}

// One row of the desk's audit trail, about a job given by its id in the document.
void Loader::add_audit(const json& a) {
  auto job = a.at("job").get<std::string>();
  // Looks the job up by public id, so a job named here must carry its own id in the document; a
  // generated one cannot be known in advance. The query also builds the label from the tail and
  // airport.
  auto st = conn.prepare("SELECT tail || ' · ' || airport FROM jobs WHERE public_id = ?");
  st.args(job);
  if (!st.step()) throw std::runtime_error("unknown job id in the audit trail: " + job);
  conn.prepare(
          "INSERT INTO audit (admin_id, label, high_impact, summary, target_type, target_id, target_label, "
          "created_at) VALUES (?, ?, ?, ?, 'JOB', ?, ?, ?)")
      .args(user(a, "admin"), a.at("label").get<std::string>(), a.value("highImpact", false),
            a.at("summary").get<std::string>(), job, st.text(0), ago(a, "minutesAgo"))
      .run();
}
// One outbox mail: `attempts`, `lastError` and `gaveUpMinutesAgo` make one the drain tried and gave up on.
void Loader::add_mail(const json& m) {
  // One time fills both last_attempt_at and gave_up_at; without it both are NULL, whatever
  // attempts says.
  auto gave_up = m.contains("gaveUpMinutesAgo") ? std::optional(ago(m, "gaveUpMinutesAgo")) : std::nullopt;
  conn.prepare(
          "INSERT INTO outbox (kind, to_email, subject, body, created_at, attempts, last_error, last_attempt_at, "
          "gave_up_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .args(m.value("kind", std::string("other")), m.at("to").get<std::string>(), m.at("subject").get<std::string>(),
            m.at("body").get<std::string>(), ago(m, "minutesAgo"), m.value("attempts", 0), opt(m, "lastError"), gave_up,
            gave_up)
      .run();
}
}  // namespace

Status load(db::Conn& conn, std::string_view text) {
  // With exceptions switched off, bad JSON comes back as a discarded value, which the next line
  // turns into an error.
  auto doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return internal("the seed file is not a JSON object");
  try {
    // A document whose accounts are already there was loaded before.
    for (const auto& u : doc.value("users", json::array())) {
      auto exists = conn.prepare("SELECT 1 FROM users WHERE email = ?");
      exists.args(u.value("email", std::string()));
      // One known email is enough to skip the whole document, so entries added to it later do not
      // reach a store that was already seeded.
      if (exists.step()) return Status::done();
    }
    db::Tx tx(conn, db::Tx::Kind::Immediate);
    Loader loader{conn, {}, {}};
    for (const auto& u : doc.value("users", json::array())) {
      loader.roles[u.at("key").get<std::string>()] = u.at("role").get<std::string>();
      loader.add_user(u);
    }
    for (const auto& j : doc.value("jobs", json::array())) loader.add_job(j);
    for (const auto& a : doc.value("audit", json::array())) loader.add_audit(a);
    for (const auto& m : doc.value("outbox", json::array())) loader.add_mail(m);
    tx.commit();
    return Status::done();
  } catch (const std::exception& e) {
    // Turns a std::exception thrown by any step above into an error result, so callers have just
    // the Status to look at.
    return internal(std::string("seed: ") + e.what());
  }
}

// The same load for callers that want a bool; error is written only on failure.
bool load(db::Conn& conn, std::string_view text, std::string& error) {
  auto done = load(conn, text);
  if (!done) error = done.error();
  return done.ok();
}

}  // namespace umbra::seed
