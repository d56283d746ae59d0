// The community web site's update manifests and the signed launcher files they name.
// The files are signed in minisign's format with a test key pair derived from a fixed
// seed (never the production key); GET /_update/schluessel answers its public key in the
// form the configuration carries. Nothing newer is offered at first; POST /_update changes
// what is offered (unnamed fields take their first values, the version 0.8.14):
//   {"version", "notes", "pflicht", "min_version", "groesse", "falscher_schluessel",
//    "manipuliert", "verfahren": "ED" (prehashed, default) or "Ed", "datei"}.
// "datei" names a file on this machine (a launcher build of that version) that is offered
// instead of the generated script; it is read once, when the offer is posted.
#include <sodium.h>

#include <array>
#include <cstdlib>
#include <memory>

#include "basis/datei.hpp"
#include "huelle/gemeinsam/minisign.hpp"
#include "standin.hpp"

namespace zn::standin {

namespace {

struct Schluesselpaar {
  std::array<unsigned char, 8> id{};
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> oeffentlich{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> geheim{};
};

Schluesselpaar aus_saat(unsigned char saat_byte, unsigned char id_byte) {
  if (sodium_init() < 0) std::abort();
  Schluesselpaar p;
  std::array<unsigned char, crypto_sign_SEEDBYTES> saat{};
  saat.fill(saat_byte);
  crypto_sign_seed_keypair(p.oeffentlich.data(), p.geheim.data(), saat.data());
  for (std::size_t i = 0; i < p.id.size(); ++i) p.id[i] = static_cast<unsigned char>(id_byte + i);
  return p;
}

const Schluesselpaar& testschluessel() {
  static const Schluesselpaar p = aus_saat(0x5a, 0x10);
  return p;
}
const Schluesselpaar& fremdschluessel() {
  static const Schluesselpaar p = aus_saat(0xa5, 0x80);
  return p;
}

std::string hex_gross(const std::array<unsigned char, 8>& id) {
  static constexpr char ziffern[] = "0123456789ABCDEF";
  std::string aus;
  for (auto it = id.rbegin(); it != id.rend(); ++it) {
    aus.push_back(ziffern[*it >> 4]);
    aus.push_back(ziffern[*it & 15]);
  }
  return aus;
}

std::string bytes(const unsigned char* p, std::size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// The Base64 form of the public-key file (comment line and key line).
std::string oeffentlicher_schluessel(const Schluesselpaar& p) {
  const std::string datei = "untrusted comment: minisign public key " + hex_gross(p.id) + "\n" +
                            base64_schreiben("Ed" + bytes(p.id.data(), 8) + bytes(p.oeffentlich.data(), 32)) + "\n";
  return base64_schreiben(datei);
}

// The Base64 form of a ".minisig" file for `daten`.
std::string signieren(const Schluesselpaar& p, const std::string& daten, const std::string& datei, bool vorab_hash) {
  unsigned char sig[crypto_sign_BYTES];
  if (vorab_hash) {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(daten.data()), daten.size(),
                       nullptr, 0);
    crypto_sign_detached(sig, nullptr, digest, sizeof digest, p.geheim.data());
  } else {
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(daten.data()), daten.size(),
                         p.geheim.data());
  }
  const std::string kommentar = "timestamp:1765670400\tfile:" + datei;
  std::string gedeckt = bytes(sig, sizeof sig) + kommentar;
  unsigned char global[crypto_sign_BYTES];
  crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(gedeckt.data()), gedeckt.size(),
                       p.geheim.data());
  const std::string text = "untrusted comment: signature from zenaris-standin secret key\n" +
                           base64_schreiben(std::string(vorab_hash ? "ED" : "Ed") + bytes(p.id.data(), 8) +
                                            bytes(sig, sizeof sig)) +
                           "\ntrusted comment: " + kommentar + "\n" + base64_schreiben(bytes(global, sizeof global)) +
                           "\n";
  return base64_schreiben(text);
}

// Until a test or the demo offers a newer one, the manifest names the launcher's own
// version: no update.
struct Angebot {
  std::string version = "0.8.13";
  std::string notizen = "- Schnellerer Start\n- Neue Kasse";
  json pflicht = false;
  json min_version = nullptr;
  std::size_t groesse = 600 * 1024;
  bool falscher_schluessel = false;
  bool manipuliert = false;
  bool vorab_hash = true;
  std::shared_ptr<const std::string> datei;  // a posted file, served as it is
};

// The file: a small shell script that names its version (and, when started with
// ZN_NEUSTART_MARKE set, leaves that file behind), padded with comment lines.
std::string skript(const Angebot& a) {
  const std::string kopf = "#!/bin/sh\necho 'ZENARIS Launcher " + a.version +
                           "'\n[ -n \"$ZN_NEUSTART_MARKE\" ] && echo " + a.version + " > \"$ZN_NEUSTART_MARKE\"\nexit 0\n";
  std::string s = kopf;
  std::size_t zeile = 0;
  while (s.size() < a.groesse) s += "# Fuellzeile " + std::to_string(zeile++) + " ................................\n";
  if (s.size() > a.groesse && a.groesse > kopf.size()) {
    s.resize(a.groesse);
    s.back() = '\n';
  }
  return s;
}

// The offered file: the posted one, else the script.
std::shared_ptr<const std::string> artefakt(const Angebot& a) {
  return a.datei ? a.datei : std::make_shared<const std::string>(skript(a));
}

std::string dateiname(const Angebot& a) { return "zenaris-launcher-" + a.version; }

}  // namespace

void routen_update(Standin& s) {
  auto angebot = std::make_shared<Angebot>();

  auto manifest = [&s, angebot](const httplib::Request&, httplib::Response& res) {
    Angebot a;
    {
      std::lock_guard lock(s.sperre);
      a = *angebot;
    }
    const auto inhalt = artefakt(a);
    const Schluesselpaar& p = a.falscher_schluessel ? fremdschluessel() : testschluessel();
    json m{{"version", a.version},
           {"notes", a.notizen},
           {"pub_date", "2026-12-14T08:00:00Z"},
           {"pflicht", a.pflicht},
           {"platforms",
            {{"linux-x86_64",
              {{"url", s.ursprung + "/launcher/dateien/" + dateiname(a)},
               {"signature", signieren(p, *inhalt, dateiname(a), a.vorab_hash)}}}}}};
    if (!a.min_version.is_null()) m["min_version"] = a.min_version;
    res.set_content(m.dump(), "application/json");
  };
  s.server.Get("/launcher/latest.json", manifest);
  s.server.Get("/zenaris-vorschau/launcher/latest.json", manifest);

  s.server.Get(R"(/launcher/dateien/zenaris-launcher-(.+))", [&s, angebot](const httplib::Request& req,
                                                                          httplib::Response& res) {
    Angebot a;
    {
      std::lock_guard lock(s.sperre);
      a = *angebot;
    }
    if (req.matches[1] != a.version) {
      res.status = 404;
      return;
    }
    std::string inhalt = *artefakt(a);
    if (a.manipuliert) inhalt[inhalt.size() / 2] ^= 0x20;
    res.set_content(inhalt, "application/octet-stream");
  });

  s.server.Get("/_update/schluessel", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(oeffentlicher_schluessel(testschluessel()), "text/plain");
  });

  s.server.Post("/_update", [&s, angebot](const httplib::Request& req, httplib::Response& res) {
    auto j = json_lesen(req.body);
    if (!j || !j->is_object()) {
      res.status = 400;
      return;
    }
    Angebot a;
    if (auto it = j->find("datei"); it != j->end()) {
      Ergebnis<std::string> gelesen = fehler("datei ist kein Text");
      if (it->is_string()) gelesen = datei_lesen(it->get<std::string>());
      if (!gelesen || gelesen->empty()) {
        res.status = 400;
        res.set_content(gelesen ? "datei ist leer" : gelesen.error(), "text/plain");
        return;
      }
      a.datei = std::make_shared<const std::string>(std::move(*gelesen));
    }
    std::lock_guard lock(s.sperre);
    a.version = j->value("version", std::string("0.8.14"));
    a.notizen = j->value("notes", a.notizen);
    if (j->contains("pflicht")) a.pflicht = (*j)["pflicht"];
    if (j->contains("min_version")) a.min_version = (*j)["min_version"];
    a.groesse = j->value("groesse", a.groesse);
    a.falscher_schluessel = j->value("falscher_schluessel", false);
    a.manipuliert = j->value("manipuliert", false);
    a.vorab_hash = j->value("verfahren", std::string("ED")) != "Ed";
    *angebot = a;
    res.status = 204;
  });
}

}  // namespace zn::standin
