// The browser sign-in with a one-time code: `anmelden_start` opens the acp sign-in page
// with the challenge of a fresh secret, `anmelden_warten` polls until the service hands
// out the session token for that secret.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "basis/ergebnis.hpp"
#include "basis/hex.hpp"
#include "laufzeit/befehle.hpp"
#include "laufzeit/umgebung.hpp"

namespace zn {

// The monotonic clock and the sleep of the sign-in; tests put in a clock of their own.
struct Anmeldeuhr {
  std::function<std::chrono::steady_clock::time_point()> jetzt;
  std::function<void(std::chrono::milliseconds)> schlafen;
};
Anmeldeuhr echte_anmeldeuhr();

// How long after its start a sign-in may still be polled.
inline constexpr std::chrono::seconds anmeldung_frist{600};
// The pause before every poll.
inline constexpr std::chrono::seconds anmeldung_takt{2};


// SHA-256 of `text` as 64 lower-case hex digits.
std::string sha256_hex(std::string_view text);

// The work of the two commands with the clock and the poll interval as parameters.
Ergebnis<std::string> anmeldung_starten(Umgebung& u, const Anmeldeuhr& uhr);
Ergebnis<> anmeldung_abwarten(Umgebung& u, const Anmeldeuhr& uhr, std::chrono::milliseconds takt);

Ergebnis<Wert> befehl_anmelden_start(const Argumente&, Umgebung& u);
Ergebnis<Wert> befehl_anmelden_warten(const Argumente&, Umgebung& u);

}  // namespace zn

namespace zn::test {
// Forgets the pending sign-in, so that one test process can start afresh; tests only.
void anmeldung_zuruecksetzen();
}  // namespace zn::test
