// Runs test files with node's test runner, each in a process group and session of its
// own, so that whatever a file starts ends with it: when the file's runner is done, has
// failed, or has run past its limit, the whole group is killed, and so is every process
// that left the group but still carries the file's mark in its environment (a browser's
// or a web view's helpers, a bus daemon). A file that hangs thus costs at most its limit,
// and the next file starts on free ports.
//
//   node tools/test/dateien.mjs [--gleichzeitig N] [--frist-datei S] [--fenster] DATEI...
//
// --gleichzeitig: files at a time (1: the output streams as it comes; more: each file's
// output is printed when the file ends). --frist-datei: seconds a file may run in all
// (node's test runner counts a file as one test, so its own limit is the same).
// --fenster: each file gets a virtual screen of its own (tools/test/bildschirm.sh) and, where
// the system allows it, a network of its own with only a loopback, so that files may
// share fixed ports and run side by side.
// Ends with the plain line "N passed, N failed" over all files and exit code 1 when a
// test failed or a file did not finish.
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, relative } from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";
import { prozesseMitSignal } from "./prozesse.mjs";

const { values: opt, positionals: dateien } = parseArgs({
  allowPositionals: true,
  options: {
    gleichzeitig: { type: "string", default: "1" },
    "frist-datei": { type: "string", default: "900" },
    fenster: { type: "boolean", default: false },
  },
});
const gleichzeitig = Math.max(1, Number(opt.gleichzeitig) || 1);
const fristDatei = Number(opt["frist-datei"]) * 1000;
const protokolle = mkdtempSync(join(tmpdir(), "zn-testlauf-"));
const ZAEHLER = join(dirname(fileURLToPath(import.meta.url)), "zaehler.mjs");
const BILDSCHIRM = join(dirname(fileURLToPath(import.meta.url)), "bildschirm.sh");

// A network of its own needs the right to make one (root, as in CI); without it the
// files run on the machine's network, one after another when they share ports.
const eigenesNetz = opt.fenster &&
  spawnSync("unshare", ["-n", "true"], { stdio: "ignore", timeout: 10000 }).status === 0 &&
  spawnSync("ip", ["-V"], { stdio: "ignore", timeout: 10000 }).status === 0;

const toeten = (pid, signal) => {
  try {
    process.kill(pid, signal);
  } catch {
    // already gone
  }
};
const schlafen = (ms) => new Promise((r) => setTimeout(r, ms));

// Ends the group `gruppe` and every process with the mark; answers the processes that
// were still there to end.
async function aufraeumen(gruppe, kennzeichen) {
  const uebrig = new Set();
  for (let runde = 0; runde < 20; runde += 1) {
    toeten(-gruppe, "SIGKILL");
    const pids = prozesseMitSignal(kennzeichen, "SIGKILL");
    if (!pids.length) break;
    for (const pid of pids) uebrig.add(pid);
    await schlafen(100);
  }
  return [...uebrig];
}

// Counts of a file's tests from the lines tools/test/zaehler.mjs wrote.
function zaehlen(zeilen) {
  const zahl = (art) => zeilen.split("\n").filter((z) => z === art).length;
  return { bestanden: zahl("pass"), fehlgeschlagen: zahl("fail"), uebersprungen: zahl("skip") };
}

async function dateiLaufen(datei, nummer) {
  // Each entry of a process's environment ends with a NUL: the mark of file 1 is not a
  // prefix of file 10's.
  const kennzeichen = "ZN_TESTLAUF=" + process.pid + "-" + nummer + "\0";
  const zaehlerDatei = join(protokolle, nummer + ".txt");
  let befehl = [process.execPath, "--test", "--test-concurrency=1", "--test-timeout=" + fristDatei, "--test-force-exit",
    "--test-reporter=spec", "--test-reporter-destination=stdout", "--test-reporter=" + ZAEHLER, "--test-reporter-destination=/dev/null", datei];
  const xvfbProtokoll = join(protokolle, nummer + "-xvfb.txt");
  if (opt.fenster) {
    befehl = [BILDSCHIRM, ...befehl];
    if (eigenesNetz) befehl = ["unshare", "-n", "sh", "-c", 'ip link set lo up && exec "$@"', "netz", ...befehl];
  }
  const beginn = Date.now();
  const strom = gleichzeitig === 1;
  let ausgabe = "";
  const kind = spawn(befehl[0], befehl.slice(1), {
    detached: true,
    stdio: ["ignore", strom ? "inherit" : "pipe", strom ? "inherit" : "pipe"],
    env: { ...process.env, ZN_TESTLAUF: process.pid + "-" + nummer, ZN_TESTZAEHLER: zaehlerDatei, ZN_XVFB_PROTOKOLL: xvfbProtokoll },
  });
  if (!strom) {
    kind.stdout.on("data", (d) => (ausgabe += d));
    kind.stderr.on("data", (d) => (ausgabe += d));
  }
  let ueberzogen = false;
  const frist = setTimeout(() => {
    ueberzogen = true;
    toeten(-kind.pid, "SIGTERM");
    setTimeout(() => toeten(-kind.pid, "SIGKILL"), 10000).unref();
  }, fristDatei);
  laufend.set(kind.pid, kennzeichen);
  const geschlossen = new Promise((r) => kind.once("close", r));
  const code = await new Promise((r) => kind.once("exit", (c, s) => r(c ?? s)));
  clearTimeout(frist);
  // What the file left running may still hold its output open: it ends first.
  const uebrig = await aufraeumen(kind.pid, kennzeichen);
  laufend.delete(kind.pid);
  await Promise.race([geschlossen, schlafen(10000)]);
  let bericht = "";
  try {
    bericht = readFileSync(zaehlerDatei, "utf8");
  } catch {
    // the runner never wrote it
  }
  const z = zaehlen(bericht);
  const name = relative(process.cwd(), datei);
  const sekunden = Math.round((Date.now() - beginn) / 1000);
  let zeile = `-- ${name}: ${z.bestanden} bestanden, ${z.fehlgeschlagen} fehlgeschlagen, ${sekunden} s`;
  if (ueberzogen) zeile += `, nach ${fristDatei / 1000} s abgebrochen`;
  else if (code !== 0) zeile += `, Ende mit ${code}`;
  if (uebrig.length) zeile += `, ${uebrig.length} übrige Prozesse beendet`;
  // What the virtual screen said, for a file that did not pass.
  if (ueberzogen || code !== 0) {
    let xvfb = "";
    try {
      xvfb = readFileSync(xvfbProtokoll, "utf8").trim();
    } catch {
      // no screen, or it said nothing
    }
    if (xvfb) zeile = "Xvfb:\n" + xvfb + "\n" + zeile;
  }
  process.stdout.write((strom ? "" : `== ${name}\n${ausgabe}`) + zeile + "\n");
  return { name, code, ueberzogen, sekunden, ...z };
}

// The files running now (group → mark). A runner that is asked to stop (a time limit of
// the caller, Ctrl+C) starts no further file and ends those running with everything they
// started.
const laufend = new Map();
let abbruch = null;
for (const signal of ["SIGTERM", "SIGINT", "SIGHUP"]) {
  process.once(signal, () => {
    abbruch = signal;
    for (const [gruppe, kennzeichen] of laufend) aufraeumen(gruppe, kennzeichen);
  });
}

// Side by side, the larger files (which hold the longer tests) start first, so that the
// run does not end waiting for one long file that started last.
if (gleichzeitig > 1) dateien.sort((a, b) => statSync(b).size - statSync(a).size);

const ergebnisse = [];
let naechste = 0;
await Promise.all(Array.from({ length: Math.min(gleichzeitig, dateien.length) }, async () => {
  while (!abbruch && naechste < dateien.length) {
    const nummer = naechste++;
    ergebnisse.push(await dateiLaufen(dateien[nummer], nummer));
  }
}));
rmSync(protokolle, { recursive: true, force: true });

// A file that did not finish counts as one failure even when its report says otherwise.
const kaputt = ergebnisse.filter((e) => e.ueberzogen || e.code !== 0 || e.bestanden + e.fehlgeschlagen === 0);
const bestanden = ergebnisse.reduce((s, e) => s + e.bestanden, 0);
const fehlgeschlagen = ergebnisse.reduce((s, e) => s + Math.max(e.fehlgeschlagen, kaputt.includes(e) ? 1 : 0), 0);
const uebersprungen = ergebnisse.reduce((s, e) => s + e.uebersprungen, 0);
console.log("\n" + ergebnisse.sort((a, b) => b.sekunden - a.sekunden).map((e) => `${String(e.sekunden).padStart(5)} s  ${e.name}`).join("\n"));
for (const e of kaputt) console.log(`nicht bestanden: ${e.name}`);
if (abbruch) console.log(`Testlauf abgebrochen (${abbruch}) nach ${ergebnisse.length} von ${dateien.length} Dateien`);
console.log(`${bestanden} passed, ${fehlgeschlagen} failed` + (uebersprungen ? `, ${uebersprungen} skipped` : ""));
process.exit(kaputt.length || abbruch ? 1 : 0);
