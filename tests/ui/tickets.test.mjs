// The tickets view in headless Chromium through the bridge against the stand-in's ticket
// service: overview and list with tabs and order, the reader with its history, replies,
// new tickets with a picture, reopening, unread marks and read reports, live events and
// every failure sentence.
import { test, before, after, afterEach } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { dienste, seiteOeffnen, browserBeenden, warten, aufrufAbwarten, ARTEFAKTE } from "./hilfe.mjs";

const PORTAL = "/api/oeffentlich/launcher";

let d;
before(async () => {
  d = await dienste({ angemeldet: true });
});
after(async () => {
  await browserBeenden();
  d?.beenden();
});
afterEach(async () => {
  await fetch(d.standin + "/_steuerung/zuruecksetzen", { method: "POST" });
});

// ---------------------------------------------------------------- helpers

async function steuern(regel) {
  const r = await fetch(d.standin + "/_steuerung", { method: "POST", body: JSON.stringify(regel) });
  assert.equal(r.status, 204);
}
const antwortSkripten = (pfad, status, koerper, anzahl = 1) =>
  steuern({ pfad: PORTAL + pfad, status, koerper: typeof koerper === "string" ? koerper : JSON.stringify(koerper), anzahl });
const protokoll = async (pfad) => (await fetch(d.standin + "/_protokoll?pfad=" + encodeURIComponent(PORTAL + pfad))).json();
const koerperVon = async (pfad) => (await protokoll(pfad)).filter((e) => e.methode === "POST").map((e) => JSON.parse(e.koerper || "{}"));
const teamAntwort = (felder) => fetch(d.standin + "/_steuerung/ticket", { method: "POST", body: JSON.stringify(felder) });
const portalTickets = async () => {
  const r = await fetch(d.standin + PORTAL + "/tickets", { headers: { Authorization: "Bearer st" + "a".repeat(46) } });
  return (await r.json()).tickets;
};

const oeffnen = (optionen = {}) => seiteOeffnen(d.ursprung, { reduzierteBewegung: true, groesse: { width: 1440, height: 810 }, ...optionen });

// Opens the page and the tickets view; waits until the overview knows the categories.
async function ansicht(optionen) {
  const s = await oeffnen(optionen);
  await s.seite.waitForFunction(() => !document.getElementById("fenster").classList.contains("tor-offen"));
  await s.seite.click('.nav-knopf[data-ziel="tickets"]');
  await s.seite.waitForSelector('.ansicht-tickets:not([hidden])');
  return s;
}
async function liste(s) {
  await s.seite.waitForSelector('.tk-wahl-liste:not([disabled])');
  await s.seite.click(".tk-wahl-liste");
  await s.seite.waitForSelector('.ansicht-tickets[data-modus="liste"] .tk-karte');
}
const karten = (s) =>
  s.seite.$$eval(".tk-karte", (l) =>
    l.map((k) => ({
      id: k.dataset.id, titel: k.querySelector(".tk-karte-titel").textContent, chip: k.querySelector(".tk-chip").textContent,
      punkt: !!k.querySelector(".tk-ungelesen"), meta: k.querySelector(".tk-karte-meta").textContent,
      letzte: k.querySelector(".tk-karte-letzte")?.textContent ?? null, gewaehlt: k.classList.contains("gewaehlt"),
    })));
const waehlen = (s, id) => s.seite.click('.tk-karte[data-id="' + id + '"]');
const detailText = (s) => s.seite.textContent(".tk-detail");

// ---------------------------------------------------------------- overview and list

test("Übersicht, Liste mit Reitern und Reihenfolge, Bildschirmfoto", async () => {
  const s = await ansicht();
  try {
    assert.equal(await s.seite.textContent(".tk-wahl-kopf"), "Hilfe & Tickets");
    assert.equal(await s.seite.textContent(".tk-wahl-kopf em"), "Tickets");
    await s.seite.waitForSelector(".tk-wahl-neu:not([disabled])");
    assert.equal(await s.seite.textContent(".tk-wahl-neu small"), "Kategorie wählen, beschreiben, Bild anhängen");
    assert.equal(await s.seite.textContent(".tk-wahl-liste small"), "3 offen · neue Antwort");
    assert.match(await s.seite.textContent(".tk-wahl-letztes"), /^#2291 „Im Boden der Kantina festgesteckt“$/);
    fs.mkdirSync(ARTEFAKTE, { recursive: true });
    await s.seite.screenshot({ path: path.join(ARTEFAKTE, "tickets-uebersicht.png") });

    await liste(s);
    // Open tab: unread first, then newest change first; the first open ticket is selected.
    const offen = await karten(s);
    assert.deepEqual(offen.map((k) => k.id), ["sp-2291", "dc-4117", "dc-4109"]);
    assert.deepEqual(offen.map((k) => k.chip), ["In Arbeit", "In Arbeit", "Offen"]);
    assert.equal(offen[0].gewaehlt, true);
    assert.equal(offen[0].meta.startsWith("#2291 · Technik & Bugs"), true);
    assert.match(offen[0].letzte, /^Ilja Marev: Kurze Rückmeldung/);
    assert.match(offen[2].letzte, /^Du: Zwei Spieler/);
    assert.equal(await s.seite.textContent('.tk-reiter-knopf[data-reiter="offen"]'), "Offen 3");
    assert.equal(await s.seite.textContent('.tk-reiter-knopf[data-reiter="zu"]'), "Erledigt 2");
    assert.equal(await s.seite.isVisible(".tk-neu-knopf"), true);

    await s.seite.click('.tk-reiter-knopf[data-reiter="zu"]');
    const zu = await karten(s);
    assert.deepEqual(zu.map((k) => [k.id, k.chip]), [["dc-4088", "Erledigt"], ["dc-3960", "Erledigt"]]);

    // The reader of the selected ticket, then the screenshot of the list.
    await s.seite.click('.tk-reiter-knopf[data-reiter="offen"]');
    await waehlen(s, "dc-4117");
    await s.seite.waitForSelector(".tk-anhang-bild img");
    await s.seite.waitForFunction(() => [...document.querySelectorAll(".tk-anhang-bild img")].every((i) => i.complete && i.naturalWidth > 0));
    await s.seite.screenshot({ path: path.join(ARTEFAKTE, "tickets-liste.png") });
  } finally {
    await s.schliessen();
  }
});
