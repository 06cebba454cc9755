#pragma once
// Wire names of enumerations: one table per enumeration, read once at the edge and written back
// from the same table, so a name can never drift between parsing and printing.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace umbra {

template <typename E, std::size_t N>
struct Names {
  std::array<std::pair<E, std::string_view>, N> table;

  constexpr std::string_view name(E value) const {
    for (const auto& [v, n] : table)
      if (v == value) return n;
    return {};
  }
  constexpr std::optional<E> parse(std::string_view text) const {
    for (const auto& [v, n] : table)
      if (n == text) return v;
    return std::nullopt;
  }
  constexpr auto begin() const { return table.begin(); }
  constexpr auto end() const { return table.end(); }
};

}  // namespace umbra
