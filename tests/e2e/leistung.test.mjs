// The performance view in the real window: the demo build (the real page) signed in with
// a stored session, the game's logs and the helper program in a local application data
// folder of the test. A click on "Starten" starts the helper through the shell; a crash
// report sent from the dialog reaches the stand-in's report endpoint.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, writeFileSync, existsSync, chmodSync, copyFileSync, utimesSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { schlafen, warten, fenster, geometrie, standinStarten, ordnerEntfernen, ausfuehren, prozesseBeenden, bildSichern, heimUmgebung } from "./hilfe.mjs";
import { dienste, seiteOeffnen, browserBeenden, sitzungAblegen } from "../ui/hilfe.mjs";

const build = resolve(process.env.ZN_DEMO_BUILD || "build/demo");
const artefakte = resolve("test-artefakte");
mkdirSync(artefakte, { recursive: true });

const tmp = mkdtempSync(join(tmpdir(), "zn-leistung-"));
const lokal = join(tmp, "lokal");
mkdirSync(join(tmp, "bin"));
writeFileSync(join(tmp, "bin", "xdg-open"), "#!/bin/sh\nexit 0\n");
chmodSync(join(tmp, "bin", "xdg-open"), 0o755);

// A crashed game run and the helper program where the launcher looks for them.
function einrichten(lad) {
  const logs = join(lad, "NanosWorld", "Saved", "Logs");
  mkdirSync(logs, { recursive: true });
  const zeilen = Array.from({ length: 30 }, (_, i) => `[2026.12.14-18.${String(i).padStart(2, "0")}.00:000]LogRender: Bild ${i}`);
  zeilen.push("LogD3D12RHI: Error: GPU crashed or D3D Device Removed.", ...zeilen.slice(0, 10));
  writeFileSync(join(logs, "NanosWorld.log"), zeilen.join("\n") + "\n");
  const t = Math.floor(Date.now() / 1000) - 600;
  utimesSync(join(logs, "NanosWorld.log"), t, t);
  const programm = join(lad, "Programs", "ZENARIS-Helfer");
  mkdirSync(programm, { recursive: true });
  copyFileSync(join(build, "zenaris-helfer-attrappe"), join(programm, "zenaris-helfer.exe"));
  chmodSync(join(programm, "zenaris-helfer.exe"), 0o755);
  mkdirSync(join(lad, "ZENARIS-Helfer"), { recursive: true });
  writeFileSync(join(lad, "ZENARIS-Helfer", "attrappe.json"), JSON.stringify({ spiel: true, boost: true, pegel: 62 }));
}
einrichten(lokal);
sitzungAblegen(join(tmp, "daten"));

const umgebung = heimUmgebung(tmp, {
  PATH: join(tmp, "bin") + ":" + process.env.PATH,
  LOCALAPPDATA: lokal,
});

const prozesse = [];
const gemessen = [];
after(async () => {
  // The helper outlives the launcher; its stop file ends it.
  writeFileSync(join(lokal, "ZENARIS-Helfer", "stopp"), "1");
  for (const m of gemessen) m.beenden();
  await browserBeenden();
  await prozesseBeenden(prozesse);
  await ordnerEntfernen(tmp);
});

const dienstUrsprung = "http://127.0.0.1:47810";

// Where the controls lie in a page of the window's size: the same page, the same logs and
// helper, in headless Chromium through the bridge.
async function messen(breite, hoehe) {
  const lad = join(tmp, "mess-lokal");
  einrichten(lad);
  const d = await dienste({ angemeldet: true, umgebung: { LOCALAPPDATA: lad } });
  gemessen.push(d);
  const s = await seiteOeffnen(d.ursprung, { groesse: { width: breite, height: hoehe }, reduzierteBewegung: true });
  const mitte = async (sel) => {
    const ziel = s.seite.locator(sel);
    await ziel.waitFor({ state: "visible", timeout: 30000 });
    const k = await ziel.boundingBox();
    return { x: Math.round(k.x + k.width / 2), y: Math.round(k.y + k.height / 2) };
  };
  const punkte = { leistung: await mitte('.nav-knopf[data-ziel="leistung"]') };
  await s.seite.click('.nav-knopf[data-ziel="leistung"]');
  punkte.starten = await mitte('[data-aktion="starten"]');
  // The game runs lie below the recommendations: the right column scrolled to its end,
  // as the mouse wheel leaves it in the window.
  punkte.rechts = await mitte(".ls-rechts .ls-fussnote");
  await s.seite.$eval(".ls-rechts", (e) => (e.scrollTop = e.scrollHeight));
  punkte.bericht = await mitte('[data-aktion="bericht"]');
  await s.seite.click('[data-aktion="bericht"]');
  punkte.senden = await mitte(".ls-dialog-senden");
  await s.schliessen();
  return punkte;
}

const klicken = (id, p) => ausfuehren("xdotool", ["mousemove", "--window", String(id), String(p.x), String(p.y), "click", "1"]);

test("Leistung im Fenster: Helfer starten, Absturzbericht an das Team", async () => {
  prozesse.push(await standinStarten(build));
  const launcher = spawn(join(build, "zenaris-launcher"), [], { env: umgebung, stdio: ["ignore", "inherit", "inherit"] });
  prozesse.push(launcher);

  const [haupt] = await warten("Fenster main", () => fenster("ZENARIS Launcher").length && fenster("ZENARIS Launcher"));
  const g = geometrie(haupt);
  const punkte = await messen(g.breite, g.hoehe);
  const zustand = join(lokal, "ZENARIS-Helfer", "zustand.json");

  // The page has loaded and signed in once the profile was asked for.
  await warten("Seite im Fenster", async () => (await (await fetch(dienstUrsprung + "/_protokoll?pfad=/api/launcher/me")).json()).length > 0);
  // Open the view, then "Starten" (repeated until the helper writes its state).
  await warten("Helfer gestartet", async () => {
    klicken(haupt, punkte.leistung);
    await schlafen(1500);
    klicken(haupt, punkte.starten);
    for (let i = 0; i < 20 && !existsSync(zustand); i++) await schlafen(100);
    return existsSync(zustand);
  }, 60000);

  // The crash report from the dialog reaches the team once.
  await schlafen(2500);
  const gesendet = await warten("Absturzbericht", async () => {
    ausfuehren("xdotool", ["mousemove", "--window", String(haupt), String(punkte.rechts.x), String(punkte.rechts.y)]);
    for (let i = 0; i < 15; i++) ausfuehren("xdotool", ["click", "5"]);
    await schlafen(500);
    klicken(haupt, punkte.bericht);
    await schlafen(800);
    klicken(haupt, punkte.senden);
    await schlafen(1500);
    const liste = await (await fetch(dienstUrsprung + "/_berichte")).json();
    const b = liste.map((e) => JSON.parse(e.roh)).filter((e) => e.art === "fehler" && e.fehler.phase === "spiel");
    return b.length ? b : null;
  }, 60000);
  ausfuehren("import", ["-window", String(haupt), join(artefakte, "leistung-fenster.png")]);
  assert.equal(gesendet.length, 1);
  assert.equal(gesendet[0].fehler.typ, "nanos-gpu");
  assert.equal(gesendet[0].fehler.nachricht, "Grafikkarte/Treiber ist abgestürzt · NanosWorld.log");

  await schlafen(1500);
  bildSichern(haupt, join(artefakte, "leistung-fenster.png"));
});
