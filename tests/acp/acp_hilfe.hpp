// Test surroundings of the account client: in the test process with a shell that
// records window requests, and through the bridge against the stand-in services.
#pragma once

#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "basis/datei.hpp"
#include "hilfe/hilfe.hpp"
#include "huelle/huelle.hpp"
#include "laufzeit/konfiguration.hpp"

namespace zn::test {

// A shell with the window `main` that records what is asked of it.
class FensterHuelle final : public Huelle {
 public:
  bool hat_fenster = true;

  bool fenster_da(std::string_view label) override { return hat_fenster && label == "main"; }
  Ergebnis<bool> fenster_hat_fokus(std::string_view) override { return false; }
  Ergebnis<> fenster_aufmerksamkeit(std::string_view l) override { return merken("aufmerksamkeit", l); }
  Ergebnis<> fenster_wiederherstellen(std::string_view l) override { return merken("wiederherstellen", l); }
  Ergebnis<> fenster_zeigen(std::string_view l) override { return merken("zeigen", l); }
  Ergebnis<> fenster_fokussieren(std::string_view l) override { return merken("fokussieren", l); }
  Ergebnis<> hinweis_zeigen(const std::string&, const std::string&) override { return {}; }
  void ereignis_senden(std::string_view, const geordnet&) override {}

  // "wiederherstellen main", "fokussieren main", … in call order.
  std::vector<std::string> gesehen() {
    std::lock_guard lock(sperre_);
    return aufrufe_;
  }

 private:
  Ergebnis<> merken(const char* was, std::string_view label) {
    std::lock_guard lock(sperre_);
    aufrufe_.push_back(std::string(was) + " " + std::string(label));
    return {};
  }
  std::mutex sperre_;
  std::vector<std::string> aufrufe_;
};

// The test process's surroundings pointed at `dienste`: the local application data
// folder is the temp folder, and commands run with a window `main`.
struct TestUmgebung : Testumgebung {
  explicit TestUmgebung(const std::string& dienste) {
    konfig = konfiguration_mit_diensten(konfig, dienste);
    plattform.appdaten = daten.pfad();
  }
  std::filesystem::path datenordner() const { return daten.pfad() / konfig.kennung; }

  FensterHuelle fenster;
  Umgebung u{fenster, plattform, konfig, laufzeit};
};

// One stand-in per test suite; a fresh bridge (own data folder, opener written to a
// file) per test.
struct BrueckenTest : ::testing::Test {
  static Standin& standin() {
    static Standin s;
    return s;
  }
  void SetUp() override { standin().zuruecksetzen(); }

  std::filesystem::path datei(const std::string& name) const { return b.datenordner() / name; }
  bool da(const std::string& name) const { return std::filesystem::exists(datei(name)); }
  void ablegen(const std::string& name, const std::string& inhalt) {
    std::filesystem::create_directories(b.datenordner());
    ASSERT_TRUE(datei_schreiben(datei(name), inhalt));
  }
  // What the bridge's opener was asked to open, in order.
  std::vector<std::string> geoeffnet() const {
    std::vector<std::string> zeilen;
    auto text = datei_lesen(oeffner / "geoeffnet.txt");
    if (!text) return zeilen;
    std::string_view rest = *text;
    while (!rest.empty()) {
      const auto lf = rest.find('\n');
      zeilen.emplace_back(rest.substr(0, lf));
      if (lf == std::string_view::npos) break;
      rest.remove_prefix(lf + 1);
    }
    return zeilen;
  }
  // The requests the stand-in received on a path.
  json angekommen(const std::string& pfad) { return standin().protokoll(pfad); }

  // Fresh tokens of the right form for each test (the stand-in accepts any token it has
  // not revoked, and a test's sign-out revokes only its own).
  static std::string zufallstoken(const std::string& praefix) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device zufall;
    std::string t = praefix;
    while (t.size() < 48) t += alphabet[zufall() % (sizeof alphabet - 1)];
    return t;
  }
  const std::string sitzungstoken = zufallstoken("sitzung-");
  const std::string kontotoken = zufallstoken("zk_konto-");

  TempOrdner oeffner;
  Bruecke b{standin().ursprung(), {"--oeffner", (oeffner / "geoeffnet.txt").string()}};
};


}  // namespace zn::test
