// The system's opener of the real launcher when it keeps running, as one does that keeps
// the browser in the foreground. The `e2e` build's test page reports through `oeffnen`:
// the first start's report, and the second start's (its update check finds none). Neither
// the opener nor the launcher's watcher of it holds anything of the launcher: the
// launcher closed by its page starts again with its window, and a launcher that is
// killed leaves no window on the screen. A second start that meets a held lock and no
// answer says so in its own words, umlauts included.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdirSync, readdirSync, readlinkSync, readFileSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { fensterUmgebung, fenster, warten, kindMerken } from "./hilfe.mjs";

const build = resolve(process.env.ZN_E2E_BUILD || "build/e2e");
const u = fensterUmgebung("oeffner");
// Records the address, then stays for ten minutes (ended after the tests).
writeFileSync(join(u.tmp, "bin", "xdg-open"), '#!/bin/sh\nprintf "%s\\n" "$1" >> "$ZN_OEFFNER_PROTOKOLL"\nexec sleep 600\n', { mode: 0o755 });
const sperrdatei = join(u.umgebung.XDG_RUNTIME_DIR, "de.zenaris.launcher.lock");
const dienste = "http://127.0.0.1:47810";
const TITEL = "ZENARIS Launcher";

// The openers still running: the processes of this folder's environment that sleep.
const oeffner = () => u.eigeneProzesse().filter((pid) => {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim() === "sleep";
  } catch {
    return false;
  }
});
after(() => {
  for (const pid of oeffner()) {
    try {
      process.kill(pid, "SIGKILL");
    } catch {
      // gone
    }
  }
});

// What a process's descriptors point at.
function deskriptoren(pid) {
  const ordner = `/proc/${pid}/fd`;
  return readdirSync(ordner).map((fd) => {
    try {
      return readlinkSync(join(ordner, fd));
    } catch {
      return "";
    }
  }).filter(Boolean);
}
// Every process (that this test may look into) with a descriptor of this file.
function halter(pfad) {
  const pids = [];
  for (const eintrag of readdirSync("/proc")) {
    if (!/^\d+$/.test(eintrag)) continue;
    try {
      if (deskriptoren(eintrag).includes(pfad)) pids.push(Number(eintrag));
    } catch {
      // gone, or not ours to read
    }
  }
  return pids;
}
const elternteil = (pid) => Number(readFileSync(`/proc/${pid}/stat`, "utf8").replace(/^.*\) /, "").split(" ")[1]);

// Ends within `ms` with its exit code (or signal), or fails saying what was awaited.
function ende(kind, was, ms = 30000) {
  return new Promise((fertig, fehler) => {
    if (kind.exitCode !== null || kind.signalCode !== null) return fertig(kind.exitCode ?? kind.signalCode);
    const frist = setTimeout(() => fehler(new Error("gewartet auf das Ende: " + was)), ms);
    kind.once("exit", (code, signal) => {
      clearTimeout(frist);
      fertig(code ?? signal);
    });
  });
}

// Starts the launcher and answers it with its window; fails at once when it ends without.
async function starten(was) {
  const kind = await u.starten(join(build, "zenaris-launcher"));
  const [haupt] = await warten("Fenster: " + was, () => {
    if (kind.exitCode !== null) throw new Error(was + ": endete ohne Fenster mit " + kind.exitCode);
    return fenster(TITEL).length && fenster(TITEL);
  }, 60000);
  return { kind, haupt };
}

test("Ein Öffner, der weiterläuft, hält weder die Sperre noch die Anzeige des Launchers", async () => {
  await u.standin(build);
  const erster = await starten("erster Start");
  await warten("Bericht des ersten Starts", () => u.geoeffnet().some((a) => a.includes("?lauf1=")), 60000);
  const [laufend] = await warten("laufender Öffner", () => oeffner().length && oeffner(), 30000);

  // Only the launcher holds its lock; the opener and the watcher that waits for it hold
  // the standard streams on /dev/null and the watcher's pipes, no socket (the display,
  // the web view) and no file of the launcher.
  assert.deepEqual(halter(sperrdatei), [erster.kind.pid]);
  const waechter = elternteil(laufend);
  assert.notEqual(waechter, erster.kind.pid);
  for (const pid of [laufend, waechter]) {
    for (const ziel of deskriptoren(pid)) assert.match(ziel, /^(\/dev\/null|pipe:\[\d+\])$/, `Prozess ${pid}`);
  }

  // The page closes the window, as × does: the launcher ends, the opener stays.
  await fetch(dienste + "/_steuerung", { method: "POST", body: JSON.stringify({ pfad: "/api/status.json", status: 200, koerper: '{"aktion":"schliessen"}', anzahl: 1000 }) });
  assert.equal(await ende(erster.kind, "erster Start"), 0);
  await fetch(dienste + "/_steuerung/zuruecksetzen", { method: "POST" });
  await warten("Fenster des ersten Starts geschlossen", () => fenster(TITEL).length === 0, 15000);
  assert.ok(oeffner().includes(laufend), "der Öffner läuft noch");

  // Started again, it gets its window. Its page reports through the opener too.
  const zweiter = await starten("zweiter Start");
  await warten("Bericht des zweiten Starts", () => u.geoeffnet().some((a) => a.includes("?fehler=")), 60000);
  await warten("zweiter laufender Öffner", () => oeffner().length >= 2, 30000);

  // Killed, its window leaves the screen although its opener still runs; the next start
  // has its window.
  zweiter.kind.kill("SIGKILL");
  await ende(zweiter.kind, "zweiter Start");
  await warten("Fenster des abgestürzten Starts verschwunden", () => fenster(TITEL).length === 0, 15000);
  assert.equal(oeffner().length >= 2, true, "die Öffner laufen noch");
  const dritter = await starten("dritter Start");
  assert.deepEqual(halter(sperrdatei), [dritter.kind.pid]);
  dritter.kind.kill();
  await ende(dritter.kind, "dritter Start");
});

test("Ein zweiter Start ohne Antwort der laufenden Instanz meldet es mit Umlauten", async () => {
  // A runtime folder of its own, whose lock another process holds and never answers on
  // the socket.
  const laufzeit = join(u.tmp, "rt-gehalten");
  mkdirSync(laufzeit, { mode: 0o700 });
  const gehalten = join(laufzeit, "de.zenaris.launcher.lock");
  const halterProzess = kindMerken(spawn("flock", [gehalten, "sleep", "120"], { env: u.umgebung, stdio: "ignore" }));
  u.prozesse.push(halterProzess);
  await warten("Sperre gehalten", () => halter(gehalten).length > 0, 10000);
  const umgebung = { ...u.umgebung, XDG_RUNTIME_DIR: laufzeit, LANG: "C.UTF-8", LC_ALL: "" };
  const kind = spawn(join(build, "zenaris-launcher"), [], { env: umgebung, stdio: ["ignore", "ignore", "pipe"] });
  kindMerken(kind);
  u.prozesse.push(kind);
  let fehler = "";
  kind.stderr.on("data", (d) => (fehler += d));
  assert.equal(await ende(kind, "zweiter Start ohne Antwort"), 0);
  assert.match(fehler, /Die laufende Instanz hat die Übergabe nicht bestätigt\./);
  assert.deepEqual(fenster(TITEL), []);
});
