// Processor use of the real window while it idles or waits: the launcher of a demo build
// on a virtual screen of its own (1600 × 900), everything pinned to two processors, with
// the stand-in services beside it. Prints how much of a processor the web view's content
// process used over 20 s, with the threads that used the most, in these states:
//   - idle on the login gate, at about 70 s and 130 s after the start;
//   - the same with the desktop's animations off (reduced motion for the page), at 40 s;
//   - the gate waiting for the sign-in in the browser after "Mit Discord anmelden";
//   - the start view waiting for the Steam link after "Steam verknüpfen";
//   - a pre-download running at 1.5 MB/s;
//   - the gate with no service reachable (no stand-in), at about 70 s and 130 s.
// The waiting states are measured from 15 s after the click that started them (the
// caret of a focused field rests 10 s after the last input).
//
//   node bench/fenster_last.mjs [BUILD...]          (default: build/demo)
//
// Several builds are measured side by side, taking turns, so that a busy machine weighs
// on each alike. Set ZN_BENCH_RUNDEN for more than one round, ZN_BENCH_CPUS for other
// processors than "0,1", ZN_BENCH_ZUSTAENDE for a comma-separated choice of the states
// (tor, ruhig, browser, steam, download, offline). Where the controls lie in the window
// is measured in the same page in headless Chromium (build/standard, or ZN_BUILD).
// Goals: at most 0.25 of a processor on the gate, waiting for the browser or for Steam,
// and offline; at most 0.30 during the pre-download; at most 0.10 with reduced motion.
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, readdirSync, rmSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, join, resolve } from "node:path";
import { heimUmgebung, webprozessVon, punktMessen as punktMessenImFenster } from "../tests/e2e/hilfe.mjs";
import { browserBeenden, sitzungAblegen } from "../tests/ui/hilfe.mjs";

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

const DIENST = "http://127.0.0.1:47810";
const steuern = async (pfad, koerper) => {
  const a = await fetch(DIENST + pfad, { method: "POST", body: JSON.stringify(koerper) });
  if (!a.ok) throw new Error(pfad + ": " + a.status);
};
const protokoll = async (pfad) => (await fetch(DIENST + "/_protokoll?pfad=" + encodeURIComponent(pfad))).json();

// A program of the bench's screen, within a limit.
function aufSchirm(umgebung, programm, argumente) {
  const r = spawnSync(programm, argumente, { env: umgebung, encoding: "utf8", timeout: 30000 });
  if (r.status !== 0) throw new Error(`${programm}: ${r.error || r.stderr}`);
  return r.stdout;
}

// The launcher's main window: its id and size, once it is there.
async function hauptfenster(umgebung) {
  const ende = Date.now() + 60000;
  for (;;) {
    const r = spawnSync("xdotool", ["search", "--name", "^ZENARIS Launcher$"], { env: umgebung, encoding: "utf8", timeout: 30000 });
    const id = Number((r.stdout || "").split("\n").filter(Boolean)[0]);
    if (id) {
      const info = aufSchirm(umgebung, "xwininfo", ["-id", String(id)]);
      const zahl = (name) => Number(info.match(new RegExp(name + ":\\s+(-?\\d+)"))[1]);
      return { id, breite: zahl("Width"), hoehe: zahl("Height") };
    }
    if (Date.now() > ende) throw new Error("kein Hauptfenster nach 60 s");
    await schlafen(500);
  }
}

// Where an element lies in a window of that size (the window tests' measure); the
// services and the browser it used end at once.
async function punktMessen(breite, hoehe, selektor, { angemeldet = false, vorher = async () => {} } = {}) {
  const gemessen = [];
  try {
    return await punktMessenImFenster({ gemessen }, breite, hoehe, selektor, vorher, { angemeldet });
  } finally {
    await browserBeenden();
    for (const d of gemessen) d.beenden();
  }
}

// Clicks the point of the window until `erreicht()` answers true, each time waiting up to
// `abstand` ms for it (90 s at most).
async function klickenBis(umgebung, fenster, punkt, was, erreicht, abstand = 2000) {
  const ende = Date.now() + 90000;
  for (;;) {
    aufSchirm(umgebung, "xdotool", ["mousemove", "--window", String(fenster.id), String(punkt.x), String(punkt.y), "click", "1"]);
    for (let i = 0; i < abstand / 100; i += 1) {
      if (await erreicht()) return;
      await schlafen(100);
    }
    if (Date.now() > ende) throw new Error("gewartet auf: " + was);
  }
}

const profilOhneSteam = { zustand: "frei", steam: null };
const profilFrei = { zustand: "frei", steam: { name: "nova_rp", steamId64: "76561198000000042" } };

// The states: set-up before the launcher starts (`vorher`, with the stand-in up unless
// `ohneDienste`), the action that brings the window there (`handeln`; the points count
// from its end, else from the start) and the points in time of the measurements.
const ZUSTAENDE = {
  tor: { was: "Tor", punkte: [70, 130] },
  ruhig: { was: "ruhig", ruhig: true, punkte: [40] },
  browser: {
    was: "Browser-Anmeldung",
    punkte: [15],
    async handeln({ umgebung, fenster, geoeffnet }) {
      const punkt = await punktMessen(fenster.breite, fenster.hoehe, '#fenster .tor[data-seite="anmelden"] .tor-seite:not(.geht) button[data-aktion="discord-alt"]');
      await klickenBis(umgebung, fenster, punkt, "Anmeldeseite im Browser", async () => geoeffnet().some((a) => a.includes("/launcher/anmelden?code=")));
    },
  },
  steam: {
    was: "Steam-Verknüpfung",
    angemeldet: true,
    punkte: [15],
    vorher: () => steuern("/_profil", profilOhneSteam),
    async handeln({ umgebung, fenster }) {
      const punkt = await punktMessen(fenster.breite, fenster.hoehe, "#spielen", {
        angemeldet: true, vorher: (d) => fetch(d.standin + "/_profil", { method: "POST", body: JSON.stringify(profilOhneSteam) }),
      });
      await klickenBis(umgebung, fenster, punkt, "Steam-Verknüpfung gefragt", async () => (await protokoll("/api/launcher/steam")).length > 0);
    },
  },
  download: {
    was: "Vorab-Download",
    angemeldet: true,
    punkte: [15],
    async vorher({ daten, tmp }) {
      // The content folder chosen in the settings; the default content at 1.5 MB/s (some
      // 95 MB: a minute of download).
      const ordner = join(daten, "de.zenaris.launcher", "vorab");
      mkdirSync(ordner, { recursive: true });
      mkdirSync(join(tmp, "spiel", "Server"), { recursive: true });
      writeFileSync(join(ordner, "einstellung.json"), JSON.stringify({ ort: join(tmp, "spiel", "Server", "Assets"), parallel: null, grenze_mb: null, auto: null }));
      await steuern("/_profil", profilFrei);
      await steuern("/_steuerung/vorab/tempo", { tempo: 1_500_000 });
    },
    async handeln({ umgebung, fenster }) {
      const punkt = await punktMessen(fenster.breite, fenster.hoehe, "#spielen", {
        angemeldet: true, vorher: (d) => fetch(d.standin + "/_profil", { method: "POST", body: JSON.stringify(profilFrei) }),
      });
      // A click before the status arrived reads it; the next one starts the run, which asks
      // for the manifests first. A click after that would pause it.
      const manifeste = async () => (await (await fetch(DIENST + "/_protokoll")).json()).some((e) => e.pfad.startsWith("/vorab/inhalt/manifeste/"));
      await klickenBis(umgebung, fenster, punkt, "Download gestartet", manifeste, 6000);
    },
  },
  offline: { was: "offline", ohneDienste: true, punkte: [70, 130] },
};

// One start of a build in one state; at each point in time 20 s are measured.
async function lauf(build, zustand) {
  const { ruhig = false, punkte, angemeldet = false, ohneDienste = false, vorher, handeln } = zustand;
  const tmp = mkdtempSync(join(tmpdir(), "zn-bench-fenster-"));
  const offen = [];
  try {
    mkdirSync(join(tmp, "bin"));
    // The system's opener records the addresses it is given.
    writeFileSync(join(tmp, "bin", "xdg-open"), '#!/bin/sh\nprintf "%s\\n" "$1" >> "$HOME/geoeffnet.txt"\n', { mode: 0o755 });
    const geoeffnet = () => (existsSync(join(tmp, "geoeffnet.txt")) ? readFileSync(join(tmp, "geoeffnet.txt"), "utf8").split("\n").filter(Boolean) : []);
    if (angemeldet) sitzungAblegen(join(tmp, "daten"));
    if (ruhig) {
      mkdirSync(join(tmp, "config", "gtk-3.0"), { recursive: true });
      writeFileSync(join(tmp, "config", "gtk-3.0", "settings.ini"), "[Settings]\ngtk-enable-animations=0\n");
    }
    const umgebung = heimUmgebung(tmp, { PATH: join(tmp, "bin") + ":" + process.env.PATH, NO_AT_BRIDGE: "1" });
    delete umgebung.LOCALAPPDATA;

    const xvfb = starten("Xvfb", ["-displayfd", "1", "-screen", "0", "1600x900x24", "-nolisten", "tcp", "-noreset"], umgebung, ["ignore", "pipe", "ignore"]);
    offen.push(xvfb);
    umgebung.DISPLAY = ":" + (await ersteZeile(xvfb, 30000, "Xvfb"));

    if (!ohneDienste) {
      const standin = starten(join(build, "zenaris-standin"), ["--port", "47810", "--tls-port", "47811",
        "--tls-zertifikat", join(build, "kasse-tls", "zertifikat.pem"), "--tls-schluessel", join(build, "kasse-tls", "schluessel.pem")],
      umgebung, ["ignore", "pipe", "inherit"]);
      offen.push(standin);
      await ersteZeile(standin, 30000, "Stand-in");
    }
    if (vorher) await vorher({ tmp, daten: join(tmp, "daten") });

    const launcher = starten(join(build, "zenaris-launcher"), [], umgebung, ["ignore", "ignore", "ignore"]);
    offen.push(launcher);
    let beginn = Date.now();
    // taskset execs the launcher: its pid is the launcher's own
    let web = 0;
    while (!web) {
      if (launcher.exitCode !== null) throw new Error("der Launcher endete beim Start");
      if (Date.now() - beginn > 60000) throw new Error("kein Web-Prozess nach 60 s");
      await schlafen(200);
      web = webprozessVon(launcher.pid);
    }
    if (handeln) {
      await handeln({ umgebung, fenster: await hauptfenster(umgebung), geoeffnet });
      beginn = Date.now();
    }
    const ergebnisse = [];
    for (const punkt of punkte) {
      const warten = beginn + punkt * 1000 - Date.now();
      if (warten > 0) await schlafen(warten);
      if (launcher.exitCode !== null || !existsSync(`/proc/${web}`)) throw new Error("Launcher oder Web-Prozess endete");
      const messung = messen(web, 20000);
      // With ZN_BENCH_BILDER: a picture of the screen in the middle of each measurement.
      if (process.env.ZN_BENCH_BILDER) {
        await schlafen(10000);
        mkdirSync(process.env.ZN_BENCH_BILDER, { recursive: true });
        const name = `${basename(build)}-${zustand.was}-${punkt}s.png`.replace(/[^\w.-]+/g, "_");
        aufSchirm(umgebung, "import", ["-window", "root", join(process.env.ZN_BENCH_BILDER, name)]);
      }
      ergebnisse.push({ punkt, ...(await messung) });
    }
    return ergebnisse;
  } finally {
    for (const p of offen.reverse()) await beenden(p);
    rmSync(tmp, { recursive: true, force: true, maxRetries: 5 });
  }
}

const drucken = (build, was, e) =>
  console.log(`${build}  ${was}  ${e.punkt} s: ${e.anteil.toFixed(2)} Prozessoren  (${e.faeden.join(", ")})`);

const auswahl = (process.env.ZN_BENCH_ZUSTAENDE || Object.keys(ZUSTAENDE).join(",")).split(",").map((z) => z.trim()).filter(Boolean);
for (const z of auswahl) {
  if (!ZUSTAENDE[z]) {
    console.error(`unbekannter Zustand ${z}: ${Object.keys(ZUSTAENDE).join(", ")}`);
    process.exit(2);
  }
}
const breite = Math.max(...auswahl.map((z) => ZUSTAENDE[z].was.length));
console.log(`Web-Prozess des Fensters, Prozessoren ${cpus}, je 20 s gemessen`);
for (let r = 0; r < runden; r += 1) {
  for (const z of auswahl) {
    for (const build of builds) {
      for (const e of await lauf(build, ZUSTAENDE[z])) drucken(build, ZUSTAENDE[z].was.padEnd(breite), e);
    }
  }
}
