// hinweis_senden: cutting by code points, the attention request, the notice's failure.
#include <gtest/gtest.h>

#include "kern/kern_befehle.hpp"
#include "main/befehle.hpp"
#include "plattform/fake.hpp"

namespace zn {
namespace {

// Records notices and attention requests. The test sets fokus and hinweis_ergebnis to choose what
// the shell answers.
class MerkHuelle final : public Huelle {
 public:
  bool fenster = true;
  Ergebnis<bool> fokus = false;
  Ergebnis<> hinweis_ergebnis{};
  int aufmerksamkeit = 0;
  std::vector<std::pair<std::string, std::string>> hinweise;

  // Only the label main exists, and only while fenster is true.
  bool fenster_da(std::string_view label) override { return fenster && label == "main"; }
  Ergebnis<bool> fenster_hat_fokus(std::string_view) override { return fokus; }
  Ergebnis<> fenster_aufmerksamkeit(std::string_view) override {
    ++aufmerksamkeit;
    return fehler("geht nicht");  // a failure here is ignored
  }
  Ergebnis<> fenster_wiederherstellen(std::string_view) override { return {}; }
  Ergebnis<> fenster_zeigen(std::string_view) override { return {}; }
  Ergebnis<> fenster_fokussieren(std::string_view) override { return {}; }
  Ergebnis<> hinweis_zeigen(const std::string& t, const std::string& x) override {
    hinweise.emplace_back(t, x);
    return hinweis_ergebnis;
  }
  void ereignis_senden(std::string_view, const geordnet&) override {}
};

struct HinweisAufbau {
  MerkHuelle huelle;
  plattform::FakePlattform plattform;
  Konfiguration konfig = konfiguration_standard();
  Laufzeit laufzeit;
  Umgebung u{huelle, plattform, konfig, laufzeit};

  Ergebnis<Wert> senden(const std::string& titel, const std::string& text) {
    // Goes through the command table and its argument parser before the body runs. befehl_finden
    // must find the name, because its result is dereferenced.
    auto a = argumente_lesen(*befehl_finden("hinweis_senden"), json{{"titel", titel}, {"text", text}});
    return befehl_hinweis_senden(*a, u);
  }
};

std::string wiederholt(const std::string& zeichen, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += zeichen;
  return s;
}

// The title is cut to 64 code points and the text to 200. 100 ä (200 bytes) become 64 ä, and 250 €
// (750 bytes) become 200 €.
TEST(HinweisSenden, KapptTitelUndTextNachZeichenNichtBytes) {
  HinweisAufbau a;
  ASSERT_TRUE(a.senden(wiederholt("ä", 100), wiederholt("€", 250)).has_value());
  ASSERT_EQ(a.huelle.hinweise.size(), 1u);
  EXPECT_EQ(a.huelle.hinweise[0].first, wiederholt("ä", 64));
  EXPECT_EQ(a.huelle.hinweise[0].second, wiederholt("€", 200));

  // Empty strings pass through unchanged and still produce a notice.
  ASSERT_TRUE(a.senden("", "").has_value());
  EXPECT_EQ(a.huelle.hinweise[1], (std::pair<std::string, std::string>{"", ""}));
  // A four-byte emoji in a short text stays whole.
  ASSERT_TRUE(a.senden("kurz", "😀 ok").has_value());
  EXPECT_EQ(a.huelle.hinweise[2].second, "😀 ok");
}

// Attention is asked for only when the main window exists and does not report focus. A failed
// focus query counts as no focus. The attention call always fails here, yet the command still
// succeeds and the notice is still shown.
TEST(HinweisSenden, AufmerksamkeitNurOhneFokus) {
  struct Fall {
    bool fenster;
    Ergebnis<bool> fokus;
    int aufmerksamkeit;
  };
  const std::vector<Fall> faelle = {
      {true, false, 1},
      {true, true, 0},
      {true, fehler("unbekannt"), 1},
      {false, false, 0},
  };
  for (const auto& f : faelle) {
    HinweisAufbau a;
    a.huelle.fenster = f.fenster;
    a.huelle.fokus = f.fokus;
    auto r = a.senden("t", "x");
    EXPECT_TRUE(r.has_value());
    EXPECT_EQ(a.huelle.aufmerksamkeit, f.aufmerksamkeit);
    EXPECT_EQ(a.huelle.hinweise.size(), 1u);
  }
}

TEST(HinweisSenden, FehlerDesDienstesWirdDurchgereicht) {
  HinweisAufbau a;
  // A failure of the notice itself comes back unchanged as the command's error.
  a.huelle.hinweis_ergebnis = fehler("The name org.freedesktop.Notifications was not provided");
  auto r = a.senden("t", "x");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "The name org.freedesktop.Notifications was not provided");
}

}  // namespace
}  // namespace zn
