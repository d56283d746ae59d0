// Processor use of the real window while it idles on the login gate: the launcher of a
// demo build on a virtual screen of its own (1600 × 900), everything pinned to two
// processors, with the stand-in services beside it. Prints how much of a processor the
// web view's content process used over 20 s at about 70 s and 130 s after the start,
// and, in a second start with the desktop's animations off (reduced motion for the
// page), over 20 s at about 40 s; with the threads that used the most.
//
//   node bench/fenster_last.mjs [BUILD...]          (default: build/demo)
//
// Several builds are measured side by side, taking turns, so that a busy machine weighs
// on each alike. Set ZN_BENCH_RUNDEN for more than one round, ZN_BENCH_CPUS for other
// processors than "0,1". Goals: at most 0.25 of a processor on the gate, at most 0.10
// with reduced motion.
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, readdirSync, rmSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { heimUmgebung, webprozessVon } from "../tests/e2e/hilfe.mjs";

const builds = (process.argv.slice(2).length ? process.argv.slice(2) : ["build/demo"]).map((b) => resolve(b));
const runden = Number(process.env.ZN_BENCH_RUNDEN || 1);
const cpus = process.env.ZN_BENCH_CPUS || "0,1";
const TICKS = 100; // clock ticks per second of /proc's times (USER_HZ)

// The stand-in's ports are fixed: as root, the whole bench runs in a network of its own
// with only a loopback, so a demo or a test run on this machine does not get in the way.
if (process.getuid?.() === 0 && !process.env.ZN_BENCH_NETZ) {
  const r = spawnSync("unshare", ["-n", "sh", "-c", 'ip link set lo up && exec "$@"', "netz", process.execPath, ...process.argv.slice(1)],
    { stdio: "inherit", env: { ...process.env, ZN_BENCH_NETZ: "1" } });
  process.exit(r.status ?? 1);
}

for (const b of builds) {
  if (!existsSync(join(b, "zenaris-launcher"))) {
    console.error(`kein Launcher in ${b}: cmake --preset demo -DZN_HUELLE=ON && cmake --build build/demo`);
    process.exit(2);
  }
}

const schlafen = (ms) => new Promise((r) => setTimeout(r, ms));
const kinder = new Set();
process.once("exit", () => {
  for (const p of kinder) {
    try {
      process.kill(-p.pid, "SIGKILL");
    } catch {
      // gone
    }
  }
});
for (const s of ["SIGINT", "SIGTERM"]) process.once(s, () => process.exit(130));

// Every child in a process group of its own, pinned to the processors.
function starten(programm, argumente, umgebung, stdio = ["ignore", "ignore", "inherit"]) {
  const p = spawn("taskset", ["-c", cpus, programm, ...argumente], { env: umgebung, stdio, detached: true });
  kinder.add(p);
  p.once("exit", () => kinder.delete(p));
  return p;
}

async function beenden(p) {
  if (p.exitCode !== null || p.signalCode !== null) return;
  try {
    process.kill(-p.pid, "SIGTERM");
  } catch {
    return;
  }
  for (let i = 0; i < 100 && p.exitCode === null && p.signalCode === null; i += 1) await schlafen(100);
  try {
    process.kill(-p.pid, "SIGKILL");
  } catch {
    // gone
  }
}

// The first line a child prints, within the limit.
function ersteZeile(p, frist, was) {
  return new Promise((fertig, fehler) => {
    let puffer = "";
    const uhr = setTimeout(() => fehler(new Error(`gewartet auf: ${was} (${frist / 1000} s)`)), frist);
    p.stdout.on("data", (d) => {
      puffer += d;
      const i = puffer.indexOf("\n");
      if (i >= 0) {
        clearTimeout(uhr);
        fertig(puffer.slice(0, i).trim());
      }
    });
    p.once("exit", () => {
      clearTimeout(uhr);
      fehler(new Error(`${was}: Prozess endete`));
    });
  });
}

const stat = (pfad) => readFileSync(pfad, "utf8").replace(/^.*\) /, "").split(" ");

// Processor time of each thread of a process, in ticks, by thread id with its name.
function fadenZeiten(pid) {
  const zeiten = new Map();
  for (const t of readdirSync(`/proc/${pid}/task`)) {
    try {
      const s = stat(`/proc/${pid}/task/${t}/stat`);
      const name = readFileSync(`/proc/${pid}/task/${t}/comm`, "utf8").trim();
      zeiten.set(t, { name, ticks: Number(s[11]) + Number(s[12]) });
    } catch {
      // ended
    }
  }
  return zeiten;
}

// Share of a processor the process used over `dauer` ms, and its busiest thread names.
async function messen(pid, dauer) {
  const a = fadenZeiten(pid);
  const vorher = Number(stat(`/proc/${pid}/stat`)[11]) + Number(stat(`/proc/${pid}/stat`)[12]);
  const beginn = process.hrtime.bigint();
  await schlafen(dauer);
  const s = stat(`/proc/${pid}/stat`);
  const nachher = Number(s[11]) + Number(s[12]);
  const sekunden = Number(process.hrtime.bigint() - beginn) / 1e9;
  const b = fadenZeiten(pid);
  const nachName = new Map();
  for (const [t, { name, ticks }] of b) {
    const d = ticks - (a.get(t)?.ticks ?? 0);
    // numbered worker threads (llvmpipe-0, llvmpipe-1 …) count under one name
    const gruppe = name.replace(/-?\d+$/, "");
    nachName.set(gruppe, (nachName.get(gruppe) || 0) + d);
  }
  const faeden = [...nachName].filter(([, d]) => d > 0).sort((x, y) => y[1] - x[1]).slice(0, 3)
    .map(([n, d]) => `${n} ${(d / TICKS / sekunden).toFixed(2)}`);
  return { anteil: (nachher - vorher) / TICKS / sekunden, faeden };
}

// One start of a build: the window idles on the login gate; at each point in time (s
// after the start) 20 s are measured.
async function lauf(build, { ruhig, punkte }) {
  const tmp = mkdtempSync(join(tmpdir(), "zn-bench-fenster-"));
  const offen = [];
  try {
    mkdirSync(join(tmp, "bin"));
    writeFileSync(join(tmp, "bin", "xdg-open"), "#!/bin/sh\nexit 0\n", { mode: 0o755 });
    if (ruhig) {
      mkdirSync(join(tmp, "config", "gtk-3.0"), { recursive: true });
      writeFileSync(join(tmp, "config", "gtk-3.0", "settings.ini"), "[Settings]\ngtk-enable-animations=0\n");
    }
    const umgebung = heimUmgebung(tmp, { PATH: join(tmp, "bin") + ":" + process.env.PATH, NO_AT_BRIDGE: "1" });
    delete umgebung.LOCALAPPDATA;

    const xvfb = starten("Xvfb", ["-displayfd", "1", "-screen", "0", "1600x900x24", "-nolisten", "tcp", "-noreset"], umgebung, ["ignore", "pipe", "ignore"]);
    offen.push(xvfb);
    umgebung.DISPLAY = ":" + (await ersteZeile(xvfb, 30000, "Xvfb"));

    const standin = starten(join(build, "zenaris-standin"), ["--port", "47810", "--tls-port", "47811",
      "--tls-zertifikat", join(build, "kasse-tls", "zertifikat.pem"), "--tls-schluessel", join(build, "kasse-tls", "schluessel.pem")],
    umgebung, ["ignore", "pipe", "inherit"]);
    offen.push(standin);
    await ersteZeile(standin, 30000, "Stand-in");

    const launcher = starten(join(build, "zenaris-launcher"), [], umgebung, ["ignore", "ignore", "ignore"]);
    offen.push(launcher);
    const beginn = Date.now();
    // taskset execs the launcher: its pid is the launcher's own
    let web = 0;
    while (!web) {
      if (launcher.exitCode !== null) throw new Error("der Launcher endete beim Start");
      if (Date.now() - beginn > 60000) throw new Error("kein Web-Prozess nach 60 s");
      await schlafen(200);
      web = webprozessVon(launcher.pid);
    }
    const ergebnisse = [];
    for (const punkt of punkte) {
      const warten = beginn + punkt * 1000 - Date.now();
      if (warten > 0) await schlafen(warten);
      if (launcher.exitCode !== null || !existsSync(`/proc/${web}`)) throw new Error("Launcher oder Web-Prozess endete");
      ergebnisse.push({ punkt, ...(await messen(web, 20000)) });
    }
    return ergebnisse;
  } finally {
    for (const p of offen.reverse()) await beenden(p);
    rmSync(tmp, { recursive: true, force: true, maxRetries: 5 });
  }
}

const drucken = (build, was, e) =>
  console.log(`${build}  ${was}  ${e.punkt} s: ${e.anteil.toFixed(2)} Prozessoren  (${e.faeden.join(", ")})`);

console.log(`Web-Prozess des Fensters auf dem Anmeldetor, Prozessoren ${cpus}, je 20 s gemessen`);
for (let r = 0; r < runden; r += 1) {
  for (const build of builds) {
    for (const e of await lauf(build, { ruhig: false, punkte: [70, 130] })) drucken(build, "Szene      ", e);
    for (const e of await lauf(build, { ruhig: true, punkte: [40] })) drucken(build, "ruhig      ", e);
  }
}
