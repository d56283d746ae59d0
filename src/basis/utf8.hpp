// Small UTF-8 helpers for texts that are cut by characters (Unicode code points).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zn {

bool utf8_gueltig(std::string_view text);

// The first `anzahl` code points of a valid UTF-8 text (all of it when shorter).
std::string zeichen_kappen(std::string_view text, std::size_t anzahl);

// The first character boundary at or after byte position `pos` (text.size() at most).
std::size_t zeichengrenze_ab(std::string_view text, std::size_t pos);

// Bytes read as UTF-8: each ill-formed piece (the longest prefix of a valid sequence, at
// least one byte) becomes one U+FFFD.
std::string utf8_ersetzt(std::string_view bytes);

// Unicode lower case of a UTF-8 text, character by character (simple case mapping).
std::string klein_unicode(std::string_view text);

// ASCII lower case; every other byte stays as it is.
std::string klein_ascii(std::string_view text);

// The text without ASCII white space at both ends.
std::string_view leer_kuerzen(std::string_view text);

// The lines of a text: split at each line feed, a carriage return right before it goes
// with it, and a line feed at the very end gives no empty last line.
std::vector<std::string_view> zeilen_teilen(std::string_view text);

}  // namespace zn
