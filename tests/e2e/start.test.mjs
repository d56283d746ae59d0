// The start view in the real window: the demo build (the real page) with the stand-in
// services on 127.0.0.1:47810. A signed-in, unlocked player with the game installed
// presses "Spielen": the launch sequence runs and `spielen` hands the start to Steam (the
// recorded opener gets the steam:// address). Pictures of the start view and of the
// update dialog go to test-artefakte/.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, existsSync, chmodSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { schlafen, warten, fenster, geometrie, standinStarten } from "./hilfe.mjs";
import { dienste, seiteOeffnen, browserBeenden } from "../ui/hilfe.mjs";

const build = resolve(process.env.ZN_DEMO_BUILD || "build/demo");
const artefakte = resolve("test-artefakte");
mkdirSync(artefakte, { recursive: true });

const tmp = mkdtempSync(join(tmpdir(), "zn-start-"));
const oeffnerProtokoll = join(tmp, "geoeffnet.txt");
const datenordner = join(tmp, "daten", "de.zenaris.launcher");
mkdirSync(join(tmp, "bin"));
mkdirSync(join(tmp, "rt"), { mode: 0o700 });
writeFileSync(join(tmp, "bin", "xdg-open"), '#!/bin/sh\nprintf "%s\\n" "$1" >> "$ZN_OEFFNER_PROTOKOLL"\n');
chmodSync(join(tmp, "bin", "xdg-open"), 0o755);
// A stored session (the demo player Nova) and a Steam library with the playtest.
mkdirSync(datenordner, { recursive: true, mode: 0o700 });
writeFileSync(join(datenordner, "sitzung.txt"), "st" + "a".repeat(46), { mode: 0o600 });
mkdirSync(join(tmp, "daten", "Steam", "steamapps"), { recursive: true });
writeFileSync(join(tmp, "daten", "Steam", "steamapps", "appmanifest_2189700.acf"),
  '"AppState"\n{\n\t"appid"\t\t"2189700"\n\t"name"\t\t"nanos world Playtest"\n}\n');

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

const dienstUrsprung = "http://127.0.0.1:47810";
const geoeffnet = () => (existsSync(oeffnerProtokoll) ? readFileSync(oeffnerProtokoll, "utf8").split("\n").filter(Boolean) : []);
const protokoll = async (pfad) => (await fetch(dienstUrsprung + "/_protokoll?pfad=" + encodeURIComponent(pfad))).json();
const unlocked = { spieler: "1000", zustand: "frei", steam: { name: "nova_rp", steamId64: "76561198000000042" } };

// Where the play button lies in a page of that size: the same page in headless Chromium.
async function spielknopfMessen(breite, hoehe) {
  const d = await dienste({ angemeldet: true });
  gemessen.push(d);
  await fetch(d.standin + "/_profil", { method: "POST", body: JSON.stringify(unlocked) });
  const s = await seiteOeffnen(d.ursprung, { groesse: { width: breite, height: hoehe }, reduzierteBewegung: true });
  try {
    const k = await s.seite.locator("#spielen").boundingBox();
    return { x: Math.round(k.x + k.width / 2), y: Math.round(k.y + k.height / 2) };
  } finally {
    await s.schliessen();
  }
}

test("Spielen im echten Fenster: Startsequenz, Ankündigung und Spielstart über Steam", async () => {
  prozesse.push(await standinStarten(build));
  await fetch(dienstUrsprung + "/_profil", { method: "POST", body: JSON.stringify(unlocked) });
  const launcher = spawn(join(build, "zenaris-launcher"), [], { env: umgebung, stdio: ["ignore", "inherit", "inherit"] });
  prozesse.push(launcher);

  const [haupt] = await warten("Fenster main", () => fenster("ZENARIS Launcher").length && fenster("ZENARIS Launcher"));
  const g = geometrie(haupt);
  const punkt = await spielknopfMessen(g.breite, g.hoehe);
  await warten("Profil geladen", async () => (await protokoll("/api/launcher/me")).length > 0);
  await warten("Status gelesen", async () => (await protokoll("/api/status.json")).length > 0);
  // The intro has moved everything in.
  await schlafen(3500);
  const bild = spawnSync("import", ["-window", String(haupt), join(artefakte, "start-fenster.png")]);
  assert.equal(bild.status, 0, String(bild.stderr));

  const steam = await warten("Spielstart an Steam", async () => {
    spawnSync("xdotool", ["mousemove", "--window", String(haupt), String(punkt.x), String(punkt.y), "click", "1"]);
    for (let i = 0; i < 100; i++) {
      const a = geoeffnet().find((x) => x.startsWith("steam://"));
      if (a) return a;
      await schlafen(100);
    }
    return null;
  }, 90000);
  assert.equal(steam, "steam://rungameid/2189700//+connect 127.0.0.1:7777");
  const angekuendigt = (await (await fetch(dienstUrsprung + "/_protokoll")).json()).filter((e) => e.methode === "POST" && e.pfad.endsWith("/spielstart"));
  assert.equal(angekuendigt.length, 1, "der Start wurde dem Portal einmal angekündigt");
  launcher.kill();
});

test("Bild des Update-Dialogs", async () => {
  const d = await dienste({ angemeldet: true, update: true });
  gemessen.push(d);
  await fetch(d.standin + "/_profil", { method: "POST", body: JSON.stringify(unlocked) });
  await fetch(d.standin + "/_update", {
    method: "POST",
    body: JSON.stringify({ version: "0.8.14", notes: "- Schnellerer Start des Launchers\n- Neue Kasse mit Treuebonus\n- Hyperraumsprung ruhiger bei reduzierter Bewegung\n- Server-Status zeigt Spieler im Anflug" }),
  });
  const s = await seiteOeffnen(d.ursprung, { groesse: { width: 1440, height: 810 } });
  try {
    await s.seite.waitForSelector(".upd.offen.wahl");
    await s.seite.waitForFunction(() => document.fonts.status === "loaded");
    await s.seite.waitForFunction(() => getComputedStyle(document.querySelector(".upd")).opacity === "1");
    await s.seite.screenshot({ path: join(artefakte, "update-dialog.png") });
    assert.equal(await s.seite.textContent(".upd-kopf"), "Update verfügbar");
  } finally {
    await s.schliessen();
  }
});
