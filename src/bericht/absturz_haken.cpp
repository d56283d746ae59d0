#include "bericht/absturz_haken.hpp"

#include "basis/utf8.hpp"
#include "bericht/berichte.hpp"
#include "bericht/log.hpp"

namespace zn {

void absturz_haken(const AbsturzInfo& info) {
  const std::string ort = info.datei + ":" + std::to_string(info.zeile);
  const std::string nachricht = info.nachricht.empty() ? "panic" : info.nachricht;
  log_schreiben_im_absturz("ABSTURZ " + nachricht + " @ " + ort);
  if (!berichte_an()) return;

  // Left on disk for the next start: no network from a failing thread. A message that is
  // not UTF-8 (an exception's text) is repaired so that the report can be written.
  json bericht = bericht_bauen(plattform::system(), konfiguration_standard(), "absturz", "");
  bericht["fehler"] = json{{"nachricht", anonymisieren(utf8_ersetzt(nachricht))},
                           {"phase", "start"},
                           {"stack", utf8_ersetzt(ort)},
                           {"typ", "panic"}};
  bericht["log"] = log_lesen();
  bericht_ablegen(bericht);
}

}  // namespace zn
