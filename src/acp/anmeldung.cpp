/*
 * Runs the two-step browser sign-in with a one-time secret. anmeldung_starten makes 32 random
 * bytes, opens the acp sign-in page with their SHA-256 as the challenge, and records the secret
 * with its start time in a process-wide slot guarded by anmeldung_sperre. anmeldung_abwarten
 * copies that slot and polls the service with the secret on one connection until a session token
 * arrives, the deadline passes or a newer start replaces the slot. A wait without a pending start
 * fails with "keine_anmeldung".
 */
#include "acp/anmeldung.hpp"

#include <sodium.h>

#include <mutex>
#include <optional>
#include <thread>

#include "acp/token.hpp"
#include "basis/absturz.hpp"
#include "netz/http.hpp"

namespace zn {

namespace {

// The pending sign-in: the secret and when it was started. Its lock is held only to
// copy, compare, replace or clear it.
struct LaufendeAnmeldung {
  std::string geheimnis;
  std::chrono::steady_clock::time_point start;
};

std::mutex anmeldung_sperre;
// Shared by both commands across threads; it is empty until a start and again after a successful
// wait.
std::optional<LaufendeAnmeldung> laufende_anmeldung;

std::string zufallsgeheimnis() {
  // The function-local static makes sodium_init run once, on first use; its result is checked on
  // every call.
  static const bool bereit = sodium_init() >= 0;
  ZN_INVARIANTE(bereit, "Zufall");
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  // The 32 bytes become 64 lower-case hex digits, and the raw bytes are wiped once encoded.
  std::string geheimnis = hex_klein(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
  sodium_memzero(bytes, sizeof bytes);
  return geheimnis;
}

}  // namespace

Anmeldeuhr echte_anmeldeuhr() {
  return {[] { return std::chrono::steady_clock::now(); },
          [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }};
}

std::string sha256_hex(std::string_view text) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  return hex_klein(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

Ergebnis<std::string> anmeldung_starten(Umgebung& u, const Anmeldeuhr& uhr) {
  std::string geheimnis = zufallsgeheimnis();
  const std::string challenge = sha256_hex(geheimnis);
  // The page is opened before the slot is written, so a failure to open it leaves an earlier
  // pending sign-in in place.
  if (auto offen = u.plattform.adresse_oeffnen(u.konfig.acp + "/launcher/anmelden?code=" + challenge); !offen) {
    return fehler(offen.error());
  }
  const auto start = uhr.jetzt();
  auto gesetzt = gesperrt(anmeldung_sperre, [&] {
    laufende_anmeldung = LaufendeAnmeldung{std::move(geheimnis), start};
  });
  if (!gesetzt) return fehler(gesetzt.error());
  // Only the first 6 of the challenge's 64 hex digits are answered.
  return challenge.substr(0, 6);
}

Ergebnis<> anmeldung_abwarten(Umgebung& u, const Anmeldeuhr& uhr, std::chrono::milliseconds takt) {
  // The slot is copied and the lock released, so the polling below never holds the lock while it
  // sleeps or sends.
  auto kopie = gesperrt(anmeldung_sperre, [] { return laufende_anmeldung; });
  if (!kopie) return fehler(kopie.error());
  if (!*kopie) return fehler("keine_anmeldung");
  const LaufendeAnmeldung eigene = std::move(**kopie);

  const netz::Client client = http_client_bauen();
  netz::Sitzung verbindung;  // one connection for every poll of this call
  netz::Anfrage anfrage;
  anfrage.methode = "POST";
  anfrage.url = u.konfig.acp + "/api/launcher/anmeldung";
  anfrage.json_koerper(json{{"geheimnis", eigene.geheimnis}});

  netz::HttpAntwort antwort;
  for (;;) {
    // The deadline counts from the start recorded by anmeldung_starten, not from this call: with
    // 600 s, a wait begun 590 s after the start has about 10 s of polls left.
    if (uhr.jetzt() - eigene.start > anmeldung_frist) return fehler("zeitlimit");
    uhr.schlafen(takt);
    // Before each poll the slot must still hold this same secret; a newer start or a reset slot
    // ends this wait with "abgeloest".
    auto gleich = gesperrt(anmeldung_sperre, [&] {
      return laufende_anmeldung && laufende_anmeldung->geheimnis == eigene.geheimnis;
    });
    if (!gleich) return fehler(gleich.error());
    if (!*gleich) return fehler("abgeloest");

    auto gesendet = verbindung.senden(client, anfrage);
    // A failed send and a 202 both mean another pause and another poll; only a 200 leaves the
    // loop.
    if (!gesendet || gesendet->status == 202) continue;
    if (gesendet->status == 404) return fehler("nicht_bereit");
    if (gesendet->status == 410) return fehler("abgelaufen");
    if (gesendet->status != 200) return fehler("Status " + std::to_string(gesendet->status));
    antwort = std::move(*gesendet);
    break;
  }

  auto dokument = acp_json(antwort.koerper, anfrage.url);
  if (!dokument) return fehler(dokument.error());
  const auto it = dokument->is_object() ? dokument->find("token") : dokument->end();
  // Without a "token" string that passes sitzungstoken_gueltig nothing is stored and the slot
  // stays pending.
  if (it == dokument->end() || !it->is_string() || !sitzungstoken_gueltig(it->get_ref<const std::string&>())) {
    return fehler("kein_token");
  }
  if (auto r = sitzung_schreiben(u, it->get_ref<const std::string&>()); !r) return fehler(r.error());
  // The slot is cleared only after the token is written, so a failed write leaves the sign-in
  // pending for another wait.
  if (auto r = gesperrt(anmeldung_sperre, [] { laufende_anmeldung.reset(); }); !r) return fehler(r.error());
  hauptfenster_vor(u);
  return {};
}

Ergebnis<Wert> befehl_anmelden_start(const Argumente&, Umgebung& u) {
  auto kurz = anmeldung_starten(u, echte_anmeldeuhr());
  if (!kurz) return fehler(kurz.error());
  return Wert{json(*kurz)};
}

Ergebnis<Wert> befehl_anmelden_warten(const Argumente&, Umgebung& u) {
  if (auto r = anmeldung_abwarten(u, echte_anmeldeuhr(), anmeldung_takt); !r) return fehler(r.error());
  return Wert{json(nullptr)};
}

}  // namespace zn

namespace zn::test {
void anmeldung_zuruecksetzen() {
  std::lock_guard lock(anmeldung_sperre);
  laufende_anmeldung.reset();
}
}  // namespace zn::test
