#pragma once
// The ledgers as CSV files for an accountant: RFC 4180 with every cell quoted, CRLF line ends and a
// UTF-8 byte-order mark; text typed by the other party cannot start a formula; amounts are plain
// decimals made from whole cents. No SQL and no HTTP.

#include <cstdint>
#include <string>
#include <string_view>

#include "ledgers/ledgers.hpp"

namespace umbra::ledgers::csv {

// One quoted cell of text: quotes doubled, and a leading `=`, `+`, `-`, `@`, tab or carriage return
// neutralised with an apostrophe so a spreadsheet shows the text rather than running it.
std::string text_cell(std::string_view text);
// An amount as a decimal with two places and an ASCII minus ("1234.50", "-12.34").
std::string amount(std::int64_t cents);

std::string earnings(const Earnings& e);
std::string spend(const Spend& s);
// "umbra-earnings-2026-12-16.csv" for `which` "earnings" on that UTC date.
std::string filename(std::string_view which, std::string_view today);

}  // namespace umbra::ledgers::csv
