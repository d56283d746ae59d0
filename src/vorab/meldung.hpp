// The pre-download's progress record: the payload of the event `vorab` and the key
// `letzte` of `vorab_stand`.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "basis/json.hpp"

namespace zn {

struct VorabMeldung {
  std::string phase;  // "pruefen", "laden", "pause", "fertig", "fehler" or "voll"
  std::uint64_t geladen = 0;
  std::uint64_t gesamt = 0;
  double tempo = 0;
  std::uint64_t dateien_fertig = 0;
  std::uint64_t dateien_gesamt = 0;
  std::uint64_t geprueft = 0;
  std::uint64_t zu_pruefen = 0;
  std::uint64_t bytes_geprueft = 0;
  std::uint64_t bytes_zu_pruefen = 0;
  std::uint64_t gesperrt = 0;
  double tempo_dateien = 0;
  std::uint64_t liste_fertig = 0;
  std::uint64_t liste_gesamt = 0;
  std::uint64_t liste_bytes = 0;
  std::uint64_t vorhanden_fertig = 0;
  std::uint64_t vorhanden_gesamt = 0;
  std::uint64_t vorhanden_dateien = 0;
  std::string datei;
  std::string pack;
  std::string text;
};

// The record with its 21 keys in field order.
geordnet meldung_json(const VorabMeldung& m);

// Takes one record; may be called from any thread.
using Fortschritt = std::function<void(const VorabMeldung&)>;

}  // namespace zn
