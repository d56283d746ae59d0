#include "basis/json.hpp"

namespace zn {

Ergebnis<json> json_lesen(std::string_view text) {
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

}  // namespace zn
