// The pages the launcher opens in the browser besides sign-in and checkout: the community
// web site's front page and faction page, the Discord invitation, the tester centre,
// Steam's download page, and the pages the stand-in's own data links to (the rule book on
// the web, the dates' events). Small German pages, so that no link of the demo ends in a
// 404.
#include "dienst.hpp"
#include "standin.hpp"

namespace zn::standin {

namespace {

void seite(Standin& s, const char* pfad, const char* titel, const char* inhalt) {
  s.server.Get(pfad, [titel, inhalt](const httplib::Request&, httplib::Response& res) {
    res.set_content(html_seite(titel, inhalt), "text/html; charset=utf-8");
  });
}

}  // namespace

void routen_webseiten(Standin& s) {
  seite(s, "/", "ZENARIS Roleplay",
        "<p>Sci-Fi-Rollenspiel auf nanos world, zwischen der Republik und dem Orden. Ab 18 Jahren, "
        "mit Whitelist.</p>"
        "<p>Neu hier? Lade den Launcher, melde dich an und schreib deine Bewerbung. Regelwerk, Lore und "
        "Termine findest du im Launcher und auf unserem Discord.</p>"
        "<p><a href=\"/fraktionen\">Die Fraktionen</a> · <a href=\"/datenschutz\">Datenschutz</a></p>");
  seite(s, "/fraktionen", "Die Fraktionen",
        "<h2 id=\"republik\">Republik</h2>"
        "<p>Senat, Flotte und Gesetz halten die Kernwelten zusammen. Wer für die Republik spielt, beginnt "
        "in den Kuppelstädten von Aurel: als Pilotin, Senatsdiener oder Sicherheitskraft.</p>"
        "<h2 id=\"orden\">Orden</h2>"
        "<p>Der Orden hütet das Wissen der Alten in den Tempelruinen. Neue Mitglieder dienen zuerst als "
        "Novizen; der Aufstieg im Zirkel braucht Zeit und gutes Rollenspiel.</p>"
        "<h2 id=\"neutrale\">Neutrale</h2>"
        "<p>Händler, Schmuggler und Söldner leben zwischen den Fronten. Der Raumhafen von Aurel ist ihr "
        "Treffpunkt – und der Ort, an dem die meisten Geschichten beginnen.</p>");
  seite(s, "/zenaris", "Einladung zum ZENARIS-Discord",
        "<p>Du wurdest auf den Server <b>ZENARIS Roleplay</b> eingeladen.</p>"
        "<p>Hier laufen Whitelist, Tickets und Ankündigungen. In der Demo ersetzt diese Seite die "
        "Einladung; beitreten kannst du hier nicht.</p>");
  seite(s, "/test", "Tester-Zentrale",
        "<p>Willkommen im Testbereich. Hier findest du die Vorschau-Fassungen des Launchers und die "
        "Liste der offenen Testaufgaben.</p>"
        "<p>Fehler meldest du wie immer über ein Ticket im Launcher.</p>");
  seite(s, "/regelwerk", "Regelwerk",
        "<p>Das Regelwerk von ZENARIS gilt im Spiel, im Launcher und auf unserem Discord. Die gültige "
        "Fassung liest du im Launcher unter „Regelwerk“; dort siehst du auch, seit wann sie gilt.</p>");
  seite(s, "/termine/sternenmarkt", "Sternenmarkt auf Aurel",
        "<p>Händler aus allen Sektoren bauen ihre Stände im Raumhafen Aurel auf. Wer dabei ist, bekommt "
        "doppelte Erfahrung.</p>"
        "<p>In der Demo vertritt diese Seite das Ereignis auf unserem Discord.</p>");
  seite(s, "/termine/senatssitzung", "Senatssitzung",
        "<p>Der Senat der Republik tagt öffentlich in der Ratshalle. Zuschauer sind willkommen, Zwischenrufe "
        "nicht.</p>"
        "<p>In der Demo vertritt diese Seite das Ereignis auf unserem Discord.</p>");
  seite(s, "/about/", "Steam herunterladen",
        "<p>Diese Seite vertritt in der Demo die Download-Seite von Steam. Für das echte Spiel brauchst du "
        "Steam und nanos world; in der Demo ist nichts herunterzuladen.</p>");
}

}  // namespace zn::standin
