// A player writes a ticket with a picture in the real window: the demo build (the real
// page) signed in with a stored session, the stand-in services on 127.0.0.1:47810 as
// scripts/run starts them. The player opens the tickets view, starts a new ticket,
// chooses a category, types subject and message, picks a screenshot in the system's file
// chooser and sends; the ticket arrives with the picture as a JPEG and the view shows it
// in the list. Each step waits for what the window shows (read through the accessibility
// interface) before the next key or click.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { schlafen, warten, fenster, fensterUmgebung, fensterLeser, heisst, bildSichern, ausfuehren, gross } from "./hilfe.mjs";
import { dienste, seiteOeffnen, sitzungAblegen } from "../ui/hilfe.mjs";

const build = resolve(process.env.ZN_DEMO_BUILD || "build/demo");
const artefakte = resolve("test-artefakte");
mkdirSync(artefakte, { recursive: true });

// The system's file chooser in English, without the desktop portal.
const umgebung = fensterUmgebung("tickets", { LANG: "C.UTF-8", LANGUAGE: "", GTK_USE_PORTAL: "0" }, { zugang: true });
// The player's screenshot: one of the stand-in's demo pictures, as a file.
const bildDatei = join(umgebung.tmp, "hangar.jpg");
writeFileSync(bildDatei, Buffer.from(readFileSync(resolve("tools/standin/tickets_gleiter.inc"), "utf8").replace(/[\s"]/g, ""), "base64"));
// The stored session of a finished sign-in: the gate lets the player through.
sitzungAblegen(umgebung.daten);

const dienst = "http://127.0.0.1:47810";
const PORTAL = "/api/oeffentlich/launcher";
const protokoll = async (pfad) => (await fetch(dienst + "/_protokoll?pfad=" + encodeURIComponent(pfad))).json();
const xdo = (...args) => ausfuehren("xdotool", args.map(String));

const ZIELE = {
  tickets: '.nav-knopf[data-ziel="tickets"]',
  neu: ".tk-wahl-neu",
  auswahl: ".tk-auswahl-knopf",
  option: '.tk-option[data-key="zn-technisch"]',
  betreff: "#tk-betreff",
  ablage: ".tk-ablage",
  senden: '[data-tk="form-senden"]',
};

// Where the controls lie in a page of the window's size: the same page and the same steps
// in headless Chromium through the bridge, signed in the same way.
async function messen(breite, hoehe) {
  const d = await dienste({ angemeldet: true });
  umgebung.gemessen.push(d);
  const s = await seiteOeffnen(d.ursprung, { groesse: { width: breite, height: hoehe }, reduzierteBewegung: true });
  const punkte = {};
  const mitte = async (name) => {
    const ziel = s.seite.locator(ZIELE[name] + ":not([disabled])");
    await ziel.waitFor({ state: "visible", timeout: 30000 });
    const k = await ziel.boundingBox();
    punkte[name] = { x: Math.round(k.x + k.width / 2), y: Math.round(k.y + k.height / 2) };
    return ziel;
  };
  await s.seite.waitForFunction(() => !document.getElementById("fenster").classList.contains("tor-offen"));
  await (await mitte("tickets")).click();
  await (await mitte("neu")).click();
  await (await mitte("auswahl")).click();
  await (await mitte("option")).click();
  await mitte("betreff");
  await s.seite.fill(ZIELE.betreff, "Absturz im Hangar 3");
  await mitte("ablage");
  await s.seite.setInputFiles('.tk-form input[type="file"]', bildDatei);
  await s.seite.waitForSelector(".tk-ablage.mit-bild");
  await mitte("senden");
  await s.schliessen();
  return punkte;
}

const klicken = (id, p) => xdo("mousemove", "--window", id, p.x, p.y, "click", "1");

test("Demo: ein Ticket mit Bild schreiben und es in der Liste sehen", async () => {
  await umgebung.standin(build);
  const { kind, haupt, breite, hoehe } = await umgebung.launcher(build);
  const punkte = await messen(breite, hoehe);
  const { sichtbar, abwarten, fokusAbwarten, klickenBis, festhalten } = fensterLeser(umgebung, kind.pid, haupt, "tickets");
  const waehlerFenster = () => fenster("Select File").concat(fenster("Datei auswählen"), fenster("Open File"));

  // The page is signed in: it has asked for the tickets with the stored session. The
  // navigation button reloads them (a click during the intro is repeated).
  await warten("Tickets geladen", async () => (await protokoll(PORTAL + "/tickets")).length > 0, 90000);
  const geladen = (await protokoll(PORTAL + "/tickets")).length;
  await warten("Tickets-Ansicht", async () => {
    klicken(haupt, punkte.tickets);
    return warten("Tickets neu geladen", async () => (await protokoll(PORTAL + "/tickets")).length > geladen, 5000).catch(() => false);
  }, 60000);
  await klickenBis("Formular", punkte.neu, (e) => e.rolle === "dialog" && gross(e.name) === gross("Neues Ticket"));
  // The category list opens under its button (a click while it still unfolds may close it
  // again: it is opened anew); the chosen category puts the cursor into the subject.
  const offen = (e) => heisst(e, "Technik & Bugs");
  const gewaehlt = () => !sichtbar((e) => e.rolle === "push button" && heisst(e, "Worum geht es?")) &&
    sichtbar((e) => e.fokus && heisst(e, "Titel des Tickets"));
  await warten("Kategorie gewählt", async () => {
    if (gewaehlt()) return true;
    if (!sichtbar(offen)) {
      klicken(haupt, punkte.auswahl);
      await warten("Kategorien", () => sichtbar(offen), 5000).catch(() => null);
      return false;
    }
    klicken(haupt, punkte.option);
    return warten("Kategorie", gewaehlt, 5000).catch(() => false);
  }, 60000).catch(festhalten);
  xdo("type", "--delay", "30", "Absturz im Hangar 3");
  // Tab leads from the subject to the message, as a player moves on.
  xdo("key", "Tab");
  await fokusAbwarten("Nachricht", (e) => heisst(e, "Nachricht"));
  xdo("type", "--delay", "60", "Hangar 3 friert ein.");

  // The drop zone opens the system's file chooser; the player types the file's path.
  const [waehler] = await warten("Dateiauswahl", async () => {
    if (!waehlerFenster().length) klicken(haupt, punkte.ablage);
    const ids = await warten("Dateiauswahl offen", () => waehlerFenster().length && waehlerFenster(), 10000).catch(() => null);
    return ids;
  }, 60000);
  // Without a window manager the keyboard follows the pointer: both go to the chooser,
  // whose location field (a text of its own; the page's fields are entries) takes the path
  // once it has the focus, and Return once it holds the whole path.
  await warten("Ortsfeld der Dateiauswahl", async () => {
    xdo("mousemove", "--window", waehler, 40, 40);
    xdo("windowfocus", "--sync", waehler);
    xdo("key", "ctrl+l");
    return warten("Ortsfeld", () => sichtbar((e) => e.fokus && e.rolle === "text"), 5000).catch(() => false);
  }, 60000).catch(festhalten);
  xdo("type", "--delay", "30", bildDatei);
  await abwarten("Pfad im Ortsfeld", (e) => e.fokus && e.rolle === "text" && e.text === bildDatei);
  xdo("key", "Return");
  await warten("Auswahl geschlossen", () => waehlerFenster().length === 0, 30000);
  // The picture is shrunk and the form drawn again with it.
  await abwarten("Bild im Formular", (e) => gross(e.name + " " + e.text).includes(gross("Bild ist dabei")));

  klicken(haupt, punkte.senden);
  const [neu] = await warten("Ticket gesendet", async () => {
    const l = (await protokoll(PORTAL + "/tickets/neu")).filter((e) => typeof e.koerper === "string");
    return l.length && l;
  }, 30000);
  const k = JSON.parse(neu.koerper);
  assert.equal(k.kategorie, "zn-technisch");
  assert.equal(k.betreff, "Absturz im Hangar 3");
  assert.equal(k.text, "Hangar 3 friert ein.");
  assert.equal(k.bild.name, "screenshot.jpg");
  assert.match(k.bild.daten, /^data:image\/jpeg;base64,/);
  assert.ok(k.bild.daten.length < 800000);

  // After the send the view reloads its list, where the new ticket stands selected.
  await warten("Liste neu geladen", async () => (await protokoll(PORTAL + "/tickets")).some((e) => e.nr > neu.nr), 30000);
  const liste = await fetch(dienst + PORTAL + "/tickets", { headers: { Authorization: "Bearer st" + "a".repeat(46) } });
  const t = (await liste.json()).tickets[0];
  assert.equal(t.titel, "Absturz im Hangar 3");
  assert.equal(t.verlauf[0].anhaenge[0].bild, true);

  await schlafen(2500);
  bildSichern(haupt, join(artefakte, "tickets-fenster.png"));
});
