// The whitelist application in the real window: the demo build with the stand-in services
// on 127.0.0.1:47810 as scripts/run starts them. A signed-in player with Steam but without
// the whitelist role, whose draft already holds three chapters, starts on the start view,
// where the play button reads "Bewerbung schreiben"; its click opens the application. The
// player writes the scenario, which is saved at the service as a draft, confirms the rule
// book and sends; the service then holds the submitted application, the launcher asks the
// profile afresh, and back on the start view the play button reads "Bewerbung läuft".
// The page in the window is read through the accessibility interface (tests/e2e/hilfe.mjs).
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { warten, fensterUmgebung, bildAbwarten, gross, texte, zeilen } from "./hilfe.mjs";

const build = resolve(process.env.ZN_DEMO_BUILD || "build/demo");
const artefakte = resolve("test-artefakte");
mkdirSync(artefakte, { recursive: true });

const umgebung = fensterUmgebung("bewerbung", {}, { zugang: true });

const dienst = "http://127.0.0.1:47810";
const SPIELER = "4711";
const SITZUNG = "st" + "k".repeat(46);
const STEAM = { name: "kira_vance", steamId64: "76561198000047110" };
const ENTWURF = {
  figur: "Kira Vance ist Pilotin aus dem Hafen von Aurel. Sie fliegt Fracht fuer jeden, der zahlt, und sucht ihren Bruder.",
  herkunft: "Kira Vance, Mensch",
  erfahrung: "Seit drei Jahren Rollenspiel auf deutschen Servern.",
};
const SZENARIO = "Kira ruft sofort die Wache und merkt sich das Gesicht des Diebes.";

const protokoll = async (basis, pfad) => (await fetch(basis + "/_protokoll?pfad=" + encodeURIComponent(pfad))).json();
const anfragen = async (basis, pfad, methode) =>
  (await protokoll(basis, pfad)).filter((e) => e.methode === methode && e.kopf.authorization === "Bearer " + SITZUNG);
const satz = async (basis, spieler) => (await fetch(basis + "/_steuerung/bewerbung?spieler=" + spieler)).json();
// The same while polling: a kept-alive connection the stand-in closed just as it was used
// again is asked once more on the next round.
const satzOderNichts = (basis, spieler) => satz(basis, spieler).catch(() => ({}));
const post = (basis, pfad, koerper) => fetch(basis + pfad, { method: "POST", body: JSON.stringify(koerper) });

// The player on a stand-in: the session bound to him, Steam linked, no role, no
// application, the draft of three chapters.
async function spielerAnlegen(basis, sitzung) {
  assert.equal((await post(basis, "/_spieler", { sitzung, spieler: SPIELER })).status, 204);
  assert.equal((await post(basis, "/_profil", { spieler: SPIELER, zustand: "keine_bewerbung", steam: STEAM })).status, 200);
  assert.equal((await post(basis, "/_steuerung/bewerbung", { spieler: SPIELER, status: "keine", entwurf: { antworten: ENTWURF, zeit: Date.now() } })).status, 204);
}

// The visible button whose name begins with this text (a chapter's name goes on with its
// count, the play button's may hold an icon).
const knopfMit = (baum, anfang) => baum.find((e) => e.rolle === "push button" && e.sichtbar && gross(e.name).startsWith(gross(anfang)));
// A chapter of the application's list (after the navigation in the tree, which has a
// "Regelwerk" of its own).
const kapitel = (baum, titel) => baum.findLast((e) => e.rolle === "push button" && e.sichtbar && gross(e.name).startsWith(gross(titel)));
const spielknopf = (baum, label) => baum.find((e) => e.rolle === "push button" && e.sichtbar && gross(e.name).includes(gross(label)));
const steht = (baum, t) => texte(baum).includes(gross(t));

test("Fenster: ein Spieler ohne Rolle öffnet die Bewerbung über „Spielen“, schreibt sie zu Ende, reicht sie ein, und der Knopf sagt „Bewerbung läuft“", async () => {
  await umgebung.standin(build);
  await fetch(dienst + "/_steuerung/zuruecksetzen", { method: "POST" });
  await spielerAnlegen(dienst, SITZUNG);
  umgebung.sitzung(SITZUNG);
  const { kind, haupt } = await umgebung.launcher(build);
  let baum = [];
  const lesen = () => (baum = umgebung.lesen(kind.pid));
  // Waits until the window shows what `bedingung` finds in a fresh tree; on failure the
  // last tree goes to test-artefakte/bewerbung-baum.json.
  const zeigt = (was, bedingung, hoechstens = 60000) =>
    warten(was, () => bedingung(lesen()), hoechstens).catch((e) => {
      writeFileSync(join(artefakte, "bewerbung-baum.json"), JSON.stringify(baum, null, 1));
      throw e;
    });
  const druecken = (e) => assert.ok(umgebung.druecken(kind.pid, e), "nicht zu drücken: " + e.name);

  // The launcher starts signed in; the profile says: Steam linked, no role, no application.
  await warten("Bewerbung geladen", async () => (await anfragen(dienst, "/api/oeffentlich/launcher/whitelist", "GET")).length >= 1, 60000);
  const profil = await (await fetch(dienst + "/api/launcher/me", { headers: { Authorization: "Bearer " + SITZUNG } })).json();
  assert.deepEqual([profil.bereit, profil.steam, profil.whitelist.reason, profil.bewerbung.status], [false, STEAM, "no_role", "keine"]);

  // The start view: the play button reads "Bewerbung schreiben" with its sub-line.
  const HINWEIS_VORHER = "Du bist noch nicht freigeschaltet – schreib deine Bewerbung hier im Launcher.";
  const spielen = await zeigt("Schranke „Bewerbung schreiben“", (b) => steht(b, HINWEIS_VORHER) && spielknopf(b, "Bewerbung schreiben"));

  // Its click opens the application view on the first chapter.
  druecken(spielen);
  await zeigt("Bewerbung über „Spielen“", (b) => steht(b, "Deine Figur") && kapitel(b, "Szenario"));

  // The scenario, typed into the real field (a field that did not get the keys is given
  // the focus and written again: Ctrl+A makes the second time replace the first).
  druecken(kapitel(baum, "Szenario"));
  const feld = (b) => b.find((e) => e.sichtbar && e.rolle === "entry" && e.x !== undefined);
  await zeigt("Kapitel Szenario", (b) => steht(b, "Szenario") && feld(b));
  await warten("Szenario geschrieben", async () => {
    assert.ok(umgebung.fokus(kind.pid, feld(lesen())), "das Feld nimmt keinen Fokus");
    spawnSync("xdotool", ["windowfocus", "--sync", String(haupt)]);
    spawnSync("xdotool", ["key", "ctrl+a"]);
    spawnSync("xdotool", ["type", "--delay", "20", SZENARIO]);
    return await zeigt("Szenario im Feld", (b) => feld(b) && gross(feld(b).text) === gross(SZENARIO), 20000).catch(() => null);
  }, 90000);
  await bildAbwarten(haupt, join(artefakte, "bewerbung-fenster-schreiben.png"), [feld(baum)]);

  // The chapter change saves the draft at once.
  druecken(kapitel(baum, "Regelwerk"));
  const haken = await zeigt("Kapitel Regelwerk", (b) => steht(b, "Regelwerk") && b.find((e) => e.sichtbar && e.rolle === "check box"));
  const entwurf = await warten("Entwurf beim Dienst", async () => {
    const e = (await satzOderNichts(dienst, SPIELER)).entwurf;
    return e && e.antworten && e.antworten.szenario === SZENARIO && e.antworten;
  }, 30000);
  assert.deepEqual(entwurf, { ...ENTWURF, szenario: SZENARIO });

  // Rule book confirmed (once: a second press would take it back), preview, send.
  druecken(haken);
  await zeigt("Regelwerk bestätigt", (b) => zeilen(b).includes(gross("✓ bestätigt")));
  druecken(knopfMit(baum, "Vorschau & abschicken"));
  // Nothing is open any more (the short chapters are only named).
  const vorschau = await zeigt("Vorschau", (b) => texte(b).some((t) => t.startsWith(gross("Kürzer als unser Richtwert:"))) && knopfMit(b, "Abschicken") && b);
  assert.ok(texte(vorschau).some((t) => /^KÜRZER ALS UNSER RICHTWERT: .*\. DU KANNST TROTZDEM ABSCHICKEN\.$/u.test(t)), JSON.stringify(texte(vorschau)));
  assert.ok(!texte(vorschau).some((t) => t.startsWith(gross("Noch nötig:"))), "noch etwas offen");
  await warten("Haken im Entwurf", async () => (await satzOderNichts(dienst, SPIELER)).entwurf?.antworten?.regelwerk === true, 30000);
  druecken(knopfMit(vorschau, "Abschicken"));
  await zeigt("Bewerbung eingereicht", (b) => steht(b, "Das Team liest deine Bewerbung"));
  const eingereicht = await satz(dienst, SPIELER);
  assert.equal(eingereicht.stand.status, "neu");
  assert.equal(eingereicht.entwurf, null);
  assert.equal(eingereicht.kapitel, 6);
  const gesendet = await anfragen(dienst, "/api/oeffentlich/launcher/whitelist", "POST");
  assert.equal(gesendet.length, 1);
  assert.deepEqual(JSON.parse(gesendet[0].koerper).antworten, { ...ENTWURF, szenario: SZENARIO, regelwerk: true });

  // The launcher asks the profile afresh, which now names the application in review.
  await warten("Profil geprüft", async () => (await anfragen(dienst, "/api/launcher/pruefen", "POST")).length >= 1, 30000);
  const danach = await (await fetch(dienst + "/api/launcher/me", { headers: { Authorization: "Bearer " + SITZUNG } })).json();
  assert.deepEqual([danach.bereit, danach.whitelist.reason, danach.bewerbung.status], [false, "no_role", "neu"]);
  await bildAbwarten(haupt, join(artefakte, "bewerbung-fenster.png"), baum.filter((e) => e.sichtbar && gross(e.text) === gross("Das Team liest deine Bewerbung")));

  // Back on the start view the play button's barrier reads "Bewerbung läuft" with its new
  // sub-line; "Bewerbung schreiben" and the old sub-line are gone.
  druecken(baum.find((e) => e.rolle === "push button" && e.sichtbar && gross(e.name) === gross("Start")));
  const HINWEIS_NACHHER = "Deine Bewerbung ist eingereicht – das Team liest sie.";
  const laeuft = await zeigt("Schranke „Bewerbung läuft“", (b) => steht(b, HINWEIS_NACHHER) && spielknopf(b, "Bewerbung läuft") && b);
  assert.equal(spielknopf(laeuft, "Bewerbung schreiben"), undefined);
  assert.ok(!steht(laeuft, HINWEIS_VORHER));
  // The button keeps its place; its label and the sub-line change.
  const nachher = spielknopf(laeuft, "Bewerbung läuft");
  assert.deepEqual([nachher.x, nachher.y, nachher.breite, nachher.hoehe], [spielen.x, spielen.y, spielen.breite, spielen.hoehe]);
  await bildAbwarten(haupt, join(artefakte, "bewerbung-start-fenster.png"), [nachher]);
});
