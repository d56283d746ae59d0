// The real launcher under Xvfb: window `main`, the page and its commands, the second
// start, the checkout window, closing, and an update with restart. Uses the `e2e` build
// (the demo configuration with the test page of tests/e2e/seite) and the stand-in
// services on 127.0.0.1:47810 (checkout pages over TLS on 47811, with the test
// certificate that the e2e build trusts for that host).
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, existsSync, copyFileSync, chmodSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { schlafen, warten, aus, fenster, geometrie, standinStarten, ordnerEntfernen, ausfuehren, endeAbwarten } from "./hilfe.mjs";

const build = resolve(process.env.ZN_E2E_BUILD || "build/e2e");
const launcher = join(build, "zenaris-launcher");
const artefakte = resolve("test-artefakte");
mkdirSync(artefakte, { recursive: true });

const tmp = mkdtempSync(join(tmpdir(), "zn-e2e-"));
const oeffnerProtokoll = join(tmp, "geoeffnet.txt");
const neustartMarke = join(tmp, "neustart.txt");
const programm = join(tmp, "programm", "zenaris-launcher");
mkdirSync(join(tmp, "bin"));
mkdirSync(join(tmp, "programm"));
mkdirSync(join(tmp, "rt"), { mode: 0o700 });
// The system's opener of this test: records every address it is given.
writeFileSync(join(tmp, "bin", "xdg-open"), '#!/bin/sh\nprintf "%s\\n" "$1" >> "$ZN_OEFFNER_PROTOKOLL"\n');
chmodSync(join(tmp, "bin", "xdg-open"), 0o755);
// The update replaces the installed program: a copy of the build's.
copyFileSync(launcher, programm);
chmodSync(programm, 0o755);

const umgebung = {
  ...process.env,
  HOME: tmp,
  XDG_DATA_HOME: join(tmp, "daten"),
  XDG_RUNTIME_DIR: join(tmp, "rt"),
  PATH: join(tmp, "bin") + ":" + process.env.PATH,
  // No session bus: the single instance must not need one, and notices fail cleanly.
  DBUS_SESSION_BUS_ADDRESS: "unix:path=" + join(tmp, "kein-bus"),
  ZN_OEFFNER_PROTOKOLL: oeffnerProtokoll,
  ZN_NEUSTART_MARKE: neustartMarke,
};

function mindestgroesse(id) {
  const m = aus("xprop", ["-id", String(id), "WM_NORMAL_HINTS"]).match(/minimum size: (\d+) by (\d+)/);
  return m && [Number(m[1]), Number(m[2])];
}
function berichte() {
  if (!existsSync(oeffnerProtokoll)) return {};
  const aus = {};
  for (const zeile of readFileSync(oeffnerProtokoll, "utf8").split("\n").filter(Boolean)) {
    const url = new URL(zeile);
    for (const [k, v] of url.searchParams) aus[k] = JSON.parse(v);
  }
  return aus;
}
const beendet = (kind) => endeAbwarten(kind, 60000, "Ende des Launchers");
function starten() {
  const kind = spawn(programm, [], { env: umgebung, stdio: ["ignore", "inherit", "inherit"] });
  return kind;
}

const standin = await standinStarten(build);
const dienste = "http://127.0.0.1:47810";
const steuern = (regel) => fetch(dienste + "/_steuerung", { method: "POST", body: JSON.stringify(regel) });

after(async () => {
  standin.kill();
  await ordnerEntfernen(tmp);
});

test("Fenster, Seite, zweiter Start, Kasse und Schließen", async () => {
  const erster = starten();
  const [haupt] = await warten("Fenster main", () => fenster("ZENARIS Launcher").length && fenster("ZENARIS Launcher"));
  const g = geometrie(haupt);
  assert.deepEqual([g.breite, g.hoehe], [1440, 810]);
  assert.deepEqual([g.x, g.y], [(1920 - 1440) / 2, (1080 - 810) / 2], "zentriert");
  assert.deepEqual(mindestgroesse(haupt), [1024, 576]);
  // Motif hints: decorations are given (flag 2) and none are wanted.
  assert.match(aus("xprop", ["-id", String(haupt), "_MOTIF_WM_HINTS"]), /= 0x2, 0x0, 0x0/);

  const b = (await warten("Bericht der Seite", () => berichte().lauf1)) && berichte().lauf1;
  assert.deepEqual(b.faehigkeiten, { acp: true });
  assert.equal(b.unbekannt, "Command Status not found");
  assert.equal(b.roh, "invalid args `url` for command `oeffnen`: command oeffnen expected a value for key url but the IPC call used a bytes payload");
  assert.equal(b.status.zenaris.players, 47);
  assert.equal(b.version, "0.8.13");
  assert.equal(b.verweigert, "Operation nicht erlaubt: window:set-size");
  assert.equal(typeof b.hinweis, "string");
  assert.ok(b.hinweis.length > 0);
  // The notice came while the checkout window had the focus: main asks for attention
  // (the urgency hint, the informational kind).
  assert.match(aus("xprop", ["-id", String(haupt), "WM_HINTS"]), /urgency hint bit is set/);
  assert.equal(b.kasse, null);
  assert.equal(b.kasseOffen, true);
  assert.equal(b.kasseFalsch, "adresse");

  const [kasse] = await warten("Kassenfenster", () => fenster("ZENARIS · Kasse").length && fenster("ZENARIS · Kasse"));
  const k = geometrie(kasse);
  assert.deepEqual([k.breite, k.hoehe], [560, 780]);
  assert.deepEqual(mindestgroesse(kasse), [420, 560]);
  const besitzer = aus("xprop", ["-id", String(kasse), "WM_TRANSIENT_FOR"]).match(/0x[0-9a-f]+/)[0];
  assert.equal(Number(besitzer), haupt, "die Kasse gehört zu main");
  // The provider's page loads, its tries to leave for http and for the launcher's own
  // scheme are refused (it stays and its last timer follows an https link).
  const kassenseiten = await warten("Kassenseiten", async () => {
    const p = await (await fetch(dienste + "/_kasse/protokoll")).json();
    return p.includes("/kasse-weiter") && p;
  });
  assert.deepEqual(kassenseiten.filter((p) => p.startsWith("/kasse")), ["/kasse", "/kasse-weiter"]);
  const verboten = await (await fetch(dienste + "/_protokoll?pfad=/kasse-verboten")).json();
  assert.deepEqual(verboten, []);
  const log = readFileSync(join(tmp, "daten", "de.zenaris.launcher", "launcher.log"), "utf8");
  assert.match(log, /Kasse geöffnet/);
  // A picture of the screen to look at (the first paint under Xvfb takes a moment).
  await schlafen(3000);
  ausfuehren("import", ["-window", "root", join(artefakte, "fenster.png")]);

  // A second start hands over and ends with 0; one window stays.
  const zweiter = ausfuehren(programm, [], { env: umgebung, frist: 30000 });
  assert.equal(zweiter.status, 0);
  assert.deepEqual(fenster("ZENARIS Launcher"), [haupt]);
  assert.equal(erster.exitCode, null, "der erste läuft weiter");

  // The page closes its window when the status document says so: the process ends and
  // the checkout window goes with it.
  await steuern({ pfad: "/api/status.json", status: 200, koerper: '{"aktion":"schliessen"}', anzahl: 1000 });
  assert.equal(await beendet(erster), 0);
  assert.deepEqual(fenster("ZENARIS · Kasse"), []);
  assert.deepEqual(fenster("ZENARIS Launcher"), []);
  await fetch(dienste + "/_steuerung/zuruecksetzen", { method: "POST" });
});

test("Update mit Fortschritt, Installation und Neustart", async () => {
  await fetch(dienste + "/_update", { method: "POST", body: JSON.stringify({ version: "0.8.14" }) });
  const lauf = starten();
  const b = (await warten("Bericht des Updates", () => berichte().lauf2 || berichte().fehler)) && berichte();
  assert.equal(b.fehler, undefined);
  const u = b.lauf2;
  assert.equal(u.gespeichert, "1", "der lokale Speicher überdauert den Neustart");
  assert.deepEqual(u.update, { version: "0.8.14", currentVersion: "0.8.13", body: "- Schnellerer Start\n- Neue Kasse", pflicht: false });
  assert.equal(u.ereignisse.erstes.event, "Started");
  assert.equal(u.ereignisse.letztes.event, "Finished");
  assert.equal(u.ereignisse.summe, u.ereignisse.erstes.data.contentLength);
  // relaunch: this process ends, the installed new program starts.
  assert.equal(await beendet(lauf), 0);
  assert.match(readFileSync(programm, "utf8"), /^#!\/bin\/sh\necho 'ZENARIS Launcher 0\.8\.14'/);
  assert.equal(await warten("neues Programm", () => existsSync(neustartMarke) && readFileSync(neustartMarke, "utf8")), "0.8.14\n");
});
