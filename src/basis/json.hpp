// One JSON library for the whole program. `json` writes object keys in sorted order
// (objects assembled at run time); `geordnet` keeps insertion order (records with a
// fixed field order).
#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

#include "basis/ergebnis.hpp"

namespace zn {

using json = nlohmann::json;
using geordnet = nlohmann::ordered_json;

// Reads exactly one JSON value; only white space may follow it. The error text is the
// reader's description of what is wrong.
Ergebnis<json> json_lesen(std::string_view text);

// Compact JSON text; an invalid UTF-8 string inside is an error, not an exception.
Ergebnis<std::string> json_schreiben(const json& wert);

// How the readers name a value they did not expect, for texts such as "invalid type:
// {}, expected a string": null, boolean `true`, integer `5`, floating point `1.0`,
// string "x", sequence, map.
std::string json_art(const json& wert);

}  // namespace zn
