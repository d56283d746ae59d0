// A soak of the real window: the demo build (the real page), signed in, with the stand-in
// services on 127.0.0.1:47810 as scripts/run starts them, the game content served
// without a pace limit. For several minutes (ZN_DAUER_MS, 3 by default) the player goes
// through every view of the navigation in turn, opens and closes the friends drawer, and
// keeps a pre-download running at full speed with its progress events: a pause and a
// resume tried with each new run, and once a run has ended, choosing the other of two target
// folders in the settings (emptied first), so that the next run loads everything again. The
// launcher must stay alive with its window throughout. The page is read and driven
// through the accessibility interface (tests/e2e/hilfe.mjs).
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync, readFileSync, existsSync, rmSync } from "node:fs";
import { join, resolve } from "node:path";
import { schlafen, warten, fensterUmgebung, fenster, gross, knopf, bildSichern, ausfuehren } from "./hilfe.mjs";
import { sitzungAblegen } from "../ui/hilfe.mjs";

const build = resolve(process.env.ZN_DEMO_BUILD || "build/demo");
const DAUER = Number(process.env.ZN_DAUER_MS || 180000);
// A busy machine does less in that time: the soak then goes on until it has done what it
// checks, for this much longer at the most.
const NACHLAUF = 8 * 60000;
const dienst = "http://127.0.0.1:47810";
const artefakte = resolve("test-artefakte");
mkdirSync(artefakte, { recursive: true });

const u = fensterUmgebung("dauer", {}, { zugang: true });
sitzungAblegen(u.daten);
// Two target folders whose parents exist; the first is chosen already.
const ziele = ["a", "b"].map((n) => join(u.tmp, "spiel-" + n, "Server", "Assets"));
for (const z of ziele) mkdirSync(join(z, ".."), { recursive: true });
mkdirSync(join(u.datenordner, "vorab"), { recursive: true });
writeFileSync(join(u.datenordner, "vorab", "einstellung.json"), JSON.stringify({ ort: ziele[0], parallel: null, grenze_mb: null, auto: null }));

// The navigation's entries, top to bottom.
const ANSICHTEN = ["Start", "Bewerbung", "Tickets", "Regelwerk", "Konto", "Leistung", "Lore", "Server", "Aufladen"];
const log = join(u.datenordner, "launcher.log");
// How many runs have ended (each writes its end to the launcher log).
const laeufeBeendet = () => (existsSync(log) ? (readFileSync(log, "utf8").match(/Vorab: Ende /g) || []).length : 0);
const tippen = (...args) => ausfuehren("xdotool", args, { frist: 10000 });
const einstellung = () => JSON.parse(readFileSync(join(u.datenordner, "vorab", "einstellung.json"), "utf8"));
// The visible button whose name holds one of these words (its name joins the texts
// inside it: the play button's label and the download's, the chip's count).
const mitWort = (baum, ...woerter) =>
  baum.filter((e) => e.rolle === "push button" && e.sichtbar && woerter.some((w) => gross(e.name).includes(gross(w))))
    .sort((a, b) => a.y - b.y)[0];
// The friends chip in the title bar: the topmost button named "Freunde" or "… online".
const chip = (baum) => mitWort(baum, "online") || knopf(baum, "Freunde");

test("Dauerlauf: Ansichten, Freunde-Schublade und ein Download mit voller Geschwindigkeit", async () => {
  await u.standin(build);
  const tempo = await fetch(dienst + "/_steuerung/vorab/tempo", { method: "POST", body: JSON.stringify({ tempo: 0 }) });
  assert.equal(tempo.status, 200);
  const { kind, haupt } = await u.launcher(build);
  const lebt = () => assert.ok(kind.exitCode === null && kind.signalCode === null, `der Launcher endete (${kind.exitCode ?? kind.signalCode})`);
  let baum = [];
  const lesen = () => (baum = u.lesen(kind.pid));
  // The settings' field of the target folder, while the settings are open.
  const speicherort = () => lesen().find((e) => e.rolle === "entry" && e.sichtbar && gross(e.name).startsWith("SPEICHERORT"));
  // The page has read the download status: the content is missing in the first folder.
  await warten("Download angeboten", () => mitWort(lesen(), "Herunterladen"), 120000).catch((e) => {
    writeFileSync(join(artefakte, "dauer-baum.json"), JSON.stringify(baum, null, 1));
    bildSichern(haupt, join(artefakte, "dauer-fehler.png"));
    throw e;
  });

  // The navigation's buttons and the chip as the page names them.
  const ansichten = ANSICHTEN.map((n) => knopf(baum, n));
  assert.deepEqual(ansichten.filter((e) => !e), [], "Navigation vollständig");
  let c = chip(baum);
  const ende = Date.now() + DAUER;
  const zahlen = { runde: 0, ansichten: 0, schublade: 0, gestartet: 0, pausiert: 0, ortWechsel: 0, laeufe: 0 };
  // What the soak checks at its end: every view came up more than once, the drawer moved,
  // and runs ended and started anew.
  const genug = () => zahlen.ansichten >= 2 * ANSICHTEN.length && zahlen.schublade >= ANSICHTEN.length &&
    laeufeBeendet() >= 2 && zahlen.ortWechsel >= 1;
  let gesehen = 0;  // ended runs already answered with a change of folder
  while (Date.now() < ende || (!genug() && Date.now() < ende + NACHLAUF)) {
    lebt();
    // Every view in turn; the drawer opened or closed each time.
    const nr = zahlen.runde % ansichten.length;
    zahlen.runde += 1;
    if (u.druecken(kind.pid, ansichten[nr])) zahlen.ansichten += 1;
    if (nr !== 0) {
      if (c && u.druecken(kind.pid, c)) zahlen.schublade += 1;
      continue;
    }

    // In the start view a look at the download: a run when content is missing or paused.
    lesen();
    c = chip(baum) || c;
    const weiter = mitWort(baum, "Herunterladen", "Aktualisieren", "Fortsetzen");
    if (weiter && u.druecken(kind.pid, weiter)) zahlen.gestartet += 1;

    // A run has ended: the other folder, emptied, in the settings; the page reads the
    // status anew and loads again (by itself, or offering the download).
    const beendet = laeufeBeendet();
    if (beendet > gesehen) {
      gesehen = beendet;
      const ziel = ziele[(zahlen.ortWechsel + 1) % 2];
      rmSync(ziel, { recursive: true, force: true });
      const zahnrad = () => knopf(lesen(), "Launcher-Einstellungen");
      await warten("Speicherort " + ziel, async () => {
        lebt();
        // The settings open (the gear opens or closes them), the field has the focus, its
        // text deleted key by key and the folder typed in its place, Enter takes it; a key
        // lost on the way, once more. (Not select-all and type over: a selection becomes
        // X11's primary selection, whose handling in WebKitGTK's own process has crashed
        // the launcher under load; Windows, the launcher's home, has no such selection.)
        const z = !speicherort() && zahnrad();
        if (z) u.druecken(kind.pid, z);
        const f = await warten("Feld des Speicherorts", speicherort, 10000).catch(() => null);
        if (!f || !u.fokus(kind.pid, f)) return false;
        tippen("windowfocus", String(haupt));
        tippen("key", "End");
        tippen("key", "--repeat", String(Math.max(f.text.length + 20, 120)), "--delay", "2", "BackSpace");
        tippen("type", "--delay", "5", ziel);
        tippen("key", "Return");
        return warten("übernommen", () => einstellung().ort === ziel, 5000).catch(() => false);
      }, 90000);
      zahlen.ortWechsel += 1;
      const z = speicherort() && zahnrad();
      if (z) u.druecken(kind.pid, z);
    }
    // A run that has started (by a press, or by itself in the new folder) is paused and
    // continued, if it is still running when the reader sees it.
    lebt();
    const pause = await warten("Pausieren", () => mitWort(lesen(), "Pausieren"), 10000).catch(() => null);
    if (pause && u.druecken(kind.pid, pause)) {
      const fortsetzen = await warten("Fortsetzen", () => mitWort(lesen(), "Fortsetzen"), 15000).catch(() => null);
      if (fortsetzen && u.druecken(kind.pid, fortsetzen)) zahlen.pausiert += 1;
    }
    if (c && u.druecken(kind.pid, c)) zahlen.schublade += 1;
    await schlafen(100);
  }

  lebt();
  assert.equal(fenster("ZENARIS Launcher").length, 1, "das Fenster steht");
  zahlen.laeufe = laeufeBeendet();
  // Crashes of the web process (the window loads its page again) are counted, not failed:
  // the one met here lay in WebKit's own accessibility service, which this test drives.
  zahlen.webprozess = (readFileSync(log, "utf8").match(/Web-Prozess abgestürzt/g) || []).length;
  console.log("Dauerlauf: " + JSON.stringify(zahlen));
  assert.ok(zahlen.ansichten >= 2 * ANSICHTEN.length, JSON.stringify(zahlen));
  assert.ok(zahlen.schublade >= ANSICHTEN.length, JSON.stringify(zahlen));
  assert.ok(zahlen.laeufe >= 2 && zahlen.ortWechsel >= 1, JSON.stringify(zahlen));
});
