// The pre-download's commands, its process-wide state and progress event, the index
// fetch and the run task.
#pragma once

#include <atomic>
#include <memory>

#include "laufzeit/befehle.hpp"
#include "vorab/formate.hpp"
#include "vorab/meldung.hpp"

namespace zn {

Ergebnis<Wert> befehl_vorab_start(const Argumente&, Umgebung&);
Ergebnis<Wert> befehl_vorab_pause(const Argumente&, Umgebung&);
Ergebnis<Wert> befehl_vorab_einstellen(const Argumente&, Umgebung&);
Ergebnis<Wert> befehl_vorab_ort(const Argumente&, Umgebung&);
Ergebnis<Wert> befehl_vorab_stand(const Argumente&, Umgebung&);

// GET "/vorab" through the portal; the index with its `basis` below the service's
// "/vorab/" root, or "spaeter", "whitelist", "Status {}", "index: {}", "basis" or the
// proxy's own word.
Ergebnis<Index> index_laden(Umgebung& u);

// Stores the record as `letzte` (while the state exists) and emits the event `vorab`.
void fortschritt_senden(Umgebung& u, const VorabMeldung& m);

// One run: gathers folders and settings, runs the engine, logs and reports its end.
void vorab_aufgabe(Umgebung& u, std::shared_ptr<std::atomic<bool>> pause, bool tief);

}  // namespace zn

namespace zn::test {
// Puts the process-wide state back to absent; tests only.
void vorab_zustand_zuruecksetzen();
}  // namespace zn::test
