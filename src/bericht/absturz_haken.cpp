#include "bericht/absturz_haken.hpp"

#include "bericht/log.hpp"

namespace zn {

void absturz_haken(const AbsturzInfo& info) {
  const std::string ort = info.datei + ":" + std::to_string(info.zeile);
  const std::string nachricht = info.nachricht.empty() ? "panic" : info.nachricht;
  log_schreiben_im_absturz("ABSTURZ " + nachricht + " @ " + ort);
}

}  // namespace zn
