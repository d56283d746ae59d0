/*
 * Checks for, downloads and installs a launcher update. update_pruefen asks each endpoint in turn
 * with a short-timeout client and parses the answer with manifest_lesen, then uses
 * version_vergleichen to decide whether to return an offer. That offer feeds update_laden, which
 * streams the file into memory, reports progress, and checks the length and the minisign
 * signature. update_installieren then writes the verified bytes beside the target and renames them
 * over it. The functions share no state; each call stands alone.
 */
#include "huelle/gemeinsam/update.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "basis/datei.hpp"
#include "huelle/gemeinsam/minisign.hpp"
#include "netz/http.hpp"

namespace zn {

namespace {

// The updater's own client: no user agent of the launcher's commands.
netz::Client update_client(bool herunterladen) {
  // Both kinds of request get 15 seconds to connect; a download sets datenwarten instead of a
  // total limit gesamt, while a manifest check is bounded to 20 seconds overall.
  netz::Client c;
  c.verbinden = std::chrono::seconds(15);
  if (herunterladen) {
    c.datenwarten = std::chrono::seconds(30);
  } else {
    c.gesamt = std::chrono::seconds(20);
  }
  return c;
}

// Each part takes the leading digits, then skips to the next '.', '+' or '-' and past it; missing
// parts stay 0. Examples: "2.10" gives {2,10,0}, and "1.2-rc.1" gives {1,2,0}, because "rc" has no
// digits.
std::array<long, 3> teile(std::string_view v) {
  std::array<long, 3> t{0, 0, 0};
  std::size_t i = 0;
  for (auto& teil : t) {
    long n = 0;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') n = n * 10 + (v[i++] - '0');
    teil = n;
    while (i < v.size() && v[i] != '.' && v[i] != '+' && v[i] != '-') ++i;
    if (i < v.size()) ++i;
  }
  return t;
}

std::string text_feld(const json& j, const char* name) {
  if (auto it = j.find(name); it != j.end() && it->is_string()) return it->get<std::string>();
  return {};
}

}  // namespace

// The first differing part decides, numerically: "1.10.0" against "1.9.9" gives 1, since 10 > 9.
int version_vergleichen(std::string_view a, std::string_view b) {
  const auto ta = teile(a);
  const auto tb = teile(b);
  for (int i = 0; i < 3; ++i) {
    if (ta[i] != tb[i]) return ta[i] < tb[i] ? -1 : 1;
  }
  return 0;
}

Ergebnis<UpdateAngebot> manifest_lesen(const json& m, std::string_view aktuelle_version) {
  if (!m.is_object()) return fehler("Update-Manifest ist kein Objekt");
  UpdateAngebot a;
  a.version = text_feld(m, "version");
  // A leading 'v' is dropped so "v1.2.0" compares like "1.2.0"; a version of just "v" then counts
  // as missing.
  if (a.version.starts_with('v')) a.version.erase(0, 1);
  if (a.version.empty()) return fehler("Update-Manifest ohne version");
  a.aktuelle_version = aktuelle_version;
  a.notizen = text_feld(m, "notes");
  a.datum = text_feld(m, "pub_date");
  const auto plattformen = m.find("platforms");
  if (plattformen == m.end() || !plattformen->is_object()) return fehler("Update-Manifest ohne platforms");
  const auto eintrag = plattformen->find(std::string(update_plattform));
  if (eintrag == plattformen->end() || !eintrag->is_object()) {
    return fehler("Update-Manifest ohne Eintrag für " + std::string(update_plattform));
  }
  a.url = text_feld(*eintrag, "url");
  a.signatur = text_feld(*eintrag, "signature");
  if (a.url.empty() || a.signatur.empty()) return fehler("Update-Manifest ohne url oder signature");
  // The whole manifest is kept, including fields this reader does not interpret.
  a.roh = m;
  return a;
}

Ergebnis<std::optional<UpdateAngebot>> update_pruefen(const std::vector<std::string>& endpunkte,
                                                      std::string_view aktuelle_version) {
  // This message is the result when `endpunkte` is empty.
  std::string letzter_fehler = "keine Update-Adresse konfiguriert";
  for (const auto& url : endpunkte) {
    netz::Anfrage anfrage;
    anfrage.url = url;
    anfrage.kopf.emplace_back("Accept", "application/json");
    auto antwort = netz::senden(update_client(false), anfrage);
    if (!antwort) {
      letzter_fehler = antwort.error();
      continue;
    }
    if (antwort->status < 200 || antwort->status > 299) {
      letzter_fehler = url + ": Status " + std::to_string(antwort->status);
      continue;
    }
    auto manifest = json_lesen(antwort->koerper);
    if (!manifest) {
      letzter_fehler = url + ": " + manifest.error();
      continue;
    }
    auto angebot = manifest_lesen(*manifest, aktuelle_version);
    if (!angebot) {
      letzter_fehler = url + ": " + angebot.error();
      continue;
    }
    // The first readable manifest decides even when it is not newer: later endpoints are not
    // asked.
    if (version_vergleichen(angebot->version, aktuelle_version) <= 0) return std::optional<UpdateAngebot>{};
    return std::optional<UpdateAngebot>{std::move(*angebot)};
  }
  return fehler(letzter_fehler);
}

Ergebnis<std::string> update_laden(const UpdateAngebot& angebot, std::string_view schluessel_text,
                                   const FortschrittMelden& melden) {
  // The key is read first: without a usable key nothing is downloaded.
  auto schluessel = minisign_schluessel_lesen(schluessel_text);
  if (!schluessel) return fehler("minisign: " + schluessel.error());

  std::string daten;
  std::optional<std::uint64_t> erwartet;
  netz::Sitzung sitzung;
  netz::Anfrage anfrage;
  anfrage.url = angebot.url;
  auto antwort = sitzung.streamen(
      update_client(true), anfrage,
      [&](const netz::HttpAntwort& kopf) {
        // A non-2xx status refuses the body before "Started" is reported; the status is checked
        // again once streamen returns.
        if (kopf.status < 200 || kopf.status > 299) return false;
        std::uint64_t gesamt = 0;
        if (auto laenge = kopf.kopf_wert("content-length")) {
          try {
            // An unreadable length leaves the total at 0 and `erwartet` empty, so the completeness
            // check below is skipped.
            gesamt = std::stoull(*laenge);
            erwartet = gesamt;
          } catch (...) {
          }
        }
        melden({"Started", gesamt});
        return true;
      },
      [&](std::string_view stueck) {
        daten.append(stueck);
        // Each report carries this piece's length, not a running total.
        melden({"Progress", stueck.size()});
        return true;
      });
  if (!antwort) return fehler("Download fehlgeschlagen: " + antwort.error());
  if (antwort->status < 200 || antwort->status > 299) {
    return fehler("Download fehlgeschlagen: Status " + std::to_string(antwort->status));
  }
  // The byte count is checked before the signature, giving a clearer error for a cut-off transfer.
  if (erwartet && daten.size() != *erwartet) {
    return fehler("Download unvollständig: " + std::to_string(daten.size()) + " von " +
                  std::to_string(*erwartet) + " Bytes");
  }
  if (auto geprueft = minisign_pruefen(*schluessel, angebot.signatur, daten); !geprueft) {
    return fehler("minisign: " + geprueft.error());
  }
  // "Finished" is reported only after the signature holds.
  melden({"Finished", 0});
  return daten;
}

Ergebnis<> update_installieren(const std::filesystem::path& ziel, std::string_view inhalt) {
  if (inhalt.empty()) return fehler("Update-Datei ist leer");
  // Written and made executable beside the target, then renamed over it: a start of the
  // launcher at any moment finds the old program or the whole new one.
  const std::filesystem::path tmp = ziel.string() + ".tmp";
  auto r = datei_schreiben(tmp, inhalt);
  // Each step runs only if the previous one succeeded. On any failure the temporary file is
  // removed and `ziel` is left as it was.
  if (r && ::chmod(tmp.c_str(), 0755) != 0) r = fehler(tmp.string() + ": " + systemfehler(errno));
  if (r && ::rename(tmp.c_str(), ziel.c_str()) != 0) r = fehler(ziel.string() + ": " + systemfehler(errno));
  if (!r) ::unlink(tmp.c_str());
  return r;
}

}  // namespace zn
