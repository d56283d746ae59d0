// The demo's sign-in in the real window: the demo build (the real page) with the stand-in
// services on 127.0.0.1:47810 as scripts/run starts them. A click on "Mit Discord
// anmelden" opens the stand-in's sign-in page in the (recorded) browser; approving the
// code there signs the launcher in, and the gate goes on to the account duties.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, existsSync, statSync, chmodSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { schlafen, warten, aus, fenster, geometrie, standinStarten } from "./hilfe.mjs";
import { dienste, seiteOeffnen, browserBeenden } from "../ui/hilfe.mjs";

const build = resolve(process.env.ZN_DEMO_BUILD || "build/demo");
const artefakte = resolve("test-artefakte");
mkdirSync(artefakte, { recursive: true });

const tmp = mkdtempSync(join(tmpdir(), "zn-anmeldung-"));
const oeffnerProtokoll = join(tmp, "geoeffnet.txt");
const datenordner = join(tmp, "daten", "de.zenaris.launcher");
mkdirSync(join(tmp, "bin"));
mkdirSync(join(tmp, "rt"), { mode: 0o700 });
// The system's opener of this test: records every address it is given.
writeFileSync(join(tmp, "bin", "xdg-open"), '#!/bin/sh\nprintf "%s\\n" "$1" >> "$ZN_OEFFNER_PROTOKOLL"\n');
chmodSync(join(tmp, "bin", "xdg-open"), 0o755);

const umgebung = {
  ...process.env,
  HOME: tmp,
  XDG_DATA_HOME: join(tmp, "daten"),
  XDG_CONFIG_HOME: join(tmp, "config"),
  XDG_CACHE_HOME: join(tmp, "cache"),
  XDG_RUNTIME_DIR: join(tmp, "rt"),
  PATH: join(tmp, "bin") + ":" + process.env.PATH,
  DBUS_SESSION_BUS_ADDRESS: "unix:path=" + join(tmp, "kein-bus"),
  ZN_OEFFNER_PROTOKOLL: oeffnerProtokoll,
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

const geoeffnet = () => (existsSync(oeffnerProtokoll) ? readFileSync(oeffnerProtokoll, "utf8").split("\n").filter(Boolean) : []);

function starten(programm, argumente) {
  const kind = spawn(programm, argumente, { env: umgebung, stdio: ["ignore", "pipe", "inherit"] });
  prozesse.push(kind);
  kind.stdout.on("data", (d) => process.stdout.write(d));
  return kind;
}

const dienstUrsprung = "http://127.0.0.1:47810";
const protokoll = async (pfad) => (await fetch(dienstUrsprung + "/_protokoll?pfad=" + encodeURIComponent(pfad))).json();
const knopf = '#fenster .tor[data-seite="anmelden"] button[data-aktion="discord-alt"]';

// Where the button's centre lies in a page of that size: the same page in headless
// Chromium through the bridge, without the entrance transitions (their end is the same
// place).
async function knopfMitte(breite, hoehe) {
  const d = await dienste();
  gemessen.push(d);
  const s = await seiteOeffnen(d.ursprung, { groesse: { width: breite, height: hoehe }, reduzierteBewegung: true });
  const ziel = s.seite.locator(knopf);
  await ziel.waitFor({ state: "visible", timeout: 30000 });
  const kasten = await ziel.boundingBox();
  await s.schliessen();
  return { x: Math.round(kasten.x + kasten.width / 2), y: Math.round(kasten.y + kasten.height / 2) };
}

test("Demo: Anmeldung mit Discord im Browser", async () => {
  prozesse.push(await standinStarten(build));
  starten(join(build, "zenaris-launcher"), []);

  const [haupt] = await warten("Fenster main", () => fenster("ZENARIS Launcher").length && fenster("ZENARIS Launcher"));
  const g = geometrie(haupt);
  const ziel = await knopfMitte(g.breite, g.hoehe);

  // The page loads in the window and the gate opens by itself (nobody is signed in);
  // its pieces come in one after another. A click that came too early is repeated; a
  // click that opened the browser makes the gate leave its first page.
  const muster = /^http:\/\/127\.0\.0\.1:47810\/launcher\/anmelden\?code=([0-9a-f]{64})$/;
  await warten("Seite im Fenster", async () => (await protokoll("/api/launcher/news")).length > 0);
  const adresse = await warten("Anmeldeseite im Browser", async () => {
    spawnSync("xdotool", ["mousemove", "--window", String(haupt), String(ziel.x), String(ziel.y), "click", "1"]);
    for (let i = 0; i < 30; i++) {
      const treffer = geoeffnet().find((a) => muster.test(a));
      if (treffer) return treffer;
      await schlafen(100);
    }
    return null;
  }, 90000);
  const code = adresse.match(muster)[1];
  assert.deepEqual(geoeffnet().filter((a) => muster.test(a)), [adresse], "genau eine Anmeldung gestartet");

  // The player approves the code in the browser.
  const bestaetigt = await fetch(dienstUrsprung + "/launcher/anmelden", {
    method: "POST",
    headers: { "Content-Type": "application/x-www-form-urlencoded" },
    body: "code=" + code,
  });
  assert.equal(bestaetigt.status, 200);

  // The launcher collects the session and keeps it to itself.
  const sitzungDatei = join(datenordner, "sitzung.txt");
  await warten("sitzung.txt", () => existsSync(sitzungDatei));
  assert.equal(statSync(sitzungDatei).mode & 0o777, 0o600);
  const sitzung = readFileSync(sitzungDatei, "utf8").trim();
  assert.match(sitzung, /^[A-Za-z0-9_-]{30,80}$/);

  // The poll sent the secret of this code; then the gate read the profile and the
  // account duties with the new session.
  const polls = await protokoll("/api/launcher/anmeldung");
  assert.ok(polls.length >= 1);
  const geheimnis = JSON.parse(polls.at(-1).koerper).geheimnis;
  const digest = (await import("node:crypto")).createHash("sha256").update(geheimnis).digest("hex");
  assert.equal(digest, code);
  const mitSitzung = (liste, methode) =>
    liste.filter((e) => e.methode === methode && e.kopf.authorization === "Bearer " + sitzung);
  await warten("Profil mit der Sitzung", async () => mitSitzung(await protokoll("/api/launcher/me"), "GET").length > 0);
  await warten("Kontopflichten mit der Sitzung", async () =>
    mitSitzung(await protokoll("/api/oeffentlich/konto/pflicht"), "GET").length > 0);

  // Neither the session nor the secret reaches the launcher's log.
  const logDatei = join(datenordner, "launcher.log");
  const log = existsSync(logDatei) ? readFileSync(logDatei, "utf8") : "";
  assert.ok(!log.includes(sitzung), "Sitzung im Log");
  assert.ok(!log.includes(geheimnis), "Geheimnis im Log");

  // A picture of the window on the next page of the gate.
  await schlafen(2000);
  const bild = spawnSync("import", ["-window", String(haupt), join(artefakte, "anmeldung-fenster.png")]);
  assert.equal(bild.status, 0, String(bild.stderr));
});
