// The whitelist application in the real window: the demo build with the stand-in services
// on 127.0.0.1:47810 as scripts/run starts them. A signed-in player with Steam but without
// the whitelist role, whose draft already holds three chapters, starts on the start view,
// where the play button reads "Bewerbung schreiben"; its click opens the application. The
// player writes the scenario, which is saved at the service as a draft, confirms the rule
// book and sends; the service then holds the submitted application, the launcher asks the
// profile afresh, and back on the start view the play button reads "Bewerbung läuft".
// What the window shows is read from its pixels against the same steps in headless
// Chromium (tests/e2e/hilfe.mjs).
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import { warten, fensterUmgebung, klicken, bildSichern, fensterVergleichen, seiteGrau, kastenVon, mitte, schriftAehnlichkeit,
  gezeigtAbwarten, klickenBisGezeigt, GLEICHE_SCHRIFT, ausfuehren } from "./hilfe.mjs";
import { dienste, seiteOeffnen } from "../ui/hilfe.mjs";

const build = resolve(process.env.ZN_DEMO_BUILD || "build/demo");
const artefakte = resolve("test-artefakte");
mkdirSync(artefakte, { recursive: true });

const umgebung = fensterUmgebung("bewerbung");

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
const post = (basis, pfad, koerper) => fetch(basis + pfad, { method: "POST", body: JSON.stringify(koerper) });

// The player on a stand-in: the session bound to him, Steam linked, no role, no
// application, the draft of three chapters.
async function spielerAnlegen(basis, sitzung) {
  assert.equal((await post(basis, "/_spieler", { sitzung, spieler: SPIELER })).status, 204);
  assert.equal((await post(basis, "/_profil", { spieler: SPIELER, zustand: "keine_bewerbung", steam: STEAM })).status, 200);
  assert.equal((await post(basis, "/_steuerung/bewerbung", { spieler: SPIELER, status: "keine", entwurf: { antworten: ENTWURF, zeit: Date.now() } })).status, 204);
}

// The same steps in headless Chromium at the window's size, through the bridge and its own
// stand-in with the same player: where the controls and text boxes lie, what they say, and
// the grey picture after each step.
async function messen(breite, hoehe) {
  const d = await dienste({ angemeldet: true });
  umgebung.gemessen.push(d);
  await spielerAnlegen(d.standin, "st" + "a".repeat(46));
  const s = await seiteOeffnen(d.ursprung, { groesse: { width: breite, height: hoehe }, reduzierteBewegung: true });
  const { seite } = s;
  const k = {};
  const ref = {};
  const box = async (name, sel) => {
    const ziel = seite.locator(sel).first();
    await ziel.waitFor({ state: "visible", timeout: 30000 });
    k[name] = await kastenVon(ziel);
    return ziel;
  };
  const text = (sel) => seite.locator(sel).first().textContent();
  try {
    await seite.waitForFunction(() => document.fonts.status === "loaded");
    // The start view: the barrier of a player without an application.
    await seite.waitForFunction(() => document.querySelector("#spielen .spielknopf-text")?.textContent === "Bewerbung schreiben");
    await box("knopf", "#spielen .spielknopf-text");
    await box("hinweis", ".spiel-hinweis");
    assert.equal(await text(".spiel-hinweis"), "Du bist noch nicht freigeschaltet – schreib deine Bewerbung hier im Launcher.");
    ref.start = await seiteGrau(seite);

    // The play button opens the application on its first chapter.
    await (await box("spielen", "#spielen")).click();
    await box("titel", ".bw-titel");
    await box("kapliste", ".bw-kapliste");
    assert.equal(await text(".bw-titel"), "Deine Figur");
    ref.bewerbung = await seiteGrau(seite);

    await (await box("szenario", '.bw-kap[data-i="3"]')).click();
    await seite.waitForFunction(() => document.querySelector(".bw-titel")?.textContent === "Szenario");
    ref.szenario = await seiteGrau(seite);
    await (await box("feld", ".bw-lang")).fill(SZENARIO);
    await box("zaehler", ".bw-zaehler");
    ref.geschrieben = await seiteGrau(seite);

    await (await box("regelwerk", '.bw-kap[data-i="5"]')).click();
    await seite.waitForFunction(() => document.querySelector(".bw-titel")?.textContent === "Regelwerk");
    ref.regelwerk = await seiteGrau(seite);
    await (await box("haken", ".bw-check")).check();
    assert.equal(await text(".bw-zaehler"), "✓ bestätigt");
    await box("zaehlerHaken", ".bw-zaehler");
    ref.bestaetigt = await seiteGrau(seite);

    await (await box("vorschau", ".bw-zur-vorschau")).click();
    // Nothing is open any more (the short chapters are only named).
    await box("lage", ".bw-kurz-hinweis");
    assert.equal(await seite.locator(".bw-offen").count(), 0);
    assert.match(await text(".bw-kurz-hinweis"), /^Kürzer als unser Richtwert: .*\. Du kannst trotzdem abschicken\.$/);
    await box("abschicken", ".bw-abschicken:not([disabled])");
    ref.vorschau = await seiteGrau(seite);

    // Sent: the status page, then the start view with the new barrier.
    await seite.click(".bw-abschicken");
    await box("statusKopf", ".bw-haupt h2");
    assert.equal(await text(".bw-haupt h2"), "Das Team liest deine Bewerbung");
    ref.gesendet = await seiteGrau(seite);
    await (await box("start", '.nav-knopf[data-ziel="start"]')).click();
    await seite.waitForFunction(() => document.querySelector("#spielen .spielknopf-text")?.textContent === "Bewerbung läuft");
    await seite.waitForFunction(() => document.querySelector(".spiel-hinweis")?.textContent === "Deine Bewerbung ist eingereicht – das Team liest sie.");
    // The button keeps its place; its label and the sub-line change.
    assert.deepEqual(await kastenVon(seite.locator("#spielen")), k.spielen);
    await box("knopfNachher", "#spielen .spielknopf-text");
    await box("hinweisNachher", ".spiel-hinweis");
    ref.laeuft = await seiteGrau(seite);
  } finally {
    await s.schliessen();
  }
  return { k, ref };
}

test("Fenster: ein Spieler ohne Rolle öffnet die Bewerbung über „Spielen“, schreibt sie zu Ende, reicht sie ein, und der Knopf sagt „Bewerbung läuft“", async () => {
  await umgebung.standin(build);
  await fetch(dienst + "/_steuerung/zuruecksetzen", { method: "POST" });
  await spielerAnlegen(dienst, SITZUNG);
  umgebung.sitzung(SITZUNG);
  const { haupt, breite, hoehe } = await umgebung.launcher(build);
  const { k, ref } = await messen(breite, hoehe);

  // The launcher starts signed in; the profile says: Steam linked, no role, no application.
  await warten("Bewerbung geladen", async () => (await anfragen(dienst, "/api/oeffentlich/launcher/whitelist", "GET")).length >= 1, 60000);
  const profil = await (await fetch(dienst + "/api/launcher/me", { headers: { Authorization: "Bearer " + SITZUNG } })).json();
  assert.deepEqual([profil.bereit, profil.steam, profil.whitelist.reason, profil.bewerbung.status], [false, STEAM, "no_role", "keine"]);

  // The start view: the play button reads "Bewerbung schreiben" with its sub-line.
  await gezeigtAbwarten("Schranke „Bewerbung schreiben“", haupt, ref.start, { knopf: k.knopf, hinweis: k.hinweis });

  // Its click opens the application view on the first chapter.
  await klickenBisGezeigt("Bewerbung über „Spielen“", haupt, mitte(k.spielen), ref.bewerbung, { titel: k.titel, kapliste: k.kapliste },
    { solange: { referenz: ref.start, kaesten: { knopf: k.knopf } } });

  // The scenario, typed into the real field (a field that did not get the keys is clicked
  // and written again: Ctrl+A makes the second time replace the first).
  await klickenBisGezeigt("Kapitel Szenario", haupt, mitte(k.szenario), ref.szenario, { titel: k.titel });
  await warten("Szenario geschrieben", async () => {
    klicken(haupt, mitte(k.feld));
    ausfuehren("xdotool", ["key", "ctrl+a"]);
    ausfuehren("xdotool", ["type", "--delay", "20", SZENARIO]);
    try {
      return await gezeigtAbwarten("Szenario im Feld", haupt, ref.geschrieben, { feld: k.feld, zaehler: k.zaehler }, 20000);
    } catch {
      return null;
    }
  }, 90000);
  bildSichern(haupt, join(artefakte, "bewerbung-fenster-schreiben.png"));

  // The chapter change saves the draft at once.
  await klickenBisGezeigt("Kapitel Regelwerk", haupt, mitte(k.regelwerk), ref.regelwerk, { titel: k.titel });
  const entwurf = await warten("Entwurf beim Dienst", async () => {
    const e = (await satz(dienst, SPIELER)).entwurf;
    return e && e.antworten && e.antworten.szenario === SZENARIO && e.antworten;
  }, 30000);
  assert.deepEqual(entwurf, { ...ENTWURF, szenario: SZENARIO });

  // Rule book confirmed (one click: a second would take it back), preview, send.
  await klickenBisGezeigt("Regelwerk bestätigt", haupt, mitte(k.haken), ref.bestaetigt, { zaehler: k.zaehlerHaken }, { einmal: true });
  await klickenBisGezeigt("Vorschau", haupt, mitte(k.vorschau), ref.vorschau, { lage: k.lage, abschicken: k.abschicken },
    { solange: { referenz: ref.bestaetigt, kaesten: { titel: k.titel } } });
  await warten("Haken im Entwurf", async () => (await satz(dienst, SPIELER)).entwurf?.antworten?.regelwerk === true, 30000);
  await klickenBisGezeigt("Bewerbung eingereicht", haupt, mitte(k.abschicken), ref.gesendet, { kopf: k.statusKopf }, { einmal: true });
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
  bildSichern(haupt, join(artefakte, "bewerbung-fenster.png"));

  // Back on the start view the play button's barrier reads "Bewerbung läuft".
  const werte = await klickenBisGezeigt("Schranke „Bewerbung läuft“", haupt, mitte(k.start), ref.laeuft,
    { knopf: k.knopfNachher, hinweis: k.hinweisNachher });
  // The measure tells the two labels apart: "Bewerbung schreiben" is gone.
  assert.ok(schriftAehnlichkeit(ref.laeuft, ref.start, k.knopf) < GLEICHE_SCHRIFT);
  const jetzt = fensterVergleichen(haupt, ref.start, { knopf: k.knopf, hinweis: k.hinweis });
  assert.ok(jetzt.knopf < GLEICHE_SCHRIFT && jetzt.hinweis < GLEICHE_SCHRIFT, JSON.stringify({ werte, jetzt }));
  bildSichern(haupt, join(artefakte, "bewerbung-start-fenster.png"));
});
