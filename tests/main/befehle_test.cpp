// The dispatcher's table and argument reader: every one of the 42 schemas, the failure
// texts, and dispatch through the bridge over loopback.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "hilfe/hilfe.hpp"
#include "main/befehle.hpp"

namespace zn {
namespace {

using T = Typ;

// One row of the interface the page expects: name, kind and parameters in the order the reader
// checks them. The order matters, because the table test compares index by index and a missing-key
// error names the first required key in this order.
struct Erwartet {
  std::string name;
  Art art;
  std::vector<std::pair<std::string, Typ>> params;
};

// The command interface as the page relies on it.
const std::vector<Erwartet> schnittstelle = {
    {"status", Art::async, {}},
    {"hinweis_senden", Art::async, {{"titel", T::text}, {"text", T::text}}},
    {"oeffnen", Art::sync, {{"url", T::text}}},
    {"faehigkeiten", Art::sync, {}},
    {"kasse_oeffnen", Art::async, {{"url", T::text}}},
    {"kasse_schliessen", Art::async, {}},
    {"kasse_offen", Art::async, {}},
    {"konto_da", Art::sync, {}},
    {"angemeldet", Art::sync, {}},
    {"konto", Art::async, {{"methode", T::text}, {"pfad", T::text}, {"daten", T::json_opt}}},
    {"sternwacht", Art::async, {{"methode", T::text}, {"pfad", T::text}, {"daten", T::json_opt}, {"q", T::text_opt}}},
    {"news", Art::async, {}},
    {"tickets", Art::async, {}},
    {"ich", Art::async, {{"pruefen", T::wahr}}},
    {"steam_verknuepfen", Art::async, {}},
    {"abmelden", Art::async, {}},
    {"anmelden_start", Art::sync, {}},
    {"anmelden_warten", Art::async, {}},
    {"bericht_fehler", Art::async,
     {{"phase", T::text}, {"typ", T::text}, {"nachricht", T::text}, {"stack", T::text}, {"sprache", T::text}}},
    {"bericht_start", Art::async, {{"sprache", T::text}}},
    {"berichte_einstellen", Art::sync, {{"an", T::wahr}}},
    {"berichte_an", Art::sync, {}},
    {"spielberichte", Art::sync, {{"an", T::wahr_opt}}},
    {"spielen", Art::sync, {{"ziel", T::text_opt}}},
    {"nanos_store", Art::sync, {}},
    {"nanos_installieren", Art::sync, {}},
    {"nanos_pruefen", Art::sync, {}},
    {"nanos_offen", Art::sync, {}},
    {"abstuerze", Art::sync, {}},
    {"helfer_starten", Art::sync, {{"test", T::wahr}}},
    {"helfer_stoppen", Art::sync, {}},
    {"helfer_status", Art::sync, {}},
    {"helfer_einstellen", Art::sync,
     {{"boost", T::wahr}, {"sprache", T::wahr}, {"taste", T::u32}, {"schwelle", T::u32}, {"nachhall", T::u32},
      {"mitspiel", T::wahr}, {"gewaehlt", T::wahr_opt}}},
    {"system_info", Art::sync, {}},
    {"grafik_status", Art::sync, {}},
    {"grafik_anwenden", Art::sync, {}},
    {"grafik_rueckgaengig", Art::sync, {}},
    {"vorab_stand", Art::async, {}},
    {"vorab_start", Art::sync, {{"tief", T::wahr}}},
    {"vorab_pause", Art::sync, {}},
    {"vorab_einstellen", Art::sync, {{"parallel", T::u64_opt}, {"grenzeMb", T::u64_opt}, {"auto", T::wahr_opt}}},
    {"vorab_ort", Art::sync, {{"ort", T::text_opt}}},
};

// The four optional kinds may be absent or null. Only text, wahr and u32 count as required.
bool optional(Typ t) { return t == T::text_opt || t == T::wahr_opt || t == T::u64_opt || t == T::json_opt; }

// Optional kinds get the same accepted values as their required twins, so a filled argument object
// always exercises the present-value path. u64_opt shares 7 with u32, which fits both ranges.
json gueltiger_wert(Typ t) {
  switch (t) {
    case T::text:
    case T::text_opt: return "x";
    case T::wahr:
    case T::wahr_opt: return true;
    case T::u32:
    case T::u64_opt: return 7;
    case T::json_opt: return json{{"a", 1}};
  }
  // Reached only by a Typ value the switch does not list.
  return nullptr;
}

// A value of the wrong JSON type and how the reader names it.
std::pair<json, std::string> falscher_wert(Typ t) {
  // Each wrong value is paired with the reader's inner message, compared verbatim, so any change
  // to the reader's wording must be mirrored here.
  switch (t) {
    case T::text:
    case T::text_opt: return {json(5), "invalid type: integer `5`, expected a string"};
    case T::wahr:
    case T::wahr_opt: return {json("ja"), "invalid type: string \"ja\", expected a boolean"};
    case T::u32: return {json("1"), "invalid type: string \"1\", expected u32"};
    case T::u64_opt: return {json::array(), "invalid type: sequence, expected u64"};
    case T::json_opt: return {json(), ""};  // any JSON value is accepted
  }
  return {};
}

// Every key is filled, optional ones included, so a test that erases or overwrites one key leaves
// all others valid and the error can only come from that key.
json gueltige_argumente(const Erwartet& e) {
  json o = json::object();
  for (const auto& [k, t] : e.params) o[k] = gueltiger_wert(t);
  return o;
}

// The outer frame every argument error gets. For example, aussen("url", "oeffnen", "x") gives
// "invalid args `url` for command `oeffnen`: x".
std::string aussen(const std::string& key, const std::string& name, const std::string& innen) {
  return "invalid args `" + key + "` for command `" + name + "`: " + innen;
}

// Rows are compared by position, so the same commands in another order also fail. The 16 async
// rows can be counted in schnittstelle above.
TEST(Befehlstabelle, HatGenauDieZweiundvierzigBefehleMitArtUndSchema) {
  const auto tabelle = befehlstabelle();
  ASSERT_EQ(tabelle.size(), 42u);
  ASSERT_EQ(schnittstelle.size(), 42u);
  std::set<std::string_view> namen;
  int async = 0;
  for (std::size_t i = 0; i < tabelle.size(); ++i) {
    const auto& b = tabelle[i];
    const auto& e = schnittstelle[i];
    namen.insert(b.name);
    EXPECT_EQ(b.name, e.name);
    EXPECT_EQ(b.art, e.art) << e.name;
    // A hard stop, so the loop below never indexes b.params past its end.
    ASSERT_EQ(b.params.size(), e.params.size()) << e.name;
    for (std::size_t k = 0; k < e.params.size(); ++k) {
      EXPECT_EQ(b.params[k].schluessel, e.params[k].first) << e.name;
      EXPECT_EQ(b.params[k].typ, e.params[k].second) << e.name << " " << e.params[k].first;
    }
    if (b.art == Art::async) ++async;
  }
  // The set drops repeats, so 42 here means no name occurs twice.
  EXPECT_EQ(namen.size(), 42u);
  EXPECT_EQ(async, 16);
}

TEST(Argumente, GueltigeArgumenteWerdenFuerJedenBefehlGelesen) {
  for (const auto& e : schnittstelle) {
    auto mit_extra = gueltige_argumente(e);
    // A key outside the schema must be ignored rather than rejected.
    mit_extra["unbekannt"] = "wird ignoriert";
    // Dereferencing without a check relies on every listed name being in the table, which the
    // table test proves.
    auto a = argumente_lesen(*befehl_finden(e.name), mit_extra);
    EXPECT_TRUE(a.has_value()) << e.name << ": " << (a ? "" : a.error());
  }
}

TEST(Argumente, FehlenderPflichtschluesselNenntDenErstenInDerReihenfolge) {
  for (const auto& e : schnittstelle) {
    for (const auto& [key, typ] : e.params) {
      if (optional(typ)) continue;
      auto args = gueltige_argumente(e);
      args.erase(key);
      auto a = argumente_lesen(*befehl_finden(e.name), args);
      ASSERT_FALSE(a.has_value()) << e.name << " ohne " << key;
      // The inner text has the form "command <name> missing required key <key>", inside the usual
      // outer frame.
      EXPECT_EQ(a.error(), aussen(key, e.name, "command " + e.name + " missing required key " + key));
    }
    // With every key absent, the first required key in schema order is named.
    for (const auto& [key, typ] : e.params) {
      // This loop only finds the first required key and then breaks. With {}, helfer_einstellen
      // reports boost. Commands whose keys are all optional, such as spielen, make no assertion
      // here.
      if (optional(typ)) continue;
      auto a = argumente_lesen(*befehl_finden(e.name), json::object());
      ASSERT_FALSE(a.has_value());
      EXPECT_EQ(a.error(), aussen(key, e.name, "command " + e.name + " missing required key " + key));
      break;
    }
  }
}

TEST(Argumente, RohdatenScheiternAmErstenSchluessel) {
  for (const auto& e : schnittstelle) {
    // A bytes payload fails at the first key even if that key is optional: spielen reports ziel.
    // Only commands with no parameters accept it, since nothing is read.
    auto a = argumente_lesen(*befehl_finden(e.name), Rohdaten{"\x01\x02"});
    if (e.params.empty()) {
      EXPECT_TRUE(a.has_value()) << e.name;
      continue;
    }
    const std::string key = e.params.front().first;
    ASSERT_FALSE(a.has_value()) << e.name;
    EXPECT_EQ(a.error(), aussen(key, e.name,
                                "command " + e.name + " expected a value for key " + key +
                                    " but the IPC call used a bytes payload"));
  }
}

TEST(Argumente, FalscherTypScheitertMitDerBeschreibungDesLesers) {
  for (const auto& e : schnittstelle) {
    for (const auto& [key, typ] : e.params) {
      auto [wert, beschreibung] = falscher_wert(typ);
      // json_opt takes any JSON value, so it has no wrong value to test.
      if (typ == T::json_opt) continue;
      auto args = gueltige_argumente(e);
      args[key] = wert;
      auto a = argumente_lesen(*befehl_finden(e.name), args);
      ASSERT_FALSE(a.has_value()) << e.name << " " << key;
      EXPECT_EQ(a.error(), aussen(key, e.name, beschreibung));
    }
  }
}

TEST(Argumente, NullUndFehlendZaehlenBeiOptionalenGleich) {
  for (const auto& e : schnittstelle) {
    for (const auto& [key, typ] : e.params) {
      if (!optional(typ)) continue;
      auto args = gueltige_argumente(e);
      // For an optional key, null must read the same as absent.
      args[key] = nullptr;
      auto a = argumente_lesen(*befehl_finden(e.name), args);
      ASSERT_TRUE(a.has_value()) << e.name << " " << key;
      // Each optional key, whatever its kind, is read back through json_opt and must come out
      // empty.
      EXPECT_FALSE(a->json_opt(key).has_value());
    }
  }
  // A required key set to null is a type mismatch, not a missing key.
  auto a = argumente_lesen(*befehl_finden("oeffnen"), json{{"url", nullptr}});
  ASSERT_FALSE(a.has_value());
  // Null is reported as a wrong type, with "null" as the found type.
  EXPECT_EQ(a.error(), aussen("url", "oeffnen", "invalid type: null, expected a string"));
}

// Integer limits: an integer out of range is an "invalid value", while a float is an "invalid
// type" even when its magnitude would fit.
TEST(Argumente, ZahlenbereicheUndBrueche) {
  struct Fall {
    std::string befehl;
    json args;
    std::string fehlertext;  // empty: accepted
  };
  // taste holds the u32 maximum 4294967295 and schwelle the minimum 0. gewaehlt is left out, so
  // the optional path is covered too.
  const json helfer{{"boost", true}, {"sprache", false}, {"taste", 4294967295u}, {"schwelle", 0},
                    {"nachhall", 1},  {"mitspiel", true}};
  // o is taken by value, so each case starts from an unchanged helfer.
  auto mit = [](json o, const std::string& k, json w) {
    o[k] = std::move(w);
    return o;
  };
  // Some edges worth noting. 4294967296 is one past the u32 maximum. grenzeMb at
  // 18446744073709551615 is the u64 maximum and passes. A JSON array instead of an object reads as
  // a missing first key, not as a type error.
  const std::vector<Fall> faelle = {
      {"helfer_einstellen", helfer, ""},
      {"helfer_einstellen", mit(helfer, "taste", 4294967296u),
       aussen("taste", "helfer_einstellen", "invalid value: integer `4294967296`, expected u32")},
      {"helfer_einstellen", mit(helfer, "schwelle", -1),
       aussen("schwelle", "helfer_einstellen", "invalid value: integer `-1`, expected u32")},
      {"helfer_einstellen", mit(helfer, "nachhall", 1.5),
       aussen("nachhall", "helfer_einstellen", "invalid type: floating point `1.5`, expected u32")},
      {"helfer_einstellen", json{{"sprache", true}},
       aussen("boost", "helfer_einstellen", "command helfer_einstellen missing required key boost")},
      {"vorab_einstellen", json{{"parallel", 4.5}},
       aussen("parallel", "vorab_einstellen", "invalid type: floating point `4.5`, expected u64")},
      {"vorab_einstellen", json{{"parallel", -1}},
       aussen("parallel", "vorab_einstellen", "invalid value: integer `-1`, expected u64")},
      {"vorab_einstellen", json{{"grenzeMb", 0}}, ""},
      {"vorab_einstellen", json{{"grenzeMb", 18446744073709551615u}}, ""},
      {"vorab_einstellen", json::object(), ""},
      {"ich", json{{"pruefen", "ja"}}, aussen("pruefen", "ich", "invalid type: string \"ja\", expected a boolean")},
      {"spielen", json::object(), ""},
      {"spielen", json{{"ziel", nullptr}, {"extra", 1}}, ""},
      {"oeffnen", json::array({"https://x/"}), aussen("url", "oeffnen", "command oeffnen missing required key url")},
  };
  for (const auto& f : faelle) {
    auto a = argumente_lesen(*befehl_finden(f.befehl), f.args);
    // An empty text marks a case that must be accepted.
    if (f.fehlertext.empty()) {
      EXPECT_TRUE(a.has_value()) << f.befehl << " " << f.args.dump() << ": " << (a ? "" : a.error());
    } else {
      ASSERT_FALSE(a.has_value()) << f.befehl << " " << f.args.dump();
      EXPECT_EQ(a.error(), f.fehlertext);
    }
  }
  // The maximum u32 value must come back unchanged, and the absent optional must read as empty.
  auto gelesen = argumente_lesen(*befehl_finden("helfer_einstellen"), helfer);
  ASSERT_TRUE(gelesen.has_value());
  EXPECT_EQ(gelesen->u32("taste"), 4294967295u);
  EXPECT_FALSE(gelesen->wahr_opt("gewaehlt").has_value());
}

class BrueckeBefehle : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    standin_ = new test::Standin();
    bruecke_ = new test::Bruecke(standin_->ursprung());
  }
  static void TearDownTestSuite() {
    delete bruecke_;
    delete standin_;
  }
  // Static and shared by every test in the suite, so state left by one test is seen by the next.
  static test::Standin* standin_;
  static test::Bruecke* bruecke_;
};
test::Standin* BrueckeBefehle::standin_ = nullptr;
test::Bruecke* BrueckeBefehle::bruecke_ = nullptr;

TEST_F(BrueckeBefehle, UnbekannteNamenWerdenMitDemGesendetenNamenAbgelehnt) {
  // Lookup is exact: differences in case or surrounding spaces, and the empty name, are all
  // unknown.
  for (const std::string name : {"Status", "status ", " status", "STATUS", "gibtsnicht", ""}) {
    auto a = bruecke_->aufrufen(name);
    EXPECT_FALSE(a.ok) << name;
    EXPECT_EQ(a.fehler, "Command " + name + " not found");
  }
  EXPECT_TRUE(standin_->protokoll("/api/status.json").empty());
}

TEST_F(BrueckeBefehle, RegistrierteBefehlePruefenIhreArgumenteVorDemLauf) {
  // Every registered command rejects a raw-bytes payload or a missing key with the exact
  // texts; unregistered ones are "not found" whatever the arguments.
  for (const auto& e : schnittstelle) {
    // A table row with a null body counts as unregistered, and the bridge must answer "not found"
    // for it.
    const bool registriert = befehl_finden(e.name)->koerper != nullptr;
    if (!registriert) {
      EXPECT_EQ(bruecke_->aufrufen(e.name).fehler, "Command " + e.name + " not found");
      continue;
    }
    // If the first key is optional, the empty-object call below would succeed and actually run the
    // command, so such commands are skipped.
    if (e.params.empty() || optional(e.params.front().second)) continue;
    const std::string key = e.params.front().first;
    // aufrufen_roh sends the text "bytes" as a raw payload instead of a JSON object.
    auto roh = bruecke_->aufrufen_roh(e.name, "bytes");
    EXPECT_FALSE(roh.ok);
    EXPECT_EQ(roh.fehler, aussen(key, e.name,
                                 "command " + e.name + " expected a value for key " + key +
                                     " but the IPC call used a bytes payload"));
    auto leer = bruecke_->aufrufen(e.name, json::object());
    EXPECT_EQ(leer.fehler, aussen(key, e.name, "command " + e.name + " missing required key " + key));
  }
}

TEST_F(BrueckeBefehle, FaehigkeitenNennenAcp) {
  auto a = bruecke_->aufrufen("faehigkeiten");
  ASSERT_TRUE(a.ok);
  // The whole value is compared, so any extra field fails.
  EXPECT_EQ(a.wert, (json{{"acp", true}}));
}

}  // namespace
}  // namespace zn
