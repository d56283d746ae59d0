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
// The stand-in lists a request when it arrives and adds its body once it is answered:
// a request still without its body has not been answered yet.
const koerperVon = async (pfad) =>
  (await protokoll(pfad)).filter((e) => e.methode === "POST" && typeof e.koerper === "string").map((e) => JSON.parse(e.koerper));
// What the page sent to a portal path (the scripted answers never reach the service).
const gesendet = (s, pfad) => s.aufrufeVon("sternwacht").filter((a) => a.args.pfad === pfad).map((a) => a.args.daten);
const teamAntwort = (felder) => fetch(d.standin + "/_steuerung/ticket", { method: "POST", body: JSON.stringify(felder) });
const portalTickets = async () => {
  const r = await fetch(d.standin + PORTAL + "/tickets", { headers: { Authorization: "Bearer st" + "a".repeat(46) } });
  return (await r.json()).tickets;
};

const oeffnen = (optionen = {}) => seiteOeffnen(d.ursprung, { reduzierteBewegung: true, groesse: { width: 1440, height: 810 }, ...optionen });

// Opens the page and the tickets view; waits until the overview knows the categories. On
// a page whose clock only the test moves (`uhr`), the clock runs the view change's timers
// (no time under reduced motion) and nothing later.
function ansicht(optionen) {
  return oeffnen({
    ...optionen,
    danach: async (seite) => {
      await seite.waitForFunction(() => !document.getElementById("fenster").classList.contains("tor-offen"));
      await seite.click('.nav-knopf[data-ziel="tickets"]');
      if (optionen?.uhr) await seite.clock.runFor(1);
      await seite.waitForSelector('.ansicht-tickets:not([hidden])');
    },
  });
}
// A live event reloads the tickets half a second after the last one. The chat's long poll
// brings one too whenever it answers, at the latest every 25 s: on the page's own clock
// only the test lets a reload come.
const LIVE_PAUSE = 500;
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

// ---------------------------------------------------------------- reader

test("Leser: Kopf, Bearbeiter mit Rang, Herkunft, Stufen, Systemgruppen, Neu-Trenner, Anhänge", async () => {
  // The service dates the demo tickets back from the moment it made them (the last team
  // answer 12 min before it); the page's date stays at that moment, however long it takes.
  const [spiel] = (await portalTickets()).filter((t) => t.id === "sp-2291");
  const gemacht = spiel.verlauf.at(-1).zeit + 12 * 60000;
  const s = await ansicht({ vorher: (seite) => seite.clock.setFixedTime(gemacht) });
  try {
    await liste(s);
    // The game ticket: origin "Spiel", handler an admin (gold), two stages lit.
    const kopf = await s.seite.evaluate(() => {
      const k = document.querySelector(".tk-detail-kopf");
      return {
        meta: k.querySelector(".tk-detail-meta").textContent, titel: k.querySelector(".tk-detail-titel").textContent,
        bearbeiter: k.querySelector(".tk-bearbeiter").textContent, gold: !!k.querySelector(".tk-bearbeiter .tk-gold"),
        herkunft: k.querySelector(".tk-detail-leiste > .tk-chip").textContent,
        stufen: [...k.querySelectorAll(".tk-stufen li")].map((l) => l.textContent + (l.classList.contains("an") ? "+" : "")),
      };
    });
    assert.deepEqual(kopf, {
      meta: "#2291 · Technik & Bugs · Report im Spiel · Kantina von Aurel", titel: "Im Boden der Kantina festgesteckt",
      bearbeiter: "SSeraphine KordAdmin · bearbeitet", gold: true, herkunft: "Spiel", stufen: ["Eingegangen+", "In Arbeit+", "Erledigt"],
    });
    // Four server messages form one collapsed line; a click lists each with date and time.
    const gruppe = s.seite.locator(".tk-gruppe button");
    assert.match(await gruppe.textContent(), /^Server online\/offline ×4 · vor \d+ h ▾$/);
    await gruppe.click();
    assert.match(await s.seite.locator(".tk-gruppe button").textContent(), /▴$/);
    assert.equal(await s.seite.locator(".tk-gruppe-liste li").count(), 4);
    assert.match(await s.seite.locator(".tk-gruppe-liste li").first().textContent(), /^\d\d\.\d\d\. \d\d:\d\d Server offline \(Neustart\)$/);
    // Origin marks of the messages; "Neu" before the first team answer after the player's.
    const verlauf = await s.seite.$$eval(".tk-verlauf > *", (l) => l.map((e) =>
      e.classList.contains("tk-neu-trenner") ? "NEU" : e.classList.contains("tk-nachricht") ? e.querySelector(".tk-nachricht-kopf").textContent : "SYS"));
    assert.equal(verlauf.length, 5);
    assert.match(verlauf[0], /^Duvor \d+ h · im Spiel$/);
    assert.equal(verlauf[1], "SYS");
    assert.equal(verlauf[2], "NEU");
    assert.match(verlauf[3], /^Seraphine KordAdminvor 20 min · im Spiel$/);
    assert.match(verlauf[4], /^Ilja MarevSupportervor 12 min · Launcher$/);
    assert.equal(await s.seite.locator(".tk-rang.tk-gold").count(), 1, "Admin in Gold, Supporter nicht");

    // A Discord ticket with a moderator: the file attachment opens through oeffnen, the
    // picture (a data address) opens nothing.
    await waehlen(s, "dc-4117");
    await s.seite.waitForSelector(".tk-anhang-datei");
    assert.equal(await s.seite.textContent(".tk-detail-leiste > .tk-chip"), "Discord");
    assert.equal(await s.seite.textContent(".tk-anhang-datei"), "fahrzeug-log.txt");
    const vorher = s.aufrufeVon("oeffnen").length;
    await s.seite.click(".tk-anhang-bild");
    await s.seite.click(".tk-anhang-datei");
    await aufrufAbwarten(s.aufrufe, "oeffnen", vorher + 1);
    assert.deepEqual(s.aufrufeVon("oeffnen").slice(vorher).map((a) => a.args.url), ["https://cdn.discordapp.com/attachments/1187/4117/fahrzeug-log.txt"]);
    // The handler block of an open ticket without handler, and the destination tooltip.
    await waehlen(s, "dc-4109");
    await s.seite.waitForSelector(".tk-niemand");
    assert.equal(await s.seite.textContent(".tk-niemand"), "Noch niemandDas Team ist informiert");
    assert.equal(await s.seite.getAttribute(".tk-info", "title"),
      "Geht in #ticket-4109-nova im ZENARIS-Discord, mit deinem Namen und Avatar. Strg ↵ sendet, Strg V fügt ein Bild ein.");
    assert.equal(await s.seite.getAttribute("#tk-text", "placeholder"), "Antwort schreiben …");
    assert.equal(await s.seite.getAttribute("#tk-text", "maxlength"), "1900");
    await waehlen(s, "sp-2291");
    assert.equal(await s.seite.getAttribute(".tk-info", "title"),
      "Geht in #report-2291 und in deinen Report im Spiel. Strg ↵ sendet, Strg V fügt ein Bild ein.");
  } finally {
    await s.schliessen();
  }
});

test("Daten aus dem Netz erscheinen als Text; fehlende Felder und ein leerer Verlauf", async () => {
  const boese = '<img src=x onerror="window.__boese=1">';
  await antwortSkripten("/tickets", 200, {
    ok: true,
    kategorien: [{ key: "zn-technisch", label: "<b>Technik</b>" }, { key: 5 }, null],
    tickets: [
      { id: "dc-1", nummer: "<i>1</i>", titel: boese, kategorie: "x-unbekannt", status: "seltsam", offen: true, ungelesen: false,
        bearbeiter: { name: boese, rang: "<script>" }, kanal: '"><b>', verlauf: [
          { art: "team", name: boese, rang: "Owner", text: "Zeile 1\n" + boese, zeit: "kein Datum",
            anhaenge: [{ bild: true, url: "javascript:alert(1)", name: boese }, { bild: true, url: "data:image/svg+xml,<svg>", name: "s" },
              { bild: false, url: "http://x.de/a", name: "a.txt" }, "kaputt"] },
          { art: "system", text: boese }, 7, null] },
      { id: "dc-2", titel: "Leer", offen: true, verlauf: "kein Array" },
      { titel: "ohne id" }, "kaputt", null,
    ],
  }, 3);
  const s = await ansicht();
  try {
    await liste(s);
    assert.deepEqual((await karten(s)).map((k) => k.id), ["dc-1", "dc-2"]);
    await waehlen(s, "dc-1");
    const r = await s.seite.evaluate(() => {
      const d = document.querySelector(".tk-detail");
      return {
        fremd: [...document.querySelectorAll(".ansicht-tickets img, .ansicht-tickets script, .ansicht-tickets b b")]
          .filter((e) => !e.closest(".tk-anhaenge") || e.tagName !== "IMG").map((e) => e.outerHTML.slice(0, 60)),
        bilder: [...d.querySelectorAll(".tk-anhaenge img")].map((i) => i.getAttribute("src")),
        dateien: [...d.querySelectorAll(".tk-anhang-datei")].map((b) => [b.textContent, b.dataset.url]),
        titel: d.querySelector(".tk-detail-titel").textContent,
        chip: document.querySelector('.tk-karte[data-id="dc-1"] .tk-chip').textContent,
        icon: document.querySelector('.tk-karte[data-id="dc-1"]').className,
      };
    });
    assert.deepEqual(r.fremd, []);
    assert.deepEqual(r.bilder, []);
    assert.deepEqual(r.dateien, [['<img src=x onerror="window.__boese=1">', ""], ["s", ""], ["a.txt", ""]]);
    assert.equal(r.titel, boese);
    assert.equal(r.chip, "Offen");
    assert.match(r.icon, /tk-f-violett/);
    await waehlen(s, "dc-2");
    assert.equal(await s.seite.textContent(".tk-verlauf"), "Noch keine Nachrichten.");
    assert.equal(await s.seite.evaluate(() => window.__boese ?? null), null);
  } finally {
    await s.schliessen();
  }
});

// ---------------------------------------------------------------- unread and read

test("Ungelesen: Punkt, nur dc-Tickets werden gemeldet, der Neu-Trenner bleibt bis zum Laden", async () => {
  const s = await ansicht({ uhr: true });
  try {
    await s.seite.waitForSelector('.nav-punkt[data-punkt="tickets"]:not([hidden])');
    // The overview reports nothing: the view shows no reader yet.
    await liste(s);
    // sp-2291 is selected and unread, but not a "dc-" ticket: no report.
    await waehlen(s, "dc-4117");
    await warten("Lesemeldung", async () => (await koerperVon("/tickets/gelesen")).length === 1);
    assert.deepEqual(await koerperVon("/tickets/gelesen"), [{ id: "dc-4117" }]);
    await s.seite.waitForFunction(() => !document.querySelector('.tk-karte[data-id="dc-4117"] .tk-ungelesen'));
    assert.equal(await s.seite.locator('.tk-karte[data-id="sp-2291"] .tk-ungelesen').count(), 1);
    assert.equal(await s.seite.locator(".tk-neu-trenner").count(), 1, "Neu bleibt bis zum nächsten Laden");
    // One unread ticket is left (sp-2291): the dot stays.
    assert.equal(await s.seite.isVisible('.nav-punkt[data-punkt="tickets"]'), true);
    await waehlen(s, "sp-2291");
    await waehlen(s, "dc-4109");
    await waehlen(s, "dc-4117");
    assert.deepEqual(await koerperVon("/tickets/gelesen"), [{ id: "dc-4117" }], "nur ungelesene dc-Tickets");
    // After the next load the ticket is read and the divider gone.
    await s.seite.evaluate(() => window.ZN_TK_LIVE({ ungelesen: 1 }));
    await s.seite.clock.runFor(LIVE_PAUSE);
    await warten("neu geladen", async () => (await protokoll("/tickets")).length >= 2);
    await s.seite.waitForFunction(() => !document.querySelector(".tk-neu-trenner"));

    // A team answer arrives live: dot from the event at once, the ticket unread again.
    await teamAntwort({ id: "dc-4109", text: "Wir schauen uns die Aufnahmen vom Raumhafen an.", name: "Dax Orlan", rang: "Owner" });
    await s.seite.evaluate(() => window.ZN_TK_LIVE({ ungelesen: 2 }));
    await s.seite.clock.runFor(LIVE_PAUSE);
    await s.seite.waitForSelector('.tk-karte[data-id="dc-4109"] .tk-ungelesen');
    assert.equal((await karten(s))[0].id, "dc-4109", "Ungelesene zuerst");
  } finally {
    await s.schliessen();
  }
});

test("Gelesen und beantwortet: Punkt und Glocke lassen das Ticket los, auch ein Ticket aus dem Spiel", async () => {
  const s = await ansicht();
  const gelbeMeldungen = () =>
    s.seite.evaluate(() => ({ gelb: document.querySelectorAll(".glocke-feld .glocke-item.gelb.neu").length }));
  try {
    await s.seite.waitForSelector('.nav-punkt[data-punkt="tickets"]:not([hidden])');
    await liste(s);
    await waehlen(s, "dc-4117");
    await warten("dc-4117 gelesen", async () => (await koerperVon("/tickets/gelesen")).length === 1);
    // The game ticket is read here and answered.
    await waehlen(s, "sp-2291");
    await s.seite.fill("#tk-text", "Danke, ich bin wieder frei.");
    await s.seite.click(".tk-senden");
    await warten("Antwort gesendet", async () => (await koerperVon("/tickets/antwort")).length === 1);
    await s.seite.waitForFunction(() => !document.querySelector(".tk-karte .tk-ungelesen"), null, { timeout: 15000 });
    await s.seite.waitForSelector('.nav-punkt[data-punkt="tickets"]', { state: "hidden", timeout: 15000 });
    // The bell, opened now, holds no new ticket item.
    await s.seite.evaluate(() => window.ZN_V2.glocke());
    await s.seite.waitForSelector(".glocke-feld:not([hidden])");
    assert.equal((await gelbeMeldungen()).gelb, 0);
  } finally {
    await s.schliessen();
  }
});

test("Live: drei Ereignisse kurz hintereinander laden einmal; das Antwortfeld behält Fokus und Auswahl", async () => {
  const s = await ansicht({ uhr: true });
  try {
    await liste(s);
    await waehlen(s, "dc-4109");
    await s.seite.click("#tk-text");
    await s.seite.keyboard.type("Ich habe den Clip jetzt");
    await s.seite.evaluate(() => document.getElementById("tk-text").setSelectionRange(4, 9));
    const vorher = (await protokoll("/tickets")).length;
    await teamAntwort({ id: "dc-4109", text: "Hast du einen Clip?", name: "Tarek Vossan", rang: "Moderator" });
    await s.seite.evaluate(() => {
      window.ZN_TK_LIVE({ ungelesen: 3 });
      window.ZN_TK_LIVE({});
      window.ZN_TK_LIVE({ ungelesen: 3 });
    });
    await s.seite.clock.runFor(LIVE_PAUSE);
    await s.seite.waitForFunction(() => document.querySelector(".tk-verlauf").textContent.includes("Hast du einen Clip?"));
    assert.equal((await protokoll("/tickets")).length, vorher + 1);
    const feld = await s.seite.evaluate(() => {
      const f = document.getElementById("tk-text");
      return { fokus: document.activeElement === f, wert: f.value, von: f.selectionStart, bis: f.selectionEnd };
    });
    assert.deepEqual(feld, { fokus: true, wert: "Ich habe den Clip jetzt", von: 4, bis: 9 });
    // Nothing without an event; the bell's data and the mode switch.
    await s.seite.evaluate(() => window.ZN_TK_LIVE(null));
    const gl = () => s.seite.evaluate(() => { const g = window.ZN_GL(); return { acp: g.acp, n: g.tickets.length, neu: g.ticketsNeu, name: g.ich?.discord?.name }; });
    // The open ticket is reported read after the reload: two unread are left once the
    // report is through.
    await warten("zwei ungelesen", async () => (await gl()).neu === 2, 15000);
    assert.deepEqual(await gl(), { acp: "an", n: 5, neu: 2, name: "Nova" });
    await s.seite.evaluate(() => window.ZN_TK.modus("wahl"));
    assert.equal(await s.seite.getAttribute(".ansicht-tickets", "data-modus"), "wahl");
    await s.seite.evaluate(() => window.ZN_TK.modus("liste"));
    assert.equal(await s.seite.getAttribute(".ansicht-tickets", "data-modus"), "liste");
  } finally {
    await s.schliessen();
  }
});

// ---------------------------------------------------------------- replies

test("Antwort: Strg+Enter sendet, Fehler behalten Entwurf und Kennung, Erfolg leert beides", async () => {
  const s = await ansicht();
  try {
    await liste(s);
    await waehlen(s, "dc-4109");
    // Nothing to send: nothing is sent.
    await s.seite.click(".tk-senden");
    await s.seite.click("#tk-text");
    await s.seite.keyboard.type("  Clip ist hochgeladen, Zeitstempel 23:14.  ");
    // The draft survives a change of ticket.
    await waehlen(s, "dc-4117");
    await waehlen(s, "dc-4109");
    assert.equal(await s.seite.inputValue("#tk-text"), "  Clip ist hochgeladen, Zeitstempel 23:14.  ");

    await antwortSkripten("/tickets/antwort", 502, { ok: false, fehler: "Bot intern nicht erreichbar" });
    await s.seite.focus("#tk-text");
    await s.seite.keyboard.press("Control+Enter");
    await s.seite.waitForSelector(".tk-antwort-fehler");
    assert.equal(await s.seite.textContent(".tk-antwort-fehler"), "Das hat gerade nicht geklappt. Versuch es gleich noch mal.");
    assert.equal(await s.seite.locator(".tk-info").count(), 0, "der Satz steht an Stelle des Info-Zeichens");
    assert.equal(await s.seite.inputValue("#tk-text"), "  Clip ist hochgeladen, Zeitstempel 23:14.  ");
    assert.equal(await s.seite.isEnabled(".tk-senden"), true);

    await s.seite.click(".tk-senden");
    await s.seite.waitForFunction(() => document.querySelector(".tk-verlauf").textContent.includes("Zeitstempel 23:14."));
    assert.equal(await s.seite.inputValue("#tk-text"), "");
    await s.seite.fill("#tk-text", "Danke euch!");
    await s.seite.click(".tk-senden");
    await s.seite.waitForFunction(() => document.querySelector(".tk-verlauf").textContent.includes("Danke euch!"));
    const b = gesendet(s, "/tickets/antwort");
    assert.equal(b.length, 3);
    assert.deepEqual(b.map((x) => [x.id, x.text, x.bild]), [
      ["dc-4109", "Clip ist hochgeladen, Zeitstempel 23:14.", null], ["dc-4109", "Clip ist hochgeladen, Zeitstempel 23:14.", null], ["dc-4109", "Danke euch!", null]]);
    assert.match(b[0].kennung, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    assert.equal(b[1].kennung, b[0].kennung, "ein wiederholter Versand trägt dieselbe Kennung");
    assert.notEqual(b[2].kennung, b[0].kennung, "nach dem Erfolg eine neue");
    // The service holds each answer once.
    const t = (await portalTickets()).find((x) => x.id === "dc-4109");
    assert.equal(t.verlauf.filter((n) => n.text === "Clip ist hochgeladen, Zeitstempel 23:14.").length, 1);
  } finally {
    await s.schliessen();
  }
});

// ---------------------------------------------------------------- pictures and new tickets

// Width and height of a JPEG data address, from its frame header.
function jpegGroesse(daten) {
  const b = Buffer.from(daten.slice(daten.indexOf(",") + 1), "base64");
  for (let i = 2; i + 9 < b.length;) {
    if (b[i] !== 0xff) return null;
    const art = b[i + 1];
    if (art >= 0xc0 && art <= 0xc3) return [b.readUInt16BE(i + 7), b.readUInt16BE(i + 5)];
    i += 2 + b.readUInt16BE(i + 2);
  }
  return null;
}

// A 4000 × 3000 picture made in the page: a calm gradient, or noise that JPEG cannot shrink.
const BILD_MACHEN = (rauschen) => {
  const c = document.createElement("canvas");
  c.width = 4000;
  c.height = 3000;
  const g = c.getContext("2d");
  if (rauschen) {
    const d = g.createImageData(4000, 3000);
    const u = new Uint32Array(d.data.buffer);
    let x = 2463534242;
    for (let i = 0; i < u.length; i++) {
      x ^= x << 13; x ^= x >>> 17; x ^= x << 5;
      u[i] = (x >>> 0) | 0xff000000;
    }
    g.putImageData(d, 0, 0);
  } else {
    const v = g.createLinearGradient(0, 0, 4000, 3000);
    v.addColorStop(0, "#141a33");
    v.addColorStop(1, "#e7b25a");
    g.fillStyle = v;
    g.fillRect(0, 0, 4000, 3000);
  }
  return new Promise((r) => c.toBlob(r, "image/png"));
};

test("Neues Ticket mit Bild aus einer Datei: Kategorie, Betreff ab 3 Zeichen, Senden, in der Liste gewählt", async () => {
  const s = await ansicht();
  try {
    await s.seite.waitForSelector(".tk-wahl-neu:not([disabled])");
    await s.seite.click(".tk-wahl-neu");
    await s.seite.waitForSelector(".tk-form:not([hidden])");
    const senden = '[data-tk="form-senden"]';
    assert.equal(await s.seite.isDisabled(senden), true);
    assert.equal(await s.seite.textContent(".tk-auswahl-knopf"), "Worum geht es?▾");
    assert.equal(await s.seite.getAttribute("#tk-betreff", "placeholder"), "z. B. Spielabsturz, hänge im Boden fest …");
    assert.equal(await s.seite.getAttribute("#tk-betreff", "maxlength"), "90");
    assert.equal(await s.seite.getAttribute("#tk-nachricht", "maxlength"), "1900");
    await s.seite.click(".tk-auswahl-knopf");
    const optionen = await s.seite.$$eval(".tk-option", (l) => l.map((o) => o.querySelector("b").textContent));
    assert.equal(optionen.length, 8);
    // Escape closes the list first, then the form; the form returns to the overview.
    await s.seite.keyboard.press("Escape");
    assert.equal(await s.seite.locator(".tk-auswahl-liste").count(), 0);
    await s.seite.keyboard.press("Escape");
    assert.equal(await s.seite.isHidden(".tk-form"), true);
    assert.equal(await s.seite.getAttribute(".ansicht-tickets", "data-modus"), "wahl");

    await s.seite.click(".tk-wahl-neu");
    await s.seite.fill("#tk-betreff", "ab");
    await s.seite.click(".tk-auswahl-knopf");
    await s.seite.click('.tk-option[data-key="zn-technisch"]');
    assert.equal(await s.seite.evaluate(() => document.activeElement.id), "tk-betreff", "die Wahl setzt den Fokus auf den Betreff");
    assert.equal(await s.seite.isDisabled(senden), true, "„ab“ ist zu kurz");
    await s.seite.fill("#tk-betreff", "  Absturz beim Betreten des Hangars  ");
    assert.equal(await s.seite.isEnabled(senden), true);
    await s.seite.fill("#tk-nachricht", "Jedes Mal, wenn ich Hangar 3 betrete, friert das Spiel ein.\nSiehe Bild.");
    // A reload while writing leaves the form as it stands, caret included.
    await s.seite.evaluate(() => document.getElementById("tk-nachricht").setSelectionRange(10, 10));
    const geladen = (await protokoll("/tickets")).length;
    await s.seite.evaluate(() => window.ZN_TK_LIVE({}));
    await warten("neu geladen", async () => (await protokoll("/tickets")).length > geladen);
    await s.seite.waitForFunction(() => window.ZN_GL().tickets.length === 5);
    assert.deepEqual(await s.seite.evaluate(() => {
      const f = document.activeElement;
      return [f.id, f.selectionStart, document.getElementById("tk-betreff").value];
    }), ["tk-nachricht", 10, "  Absturz beim Betreten des Hangars  "]);

    const png = Buffer.from(await s.seite.evaluate(async (machen) => {
      const blob = await (0, eval)("(" + machen + ")")(false);
      const b = new Uint8Array(await blob.arrayBuffer());
      let t = "";
      for (let i = 0; i < b.length; i += 0x8000) t += String.fromCharCode(...b.subarray(i, i + 0x8000));
      return btoa(t);
    }, BILD_MACHEN.toString()), "base64");
    // A busy machine may keep the page from taking the file for a while.
    await s.seite.setInputFiles('.tk-form input[type="file"]', { name: "hangar.png", mimeType: "image/png", buffer: png }, { timeout: 90000 });
    await s.seite.waitForSelector(".tk-ablage.mit-bild");
    assert.equal(await s.seite.textContent(".tk-ablage span"), "Bild ist dabeiKlick zum Ersetzen");
    await s.seite.waitForFunction(() => document.querySelector(".tk-ablage img")?.complete);
    await s.seite.screenshot({ path: path.join(ARTEFAKTE, "tickets-neu.png") });
    // The picture redraw keeps what was typed.
    assert.equal(await s.seite.inputValue("#tk-betreff"), "  Absturz beim Betreten des Hangars  ");

    await s.seite.click(senden);
    await s.seite.waitForSelector('.ansicht-tickets[data-modus="liste"] .tk-form[hidden]', { state: "attached" });
    const [k] = gesendet(s, "/tickets/neu");
    assert.equal(k.kategorie, "zn-technisch");
    assert.equal(k.betreff, "Absturz beim Betreten des Hangars");
    assert.equal(k.text, "Jedes Mal, wenn ich Hangar 3 betrete, friert das Spiel ein.\nSiehe Bild.");
    assert.match(k.kennung, /^[0-9a-f-]{36}$/);
    assert.equal(k.bild.name, "screenshot.jpg");
    assert.ok(k.bild.daten.startsWith("data:image/jpeg;base64,"));
    assert.ok(k.bild.daten.length < 800000);
    assert.deepEqual(jpegGroesse(k.bild.daten), [1600, 1200], "ein ruhiges Bild geht in der ersten Stufe durch");

    // The new ticket is selected in the list, with the picture in its history.
    await s.seite.waitForSelector('.tk-karte.gewaehlt[data-id^="dc-41"] .tk-karte-titel');
    assert.equal(await s.seite.textContent(".tk-karte.gewaehlt .tk-karte-titel"), "Absturz beim Betreten des Hangars");
    await s.seite.waitForFunction(() => document.querySelector(".tk-verlauf img")?.naturalWidth === 1600);
    assert.equal(await s.seite.textContent(".tk-niemand"), "Noch niemandDas Team ist informiert");
  } finally {
    await s.schliessen();
  }
});

test("Bild aus der Zwischenablage in der Antwort: ein großes verrauschtes Bild wird kleiner, bis es passt", async () => {
  const s = await ansicht();
  try {
    await liste(s);
    await waehlen(s, "dc-4109");
    await s.seite.click("#tk-text");
    await s.seite.evaluate(async (machen) => {
      const blob = await (0, eval)("(" + machen + ")")(true);
      const dt = new DataTransfer();
      dt.items.add(new File([blob], "bild.png", { type: "image/png" }));
      document.getElementById("tk-text").dispatchEvent(new ClipboardEvent("paste", { clipboardData: dt, bubbles: true, cancelable: true }));
    }, BILD_MACHEN.toString());
    await s.seite.waitForSelector(".tk-vorschau", { timeout: 60000 });
    assert.equal(await s.seite.textContent(".tk-vorschau b"), "Screenshot angehängt");
    // "Entfernen" takes it away again; a second paste brings it back.
    await s.seite.click('[data-tk="bild-weg"]');
    assert.equal(await s.seite.locator(".tk-vorschau").count(), 0);
    await s.seite.evaluate(async (machen) => {
      const blob = await (0, eval)("(" + machen + ")")(true);
      const dt = new DataTransfer();
      dt.items.add(new File([blob], "bild.png", { type: "image/png" }));
      document.getElementById("tk-text").dispatchEvent(new ClipboardEvent("paste", { clipboardData: dt, bubbles: true, cancelable: true }));
    }, BILD_MACHEN.toString());
    await s.seite.waitForSelector(".tk-vorschau", { timeout: 60000 });
    // A picture alone may be sent.
    await s.seite.click(".tk-senden");
    await s.seite.waitForFunction(() => !document.querySelector(".tk-vorschau") && document.querySelectorAll(".tk-verlauf .tk-anhang-bild").length === 1, null, { timeout: 30000 });
    const [b] = gesendet(s, "/tickets/antwort");
    assert.equal(b.text, "");
    const groesse = jpegGroesse(b.bild.daten);
    assert.ok(b.bild.daten.length < 800000, "unter der Grenze, Präfix eingeschlossen");
    assert.ok([[1280, 960], [1024, 768], [800, 600]].some(([w, h]) => groesse[0] === w && groesse[1] === h), String(groesse));
  } finally {
    await s.schliessen();
  }
});

// ---------------------------------------------------------------- reopening

test("Geschlossen: erneut öffnen, Fehler zeigt den Satz; archiviert ohne Knopf", async () => {
  const s = await ansicht();
  try {
    await liste(s);
    await s.seite.click('.tk-reiter-knopf[data-reiter="zu"]');
    await waehlen(s, "dc-3960");
    assert.equal(await s.seite.textContent(".tk-antwort"), "ErledigtArchiviert. Für ein neues Anliegen eröffne ein neues Ticket.");
    assert.equal(await s.seite.locator('[data-tk="oeffnen"]').count(), 0);
    assert.deepEqual(await s.seite.$$eval(".tk-stufen li.an", (l) => l.length), 3);
    await waehlen(s, "dc-4088");
    assert.equal(await s.seite.textContent(".tk-antwort"), "ErledigtGeschlossen. Ist das Problem wieder da?Erneut öffnen");
    assert.equal(await s.seite.locator(".tk-bearbeiter .tk-gold").count(), 1, "Owner in Gold");

    await antwortSkripten("/tickets/oeffnen", 503, "Service Unavailable");
    await s.seite.click('[data-tk="oeffnen"]');
    await s.seite.waitForSelector(".tk-antwort .tk-fehler");
    assert.equal(await s.seite.textContent(".tk-antwort .tk-fehler"), "Das hat gerade nicht geklappt. Versuch es gleich noch mal.");
    assert.equal(await s.seite.isEnabled('[data-tk="oeffnen"]'), true);

    await s.seite.click('[data-tk="oeffnen"]');
    // Reopened: back in the open tab, with the reply field.
    await s.seite.waitForSelector("#tk-text");
    assert.equal(await s.seite.getAttribute('.tk-reiter-knopf[data-reiter="offen"]', "aria-selected"), "true");
    assert.equal(await s.seite.textContent('.tk-karte[data-id="dc-4088"] .tk-chip'), "Offen");
    assert.deepEqual(gesendet(s, "/tickets/oeffnen"), [{ id: "dc-4088" }, { id: "dc-4088" }]);
    assert.equal((await portalTickets()).find((t) => t.id === "dc-4088").offen, true);
  } finally {
    await s.schliessen();
  }
});

// ---------------------------------------------------------------- failures

test("Jeder Fehlertext beim Senden wird zu seinem Satz; Wörter ohne Satz bleiben, wie sie sind", async () => {
  const s = await ansicht();
  try {
    await s.seite.waitForSelector(".tk-wahl-neu:not([disabled])");
    await liste(s);
    await s.seite.click(".tk-neu-knopf");
    await s.seite.click(".tk-auswahl-knopf");
    await s.seite.click('.tk-option[data-key="zn-shop"]');
    await s.seite.fill("#tk-betreff", "Kiste nicht erhalten");
    const FAELLE = [
      [200, { ok: false, fehler: "Ticketsperre bis 20.12." }, "Du darfst gerade keine Tickets eröffnen (Ticketsperre). Für einen Entbannungsantrag geht es trotzdem."],
      [403, { ok: false, fehler: "Du bist nicht im ZENARIS-Discord." }, "Du bist nicht im ZENARIS-Discord. Tritt bei und versuch es noch mal."],
      [413, { ok: false, fehler: "Bild ZU GROSS" }, "Bild ZU GROSS"],
      [413, { ok: false, fehler: "Das Bild ist zu groß." }, "Das Bild ist zu groß. Nimm ein kleineres."],
      [409, { ok: false, fehler: "Ticket geschlossen" }, "Das Ticket ist geschlossen. Öffne es erst wieder."],
      [409, { ok: false, fehler: "ARCHIVIERT" }, "Das Ticket ist archiviert. Eröffne bitte ein neues."],
      [502, { ok: false, fehler: "Discord-Bot antwortet nicht" }, "Das hat gerade nicht geklappt. Versuch es gleich noch mal."],
      [500, { ok: false, fehler: "Interner Fehler" }, "Das hat gerade nicht geklappt. Versuch es gleich noch mal."],
      [503, "Service Unavailable", "Das hat gerade nicht geklappt. Versuch es gleich noch mal."],
      [200, { ok: false }, "Das hat gerade nicht geklappt. Versuch es gleich noch mal."],
      [500, { ok: false, fehler: 42 }, "Das hat gerade nicht geklappt. Versuch es gleich noch mal."],
      [429, "", "gedrosselt"],
      [404, "kein JSON", "nicht_bereit"],
      [400, { ok: false, fehler: "Betreff <b>ungültig</b>" }, "Betreff <b>ungültig</b>"],
    ];
    for (const [status, koerper, satz] of FAELLE) {
      await antwortSkripten("/tickets/neu", status, koerper);
      await s.seite.click('[data-tk="form-senden"]');
      await s.seite.waitForFunction((t) => {
        const m = document.querySelector(".tk-meldung");
        return m && m.classList.contains("tk-fehler") && m.textContent === t;
      }, satz, { timeout: 15000 });
      assert.equal(await s.seite.isEnabled('[data-tk="form-senden"]'), true, satz);
      assert.equal(await s.seite.locator(".tk-meldung b").count(), 0, "Text bleibt Text");
    }
    await s.seite.click('[data-tk="form-senden"]');
    await s.seite.waitForSelector(".tk-form[hidden]", { state: "attached" });
    const kennungen = new Set(gesendet(s, "/tickets/neu").map((k) => k.kennung));
    assert.equal(gesendet(s, "/tickets/neu").length, FAELLE.length + 1);
    assert.equal(kennungen.size, 1, "jeder Versuch trägt dieselbe Kennung");
    assert.equal((await portalTickets()).filter((t) => t.titel === "Kiste nicht erhalten").length, 1);
  } finally {
    await s.schliessen();
  }
});

test("Laden: Portal weg zeigt die ältere Liste aus dem Spiel; beides weg zeigt den Satz", async () => {
  await antwortSkripten("/tickets", 503, { ok: false, fehler: "wartung" }, 2);
  let s = await ansicht();
  try {
    await s.seite.waitForSelector('.tk-wahl-liste:not([disabled])');
    await s.seite.click(".tk-wahl-liste");
    await s.seite.waitForSelector(".tk-detail-titel");
    assert.equal(await s.seite.textContent(".tk-karten"), "Gerade ist nichts offen. Alles erledigt.");
    assert.equal(await s.seite.textContent('.tk-reiter-knopf[data-reiter="zu"]'), "Erledigt 1");
    assert.equal(await s.seite.isHidden(".tk-neu-knopf"), true);
    assert.equal(await s.seite.textContent(".tk-wahl-neu small"), "Kategorien werden geladen …");
    assert.equal(await s.seite.isDisabled(".tk-wahl-neu"), true);
    // The closed game report is selected and read-only.
    assert.equal(await s.seite.textContent(".tk-detail-titel"), "Fahrzeug verschwunden");
    assert.equal(await s.seite.textContent(".tk-antwort"), "SpielÄlterer Bericht aus dem Spiel. Antworten im Spiel mit !report.");
    assert.equal(await s.seite.textContent(".tk-detail-leiste > .tk-chip"), "Spiel");
    const verlauf = await s.seite.$$eval(".tk-nachricht", (l) => l.map((n) => n.className + "|" + n.querySelector(".tk-nachricht-text").textContent));
    assert.deepEqual(verlauf, ["tk-nachricht tk-ich|Mein Gleiter ist weg.", "tk-nachricht tk-team|Ist wieder da."]);
    assert.equal(s.aufrufeVon("tickets").length >= 1, true);
  } finally {
    await s.schliessen();
  }

  await antwortSkripten("/tickets", 503, "", 2);
  await steuern({ pfad: "/api/launcher/tickets", status: 500, koerper: "", anzahl: 2 });
  s = await ansicht();
  try {
    await s.seite.click(".tk-wahl-liste");
    await s.seite.waitForFunction(() => document.querySelector(".tk-karten").textContent === "Tickets gerade nicht erreichbar – gleich erneut.");
    assert.equal(await s.seite.textContent(".tk-detail"), "");
    // The service answers again: the next load brings the list back.
    await s.seite.evaluate(() => window.ZN_TK_LIVE({}));
    await s.seite.waitForSelector(".tk-karte");
  } finally {
    await s.schliessen();
  }
});

test("Sitzung weg (401): abgemeldet, die Liste bittet um Anmeldung, Punkt und Neu verschwinden", async () => {
  const s = await ansicht();
  try {
    await liste(s);
    await s.seite.waitForSelector('.nav-punkt[data-punkt="tickets"]:not([hidden])', { state: "attached" });
    await antwortSkripten("/tickets", 401, { ok: false });
    await s.seite.evaluate(() => window.ZN_TK_LIVE({}));
    await s.seite.waitForFunction(() => document.querySelector(".tk-karten").textContent === "Melde dich an, um deine Tickets zu sehen.");
    assert.equal(await s.seite.textContent(".tk-detail"), "");
    assert.equal(await s.seite.isHidden('.nav-punkt[data-punkt="tickets"]'), true);
    assert.equal(await s.seite.isHidden(".tk-neu-knopf"), true);
    assert.equal(await s.seite.evaluate(() => window.ZN_GL().acp), "ab");
    // Signed out, a live event changes nothing.
    const vorher = (await protokoll("/tickets")).length;
    await s.seite.evaluate(() => window.ZN_TK_LIVE({ ungelesen: 5 }));
    assert.equal(await s.seite.isHidden('.nav-punkt[data-punkt="tickets"]'), true);
    assert.equal((await protokoll("/tickets")).length, vorher);
  } finally {
    await s.schliessen();
    const { sitzungAblegen } = await import("./hilfe.mjs");
    sitzungAblegen(d.daten);
  }
});

test("Ohne Tickets: leere Liste, die Einladung im Detail öffnet das Formular, Abbrechen führt zur Liste zurück", async () => {
  // The page's session belongs to another player, who has no tickets yet.
  const r = await fetch(d.standin + "/_spieler", { method: "POST", body: JSON.stringify({ sitzung: "st" + "a".repeat(46), spieler: "2001" }) });
  assert.equal(r.status, 204);
  const s = await ansicht();
  try {
    await s.seite.waitForSelector(".tk-wahl-liste:not([disabled])");
    assert.equal(await s.seite.textContent(".tk-wahl-liste small"), "0 offen");
    await s.seite.click(".tk-wahl-liste");
    await s.seite.waitForSelector(".tk-detail-leer");
    assert.equal(await s.seite.textContent(".tk-karten"), "Hier erscheinen deine Tickets.");
    assert.equal(await s.seite.isDisabled('.tk-reiter-knopf[data-reiter="zu"]'), true);
    assert.equal(await s.seite.textContent(".tk-detail-leer b"), "Noch keine Tickets");
    await s.seite.screenshot({ path: path.join(ARTEFAKTE, "tickets-leer.png") });
    await s.seite.click('.tk-detail-leer [data-tk="neu"]');
    await s.seite.waitForSelector(".tk-form:not([hidden])");
    await s.seite.click('.tk-form-fuss [data-tk="form-zu"]');
    assert.equal(await s.seite.isHidden(".tk-form"), true);
    assert.equal(await s.seite.getAttribute(".ansicht-tickets", "data-modus"), "liste", "aus der Liste geöffnet, zur Liste zurück");
    assert.equal(s.aufrufeVon("sternwacht").filter((a) => a.args.pfad === "/tickets/gelesen").length, 0);
  } finally {
    await s.schliessen();
  }
});
