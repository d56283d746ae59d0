// The whitelist application in the real window: the demo build with the stand-in services
// on 127.0.0.1:47810 as scripts/run starts them. A signed-in player without the
// whitelist role, whose draft already holds three chapters, opens the application,
// writes the scenario, which is saved at the service as a draft, confirms the rule book
// and sends; the service then holds the submitted application and the launcher asks the
// profile afresh.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, mkdirSync, writeFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { schlafen, warten, fenster, geometrie, standinStarten } from "./hilfe.mjs";
import { dienste, seiteOeffnen, browserBeenden } from "../ui/hilfe.mjs";

const build = resolve(process.env.ZN_DEMO_BUILD || "build/demo");
const artefakte = resolve("test-artefakte");
mkdirSync(artefakte, { recursive: true });

const tmp = mkdtempSync(join(tmpdir(), "zn-bewerbung-"));
const datenordner = join(tmp, "daten", "de.zenaris.launcher");
mkdirSync(join(tmp, "bin"));
mkdirSync(join(tmp, "rt"), { mode: 0o700 });
writeFileSync(join(tmp, "bin", "xdg-open"), "#!/bin/sh\nexit 0\n", { mode: 0o755 });

const umgebung = {
  ...process.env,
  HOME: tmp,
  XDG_DATA_HOME: join(tmp, "daten"),
  XDG_CONFIG_HOME: join(tmp, "config"),
  XDG_CACHE_HOME: join(tmp, "cache"),
  XDG_RUNTIME_DIR: join(tmp, "rt"),
  PATH: join(tmp, "bin") + ":" + process.env.PATH,
  DBUS_SESSION_BUS_ADDRESS: "unix:path=" + join(tmp, "kein-bus"),
};

const prozesse = [];
const gemessen = [];
after(async () => {
  for (const m of gemessen) m.beenden();
  await browserBeenden();
  for (const p of prozesse.reverse()) {
    if (p.exitCode === null && p.signalCode === null) {
      p.kill();
      await new Promise((r) => p.once("exit", r));
    }
  }
  rmSync(tmp, { recursive: true, force: true });
});

const dienst = "http://127.0.0.1:47810";
const SPIELER = "4711";
const SITZUNG = "st" + "k".repeat(46);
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
const steuern = (basis, was, koerper) => fetch(basis + "/_steuerung/" + was, { method: "POST", body: JSON.stringify(koerper) });

// Where the controls lie in a page of the window's size: the same page and the same steps
// in headless Chromium through the bridge, against a stand-in in the same state.
async function messen(breite, hoehe) {
  const d = await dienste({ angemeldet: true });
  gemessen.push(d);
  await steuern(d.standin, "bewerbung", { status: "keine", entwurf: { antworten: ENTWURF, zeit: Date.now() } });
  const s = await seiteOeffnen(d.ursprung, { groesse: { width: breite, height: hoehe }, reduzierteBewegung: true });
  const punkte = {};
  const mitte = async (name, sel) => {
    const ziel = s.seite.locator(sel).first();
    await ziel.waitFor({ state: "visible", timeout: 30000 });
    const k = await ziel.boundingBox();
    punkte[name] = { x: Math.round(k.x + k.width / 2), y: Math.round(k.y + k.height / 2) };
    return ziel;
  };
  await mitte("start", '.nav-knopf[data-ziel="start"]');
  await (await mitte("bewerbung", '.nav-knopf[data-ziel="bewerbung"]')).click();
  await (await mitte("szenario", '.bw-kap[data-i="3"]')).click();
  await (await mitte("feld", ".bw-lang")).fill(SZENARIO);
  await (await mitte("regelwerk", '.bw-kap[data-i="5"]')).click();
  await (await mitte("haken", ".bw-check")).check();
  await (await mitte("vorschau", ".bw-zur-vorschau")).click();
  await mitte("abschicken", ".bw-abschicken:not([disabled])");
  await s.schliessen();
  return punkte;
}

const klicken = (id, p) => spawnSync("xdotool", ["mousemove", "--window", String(id), String(p.x), String(p.y), "click", "1"]);

test("Fenster: ein Spieler ohne Rolle schreibt seine Bewerbung zu Ende, der Entwurf liegt beim Dienst, dann eingereicht", async () => {
  prozesse.push(await standinStarten(build));
  await fetch(dienst + "/_steuerung/zuruecksetzen", { method: "POST" });
  assert.equal((await fetch(dienst + "/_spieler", { method: "POST", body: JSON.stringify({ sitzung: SITZUNG, spieler: SPIELER }) })).status, 204);
  assert.equal((await steuern(dienst, "bewerbung", { spieler: SPIELER, status: "keine", entwurf: { antworten: ENTWURF, zeit: Date.now() } })).status, 204);
  mkdirSync(datenordner, { recursive: true, mode: 0o700 });
  writeFileSync(join(datenordner, "sitzung.txt"), SITZUNG, { mode: 0o600 });

  const kind = spawn(join(build, "zenaris-launcher"), [], { env: umgebung, stdio: ["ignore", "inherit", "inherit"] });
  prozesse.push(kind);
  const [haupt] = await warten("Fenster main", () => fenster("ZENARIS Launcher").length && fenster("ZENARIS Launcher"), 60000);
  const g = geometrie(haupt);
  const punkte = await messen(g.breite, g.hoehe);

  // The launcher starts signed in; the profile says: no role, no application.
  await warten("Bewerbung geladen", async () => (await anfragen(dienst, "/api/oeffentlich/launcher/whitelist", "GET")).length >= 1, 60000);
  const profil = await (await fetch(dienst + "/api/launcher/me", { headers: { Authorization: "Bearer " + SITZUNG } })).json();
  assert.equal(profil.bereit, false);
  assert.deepEqual([profil.whitelist.reason, profil.bewerbung.status], ["no_role", "keine"]);

  // Opening the view loads the application again (its navigation loader).
  const geladen = (await anfragen(dienst, "/api/oeffentlich/launcher/whitelist", "GET")).length;
  await warten("Ansicht geöffnet", async () => {
    klicken(haupt, punkte.bewerbung);
    await schlafen(700);
    return (await anfragen(dienst, "/api/oeffentlich/launcher/whitelist", "GET")).length > geladen;
  }, 30000);

  // The scenario, typed into the real field; the chapter change saves the draft at once.
  // (The pauses let the view's entrance settle before the next click.)
  await schlafen(1500);
  klicken(haupt, punkte.szenario);
  await schlafen(700);
  klicken(haupt, punkte.feld);
  await schlafen(300);
  spawnSync("xdotool", ["type", "--delay", "20", SZENARIO]);
  await schlafen(300);
  spawnSync("import", ["-window", String(haupt), join(artefakte, "bewerbung-fenster-schreiben.png")]);
  klicken(haupt, punkte.regelwerk);
  const entwurf = await warten("Entwurf beim Dienst", async () => {
    const e = (await satz(dienst, SPIELER)).entwurf;
    return e && e.antworten && e.antworten.szenario === SZENARIO && e.antworten;
  }, 30000);
  assert.deepEqual(entwurf, { ...ENTWURF, szenario: SZENARIO });

  // Rule book confirmed, preview, send.
  await schlafen(700);
  klicken(haupt, punkte.haken);
  await schlafen(300);
  klicken(haupt, punkte.vorschau);
  await warten("Haken im Entwurf", async () => (await satz(dienst, SPIELER)).entwurf?.antworten?.regelwerk === true, 30000);
  await schlafen(700);
  klicken(haupt, punkte.abschicken);
  const eingereicht = await warten("Bewerbung eingereicht", async () => {
    const s = await satz(dienst, SPIELER);
    return s.stand.status === "neu" && s;
  }, 30000);
  assert.equal(eingereicht.entwurf, null);
  assert.equal(eingereicht.kapitel, 6);
  const [senden] = await anfragen(dienst, "/api/oeffentlich/launcher/whitelist", "POST");
  assert.deepEqual(JSON.parse(senden.koerper).antworten, { ...ENTWURF, szenario: SZENARIO, regelwerk: true });

  // The launcher asks the profile afresh, which now names the application in review.
  await warten("Profil geprüft", async () => (await anfragen(dienst, "/api/launcher/pruefen", "POST")).length >= 1, 30000);
  const danach = await (await fetch(dienst + "/api/launcher/me", { headers: { Authorization: "Bearer " + SITZUNG } })).json();
  assert.deepEqual([danach.bereit, danach.whitelist.reason, danach.bewerbung.status], [false, "no_role", "neu"]);

  await schlafen(1500);
  const bild = spawnSync("import", ["-window", String(haupt), join(artefakte, "bewerbung-fenster.png")]);
  assert.equal(bild.status, 0, String(bild.stderr));

  // The start view with the play button's barrier after sending.
  klicken(haupt, punkte.start);
  await schlafen(2500);
  assert.equal(spawnSync("import", ["-window", String(haupt), join(artefakte, "bewerbung-start-fenster.png")]).status, 0);
});
