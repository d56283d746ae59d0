// In-process surroundings for the account client: a fake platform whose local data
// folder is a temp folder, a shell that records window requests, and the configuration
// pointed at the stand-in services.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "hilfe/hilfe.hpp"
#include "huelle/huelle.hpp"
#include "main/konfiguration.hpp"
#include "main/umgebung.hpp"
#include "plattform/fake.hpp"

namespace zn::test {

class TestHuelle final : public Huelle {
 public:
  bool hat_fenster = true;
  std::mutex sperre;
  std::vector<std::string> aufrufe;  // "wiederherstellen main", "fokussieren main", …

  bool fenster_da(std::string_view label) override { return hat_fenster && label == "main"; }
  Ergebnis<bool> fenster_hat_fokus(std::string_view) override { return false; }
  Ergebnis<> fenster_aufmerksamkeit(std::string_view l) override { return merken("aufmerksamkeit", l); }
  Ergebnis<> fenster_wiederherstellen(std::string_view l) override { return merken("wiederherstellen", l); }
  Ergebnis<> fenster_zeigen(std::string_view l) override { return merken("zeigen", l); }
  Ergebnis<> fenster_fokussieren(std::string_view l) override { return merken("fokussieren", l); }
  Ergebnis<> hinweis_zeigen(const std::string&, const std::string&) override { return {}; }
  void ereignis_senden(std::string_view, const json&) override {}

  std::vector<std::string> gesehen() {
    std::lock_guard lock(sperre);
    return aufrufe;
  }

 private:
  Ergebnis<> merken(const char* was, std::string_view label) {
    std::lock_guard lock(sperre);
    aufrufe.push_back(std::string(was) + " " + std::string(label));
    return {};
  }
};

struct TestUmgebung {
  explicit TestUmgebung(const std::string& dienste)
      : konfig(konfiguration_mit_diensten(konfiguration_standard(), dienste)) {
    plattform.appdaten = ordner.pfad() / "appdaten";
  }
  std::filesystem::path datenordner() const { return ordner.pfad() / "appdaten" / konfig.kennung; }

  TempOrdner ordner;
  plattform::FakePlattform plattform;
  TestHuelle huelle;
  Konfiguration konfig;
  Laufzeit laufzeit;
  Umgebung u{huelle, plattform, konfig, laufzeit};
};

}  // namespace zn::test
