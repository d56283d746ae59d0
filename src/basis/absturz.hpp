// The process-wide crash hook. A broken internal invariant (ZN_INVARIANTE) or an
// uncaught exception calls the current hook on the failing thread, then the process
// ends. The setup step puts a hook in front of the previous one, which it calls last.
#pragma once

#include <functional>
#include <source_location>
#include <string>

namespace zn {

struct AbsturzInfo {
  std::string nachricht;  // empty when the failure carries no text
  std::string datei;
  unsigned zeile = 0;
};

using AbsturzHaken = std::function<void(const AbsturzInfo&)>;

// Takes the current hook out of the slot and puts the one that `bauen` makes from it
// in its place, under the slot's lock.
void absturz_haken_tauschen(const std::function<AbsturzHaken(AbsturzHaken vorher)>& bauen);

// Runs the current hook, then ends the process. Installs itself as the terminate
// handler on first use of the slot, so uncaught exceptions arrive here too.
[[noreturn]] void absturz(std::string nachricht,
                          std::source_location ort = std::source_location::current());

void terminate_haken_installieren();

}  // namespace zn

#define ZN_INVARIANTE(bedingung, nachricht) \
  do {                                      \
    if (!(bedingung)) ::zn::absturz(nachricht); \
  } while (0)
