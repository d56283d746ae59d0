// Errors are values: every fallible operation answers its result or an error text.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace zn {

template <class T = void>
using Ergebnis = std::expected<T, std::string>;

inline std::unexpected<std::string> fehler(std::string text) {
  return std::unexpected<std::string>(std::move(text));
}

}  // namespace zn
