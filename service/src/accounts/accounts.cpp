/*
 * Turns the JSON bodies of sign-in, sign-up and mechanic applications into typed records, or into
 * a refusal that names the fields at fault. A reader takes its fields through a Form, which
 * gathers errors as the checks run, and asks form.ok() only at the end, so one answer can report
 * several problems. The password and identity checks are shared by sign-up and application;
 * sign-in applies neither. Nothing here stores anything: the clock and the airport lookup are
 * passed in.
 */
#include "accounts/accounts.hpp"

#include <regex>
#include <sstream>

#include "core/builds.hpp"
#include "core/clock.hpp"
#include "core/http.hpp"

namespace umbra::accounts {

std::string password_problem(const std::string& password) {
  size_t chars = 0;
  bool symbol = false;
  for (unsigned char c : password) {
    // Counts characters, not bytes, by skipping UTF-8 continuation bytes (10xxxxxx): "é" is C3 A9
    // and counts once.
    if ((c & 0xC0) != 0x80) ++chars;
    // Bytes of non-ASCII letters are not symbols, so twelve "é" pass the length check and still
    // fail for want of one. `c` is unsigned because std::isalnum is undefined for negative values.
    if (c < 0x80 && !std::isalnum(c) && c != ' ') symbol = true;
  }
  if (chars < 12) return "Use at least 12 characters.";
  if (password.size() > 256) return "Keep the password to 256 characters or fewer.";
  if (!symbol) return "Add a symbol such as ! ? # or -.";
  return {};
}

bool version_older(const std::string& a, const std::string& b) { return builds::older(a, b); }

std::string device_label(const nlohmann::json& body) {
  // contains() has to come first: operator[] on a const object is undefined for a missing key. A
  // label of another type is treated as missing, and one of blanks only is trimmed to nothing and
  // gets the fallback name.
  std::string label = body.contains("deviceLabel") && body["deviceLabel"].is_string()
                          ? trim(body["deviceLabel"].get<std::string>())
                          : std::string();
  if (label.empty()) return "Unnamed device";
  if (label.size() > 100) label.resize(100);
  return label;
}

namespace {

// A password field is taken exactly as typed: blanks are part of it.
std::string raw_password(Form& form, const nlohmann::json& body, const std::string& name) {
  if (!body.contains(name) || !body[name].is_string()) {
    form.error(name, "Enter a password.");
    return {};
  }
  return body[name].get<std::string>();
}

// Common checks of the two sign-up forms.
void check_identity(Form& form, const std::string& email, const std::string& password) {
  if (!email.empty() && !looks_like_email(email)) form.error("email", "Enter a valid email.");
  if (auto problem = password_problem(password); !problem.empty()) form.error("password", problem);
}

void check_dates(Form& form, Application& a, std::int64_t now_ms) {
  // Integer division drops the part of the day already gone: 2.6 days becomes 2. An IA that
  // expires today therefore still passes, and yesterday's is refused.
  auto today = now_ms / clock::kDay * clock::kDay;
  if (a.is_ia) {
    auto d = clock::parse_date(a.ia_expires);
    if (!d)
      form.error("iaExpiresAt", "Enter the IA expiry date as YYYY-MM-DD.");
    else if (*d < today)
      form.error("iaExpiresAt", "This IA has expired. Enter the current expiry date.");
  } else {
    // Without an IA, a date that was sent anyway is dropped unchecked, so it can neither refuse
    // the form nor reach the record.
    a.ia_expires.clear();
  }
  if (!a.insurance_expires.empty() && !clock::parse_date(a.insurance_expires))
    form.error("insuranceExpiresAt", "Enter the date as YYYY-MM-DD, or leave it empty.");
}

}  // namespace

Result<SignIn> read_sign_in(const nlohmann::json& body) {
  Form form(body);
  SignIn s;
  s.email = form.text("email", 254, "Enter your email.");
  s.password = raw_password(form, body, "password");
  if (!form.ok()) return form.refusal("Enter your email and password.");
  return s;
}

Result<SignUp> read_sign_up(const nlohmann::json& body) {
  Form form(body);
  SignUp s;
  s.full_name = form.text("fullName", 120, "Enter your name.");
  s.email = form.text("email", 254, "Enter your email.");
  s.password = raw_password(form, body, "password");
  check_identity(form, s.email, s.password);
  if (!form.ok()) return form.refusal();
  return s;
}

// `known_airport` is called at most once, and never with an empty code.
Result<Application> read_application(const nlohmann::json& body,
                                     const std::function<bool(const std::string&)>& known_airport,
                                     std::int64_t now_ms) {
  Form form(body);
  Application a;
  a.name = form.text("fullName", 120, "Enter your name.");
  a.phone = form.text("phone", 30, "Enter a phone number operators and dispatch can reach you on.");
  a.email = form.text("email", 254, "Enter your email.");
  a.password = raw_password(form, body, "password");
  // Raised to upper case before the pattern below, which has no lower-case letters: "ab12345" is
  // accepted as "AB12345".
  a.certificate = upper(form.text("certificateNumber", 20, "Enter your A&P certificate number."));
  a.is_ia = form.flag("isIA");
  a.ia_expires = form.text("iaExpiresAt", 10);
  a.ratings = form.text("ratings", 200, "List your ratings, for example Airframe, Powerplant.");
  a.home_base = upper(form.text("homeBaseAirport", 8, "Enter your home base airport."));
  a.radius = form.text("serviceRadius", 120);
  auto years = form.text("yearsExperience", 3, "Enter your years of experience.");
  a.carrier = form.text("insuranceCarrier", 120);
  a.policy = form.text("insurancePolicyNumber", 60);
  a.insurance_expires = form.text("insuranceExpiresAt", 10);
  a.insurance_notes = form.text("insuranceNotes", 1000);
  check_identity(form, a.email, a.password);
  // The patterns are static so they are compiled once, on first use. regex_match needs the whole
  // text to fit, so they carry no anchors.
  static const std::regex cert("[A-Z0-9]{6,12}");
  static const std::regex phone(R"([0-9+().\- ]{7,30})");
  static const std::regex whole("[0-9]{1,2}");
  if (!a.certificate.empty() && !std::regex_match(a.certificate, cert))
    form.error("certificateNumber", "Enter the certificate number as printed: 6 to 12 letters and digits.");
  if (!a.phone.empty() && !std::regex_match(a.phone, phone)) form.error("phone", "Enter a valid phone number.");
  if (!years.empty() && !std::regex_match(years, whole))
    form.error("yearsExperience", "Enter a whole number of years.");
  else if (!years.empty())
    a.years = std::stoll(years);
  if (!a.home_base.empty() && !known_airport(a.home_base))
    form.error("homeBaseAirport", "We do not know that airport. Pick one from the suggestions.");
  // Has to run before form.ok(), since it adds errors of its own and may clear `ia_expires`.
  check_dates(form, a, now_ms);
  if (!form.ok()) return form.refusal("Please fix the highlighted fields.");
  return a;
}

}  // namespace umbra::accounts
