// The launcher's own update in the real window: the demo build (the real page) with the
// stand-in services on 127.0.0.1:47810, started as an installed copy in a temporary
// folder. The stand-in offers a second demo build that carries a newer version (built
// with -DZN_VERSION into ZN_DEMO_NEU_BUILD, as scripts/test does), signed with its test
// key. The player installs it through the dialog; the launcher replaces its copy,
// starts it anew, and the new process reports its version and shows the after-restart
// notice once. The page in the window is read through the accessibility interface
// (AT-SPI on a session bus of the test's own). Pictures of the update dialog and of the
// start view after the restart go to test-artefakte/.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { mkdirSync, readFileSync, readlinkSync, existsSync, copyFileSync, chmodSync } from "node:fs";
import { join, resolve } from "node:path";
import { schlafen, warten, aus, fenster, geometrie, fensterUmgebung, gross, zeilen, knopf, klickenAuf, ausfuehren, endeAbwarten } from "./hilfe.mjs";

const build = resolve(process.env.ZN_DEMO_BUILD || "build/demo");
const neuBuild = resolve(process.env.ZN_DEMO_NEU_BUILD || "build/demo-neu");
const NEU = "0.8.14";
const artefakte = resolve("test-artefakte");
mkdirSync(artefakte, { recursive: true });

// The launcher on the file's own session bus, read through the accessibility interface.
const umgebung = fensterUmgebung("update", {}, { zugang: true });
const programm = join(umgebung.tmp, "programm", "zenaris-launcher");
mkdirSync(join(umgebung.tmp, "programm"));
// A stored session of the demo player Nova: the page opens on the start view.
umgebung.sitzung("st" + "u".repeat(46));
const lesen = umgebung.lesen;

const hash = (pfad) => createHash("sha256").update(readFileSync(pfad)).digest("hex");
const dienst = "http://127.0.0.1:47810";
const protokoll = async (pfad) => (await fetch(dienst + "/_protokoll?pfad=" + encodeURIComponent(pfad))).json();
// The versions in the start reports that reached the stand-in, in order.
const startberichte = async () =>
  (await protokoll("/api/oeffentlich/welt/launcher/bericht"))
    .filter((e) => e.methode === "POST" && typeof e.koerper === "string")
    .map((e) => JSON.parse(e.koerper))
    .filter((b) => b.art === "start")
    .map((b) => b.launcher.version);

// The launcher processes running the installed copy.
function launcherPids() {
  return umgebung.eigeneProzesse().filter((pid) => {
    try {
      return readlinkSync(join("/proc", String(pid), "exe")).replace(/ \(deleted\)$/, "") === programm;
    } catch {
      return false;
    }
  });
}

// The colour of one pixel of a picture.
const farbe = (datei, x, y) =>
  aus("convert", [datei, "-format", ["r", "g", "b"].map((k) => `%[fx:int(255*p{${x},${y}}.${k})]`).join(","), "info:"]).split(",").map(Number);
const gold = ([r, g, b]) => r > 200 && g > 130 && b < 150;
const dunkel = ([r, g, b]) => r < 50 && g < 55 && b < 70;
// A picture of the window once the window shows what the page holds: the window may
// paint a moment after the page changed, and elements fade in. `punkte` are screen
// points with the colour they must have, checked in the picture itself.
async function bild(id, name, punkte) {
  const datei = join(artefakte, name);
  const g = geometrie(id);
  const gemalt = () => {
    const r = ausfuehren("import", ["-window", String(id), datei]);
    assert.equal(r.status, 0, String(r.stderr));
    return punkte.every(([x, y, passt]) => passt(farbe(datei, Math.round(x - g.x), Math.round(y - g.y))));
  };
  await warten("Bild " + name, gemalt, 60000);
  // Once more when every fade has ended.
  await schlafen(800);
  await warten("Bild " + name, gemalt, 60000);
}
const starten = () => umgebung.starten(programm);
const beendet = (kind) => endeAbwarten(kind, 60000, "Ende des alten Launchers");

test("Update über den Dialog im echten Fenster: installiert, Neustart, Hinweis genau einmal", async () => {
  const neu = join(neuBuild, "zenaris-launcher");
  assert.ok(existsSync(neu), neu + " fehlt: cmake --preset demo -B build/demo-neu -DZN_HUELLE=ON -DZN_VERSION=" + NEU + " && cmake --build build/demo-neu --target zenaris-launcher");
  // The build's own programs stay as they are: the update replaces the copy only.
  copyFileSync(join(build, "zenaris-launcher"), programm);
  chmodSync(programm, 0o755);
  const vorher = { alt: hash(join(build, "zenaris-launcher")), neu: hash(neu) };
  assert.notEqual(vorher.alt, vorher.neu);

  await umgebung.standin(build);
  await fetch(dienst + "/_profil", { method: "POST", body: JSON.stringify({ spieler: "1000", zustand: "frei", steam: { name: "nova_rp", steamId64: "76561198000000042" } }) });
  const angebot = await fetch(dienst + "/_update", {
    method: "POST",
    body: JSON.stringify({
      version: NEU,
      notes: "- Schnellerer Start des Launchers\n- Neue Kasse mit Treuebonus\n- Hyperraumsprung ruhiger bei reduzierter Bewegung",
      datei: neu,
    }),
  });
  assert.equal(angebot.status, 204, await angebot.text());

  // The start check finds the voluntary update and offers it.
  const erster = await starten();
  const [haupt] = await warten("Fenster main", () => fenster("ZENARIS Launcher").length && fenster("ZENARIS Launcher"));
  // The dialog with its button and its texts (they may arrive one after the other).
  const DIALOG = ["Update verfügbar", "Version " + NEU, "+Schnellerer Start des Launchers", "+Neue Kasse mit Treuebonus", "+Hyperraumsprung ruhiger bei reduzierter Bewegung"];
  let baum = [];
  await warten("Dialog", () => knopf((baum = lesen(erster.pid)), "Jetzt aktualisieren") && DIALOG.every((t) => zeilen(baum).includes(gross(t))), 60000)
    .catch(() => {});
  const jetzt = knopf(baum, "Jetzt aktualisieren");
  assert.ok(jetzt, "der Dialog mit „Jetzt aktualisieren“");
  for (const t of DIALOG) assert.ok(zeilen(baum).includes(gross(t)), "im Dialog: " + t + " " + JSON.stringify(zeilen(baum)));
  assert.ok(knopf(baum, "Beim nächsten Start"));
  // The gold button, inside its padding at both ends (the left end may lie over the play
  // button of the view behind, the right end does not).
  const unten = jetzt.y + jetzt.hoehe - 5;
  await bild(haupt, "update-dialog-fenster.png", [[jetzt.x + 6, unten, gold], [jetzt.x + jetzt.breite - 6, unten, gold]]);

  // The player clicks "Jetzt aktualisieren": download, install over the copy, restart.
  klickenAuf(jetzt);
  assert.equal(await beendet(erster), 0, "der alte Launcher endet nach dem Neustart");
  assert.equal(hash(programm), vorher.neu, "die Kopie ist das neue Programm");
  assert.equal(hash(join(build, "zenaris-launcher")), vorher.alt, "das Programm des Builds bleibt");

  // The relaunched process: the new version, the notice with its text.
  const [zweiter] = await warten("neuer Launcher", () => launcherPids().length === 1 && launcherPids(), 60000);
  const [haupt2] = await warten("Fenster des neuen Launchers", () => fenster("ZENARIS Launcher").length && fenster("ZENARIS Launcher"));
  const hinweis = await warten("Hinweis nach dem Neustart", () => lesen(zweiter).find((e) => e.rolle === "push button" && e.sichtbar && gross(e.name).includes(gross("Aktualisiert auf"))), 60000);
  assert.equal(gross(hinweis.name), gross("+Aktualisiert auf " + NEU + " Was ist neu ›"), hinweis.name);
  // The gold "+" of the notice (beside its glyph) and its dark ground at the left edge.
  const mitteY = hinweis.y + hinweis.hoehe / 2;
  await bild(haupt2, "start-nach-update.png", [[hinweis.x + 12 + 6, mitteY, gold], [hinweis.x + 5, mitteY, dunkel]]);
  // A click on the notice opens what is new.
  assert.ok(umgebung.druecken(zweiter, hinweis), "der Hinweis ist nicht zu drücken");
  const leser = await warten("Was ist neu", () => {
    const b = lesen(zweiter).filter((e) => e.sichtbar);
    return b.some((e) => gross(e.text) === gross("Was ist neu")) && b;
  }, 30000);
  const leserTexte = leser.map((e) => gross(e.text));
  assert.ok(leser.some((e) => e.rolle === "dialog" && gross(e.name) === gross("Was ist neu")), "der Leser als Dialog");
  for (const punkt of ["Schnellerer Start des Launchers", "Neue Kasse mit Treuebonus", "Hyperraumsprung ruhiger bei reduzierter Bewegung"]) {
    assert.ok(leserTexte.some((t) => t.replace(/^\+\s*/, "") === gross(punkt)), "im Leser: " + punkt);
  }
  assert.equal(leser.find((e) => e.rolle === "push button" && gross(e.name).includes(gross("Aktualisiert auf"))), undefined, "der Hinweis ist fort");
  assert.deepEqual((await warten("Startbericht der neuen Version", async () => {
    const v = await startberichte();
    return v.includes(NEU) && v;
  }, 60000)).at(-1), NEU);

  // Closed and started again: no notice any more.
  process.kill(zweiter, "SIGTERM");
  await warten("neuer Launcher beendet", () => launcherPids().length === 0, 30000);
  const berichteVorher = (await startberichte()).length;
  const dritter = await starten();
  await warten("Fenster", () => fenster("ZENARIS Launcher").length);
  // The start report comes 4 s after the page starts, after the notice would have come (3.4 s).
  await warten("Startbericht", async () => (await startberichte()).length > berichteVorher, 60000);
  const spaeter = await warten("die Seite ist lesbar", () => {
    const b = lesen(dritter.pid);
    return b.some((e) => e.rolle === "push button" && e.sichtbar) && b;
  }, 30000);
  assert.ok(spaeter.some((e) => e.rolle === "push button" && e.sichtbar), "die Seite ist lesbar");
  assert.equal(spaeter.find((e) => gross(e.name + " " + e.text).includes(gross("Aktualisiert auf"))), undefined, "kein zweiter Hinweis");
  assert.equal(knopf(spaeter, "Jetzt aktualisieren"), undefined, "kein Angebot: die Version ist aktuell");
});
