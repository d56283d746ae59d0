// Processor use of the real window while it idles or waits: the launcher of a demo build
// on a virtual screen of its own (1600 × 900), everything pinned to two processors, with
// the stand-in services beside it. Prints how much of a processor the web view's content
// process used over 20 s, with the threads that used the most, in these states:
//   - idle on the login gate, at about 70 s and 130 s after the start;
//   - the same with the desktop's animations off (reduced motion for the page), at 40 s;
//   - the gate waiting for the sign-in in the browser after "Mit Discord anmelden";
//   - the start view waiting for the Steam link after "Steam verknüpfen";
//   - a pre-download running at 1.5 MB/s, started with "Herunterladen";
//   - the gate with no service reachable (no stand-in), at about 70 s and 130 s.
// The waiting states are measured from 15 s after the press that started them (the
// caret of a focused field rests 10 s after the last input). Their launcher runs on a
// session bus of its own with the accessibility services, which tell what the window
// shows (tests/e2e/lesen.py): the control is pressed once, when the window shows it, and
// the bench confirms that the state came (the address opened, the Steam link asked for,
// the run loading). Each measurement of the download names the megabytes the stand-in
// served during its 20 s. A state that does not come, or a download that moves less than
// a third of its pace during a measurement, ends the bench with a message and exit
// status 1, never with a figure.
//
//   node bench/fenster_last.mjs [BUILD...]          (default: build/demo)
//
// Several builds are measured side by side, taking turns, so that a busy machine weighs
// on each alike. Set ZN_BENCH_RUNDEN for more than one round, ZN_BENCH_CPUS for other
// processors than "0,1", ZN_BENCH_ZUSTAENDE for a comma-separated choice of the states
// (tor, ruhig, browser, steam, download, offline), ZN_BENCH_BILDER for a folder that gets
// a picture of the screen in the middle of each measurement.
// Goals: at most 0.25 of a processor on the gate, waiting for the browser or for Steam,
// and offline; at most 0.30 during the pre-download; at most 0.10 with reduced motion.
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, readdirSync, rmSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { heimUmgebung, webprozessVon, lesen, druecken, gross, warten } from "../tests/e2e/hilfe.mjs";
import { sitzungAblegen } from "../tests/ui/hilfe.mjs";
import { prozesseMitSignal, prozesseMitBeenden } from "../tools/test/prozesse.mjs";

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
// The window tests' reader of the window is found from the checkout's root.
process.chdir(join(dirname(fileURLToPath(import.meta.url)), ".."));

const schlafen = (ms) => new Promise((r) => setTimeout(r, ms));
const kinder = new Set();
// The homes of the runs under way: every process whose environment names one (the
// services its session bus started among them) belongs to that run.
const heime = new Set();
const imHeim = (tmp) => "HOME=" + tmp + "\0";
process.once("exit", () => {
  for (const p of kinder) {
    try {
      process.kill(-p.pid, "SIGKILL");
    } catch {
      // gone
    }
  }
  for (const tmp of heime) prozesseMitSignal(imHeim(tmp), "SIGKILL");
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
const frist = () => AbortSignal.timeout(10000);
const steuern = async (pfad, koerper) => {
  const a = await fetch(DIENST + pfad, { method: "POST", body: JSON.stringify(koerper), signal: frist() });
  if (!a.ok) throw new Error(pfad + ": " + a.status);
};
// Whether the stand-in received a request whose path starts with `anfang`.
const angefragt = async (anfang) =>
  (await (await fetch(DIENST + "/_protokoll", { signal: frist() })).json()).some((e) => e.pfad.startsWith(anfang));
// The blob bytes the stand-in has served since it started.
const gesendet = async () => (await (await fetch(DIENST + "/_steuerung/vorab/gesendet", { signal: frist() })).json()).bytes;

// A program of the bench's screen, within a limit.
function aufSchirm(umgebung, programm, argumente) {
  const r = spawnSync(programm, argumente, { env: umgebung, encoding: "utf8", timeout: 30000 });
  if (r.status !== 0) throw new Error(`${programm}: ${r.error || r.stderr}`);
  return r.stdout;
}

// The visible button of what the launcher shows whose name holds this label (a button's
// name joins the texts inside it: the play button's label and the download's figures).
const knopfMit = (baum, beschriftung) =>
  baum.find((e) => e.rolle === "push button" && e.sichtbar && gross(e.name).includes(gross(beschriftung)));

// Waits until the window shows the button, presses it once and waits until `gekommen()`
// answers true: the state the press starts has come.
async function einmalDruecken({ umgebung, launcher }, beschriftung, was, gekommen) {
  const knopf = await warten(`„${beschriftung}“ im Fenster`, () => knopfMit(lesen(launcher.pid, umgebung), beschriftung), 120000);
  if (!druecken(launcher.pid, knopf, umgebung)) throw new Error(`„${beschriftung}“ ließ sich nicht drücken`);
  await warten(was, gekommen, 60000);
}

const DOWNLOAD_TEMPO = 1_500_000; // bytes per second
const profilOhneSteam = { zustand: "frei", steam: null };
const profilFrei = { zustand: "frei", steam: { name: "nova_rp", steamId64: "76561198000000042" } };

// The states: set-up before the launcher starts (`vorher`, with the stand-in up unless
// `ohneDienste`), the action that brings the window there (`handeln`, with the
// accessibility services; the points count from its end, else from the start) and the
// points in time of the measurements. A state with a `tempo` is a download at that pace.
const ZUSTAENDE = {
  tor: { was: "Tor", punkte: [70, 130] },
  ruhig: { was: "ruhig", ruhig: true, punkte: [40] },
  browser: {
    was: "Browser-Anmeldung",
    punkte: [15],
    handeln: (l) => einmalDruecken(l, "Mit Discord anmelden", "Anmeldeseite im Browser geöffnet",
      () => l.geoeffnet().some((a) => a.includes("/launcher/anmelden?code="))),
  },
  steam: {
    was: "Steam-Verknüpfung",
    angemeldet: true,
    punkte: [15],
    vorher: () => steuern("/_profil", profilOhneSteam),
    handeln: (l) => einmalDruecken(l, "Steam verknüpfen", "Steam-Verknüpfung angefragt", () => angefragt("/api/launcher/steam")),
  },
  download: {
    was: "Vorab-Download",
    angemeldet: true,
    punkte: [15],
    tempo: DOWNLOAD_TEMPO,
    async vorher({ daten, tmp }) {
      // The content folder chosen in the settings; the default content (some 95 MB to
      // load: a minute of download).
      const ordner = join(daten, "de.zenaris.launcher", "vorab");
      mkdirSync(ordner, { recursive: true });
      mkdirSync(join(tmp, "spiel", "Server"), { recursive: true });
      writeFileSync(join(ordner, "einstellung.json"), JSON.stringify({ ort: join(tmp, "spiel", "Server", "Assets"), parallel: null, grenze_mb: null, auto: null }));
      await steuern("/_profil", profilFrei);
      await steuern("/_steuerung/vorab/tempo", { tempo: DOWNLOAD_TEMPO });
    },
    async handeln(l) {
      const anfang = await gesendet();
      // Started: the manifests asked for, blobs served and the card offering the pause.
      await einmalDruecken(l, "Herunterladen", "Download gestartet (Manifeste, Blobs, „Pausieren“)", async () =>
        (await angefragt("/vorab/inhalt/manifeste/")) && (await gesendet()) > anfang &&
        Boolean(knopfMit(lesen(l.launcher.pid, l.umgebung), "Pausieren")));
    },
  },
  offline: { was: "offline", ohneDienste: true, punkte: [70, 130] },
};

// One start of a build in one state; at each point in time 20 s are measured.
async function lauf(build, zustand) {
  const { ruhig = false, punkte, angemeldet = false, ohneDienste = false, tempo = 0 } = zustand;
  const tmp = mkdtempSync(join(tmpdir(), "zn-bench-fenster-"));
  heime.add(tmp);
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
    if (zustand.handeln) {
      // A session bus of the run's own, on which the accessibility services start on demand.
      const bus = join(tmp, "bus");
      offen.push(starten("dbus-daemon", ["--session", "--nofork", "--address=unix:path=" + bus, "--print-address=1"], umgebung, ["ignore", "pipe", "ignore"]));
      await ersteZeile(offen.at(-1), 30000, "Sitzungsbus");
      umgebung.DBUS_SESSION_BUS_ADDRESS = "unix:path=" + bus;
      delete umgebung.NO_AT_BRIDGE;
    }

    if (!ohneDienste) {
      const standin = starten(join(build, "zenaris-standin"), ["--port", "47810", "--tls-port", "47811",
        "--tls-zertifikat", join(build, "kasse-tls", "zertifikat.pem"), "--tls-schluessel", join(build, "kasse-tls", "schluessel.pem")],
      umgebung, ["ignore", "pipe", "inherit"]);
      offen.push(standin);
      await ersteZeile(standin, 30000, "Stand-in");
    }
    if (zustand.vorher) await zustand.vorher({ tmp, daten: join(tmp, "daten") });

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
    if (zustand.handeln) {
      await zustand.handeln({ umgebung, launcher, geoeffnet });
      beginn = Date.now();
    }
    const ergebnisse = [];
    for (const punkt of punkte) {
      const bis = beginn + punkt * 1000 - Date.now();
      if (bis > 0) await schlafen(bis);
      if (launcher.exitCode !== null || !existsSync(`/proc/${web}`)) throw new Error("Launcher oder Web-Prozess endete");
      const bytes = tempo ? await gesendet() : 0;
      const messung = messen(web, 20000);
      // With ZN_BENCH_BILDER: a picture of the screen in the middle of each measurement.
      if (process.env.ZN_BENCH_BILDER) {
        await schlafen(10000);
        mkdirSync(process.env.ZN_BENCH_BILDER, { recursive: true });
        const name = `${basename(build)}-${zustand.was}-${punkt}s.png`.replace(/[^\w.-]+/g, "_");
        aufSchirm(umgebung, "import", ["-window", "root", join(process.env.ZN_BENCH_BILDER, name)]);
      }
      const ergebnis = { punkt, ...(await messung) };
      if (tempo) {
        // A download that barely moved is not the state measured.
        ergebnis.mb = ((await gesendet()) - bytes) / 1e6;
        const mindestens = (tempo * 20) / 3 / 1e6;
        if (ergebnis.mb < mindestens) {
          throw new Error(`der Download bewegte sich kaum: ${ergebnis.mb.toFixed(1)} MB in 20 s (mindestens ${mindestens} MB)`);
        }
      }
      ergebnisse.push(ergebnis);
    }
    return ergebnisse;
  } finally {
    for (const p of offen.reverse()) await beenden(p);
    await prozesseMitBeenden(imHeim(tmp));
    heime.delete(tmp);
    rmSync(tmp, { recursive: true, force: true, maxRetries: 5 });
  }
}

const drucken = (build, was, e) =>
  console.log(`${build}  ${was}  ${e.punkt} s: ${e.anteil.toFixed(2)} Prozessoren  (${e.faeden.join(", ")})` +
    (e.mb === undefined ? "" : `  ${Math.round(e.mb)} MB geladen`));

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
      let ergebnisse;
      try {
        ergebnisse = await lauf(build, ZUSTAENDE[z]);
      } catch (e) {
        console.error(`${build}  ${ZUSTAENDE[z].was}: Abbruch, ${e.message}`);
        process.exit(1);
      }
      for (const e of ergebnisse) drucken(build, ZUSTAENDE[z].was.padEnd(breite), e);
    }
  }
}
