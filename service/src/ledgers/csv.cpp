/*
 * Turns the lines of an earnings or spend ledger into one CSV string: byte-order mark, header row,
 * then a row per line in ledger order. Cells are quoted before they reach `row`, which only joins
 * them, while `header` quotes its own names.
 */
#include "ledgers/csv.hpp"

#include <initializer_list>

#include "ledgers/views.hpp"

namespace umbra::ledgers::csv {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A quote inside the text is doubled, so 5" hose becomes "5"" hose".
std::string quote_cell(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// A missing amount gives an empty quoted cell, which keeps it distinct from a recorded 0.00.
std::string amount_cell(const std::optional<std::int64_t>& cents) { return quote_cell(cents ? amount(*cents) : ""); }

void row(std::string& out, std::initializer_list<std::string> cells) {
  bool first = true;
  for (const auto& c : cells) {
    if (!first) out += ',';
    out += c;
    first = false;
  }
  out += "\r\n";
}

void header(std::string& out, std::initializer_list<std::string_view> names) {
  bool first = true;
  for (auto n : names) {
    if (!first) out += ',';
    out += quote_cell(n);
    first = false;
  }
  out += "\r\n";
}

}  // namespace

std::string text_cell(std::string_view text) {
  static constexpr std::string_view kFormulaStarts = "=+-@\t\r";
  if (!text.empty() && kFormulaStarts.find(text.front()) != std::string_view::npos)
    return quote_cell("'" + std::string(text));
  return quote_cell(text);
}

// Adding 1 before negating and giving it back as unsigned keeps the smallest 64-bit value from
// overflowing. For -1205 the magnitude is 1204 + 1 = 1205, the rest is 5 and gets a leading zero,
// and the result is "-12.05".
std::string amount(std::int64_t cents) {
  bool negative = cents < 0;
  auto magnitude = static_cast<std::uint64_t>(negative ? -(cents + 1) : cents) + (negative ? 1 : 0);
  auto rest = magnitude % 100;
  return (negative ? "-" : "") + std::to_string(magnitude / 100) + "." + (rest < 10 ? "0" : "") + std::to_string(rest);
}

// The fee is negated, so a fee of 500 cents shows as "-5.00" and gross plus fee gives net on a
// line with a recorded amount. Amounts go through `quote_cell` because `text_cell` would put an
// apostrophe before the minus.
std::string earnings(const Earnings& e) {
  std::string out(kByteOrderMark);
  header(out, {"Date", "Job", "Tail", "Job type", "Operator", "Gross", "Platform fee", "Net", "Held for payouts",
               "Payment"});
  for (const auto& l : e.lines)
    row(out, {quote_cell(work_date(*l.job)), quote_cell(l.job->job_public_id), text_cell(l.job->tail),
              text_cell(line_type_label(job_type(*l.job))), text_cell(l.job->operator_name), amount_cell(l.gross_cents),
              quote_cell(amount(-l.fee_cents)), amount_cell(l.net_cents), quote_cell(amount(l.held_cents)),
              quote_cell(settlement_label(l.settlement))});
  return out;
}

std::string spend(const Spend& s) {
  std::string out(kByteOrderMark);
  // These names and the cells of the row below must stay in the same order and number; nothing
  // checks that they match.
  header(out, {"Date", "Job", "Tail", "Airport", "Job type", "Mechanic", "Job total", "Paid here", "Payment"});
  for (const auto& l : s.lines)
    row(out, {quote_cell(work_date(*l.job)), quote_cell(l.job->job_public_id), text_cell(l.job->tail),
              text_cell(l.job->airport), text_cell(line_type_label(job_type(*l.job))), text_cell(l.job->mechanic_name),
              amount_cell(l.total_cents), amount_cell(l.paid_cents), quote_cell(settlement_label(l.settlement))});
  return out;
}

std::string filename(std::string_view which, std::string_view today) {
  return "umbra-" + std::string(which) + "-" + std::string(today) + ".csv";
}

}  // namespace umbra::ledgers::csv
