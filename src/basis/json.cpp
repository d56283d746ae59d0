/*
 * Wraps the JSON library's reading and writing in Ergebnis results, and refuses text that is
 * nested too deeply before parsing it.
 */
#include "basis/json.hpp"

namespace zn {

// Counts bracket depth outside strings, and a backslash escape keeps \" from ending a string. In
// {"a":["]"]} the bracket inside the string is ignored, so the depth is 2. Stray closing brackets
// never take the depth below zero, and the scan stops as soon as the depth passes grenze.
std::size_t json_tiefe(std::string_view text, std::size_t grenze) {
  std::size_t tiefe = 0;
  std::size_t hoechste = 0;
  bool im_text = false;
  bool maskiert = false;
  for (const char c : text) {
    if (im_text) {
      if (maskiert) {
        maskiert = false;
      } else if (c == '\\') {
        maskiert = true;
      } else if (c == '"') {
        im_text = false;
      }
      continue;
    }
    switch (c) {
      case '"': im_text = true; break;
      case '[':
      case '{':
        if (++tiefe > hoechste) hoechste = tiefe;
        if (hoechste > grenze) return hoechste;
        break;
      case ']':
      case '}':
        if (tiefe > 0) --tiefe;
        break;
      default: break;
    }
  }
  return hoechste;
}

Ergebnis<json> json_lesen(std::string_view text) {
  if (json_tiefe(text) > json_hoechste_tiefe) {
    return fehler("JSON zu tief verschachtelt (mehr als " + std::to_string(json_hoechste_tiefe) + " Ebenen)");
  }
  json wert = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (wert.is_discarded()) {
    // Parse again for the reader's own description of the fault.
    try {
      const json nochmal = json::parse(text);
      (void)nochmal;
    } catch (const json::exception& e) {
      return fehler(e.what());
    }
    return fehler("ungültiges JSON");
  }
  return wert;
}

Ergebnis<std::string> json_schreiben(const json& wert) {
  try {
    return wert.dump();
  } catch (const json::exception& e) {
    return fehler(e.what());
  }
}

std::string json_art(const json& wert) {
  switch (wert.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return std::string("boolean `") + (wert.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer `" + wert.dump() + "`";
    case json::value_t::number_float: {
      std::string zahl = wert.dump();
      // A float whose text contains none of '.', 'e' or 'E' gets ".0" appended, so it still reads
      // as floating point.
      if (zahl.find_first_of(".eE") == std::string::npos) zahl += ".0";
      return "floating point `" + zahl + "`";
    }
    // The replace handler turns invalid UTF-8 into U+FFFD instead of throwing.
    case json::value_t::string: return "string " + wert.dump(-1, ' ', false, json::error_handler_t::replace);
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "value";
  }
}

}  // namespace zn
