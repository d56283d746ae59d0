// Reading unsigned decimal numbers the strict way: digits only, one optional leading
// plus sign, nothing else, and no value beyond the type.
#pragma once

#include <charconv>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zn {

template <std::unsigned_integral T>
std::optional<T> zahl_lesen(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  T wert{};
  const auto [ende, fehler] = std::from_chars(text.data(), text.data() + text.size(), wert);
  if (fehler != std::errc{} || ende != text.data() + text.size()) return std::nullopt;
  return wert;
}

// a + b, or the largest value where the sum would wrap: sizes from the network are added
// up without ever turning a huge sum into a small one.
constexpr std::uint64_t summe_kappen(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// a * b, likewise capped at the largest value.
constexpr std::uint64_t produkt_kappen(std::uint64_t a, std::uint64_t b) {
  return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

}  // namespace zn
