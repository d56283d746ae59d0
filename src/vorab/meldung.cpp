/*
 * Turns a progress record into an ordered JSON object with one key per field. This is the form
 * sent with the event and stored as the latest record.
 */
#include "vorab/meldung.hpp"

namespace zn {

geordnet meldung_json(const VorabMeldung& m) {
  // Keys are inserted in the struct's field order, which the header gives as the output order. The
  // phase text is copied as it stands.
  geordnet j = geordnet::object();
  j["phase"] = m.phase;
  j["geladen"] = m.geladen;
  j["gesamt"] = m.gesamt;
  j["tempo"] = m.tempo;
  j["dateien_fertig"] = m.dateien_fertig;
  j["dateien_gesamt"] = m.dateien_gesamt;
  j["geprueft"] = m.geprueft;
  j["zu_pruefen"] = m.zu_pruefen;
  j["bytes_geprueft"] = m.bytes_geprueft;
  j["bytes_zu_pruefen"] = m.bytes_zu_pruefen;
  j["gesperrt"] = m.gesperrt;
  j["tempo_dateien"] = m.tempo_dateien;
  j["liste_fertig"] = m.liste_fertig;
  j["liste_gesamt"] = m.liste_gesamt;
  j["liste_bytes"] = m.liste_bytes;
  j["vorhanden_fertig"] = m.vorhanden_fertig;
  j["vorhanden_gesamt"] = m.vorhanden_gesamt;
  j["vorhanden_dateien"] = m.vorhanden_dateien;
  j["datei"] = m.datei;
  j["pack"] = m.pack;
  j["text"] = m.text;
  return j;
}

}  // namespace zn
