// The demo's pre-download in the real window: the demo build (the real page) with the
// stand-in services on 127.0.0.1:47810 as scripts/run starts them. A signed-in player
// whose target folder is a temporary one sees the game content missing; "Spielen" starts
// a real pre-download of the stand-in's default content (at a pace set through the
// control interface), the card runs through checking and loading to its end, and the
// files lie on disk.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, existsSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { schlafen, warten, fenster, standinStarten, prozesseBeenden, ordnerEntfernen, ausfuehren, heimUmgebung } from "./hilfe.mjs";
import { dienste, seiteOeffnen, browserBeenden, sitzungAblegen } from "../ui/hilfe.mjs";

const build = resolve(process.env.ZN_DEMO_BUILD || "build/demo");
const artefakte = resolve("test-artefakte");
mkdirSync(artefakte, { recursive: true });

const tmp = mkdtempSync(join(tmpdir(), "zn-vorab-fenster-"));
const daten = join(tmp, "daten");
const datenordner = join(daten, "de.zenaris.launcher");
const ziel = join(tmp, "spiel", "Server", "Assets");
mkdirSync(join(tmp, "spiel", "Server"), { recursive: true });
// Signed in already, and the game's content folder chosen in the settings before.
sitzungAblegen(daten);
mkdirSync(join(datenordner, "vorab"), { recursive: true });
writeFileSync(join(datenordner, "vorab", "einstellung.json"), JSON.stringify({ ort: ziel, parallel: null, grenze_mb: null, auto: null }));

const umgebung = heimUmgebung(tmp);

const prozesse = [];
const gemessen = [];
after(async () => {
  for (const m of gemessen) m.beenden();
  await browserBeenden();
  await prozesseBeenden(prozesse);
  await ordnerEntfernen(tmp);
});

const dienstUrsprung = "http://127.0.0.1:47810";
// The request log; a kept-alive connection the stand-in has just closed is tried once more.
async function protokoll() {
  try {
    return await (await fetch(dienstUrsprung + "/_protokoll")).json();
  } catch {
    return (await fetch(dienstUrsprung + "/_protokoll")).json();
  }
}
const anfragen = async (muster) => (await protokoll()).filter((e) => muster.test(e.pfad));

// Where the play button lies in a page of that size: the same page in headless Chromium
// through the bridge.
async function spielknopfMessen(breite, hoehe) {
  const d = await dienste();
  gemessen.push(d);
  const s = await seiteOeffnen(d.ursprung, { groesse: { width: breite, height: hoehe }, reduzierteBewegung: true });
  const k = await s.seite.locator("#spielen").boundingBox();
  await s.schliessen();
  return { x: Math.round(k.x + k.width / 2), y: Math.round(k.y + k.height / 2) };
}

const klicken = (id, p) => ausfuehren("xdotool", ["mousemove", "--window", String(id), String(p.x), String(p.y), "click", "1"]);
const bildSchiessen = (id, name) => {
  const r = ausfuehren("import", ["-window", String(id), join(artefakte, name)]);
  assert.equal(r.status, 0, String(r.stderr));
};

test("Demo: Spielinhalte fehlen, „Spielen“ lädt sie vorab in den gewählten Ordner", async () => {
  prozesse.push(await standinStarten(build));
  // The default content, loaded at 1.5 MB/s so that the download is seen for a while
  // (a busy machine paints the window late).
  const takt = await fetch(dienstUrsprung + "/_steuerung/vorab/tempo", { method: "POST", body: JSON.stringify({ tempo: 1_500_000 }) });
  assert.equal(takt.status, 200);
  const index = await (await fetch(dienstUrsprung + "/api/oeffentlich/launcher/vorab", {
    headers: { Authorization: "Bearer " + readFileSync(join(datenordner, "sitzung.txt"), "utf8") },
  })).json();
  const dateien = [];
  for (const p of index.packs) {
    const m = ausfuehren("zstd", ["-dc"], { input: Buffer.from(await (await fetch(index.basis + "/manifeste/" + p.pack + ".json.zst")).arrayBuffer()) });
    for (const d of JSON.parse(m.stdout).dateien) dateien.push([join(ziel, p.pack, d.pfad), d.groesse]);
  }
  assert.ok(dateien.length > 100);
  await fetch(dienstUrsprung + "/_steuerung/zuruecksetzen", { method: "POST" });

  const kind = spawn(join(build, "zenaris-launcher"), [], { env: umgebung, stdio: ["ignore", "inherit", "inherit"] });
  prozesse.push(kind);
  const [haupt] = await warten("Fenster main", () => fenster("ZENARIS Launcher").length && fenster("ZENARIS Launcher"));
  const knopf = await spielknopfMessen(1440, 810);

  // The page asks for the status after entry: content is missing.
  await warten("Status der Spielinhalte", async () => (await anfragen(/^\/api\/oeffentlich\/launcher\/vorab$/)).length > 0, 60000);
  // A busy machine paints the window late: a moment for the picture.
  await schlafen(6000);
  bildSchiessen(haupt, "vorab-fenster-fehlt.png");

  // "Spielen": a click before the status arrived reads it and shows the download; the
  // next one starts the run (the manifests are asked for).
  const manifeste = /^\/vorab\/inhalt\/manifeste\//;
  await warten("Lauf gestartet", async () => {
    klicken(haupt, knopf);
    for (let i = 0; i < 60; i++) {
      if ((await anfragen(manifeste)).length > 0) return true;
      await schlafen(100);
    }
    return false;
  }, 60000);

  // Loading: blobs are asked for and files arrive.
  await warten("Download läuft", async () => (await anfragen(/^\/vorab\/inhalt\/files\//)).length >= 100, 120000);
  await warten("erste Dateien", () => existsSync(join(ziel, "zenaris-basis")), 60000);
  await schlafen(3000);
  bildSchiessen(haupt, "vorab-fenster-laden.png");

  // The run ends and the page reads the status again.
  const log = join(datenordner, "launcher.log");
  await warten("Ende des Laufs", () => existsSync(log) && /Vorab: Ende fertig/.test(readFileSync(log, "utf8")), 180000);
  const letzterBlob = Math.max(...(await anfragen(/^\/vorab\/inhalt\/files\//)).map((e) => e.nr));
  await warten("Status nach dem Ende", async () =>
    (await anfragen(/^\/api\/oeffentlich\/launcher\/vorab$/)).some((e) => e.nr > letzterBlob), 60000);
  for (const [pfad, groesse] of dateien) assert.equal(statSync(pfad).size, groesse, pfad);
  // Each pack's state file records the version and fingerprint of the index.
  for (const p of index.packs) {
    const stand = JSON.parse(readFileSync(join(datenordner, "vorab", "stand", p.pack + ".json"), "utf8"));
    assert.deepEqual([stand.version, stand.fingerabdruck], [p.version, p.fingerabdruck], p.pack);
  }
  await schlafen(2500);
  bildSchiessen(haupt, "vorab-fenster-fertig.png");
});
