// Small UTF-8 helpers for texts that are cut by characters (Unicode code points).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zn {

bool utf8_gueltig(std::string_view text);

// The first `anzahl` code points of a valid UTF-8 text (all of it when shorter).
std::string zeichen_kappen(std::string_view text, std::size_t anzahl);

// The first character boundary at or after byte position `pos` (text.size() at most).
std::size_t zeichengrenze_ab(std::string_view text, std::size_t pos);

}  // namespace zn
