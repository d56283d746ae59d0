// zenaris-vorab: one pre-download run from the command line, for the demo, the
// benchmarks and tests that stop a run by killing its process.
//
//   zenaris-vorab --dienste ORIGIN --token TOKEN --ziel ORDNER --stand ORDNER
//                 [--pakete ORDNER] [--parallel N] [--grenze-mb N] [--tief] [--still]
//
// Fetches the index from ORIGIN's portal ("/api/oeffentlich/launcher/vorab") with the
// session token, downloads into ORDNER (its parent gets the work folder
// ".zenaris-vorab") and keeps the state files in the folder given by --stand. Prints
// one line per progress report (unless --still) and the final record as JSON; exits 0
// when the run ends with phase "fertig".
#include <cstdio>
#include <iostream>
#include <string>

#include "basis/pool.hpp"
#include "netz/http.hpp"
#include "plattform/plattform.hpp"
#include "vorab/formate.hpp"
#include "vorab/meldung.hpp"
#include "vorab_kern/lauf.hpp"

namespace {

using namespace zn;

std::string mb(std::uint64_t bytes) {
  char puffer[32];
  std::snprintf(puffer, sizeof puffer, "%.1f", static_cast<double>(bytes) / 1e6);
  std::string s = puffer;
  for (char& c : s) {
    if (c == '.') c = ',';
  }
  return s;
}

Ergebnis<Index> index_holen(const std::string& dienste, const std::string& token) {
  netz::Client client;
  client.gesamt = std::chrono::seconds(10);
  netz::kennung_setzen(client);
  netz::Anfrage a;
  a.url = dienste + "/api/oeffentlich/launcher/vorab";
  a.bearer = token;
  auto antwort = netz::senden(client, a);
  if (!antwort) return fehler("offline");
  if (antwort->status != 200) return fehler("Status " + std::to_string(antwort->status));
  auto index = index_text_lesen(antwort->koerper);
  if (!index) return fehler("index: " + index.error());
  // Content only from the service's own download location.
  if (!index->basis.starts_with(dienste + "/vorab/")) return fehler("basis");
  return index;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dienste, token, ziel, stand, pakete;
  Einstellung einstellung;
  bool tief = false;
  bool still = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto wert = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    try {
      if (a == "--dienste") dienste = wert();
      else if (a == "--token") token = wert();
      else if (a == "--ziel") ziel = wert();
      else if (a == "--stand") stand = wert();
      else if (a == "--pakete") pakete = wert();
      else if (a == "--parallel") einstellung.parallel = std::stoull(wert());
      else if (a == "--grenze-mb") einstellung.grenze_mb = std::stoull(wert());
      else if (a == "--tief") tief = true;
      else if (a == "--still") still = true;
      else throw std::invalid_argument(a);
    } catch (const std::exception&) {
      std::cerr << "Unbekanntes oder falsches Argument: " << a << "\n";
      return 2;
    }
  }
  if (dienste.empty() || token.empty() || ziel.empty() || stand.empty()) {
    std::cerr << "Aufruf: zenaris-vorab --dienste ORIGIN --token TOKEN --ziel ORDNER --stand ORDNER "
                 "[--pakete ORDNER] [--parallel N] [--grenze-mb N] [--tief] [--still]\n";
    return 2;
  }
  if (einstellung.grenze_mb == 0u) einstellung.grenze_mb.reset();

  Pool pool(16);
  LaufKonfig konfig{
      .ziel = std::filesystem::absolute(ziel),
      .pakete = pakete.empty() ? std::nullopt : std::optional(std::filesystem::absolute(pakete)),
      .stand_ordner = std::filesystem::absolute(stand),
      .einstellung = einstellung,
      .tief = tief,
      .index_holen = [&] { return index_holen(dienste, token); },
      .melden =
          [still](const VorabMeldung& m) {
            if (still) return;
            if (m.phase == "laden") {
              std::printf("laden %s von %s MB, %llu/%llu Dateien, %s MB/s\n", mb(m.geladen).c_str(),
                          mb(m.gesamt).c_str(), static_cast<unsigned long long>(m.dateien_fertig),
                          static_cast<unsigned long long>(m.dateien_gesamt), mb(static_cast<std::uint64_t>(m.tempo)).c_str());
            } else {
              std::printf("%s %s geprüft %llu/%llu\n", m.phase.c_str(), m.text.c_str(),
                          static_cast<unsigned long long>(m.geprueft), static_cast<unsigned long long>(m.zu_pruefen));
            }
            std::fflush(stdout);
          },
      .pause = std::make_shared<std::atomic<bool>>(false),
      .plattform = plattform::system(),
      .blockierend = pool,
  };
  auto ende = vorab_kern_lauf(konfig);
  if (!ende) {
    std::printf("%s\n", json{{"phase", ende.error().starts_with("voll") ? "voll" : "fehler"}, {"text", ende.error()}}.dump().c_str());
    return 1;
  }
  std::printf("%s\n", meldung_json(*ende).dump().c_str());
  return ende->phase == "fertig" ? 0 : 1;
}
