// The stand-in's ticket service over loopback: each player's own tickets, the picture
// limit on the whole data address, request keys delivered once, reopening only what may
// be reopened, read reports and the team's answers through the control route.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "hilfe/hilfe.hpp"

namespace zn::test {
namespace {

const std::string basis = "/api/oeffentlich/launcher";
const std::string nova = "st" + std::string(46, 'a');

struct TicketsTest : ::testing::Test {
  static Standin& standin() {
    static Standin s;
    return s;
  }
  void SetUp() override { standin().zuruecksetzen(); }

  static netz::HttpAntwort anfrage(const std::string& methode, const std::string& pfad, const std::string& sitzung,
                                   const json& koerper = nullptr) {
    netz::Anfrage a;
    a.methode = methode;
    a.url = standin().ursprung() + pfad;
    a.bearer = sitzung;
    // The default null body sends no JSON at all, as a GET needs.
    if (!koerper.is_null()) a.json_koerper(koerper);
    auto antwort = netz::senden(netz::Client{}, a);
    // Only transport failures throw, so the test stops at the failing request; HTTP error statuses
    // come back normally for the test to check.
    if (!antwort) throw std::runtime_error(antwort.error());
    return *antwort;
  }
  static json post(const std::string& pfad, const json& koerper, const std::string& sitzung = nova) {
    const auto a = anfrage("POST", basis + pfad, sitzung, koerper);
    json j = json::parse(a.koerper);
    // The reply's own field of that name, if any, is overwritten by the HTTP status.
    j["status"] = a.status;
    return j;
  }
  static json tickets(const std::string& sitzung = nova) {
    return json::parse(anfrage("GET", basis + "/tickets", sitzung).koerper).at("tickets");
  }
  // Searches the default session's full list on every call and yields a null json when no ticket
  // has that id.
  static json ticket(const std::string& id) {
    for (const auto& t : tickets()) {
      if (t["id"] == id) return t;
    }
    return nullptr;
  }
  // A JPEG data address of exactly `laenge` characters.
  static std::string bild(std::size_t laenge) {
    const std::string praefix = "data:image/jpeg;base64,";
    // The 'A' filler makes the whole string, prefix included, exactly `laenge` characters long.
    // For example, bild(800000) is the prefix plus 800000 minus the prefix length letters.
    return praefix + std::string(laenge - praefix.size(), 'A');
  }
};

TEST_F(TicketsTest, DemoSpielerHatTicketsAufAllenVierFlaechen) {
  const json t = tickets();
  // The default session sees five demo tickets.
  ASSERT_EQ(t.size(), 5u);
  std::set<std::string> flaechen;
  for (const auto& x : t) {
    // The surfaces come from each history entry's "ursprung", not from the ticket's own
    // "herkunft".
    for (const auto& n : x["verlauf"]) flaechen.insert(n["ursprung"].get<std::string>());
  }
  EXPECT_TRUE(flaechen.contains("discord") && flaechen.contains("portal") && flaechen.contains("launcher") &&
              flaechen.contains("spiel"));
  EXPECT_EQ(ticket("sp-2291")["herkunft"], "spiel");
  EXPECT_EQ(ticket("dc-4088")["kannOeffnen"], true);
  // No listed ticket carries a request key.
  EXPECT_FALSE(t.dump().contains("kennung"));
  // Another player has tickets of his own: none yet.
  ASSERT_EQ(http("POST", standin().ursprung() + "/_spieler",
                 json{{"sitzung", std::string(40, 'z')}, {"spieler", "2001"}}.dump(), "application/json")
                .status,
            204);
  // Once the control route binds the 40-character 'z' session to another player, that session's
  // list is empty.
  EXPECT_EQ(tickets(std::string(40, 'z')).size(), 0u);
  // A request without a bearer is refused with 401.
  EXPECT_EQ(anfrage("GET", basis + "/tickets", "").status, 401);
}

TEST_F(TicketsTest, BildgrenzeGiltFuerDieGanzeDatenadresse) {
  // Exactly 800000 characters, prefix included, are accepted, and one more is refused with 413. So
  // the limit counts the whole data address, not only its base64 part.
  const json grenze = post("/tickets/neu", {{"kategorie", "zn-technisch"}, {"betreff", "Absturz"}, {"text", ""},
                                            {"kennung", "k-1"}, {"bild", {{"name", "screenshot.jpg"}, {"daten", bild(800000)}}}});
  EXPECT_EQ(grenze["status"], 200) << grenze.dump().substr(0, 200);
  const json zu_gross = post("/tickets/neu", {{"kategorie", "zn-technisch"}, {"betreff", "Absturz"}, {"kennung", "k-2"},
                                              {"bild", {{"name", "screenshot.jpg"}, {"daten", bild(800001)}}}});
  EXPECT_EQ(zu_gross["status"], 413);
  EXPECT_TRUE(zu_gross["fehler"].get<std::string>().contains("zu groß"));
  // A tiny PNG is still refused with 413, so a short picture of another type fails too.
  const json png = post("/tickets/neu", {{"kategorie", "zn-technisch"}, {"betreff", "Absturz"}, {"kennung", "k-3"},
                                         {"bild", {{"name", "a.png"}, {"daten", "data:image/png;base64,AAAA"}}}});
  EXPECT_EQ(png["status"], 413);
  // A picture given as plain text instead of an object also gets 413.
  const json falsch = post("/tickets/neu", {{"kategorie", "zn-technisch"}, {"betreff", "Absturz"}, {"bild", "kaputt"}});
  EXPECT_EQ(falsch["status"], 413);
  // Only the first of the four posts created a ticket: the 5 demo tickets plus 1 make 6.
  EXPECT_EQ(tickets().size(), 6u);
}

TEST_F(TicketsTest, PruefungenVonBetreffKategorieUndText) {
  // Boundary cases: a 2-character subject fails while 3 umlauts pass, and 91 characters fail. A
  // text of 1901 characters fails while 1900 pass; a missing text is allowed.
  const std::pair<json, int> faelle[] = {
      {{{"kategorie", "zn-shop"}, {"betreff", "ab"}}, 400},
      {{{"kategorie", "zn-shop"}, {"betreff", "äöü"}}, 200},
      {{{"kategorie", "zn-shop"}, {"betreff", std::string(91, 'x')}}, 400},
      {{{"kategorie", "unbekannt"}, {"betreff", "Hallo"}}, 400},
      {{{"kategorie", "zn-shop"}, {"betreff", "Hallo"}, {"text", std::string(1901, 'x')}}, 400},
      {{{"kategorie", "zn-shop"}, {"betreff", "Hallo"}, {"text", std::string(1900, 'x')}}, 200},
  };
  for (const auto& [koerper, status] : faelle) EXPECT_EQ(post("/tickets/neu", koerper)["status"], status) << koerper.dump();
}

TEST_F(TicketsTest, KennungenWerdenEinmalZugestellt) {
  const json neu{{"kategorie", "zn-allgemein"}, {"betreff", "Frage zum Hafen"}, {"text", "Wo ist der Hafen?"}, {"kennung", "n-1"}};
  const std::string id = post("/tickets/neu", neu)["id"];
  // Posting the same body with the same key again returns the first ticket's id instead of
  // creating a second ticket.
  EXPECT_EQ(post("/tickets/neu", neu)["id"], id);
  const json antwort{{"id", id}, {"text", "Noch da?"}, {"kennung", "a-1"}};
  EXPECT_EQ(post("/tickets/antwort", antwort)["status"], 200);
  // A repeated answer key still gets 200, yet the history holds that text only once.
  EXPECT_EQ(post("/tickets/antwort", antwort)["status"], 200);
  const json t = ticket(id);
  EXPECT_EQ(std::count_if(t["verlauf"].begin(), t["verlauf"].end(), [](const json& n) { return n["text"] == "Noch da?"; }), 1);
  // An empty answer text is refused with 400.
  EXPECT_EQ(post("/tickets/antwort", {{"id", id}, {"text", ""}, {"kennung", "a-2"}})["status"], 400);
}

TEST_F(TicketsTest, GeschlossenWiederOeffnenArchiviertNicht) {
  // Closed and archived tickets refuse answers with different messages.
  EXPECT_EQ(post("/tickets/antwort", {{"id", "dc-4088"}, {"text", "Hallo?"}})["fehler"], "Das Ticket ist geschlossen.");
  EXPECT_EQ(post("/tickets/antwort", {{"id", "dc-3960"}, {"text", "Hallo?"}})["fehler"], "Das Ticket ist archiviert.");
  // Only the closed ticket can be reopened: the archived one gets 409 and an unknown id gets 404.
  EXPECT_EQ(post("/tickets/oeffnen", {{"id", "dc-3960"}})["status"], 409);
  EXPECT_EQ(post("/tickets/oeffnen", {{"id", "dc-4088"}})["status"], 200);
  const json t = ticket("dc-4088");
  EXPECT_EQ(t["offen"], true);
  EXPECT_EQ(t["status"], "offen");
  EXPECT_EQ(post("/tickets/antwort", {{"id", "dc-4088"}, {"text", "Wieder weg."}})["status"], 200);
  EXPECT_EQ(post("/tickets/oeffnen", {{"id", "dc-9999"}})["status"], 404);
}

TEST_F(TicketsTest, GelesenTeamantwortUndPuls) {
  // Before and after the read and the team answer below, the pulse reports 2 tickets.
  EXPECT_EQ(post("/puls", json::object())["tickets"], 2);
  EXPECT_EQ(post("/tickets/gelesen", {{"id", "dc-4117"}})["ungelesen"], 1);
  EXPECT_EQ(ticket("dc-4117")["ungelesen"], false);
  // The team answer with `schliessen` closes the ticket, marks it unread, sets the handler, and
  // puts the rank on the last history entry. The player may still reopen the ticket.
  const auto team = http("POST", standin().ursprung() + "/_steuerung/ticket",
                         json{{"id", "dc-4109"}, {"text", "Wir schauen nach."}, {"name", "Dax Orlan"}, {"rang", "Owner"},
                              {"schliessen", true}}
                             .dump(),
                         "application/json");
  ASSERT_EQ(team.status, 200) << team.koerper;
  const json t = ticket("dc-4109");
  EXPECT_EQ(t["ungelesen"], true);
  EXPECT_EQ(t["bearbeiter"]["name"], "Dax Orlan");
  EXPECT_EQ(t["offen"], false);
  EXPECT_EQ(t["kannOeffnen"], true);
  EXPECT_EQ(t["verlauf"].back()["rang"], "Owner");
  EXPECT_EQ(post("/puls", json::object())["tickets"], 2);
}

}  // namespace
}  // namespace zn::test
