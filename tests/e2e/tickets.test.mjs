// A player writes a ticket with a picture in the real window: the demo build (the real
// page) signed in with a stored session, the stand-in services on 127.0.0.1:47810 as
// scripts/run starts them. The player opens the tickets view, starts a new ticket,
// chooses a category, types subject and message, picks a screenshot in the system's file
// chooser and sends; the ticket arrives with the picture as a JPEG and the view shows it
// in the list.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { schlafen, warten, fenster, fensterUmgebung, bildSichern, ausfuehren } from "./hilfe.mjs";
import { dienste, seiteOeffnen, sitzungAblegen } from "../ui/hilfe.mjs";

const build = resolve(process.env.ZN_DEMO_BUILD || "build/demo");
const artefakte = resolve("test-artefakte");
mkdirSync(artefakte, { recursive: true });

// The system's file chooser in English, without the desktop portal.
const umgebung = fensterUmgebung("tickets", { LANG: "C.UTF-8", LANGUAGE: "", GTK_USE_PORTAL: "0" });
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
  const { haupt, breite, hoehe } = await umgebung.launcher(build);
  const punkte = await messen(breite, hoehe);

  // The page is signed in: it has asked for the tickets with the stored session.
  await warten("Tickets geladen", async () => (await protokoll(PORTAL + "/tickets")).length > 0, 90000);
  await schlafen(3000); // the intro and the gate's start decision settle
  const geladen = (await protokoll(PORTAL + "/tickets")).length;
  klicken(haupt, punkte.tickets);
  // The navigation button reloads the tickets.
  await warten("Tickets-Ansicht", async () => (await protokoll(PORTAL + "/tickets")).length > geladen, 30000);
  await schlafen(1500); // the view's items slide in
  klicken(haupt, punkte.neu);
  await schlafen(800);
  klicken(haupt, punkte.auswahl);
  await schlafen(500);
  klicken(haupt, punkte.option);
  await schlafen(500);
  klicken(haupt, punkte.betreff);
  await schlafen(300);
  xdo("type", "--delay", "30", "Absturz im Hangar 3");
  // Tab leads from the subject to the message, as a player moves on.
  await schlafen(300);
  xdo("key", "Tab");
  await schlafen(300);
  xdo("type", "--delay", "60", "Hangar 3 friert ein.");
  await schlafen(300);

  // The drop zone opens the system's file chooser; the player types the file's path.
  klicken(haupt, punkte.ablage);
  const [waehler] = await warten("Dateiauswahl", () => {
    const ids = fenster("Select File").concat(fenster("Datei auswählen"), fenster("Open File"));
    return ids.length && ids;
  }, 30000);
  await schlafen(1000);
  // Without a window manager the keyboard follows the pointer: both go to the chooser.
  xdo("mousemove", "--window", waehler, 40, 40);
  xdo("windowfocus", "--sync", waehler);
  await schlafen(300);
  xdo("key", "ctrl+l");
  await schlafen(300);
  xdo("type", "--delay", "30", bildDatei);
  await schlafen(300);
  xdo("key", "Return");
  await warten("Auswahl geschlossen", () => fenster("Select File").concat(fenster("Datei auswählen"), fenster("Open File")).length === 0, 30000);
  await schlafen(1500); // the picture is shrunk and the form redrawn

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
