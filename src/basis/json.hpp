// One JSON library for the whole program. `json` writes object keys in sorted order
// (objects assembled at run time); `geordnet` keeps insertion order (records with a
// fixed field order).
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string_view>

#include "basis/ergebnis.hpp"

namespace zn {

using json = nlohmann::json;
using geordnet = nlohmann::ordered_json;

// Arrays and objects nested deeper than this are refused by `json_lesen`: copying and
// writing a value recurse once per level, so a hostile answer of a hundred thousand
// nested arrays would otherwise exhaust the stack.
inline constexpr std::size_t json_hoechste_tiefe = 512;

// Reads exactly one JSON value; only white space may follow it. The error text is the
// reader's description of what is wrong; a value nested deeper than
// `json_hoechste_tiefe` is refused like a text that is not JSON.
Ergebnis<json> json_lesen(std::string_view text);

// The deepest nesting of arrays and objects in a JSON text (brackets inside strings do
// not count); it stops counting once `grenze` is exceeded.
std::size_t json_tiefe(std::string_view text, std::size_t grenze = json_hoechste_tiefe);

// Compact JSON text; an invalid UTF-8 string inside is an error, not an exception.
Ergebnis<std::string> json_schreiben(const json& wert);

// How the readers name a value they did not expect, for texts such as "invalid type:
// {}, expected a string": null, boolean `true`, integer `5`, floating point `1.0`,
// string "x", sequence, map.
std::string json_art(const json& wert);

}  // namespace zn
