// Page test helpers: the stand-in services and the headless bridge as child processes,
// Debian's Chromium through playwright-core, a call log of the page's commands, a
// controllable clock, reduced motion, visibility changes and a plain static server for
// the page outside the launcher.
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromiumStarten } from "../../tools/seite/chromium.mjs";

export const WURZEL = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
export const BAU = path.resolve(WURZEL, process.env.ZN_BUILD || "build/standard");
export const UI_ORDNER = path.join(BAU, "ui");
export const ARTEFAKTE = path.join(WURZEL, "test-artefakte");

// Every child process still running when a test file's process ends is ended with it,
// also after a test that failed before its cleanup: a left-over child would hold its
// port and its folders.
const kinder = new Set();
export function kindMerken(p) {
  kinder.add(p);
  p.once("exit", () => kinder.delete(p));
  return p;
}
process.once("exit", () => {
  for (const p of kinder) p.kill("SIGKILL");
});

// Every request of a test has a time limit: a stand-in or bridge that stops answering
// fails the test with the address it was asked for instead of holding it up. A request
// that brings its own signal keeps it.
// A kept-alive connection that the server closes as idle just as it is taken again
// fails before the request reaches the server ("other side closed"): a request without
// a body that reads (GET, HEAD) is sent once more, as browsers do.
const FRIST_ANFRAGE = 30000;
const fetchOhneFrist = globalThis.fetch;
globalThis.fetch = async (adresse, optionen = {}) => {
  const methode = String(optionen.method || "GET").toUpperCase();
  const wiederholbar = optionen.body === undefined && (methode === "GET" || methode === "HEAD");
  for (let versuch = 1; ; versuch += 1) {
    try {
      return await fetchOhneFrist(adresse, { signal: AbortSignal.timeout(FRIST_ANFRAGE), ...optionen });
    } catch (e) {
      if (e.name === "TimeoutError") throw new Error(`keine Antwort in ${FRIST_ANFRAGE / 1000} s: ${adresse}`);
      if (wiederholbar && versuch === 1 && e.cause?.code === "UND_ERR_SOCKET") continue;
      throw e;
    }
  }
};

// Runs a program and waits for it at most `frist` ms; answers spawnSync's result. One
// that runs past its limit is killed and fails the test with its name and arguments.
export function ausfuehren(befehl, args, { frist = 30000, ...optionen } = {}) {
  const r = spawnSync(befehl, args, { timeout: frist, killSignal: "SIGKILL", ...optionen });
  if (r.error?.code === "ETIMEDOUT") throw new Error(`${befehl} ${args.join(" ")}: kein Ende in ${frist / 1000} s`);
  return r;
}

// Waits at most `frist` ms for a process to end; answers its exit code (or signal).
export function endeAbwarten(p, frist = 30000, was = "Ende des Prozesses " + p.pid) {
  if (p.exitCode !== null || p.signalCode !== null) return Promise.resolve(p.exitCode ?? p.signalCode);
  return mitFrist(was, new Promise((r) => p.once("exit", (code, signal) => r(code ?? signal))), frist);
}

// A promise raced against a time limit: the error says what was awaited.
export function mitFrist(was, versprechen, frist) {
  let uhr;
  const ablauf = new Promise((_, f) => {
    uhr = setTimeout(() => f(new Error(`gewartet auf: ${was} (${frist / 1000} s)`)), frist);
  });
  return Promise.race([versprechen, ablauf]).finally(() => clearTimeout(uhr));
}

// A program that prints "bereit <port>" once it listens (the stand-in with its https
// server: "bereit <port> <https port>").
function dienstStarten(programm, argumente, umgebung = {}) {
  return new Promise((fertig, fehler) => {
    // A variable given as null is removed from the program's environment.
    const env = { ...process.env, ...umgebung };
    for (const [k, w] of Object.entries(env)) if (w === null) delete env[k];
    const p = kindMerken(spawn(programm, argumente, { stdio: ["ignore", "pipe", "inherit"], env }));
    let puffer = "";
    const ab = setTimeout(() => fehler(new Error(programm + " meldet sich nicht")), 20000);
    p.on("error", (e) => { clearTimeout(ab); fehler(e); });
    p.on("exit", (code) => { clearTimeout(ab); fehler(new Error(programm + " endete mit " + code)); });
    p.stdout.on("data", (d) => {
      puffer += d;
      const m = /bereit (\d+)(?: (\d+))?\n/.exec(puffer);
      if (m) {
        clearTimeout(ab);
        p.removeAllListeners("exit");
        fertig({ port: Number(m[1]), tlsPort: m[2] ? Number(m[2]) : 0, beenden: () => p.kill("SIGTERM") });
      }
    });
  });
}

// The launcher's data folder below the bridge's local application data.
export const datenordner = (daten) => path.join(daten, "de.zenaris.launcher");

// A stored launcher session, as a finished sign-in leaves it: the page starts signed in
// and the login gate lets the player through.
export function sitzungAblegen(daten) {
  fs.mkdirSync(datenordner(daten), { recursive: true, mode: 0o700 });
  fs.writeFileSync(path.join(datenordner(daten), "sitzung.txt"), "st" + "a".repeat(46), { mode: 0o600 });
}

// The stand-in's portal as another player: a session of its own bound to that player;
// answers a call (method, path, body) → {status, daten}.
export const PORTAL = "/api/oeffentlich/launcher";
export async function alsSpieler(standin, id) {
  const sitzung = "st" + id.padEnd(46, "x");
  await fetch(standin + "/_spieler", { method: "POST", body: JSON.stringify({ sitzung, spieler: id }) });
  return async (methode, pfad, koerper) => {
    const r = await fetch(standin + PORTAL + pfad, {
      method: methode,
      headers: { Authorization: "Bearer " + sitzung, "Content-Type": "application/json" },
      body: methode === "POST" ? JSON.stringify(koerper || {}) : undefined,
    });
    return { status: r.status, daten: await r.json() };
  };
}

// The stand-in services and the bridge in front of them, each with fresh folders.
// Option angemeldet: a session is stored before the first page loads; umgebung: extra
// environment of the bridge (such as the folders where it looks for Steam, LOCALAPPDATA
// for the game's logs and the helper program; a variable given as null is removed);
// update: the bridge checks updates with the stand-in's key and installs them over the
// file `programm` in the data folder; tls: the stand-in also serves its https pages and
// pictures (checkout provider, shop pictures) with a certificate made for this run, which
// only a page opened with `fremdesZertifikat` accepts. offline: the bridge's services
// origin is a port where nothing listens, as for a player whose network is down.
export async function dienste({ angemeldet = false, umgebung = {}, update = false, tls = false, offline = false } = {}) {
  const daten = fs.mkdtempSync(path.join(os.tmpdir(), "zn-seite-"));
  if (angemeldet) sitzungAblegen(daten);
  const standinArgumente = ["--port", "0"];
  if (tls) {
    const zertifikat = path.join(daten, "tls-zertifikat.pem");
    const schluessel = path.join(daten, "tls-schluessel.pem");
    const r = ausfuehren("openssl", ["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
      "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", schluessel, "-out", zertifikat],
    { encoding: "utf8" });
    if (r.status !== 0) throw new Error("openssl macht kein Testzertifikat: " + (r.error || r.stderr));
    standinArgumente.push("--tls-port", "0", "--tls-zertifikat", zertifikat, "--tls-schluessel", schluessel);
  }
  const standin = await dienstStarten(path.join(BAU, "zenaris-standin"), standinArgumente);
  let bruecke;
  try {
    const extra = [];
    if (update) {
      fs.writeFileSync(path.join(daten, "programm"), "#!/bin/sh\necho alt\n");
      const schluessel = await (await fetch("http://127.0.0.1:" + standin.port + "/_update/schluessel")).text();
      extra.push("--programm", path.join(daten, "programm"), "--update-schluessel", schluessel);
    }
    bruecke = await dienstStarten(path.join(BAU, "zenaris-bruecke"), [
      "--port", "0",
      "--daten", daten,
      "--dienste", offline ? "http://127.0.0.1:1" : "http://127.0.0.1:" + standin.port,
      "--oeffner", path.join(daten, "geoeffnet.txt"),
      ...extra,
    ], umgebung);
  } catch (e) {
    standin.beenden();
    throw e;
  }
  return {
    ursprung: "http://127.0.0.1:" + bruecke.port,
    standin: "http://127.0.0.1:" + standin.port,
    standinTls: standin.tlsPort ? "https://127.0.0.1:" + standin.tlsPort : "",
    daten,
    beenden() {
      bruecke.beenden();
      standin.beenden();
      fs.rmSync(daten, { recursive: true, force: true });
    },
  };
}

const TYPEN = { ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".css": "text/css", ".woff2": "font/woff2", ".webp": "image/webp", ".txt": "text/plain" };

// The built page (and, under /quelle/, the page's own modules) from a plain server that
// injects nothing: the page as a browser sees it outside the launcher.
export async function statischerServer() {
  const server = http.createServer((req, res) => {
    const pfad = decodeURIComponent(new URL(req.url, "http://x").pathname);
    const datei = pfad.startsWith("/quelle/")
      ? path.join(WURZEL, "ui", pfad.slice("/quelle/".length))
      : path.join(UI_ORDNER, pfad === "/" ? "index.html" : pfad.slice(1));
    const basis = pfad.startsWith("/quelle/") ? path.join(WURZEL, "ui") : UI_ORDNER;
    if (!datei.startsWith(basis + path.sep) || !fs.existsSync(datei) || !fs.statSync(datei).isFile()) {
      res.writeHead(404).end("nicht gefunden");
      return;
    }
    res.writeHead(200, { "Content-Type": TYPEN[path.extname(datei)] || "application/octet-stream" });
    res.end(fs.readFileSync(datei));
  });
  await new Promise((f) => server.listen(0, "127.0.0.1", f));
  return { ursprung: "http://127.0.0.1:" + server.address().port, beenden: () => server.close() };
}

const browser = new Map();

// One browser per set of flags for the whole test file; `browserBeenden` in `after`.
async function browserHolen(flaggen) {
  const k = flaggen.join(" ");
  if (!browser.has(k)) browser.set(k, chromiumStarten(flaggen));
  return browser.get(k);
}

export async function browserBeenden() {
  for (const b of browser.values()) await (await b).schliessen();
  browser.clear();
}

// One page in a fresh context (own storage). Options: reduzierteBewegung, ohneWebgl,
// groesse {width,height}, pixeldichte (device pixels per CSS pixel), uhr (a paused
// controllable clock before loading), zaehleAnimationsbilder, vorher (async (seite) => … before loading), nichtWarten,
// danach (async (seite) => … once loaded, such as opening a view; a failure there
// closes the page too),
// fremdesZertifikat (accepts the test certificate of `dienste({ tls })`).
export async function seiteOeffnen(ursprung, optionen = {}) {
  const b = await browserHolen(optionen.ohneWebgl ? ["--disable-webgl", "--disable-3d-apis"] : []);
  const kontext = await b.kontext({
    // Small by default: the software WebGL of a headless browser pays for every pixel.
    viewport: optionen.groesse || { width: 800, height: 450 },
    // The scene's canvas follows the frame's own size, not the viewport's: a page that
    // draws hundreds of frames on a paused clock and never looks at them is cheaper at a
    // lower pixel density.
    deviceScaleFactor: optionen.pixeldichte || 1,
    reducedMotion: optionen.reduzierteBewegung ? "reduce" : "no-preference",
    ignoreHTTPSErrors: !!optionen.fremdesZertifikat,
  });
  const seite = await kontext.newPage();
  // Every command call of the page, in order; `beantwortet` once its answer has arrived.
  const aufrufe = [];
  const offen = new Map();
  const fenster = [];
  const konsole = [];
  const fehlend = [];
  seite.on("console", (m) => konsole.push({ typ: m.type(), text: m.text() }));
  seite.on("pageerror", (e) => konsole.push({ typ: "pageerror", text: String(e) }));
  seite.on("request", (r) => {
    const u = new URL(r.url());
    if (r.method() === "POST" && u.pathname === "/invoke") {
      let k = {};
      try { k = r.postDataJSON() || {}; } catch { k = {}; }
      const aufruf = { name: k.name, args: k.args, beantwortet: false };
      aufrufe.push(aufruf);
      offen.set(r, aufruf);
    } else if (r.method() === "POST" && u.pathname === "/_huelle") {
      // Window actions of the page-interface object, by their plain name.
      let k = {};
      try { k = r.postDataJSON() || {}; } catch { k = {}; }
      if (typeof k.op === "string" && k.op.startsWith("window:")) fenster.push(k.op.slice(7));
    }
  });
  const erledigt = (r) => {
    const aufruf = offen.get(r);
    if (aufruf) {
      aufruf.beantwortet = true;
      offen.delete(r);
    }
  };
  seite.on("requestfinished", erledigt);
  seite.on("requestfailed", erledigt);
  seite.on("response", (r) => {
    if (r.status() === 404) fehlend.push(new URL(r.url()).pathname);
  });
  try {
    if (optionen.zaehleAnimationsbilder) {
      await seite.addInitScript(() => {
        window.__animationsbilder = 0;
        const echt = window.requestAnimationFrame.bind(window);
        window.requestAnimationFrame = (f) => {
          window.__animationsbilder += 1;
          return echt(f);
        };
      });
    }
    if (optionen.uhr) {
      // The page's timers and animation frames run only when the test moves the clock. The
      // installed clock runs until it is paused: the pause lies well ahead, so that a busy
      // machine cannot pass it in between (the clock cannot go back).
      await seite.clock.install({ time: new Date("2026-03-01T12:00:00Z") });
      await seite.clock.pauseAt(new Date("2026-03-01T12:10:00Z"));
    }
    if (optionen.vorher) await optionen.vorher(seite);
    await seite.goto(ursprung + "/index.html");
    // A busy machine may take a while to bring the page up.
    if (!optionen.nichtWarten) await seite.waitForSelector('#fenster[data-bereit="1"]', { state: "attached", timeout: 90000 });
    if (optionen.danach) await optionen.danach(seite);
  } catch (err) {
    // A page that did not come up must not go on calling the services of the next test.
    await kontext.close().catch(() => {});
    throw err;
  }
  return {
    seite,
    aufrufe,
    fenster,
    konsole,
    fehlend,
    aufrufeVon: (name) => aufrufe.filter((a) => a.name === name),
    schliessen: () => kontext.close().catch(() => {}),
  };
}

// Makes the document hidden or visible as a minimised window does.
export async function sichtbarkeitSetzen(seite, zustand) {
  await seite.evaluate((z) => {
    Object.defineProperty(document, "visibilityState", { configurable: true, get: () => z });
    Object.defineProperty(document, "hidden", { configurable: true, get: () => z === "hidden" });
    document.dispatchEvent(new Event("visibilitychange"));
  }, zustand);
}

export const schlafen = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls `bedingung` until it gives a truthy value (answered) or `hoechstens` ms passed;
// a condition that itself never settles counts against the same limit.
export async function warten(was, bedingung, hoechstens = 60000) {
  const ende = Date.now() + hoechstens;
  for (;;) {
    const wert = await mitFrist(was, Promise.resolve(bedingung()), Math.max(ende - Date.now(), 0) + 5000);
    if (wert) return wert;
    if (Date.now() > ende) throw new Error("gewartet auf: " + was);
    await schlafen(50);
  }
}

// Waits until the call log holds `anzahl` calls of a command (a busy machine may take a
// while to send them).
export const aufrufAbwarten = (log, name, anzahl = 1, ms = 20000) =>
  warten(anzahl + " Aufrufe von " + name, () => log.filter((a) => a.name === name).length >= anzahl, ms);
