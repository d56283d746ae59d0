// Helpers of the window tests under Xvfb: waiting for a condition (the page tests' own),
// the X windows by their title with their geometry, the stand-in services on the demo's
// ports, and what the page in the window shows, read through the accessibility interface.
import { after } from "node:test";
import { spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, readdirSync, existsSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import { prozesseMit, prozesseMitBeenden } from "../../tools/test/prozesse.mjs";
import { kindMerken, schlafen, warten, browserBeenden, ausfuehren, endeAbwarten, mitFrist, ARTEFAKTE, dienste, seiteOeffnen } from "../ui/hilfe.mjs";

export { kindMerken, schlafen, warten, ausfuehren, endeAbwarten, mitFrist };

// Standard output of a program.
export const aus = (befehl, args) => ausfuehren(befehl, args, { encoding: "utf8" }).stdout;

// The ids of the windows with exactly this title.
export const fenster = (name) =>
  aus("xdotool", ["search", "--name", "^" + name + "$"]).split("\n").filter(Boolean).map(Number);

// Position on the screen and size of a window.
export function geometrie(id) {
  const info = aus("xwininfo", ["-id", String(id)]);
  const zahl = (name) => Number(info.match(new RegExp(name + ":\\s+(-?\\d+)"))[1]);
  return { x: zahl("Absolute upper-left X"), y: zahl("Absolute upper-left Y"), breite: zahl("Width"), hoehe: zahl("Height") };
}

// The stand-in services of a build on 127.0.0.1:47810, with the checkout pages over TLS
// on 47811 and the build's test certificate, as scripts/run starts them. The ports are
// fixed: one still held by a closing connection of an earlier run (a minute at most) is
// tried again.
export async function standinStarten(build, hoechstens = 90000) {
  const argumente = ["--port", "47810", "--tls-port", "47811",
    "--tls-zertifikat", join(build, "kasse-tls", "zertifikat.pem"),
    "--tls-schluessel", join(build, "kasse-tls", "schluessel.pem")];
  const ende = Date.now() + hoechstens;
  for (;;) {
    const kind = kindMerken(spawn(join(build, "zenaris-standin"), argumente, { stdio: ["ignore", "pipe", "pipe"] }));
    let fehler = "";
    kind.stderr.on("data", (d) => (fehler += d));
    const bereit = await mitFrist("Stand-in bereit", new Promise((r) => {
      kind.stdout.once("data", (d) => r(String(d).startsWith("bereit")));
      kind.once("exit", () => r(false));
    }), 30000);
    if (bereit) {
      kind.stderr.removeAllListeners("data");
      kind.stderr.pipe(process.stderr);
      return kind;
    }
    kind.kill();
    if (Date.now() > ende) throw new Error("Stand-in startet nicht: " + fehler);
    await schlafen(1000);
  }
}

// Ends the child processes of a test, the last started first, and waits for each: asked
// to end, and killed when it has not ended after 10 s.
export async function prozesseBeenden(prozesse) {
  for (const p of [...prozesse].reverse()) {
    if (p.exitCode !== null || p.signalCode !== null) continue;
    p.kill();
    await endeAbwarten(p, 10000).catch(() => {
      p.kill("SIGKILL");
      return endeAbwarten(p, 10000);
    });
  }
}

// The environment of a launcher whose home is the folder `tmp`: its data (`tmp/daten`),
// config, cache and runtime folders there (the runtime folder is created), no session
// bus; `zusatz` adds variables.
export function heimUmgebung(tmp, zusatz = {}) {
  mkdirSync(join(tmp, "rt"), { recursive: true, mode: 0o700 });
  return {
    ...process.env,
    HOME: tmp,
    XDG_DATA_HOME: join(tmp, "daten"),
    XDG_CONFIG_HOME: join(tmp, "config"),
    XDG_CACHE_HOME: join(tmp, "cache"),
    XDG_RUNTIME_DIR: join(tmp, "rt"),
    DBUS_SESSION_BUS_ADDRESS: "unix:path=" + join(tmp, "kein-bus"),
    ...zusatz,
  };
}

// The web view's content process of a launcher: its child running WebKit's web process,
// or 0 while there is none.
export function webprozessVon(launcherPid) {
  for (const e of readdirSync("/proc")) {
    if (!/^\d+$/.test(e)) continue;
    try {
      const stat = readFileSync(`/proc/${e}/stat`, "utf8").replace(/^.*\) /, "").split(" ");
      if (Number(stat[1]) === launcherPid && readFileSync(`/proc/${e}/cmdline`, "utf8").includes("WebKitWebProcess")) return Number(e);
    } catch {
      // gone
    }
  }
  return 0;
}

// The set-up of a window test file: a temporary home with its own data, config, cache and
// runtime folders; an opener in front of the system's that records every address it is
// given (`geoeffnet()`); the launcher's environment there (no session bus, the recording
// opener first on the PATH; `zusatz` adds variables); and, after the file's tests, the
// page measurements and the browser ended, the child processes ended (the last started
// first) and the folder removed. `standin(build)` starts the stand-in services on the
// demo's ports, `sitzung(token)` stores a session as a finished sign-in leaves it,
// `launcher(build)` starts the launcher and answers its main window with its geometry.
// With `zugang` the launcher runs on a session bus of the file's own (started before the
// first launcher, with the accessibility services it starts on demand): `lesen(pid)`
// answers what the program shows (`lesen` below); after the tests every process whose
// environment names the folder (the launcher, its web processes, the services on the
// bus) is ended too, found by `eigeneProzesse()`.
export function fensterUmgebung(name, zusatz = {}, { zugang = false } = {}) {
  const tmp = mkdtempSync(join(tmpdir(), "zn-" + name + "-"));
  const daten = join(tmp, "daten");
  const datenordner = join(daten, "de.zenaris.launcher");
  const oeffnerProtokoll = join(tmp, "geoeffnet.txt");
  mkdirSync(join(tmp, "bin"));
  writeFileSync(join(tmp, "bin", "xdg-open"), '#!/bin/sh\nprintf "%s\\n" "$1" >> "$ZN_OEFFNER_PROTOKOLL"\n', { mode: 0o755 });
  const umgebung = heimUmgebung(tmp, {
    PATH: join(tmp, "bin") + ":" + process.env.PATH,
    ZN_OEFFNER_PROTOKOLL: oeffnerProtokoll,
    ...zusatz,
  });
  const bus = join(tmp, "bus");
  if (zugang) {
    umgebung.DBUS_SESSION_BUS_ADDRESS = "unix:path=" + bus;
    delete umgebung.NO_AT_BRIDGE;
  }
  const prozesse = [];
  const gemessen = [];
  let busDienst = null;
  // The processes whose environment names the folder (not this test's own).
  const kennzeichen = "HOME=" + tmp + "\0";
  const eigeneProzesse = () => prozesseMit(kennzeichen);
  after(async () => {
    for (const m of gemessen) m.beenden();
    await browserBeenden();
    if (zugang) await prozesseMitBeenden(kennzeichen);
    await prozesseBeenden(prozesse);
    await ordnerEntfernen(tmp);
  });
  return {
    tmp,
    daten,
    datenordner,
    umgebung,
    prozesse,
    gemessen,
    geoeffnet: () => (existsSync(oeffnerProtokoll) ? readFileSync(oeffnerProtokoll, "utf8").split("\n").filter(Boolean) : []),
    async standin(build) {
      const kind = await standinStarten(build);
      prozesse.push(kind);
      return kind;
    },
    sitzung(token) {
      mkdirSync(datenordner, { recursive: true, mode: 0o700 });
      writeFileSync(join(datenordner, "sitzung.txt"), token, { mode: 0o600 });
    },
    // Starts a program in the environment (the session bus first, with `zugang`), with
    // its standard output and error on the test's own unless `stdio` says otherwise.
    async starten(programm, argumente = [], stdio = ["ignore", "inherit", "inherit"]) {
      if (zugang && !busDienst) {
        busDienst = kindMerken(spawn("dbus-daemon", ["--session", "--nofork", "--address=unix:path=" + bus, "--print-address=1"],
          { env: umgebung, stdio: ["ignore", "pipe", "inherit"] }));
        prozesse.push(busDienst);
        await mitFrist("dbus-daemon bereit", new Promise((r, f) => {
          busDienst.stdout.once("data", r);
          busDienst.once("exit", () => f(new Error("dbus-daemon endete")));
        }), 30000);
      }
      const kind = kindMerken(spawn(programm, argumente, { env: umgebung, stdio }));
      prozesse.push(kind);
      return kind;
    },
    async launcher(build) {
      const kind = await this.starten(join(build, "zenaris-launcher"));
      // A launcher that ended without a window has said why on the test's output.
      const [haupt] = await warten("Fenster main", () => {
        if (kind.exitCode !== null || kind.signalCode !== null) throw new Error(`der Launcher endete ohne Fenster (${kind.exitCode ?? kind.signalCode})`);
        return fenster("ZENARIS Launcher").length && fenster("ZENARIS Launcher");
      }, 60000);
      return { kind, haupt, ...geometrie(haupt) };
    },
    eigeneProzesse,
    lesen: (pid) => lesen(pid, umgebung),
    druecken: (pid, e) => druecken(pid, e, umgebung),
    fokus: (pid, e) => druecken(pid, e, umgebung, "fokus"),
  };
}

// A picture of a window into a file once the window has painted these elements of a tree
// read by `lesen` (screen boxes): the window may paint a moment after the page changed,
// and views fade in. An element counts as painted when its box in the picture is not one
// flat colour. Answers the file.
export async function bildAbwarten(id, datei, elemente, hoechstens = 60000) {
  const g = geometrie(id);
  const gemalt = (e) => {
    const x = Math.max(0, Math.round(e.x - g.x));
    const y = Math.max(0, Math.round(e.y - g.y));
    const streuung = aus("convert", [datei, "-crop", `${Math.max(1, Math.round(e.breite))}x${Math.max(1, Math.round(e.hoehe))}+${x}+${y}`, "+repage",
      "-colorspace", "Gray", "-format", "%[fx:standard_deviation]", "info:"]);
    return Number(streuung) > 0.05;
  };
  await warten("Bild " + datei, () => bildSichern(id, datei) && elemente.every(gemalt), hoechstens);
  // Once more when every fade has ended.
  await schlafen(800);
  await warten("Bild " + datei, () => bildSichern(id, datei) && elemente.every(gemalt), hoechstens);
  return datei;
}

// ---------------------------------------------------------------- text on the screen
// What the program with this process id shows, read through the accessibility interface
// (AT-SPI on the bus of `umgebung`): its elements {rolle, name, text, x, y, breite, hoehe,
// sichtbar, fokus}, boxes in screen coordinates (tests/e2e/lesen.py).
export function lesen(pid, umgebung) {
  const r = ausfuehren("/usr/bin/python3", [resolve("tests/e2e/lesen.py"), String(pid)], { env: umgebung, encoding: "utf8", frist: 60000 });
  if (r.status !== 0) throw new Error("lesen.py: " + r.stderr);
  return JSON.parse(r.stdout);
}

// Presses an element of a tree read by `lesen` (found again by its role and name) through
// the accessibility interface, or with "fokus" gives it the keyboard focus; answers
// whether it was there to act on.
export function druecken(pid, e, umgebung, tun = "drücken") {
  const r = ausfuehren("/usr/bin/python3", [resolve("tests/e2e/lesen.py"), String(pid), tun, e.rolle, e.name], { env: umgebung, encoding: "utf8", frist: 60000 });
  return r.status === 0;
}

// A text as it reaches the accessibility interface, to compare: the page sets some labels
// in capitals (they arrive as shown), white space runs into one space, and the character
// that stands for an embedded element (a list marker, an icon) drops out.
export const gross = (t) => t.replace(/\uFFFC/g, "").replace(/\s+/g, " ").trim().toLocaleUpperCase("de-DE");

// The visible elements of a tree whose text (or, with `name`, whose name) is this text.
export const mitText = (baum, t, feld = "text") => baum.filter((e) => e.sichtbar && gross(e[feld]) === gross(t));
// The visible texts of a tree, compared as `gross` does.
export const texte = (baum) => baum.filter((e) => e.sichtbar && e.text).map((e) => gross(e.text));
// The lines of the visible texts of a tree: a text without an element of its own (a span
// in a line of other text) stands as a line in the text of the element around it.
export const zeilen = (baum) => baum.filter((e) => e.sichtbar && e.text).flatMap((e) => e.text.split("\n")).map(gross).filter(Boolean);
// The visible button of a tree with this name.
export const knopf = (baum, name) => baum.find((e) => e.rolle === "push button" && e.sichtbar && gross(e.name) === gross(name));

// Whether an element's name begins with this label (the name of a field in the window is
// its label, then its placeholder; a tab's, its label, then its count).
export const heisst = (e, beschriftung) => (gross(e.name) + " ").startsWith(gross(beschriftung) + " ");

// Waits in a window (`haupt`) of the program `pid` of an environment of `fensterUmgebung`
// with `zugang` for what its page shows, read afresh each time: `sichtbar(pruefen)`
// answers the first visible element that `pruefen` accepts; `abwarten(was, pruefen)` waits
// for one; `fokusAbwarten(was, pruefen)` for one with the keyboard focus; `klickenBis(was,
// punkt, pruefen)` clicks the point of the window until one shows (a click lost while a
// view still moves in is repeated, none is given once it shows). A wait that runs out
// leaves the last tree and a picture of the window in test-artefakte/NAME-baum.json and
// NAME-fehler.png (`festhalten(fehler)` does so for a wait of the test's own, and throws
// the error on). `baum()` is the last tree read.
export function fensterLeser(umgebung, pid, haupt, name, hoechstens = 60000) {
  let baum = [];
  const festhalten = (e) => {
    mkdirSync(ARTEFAKTE, { recursive: true });
    writeFileSync(join(ARTEFAKTE, name + "-baum.json"), JSON.stringify(baum, null, 1));
    bildSichern(haupt, join(ARTEFAKTE, name + "-fehler.png"));
    throw e;
  };
  const sichtbar = (pruefen) => (baum = umgebung.lesen(pid)).find((e) => e.sichtbar && pruefen(e));
  return {
    baum: () => baum,
    festhalten,
    sichtbar,
    abwarten: (was, pruefen) => warten(was, () => sichtbar(pruefen), hoechstens).catch(festhalten),
    fokusAbwarten: (was, pruefen) => warten(was, () => sichtbar((e) => e.fokus && pruefen(e)), hoechstens).catch(festhalten),
    klickenBis: (was, punkt, pruefen) =>
      warten(was, async () => {
        if (sichtbar(pruefen)) return true;
        klicken(haupt, punkt);
        return warten(was, () => sichtbar(pruefen), 5000).catch(() => false);
      }, hoechstens).catch(festhalten),
  };
}

// Clicks the centre of an element of a tree (screen coordinates); the pointer rests on the
// spot before it clicks.
export const klickenAuf = (e) =>
  ausfuehren("xdotool", ["mousemove", String(Math.round(e.x + e.breite / 2)), String(Math.round(e.y + e.hoehe / 2)), "sleep", "0.3", "click", "1"]);

// Clicks a point of a window; the pointer rests on the spot before it clicks (a click
// that arrives with the motion that brought it there can be lost under Xvfb).
export const klicken = (id, p) =>
  ausfuehren("xdotool", ["mousemove", "--window", String(id), String(p.x), String(p.y), "sleep", "0.3", "click", "1"]);

// A picture of a window into a file; throws when there is none. Take it while the window
// is known to be open: the picture of a window that closes meanwhile may never come.
export function bildSichern(id, datei) {
  const b = ausfuehren("import", ["-window", String(id), datei], { frist: 20000 });
  if (b.status !== 0) throw new Error("kein Bild des Fensters: " + String(b.stderr));
  return datei;
}

// ---------------------------------------------------------------- pixels against Chromium
// The window's page cannot be asked what it shows; its pixels can. A box of the page
// (measured in headless Chromium at the window's size, where the same page draws the same
// text with the same fonts) is compared with the same box of Chromium's picture. Both
// browsers place and smooth glyphs a little differently (a line may run a pixel or two
// longer in one of them), so the pictures are softened by one pixel and compared in
// small tiles, each at its best shift of a few pixels, by the correlation of their grey
// values: the same text in the same place comes close to 1, other text or none far below.

// Grey values (0-255, one byte a pixel) of the image that ImageMagick's `programm` reads
// with these arguments (the input "-" for the standard input: `eingabe`).
function grau(programm, argumente, breite, hoehe, eingabe) {
  const r = ausfuehren(programm, [...argumente, "-colorspace", "Gray", "-depth", "8", "gray:-"], { input: eingabe, maxBuffer: 64 << 20 });
  if (r.status !== 0 || r.stdout.length !== breite * hoehe) throw new Error("Bild nicht lesbar: " + String(r.stderr));
  return { breite, hoehe, daten: r.stdout };
}

// The whole window in grey.
export function fensterGrau(id) {
  const g = geometrie(id);
  return grau("import", ["-window", String(id)], g.breite, g.hoehe);
}

// A Chromium page's picture in grey (the viewport, whose size is given).
export async function seiteGrau(seite) {
  const { width, height } = seite.viewportSize();
  return grau("convert", ["png:-"], width, height, await seite.screenshot({ type: "png" }));
}

// Where an element of the page (a selector) lies in a window of that size: the centre of
// its box in the same page in headless Chromium, signed in, with the stand-in prepared by
// `vorher(d)` first (the window's accessibility boxes do not follow the page's scaling).
// The services go to `umgebung.gemessen`, to be ended there.
export async function punktMessen(umgebung, breite, hoehe, selektor, vorher = async () => {}) {
  const d = await dienste({ angemeldet: true });
  umgebung.gemessen.push(d);
  await vorher(d);
  const s = await seiteOeffnen(d.ursprung, { groesse: { width: breite, height: hoehe }, reduzierteBewegung: true });
  try {
    const ziel = s.seite.locator(selektor);
    await ziel.waitFor({ state: "visible", timeout: 30000 });
    const k = await ziel.boundingBox();
    return { x: Math.round(k.x + k.width / 2), y: Math.round(k.y + k.height / 2) };
  } finally {
    await s.schliessen();
  }
}

// The centre of a box.
export const mitte = (k) => ({ x: Math.round(k.x + k.breite / 2), y: Math.round(k.y + k.hoehe / 2) });

// A box {x, y, breite, hoehe} of a page, in whole pixels, from a Playwright locator.
export async function kastenVon(ziel) {
  const k = await ziel.boundingBox();
  if (!k) throw new Error("nicht sichtbar");
  return { x: Math.floor(k.x), y: Math.floor(k.y), breite: Math.ceil(k.width), hoehe: Math.ceil(k.height) };
}

// The box `k` grown by `rand` pixels on each side (kept inside the picture), softened:
// each pixel the mean of its 3 × 3 neighbourhood.
function weich(bild, k, rand) {
  const x0 = Math.max(1, k.x - rand);
  const y0 = Math.max(1, k.y - rand);
  const x1 = Math.min(bild.breite - 1, k.x + k.breite + rand);
  const y1 = Math.min(bild.hoehe - 1, k.y + k.hoehe + rand);
  const breite = x1 - x0;
  const daten = new Float32Array(breite * (y1 - y0));
  for (let y = y0; y < y1; y++) {
    for (let x = x0; x < x1; x++) {
      let s = 0;
      for (let yy = y - 1; yy <= y + 1; yy++) for (let xx = x - 1; xx <= x + 1; xx++) s += bild.daten[yy * bild.breite + xx];
      daten[(y - y0) * breite + x - x0] = s / 9;
    }
  }
  return { x0, y0, breite, hoehe: y1 - y0, daten };
}

// Tile by tile (`KACHEL` pixels) over box `k`: the best correlation of picture a's tile
// with picture b's at shifts up to `verschiebung`, weighted by how much the tile varies
// (a tile that is flat in both holds no text and does not count). Along a row of tiles,
// once a tile with text has found its shift, the next tile looks only one pixel around
// it: a long line drifts apart slowly (a pixel or so every hundred), up to `drift`.
function kachelnVergleichen(a, b, k, verschiebung, drift) {
  const KACHEL = 32;
  let summe = 0;
  let gewicht = 0;
  for (let ty = k.y; ty < k.y + k.hoehe; ty += KACHEL) {
    let mitteX = 0;
    let mitteY = 0;
    let spur = verschiebung;
    for (let tx = k.x; tx < k.x + k.breite; tx += KACHEL) {
      const xe = Math.min(tx + KACHEL, k.x + k.breite);
      const ye = Math.min(ty + KACHEL, k.y + k.hoehe);
      const n = (xe - tx) * (ye - ty);
      let sa = 0;
      let saa = 0;
      for (let y = ty; y < ye; y++) {
        const z = (y - a.y0) * a.breite - a.x0;
        for (let x = tx; x < xe; x++) { const v = a.daten[z + x]; sa += v; saa += v * v; }
      }
      const va = saa / n - (sa / n) ** 2;
      let beste = 0;
      let besteX = mitteX;
      let besteY = mitteY;
      let vb = 0;
      for (let dy = mitteY - spur; dy <= mitteY + spur; dy++) {
        if (ty + dy < b.y0 || ye + dy > b.y0 + b.hoehe) continue;
        for (let dx = mitteX - spur; dx <= mitteX + spur; dx++) {
          if (tx + dx < b.x0 || xe + dx > b.x0 + b.breite) continue;
          let sb = 0;
          let sbb = 0;
          let sab = 0;
          for (let y = ty; y < ye; y++) {
            const za = (y - a.y0) * a.breite - a.x0;
            const zb = (y + dy - b.y0) * b.breite - b.x0 + dx;
            for (let x = tx; x < xe; x++) { const u = a.daten[za + x]; const v = b.daten[zb + x]; sb += v; sbb += v * v; sab += u * v; }
          }
          const varB = sbb / n - (sb / n) ** 2;
          const r = va > 1 && varB > 1 ? (sab / n - (sa / n) * (sb / n)) / Math.sqrt(va * varB) : 0;
          if (r > beste) {
            beste = r;
            besteX = dx;
            besteY = dy;
          }
          if (varB > vb) vb = varB;
        }
      }
      const w = Math.max(va, vb);
      if (w < 100) continue;
      summe += beste * w;
      gewicht += w;
      mitteX = Math.max(-drift, Math.min(drift, besteX));
      mitteY = besteY;
      spur = 1;
    }
  }
  return gewicht ? summe / gewicht : 0;
}

// The likeness from which two boxes hold the same text. Measured between the window and
// Chromium: the same text 0.87 to 0.99; another heading of the same length in the same
// place 0.65, other list items 0.4, another view 0.15.
export const GLEICHE_SCHRIFT = 0.8;

// For each named box of `kaesten`: how alike the window's text there is to the reference
// picture's (`schriftAehnlichkeit`), from a fresh picture of the window.
export function fensterVergleichen(id, referenz, kaesten) {
  const bild = fensterGrau(id);
  return Object.fromEntries(Object.entries(kaesten).map(([name, k]) => [name, schriftAehnlichkeit(bild, referenz, k)]));
}

// After a failed comparison: the window's picture and Chromium's grey reference as
// test-artefakte/fenster-fehler.png and fenster-fehler-referenz.png, to look at.
function fehlerBilder(id, referenz) {
  mkdirSync(ARTEFAKTE, { recursive: true });
  bildSichern(id, join(ARTEFAKTE, "fenster-fehler.png"));
  ausfuehren("convert", ["-size", referenz.breite + "x" + referenz.hoehe, "-depth", "8", "gray:-", join(ARTEFAKTE, "fenster-fehler-referenz.png")],
    { input: referenz.daten });
}

// Waits until each named box of `kaesten` of the window shows the reference's text;
// answers the likenesses. The error names the last ones.
export async function gezeigtAbwarten(was, id, referenz, kaesten, hoechstens = 60000) {
  let zuletzt = {};
  try {
    return await warten(was, () => {
      zuletzt = fensterVergleichen(id, referenz, kaesten);
      return Object.values(zuletzt).every((w) => w >= GLEICHE_SCHRIFT) && zuletzt;
    }, hoechstens);
  } catch (e) {
    fehlerBilder(id, referenz);
    throw new Error(e.message + " " + JSON.stringify(zuletzt));
  }
}

// Clicks a point of the window until each named box of `kaesten` shows the reference's
// text; answers the likeness of every box. A click lost while a view still moves in is
// repeated after 15 s: not with `einmal` (a control that a second click would undo, or
// one that is gone after the first), and with `solange` ({referenz, kaesten}) only while
// the window still shows that (the state before the click: after it, another control
// may lie at the point). The error names the last likenesses.
export async function klickenBisGezeigt(was, id, punkt, referenz, kaesten, { einmal = false, solange = null, hoechstens = 60000 } = {}) {
  let zuletzt = {};
  const alleGleich = () => Object.values(zuletzt).every((w) => w >= GLEICHE_SCHRIFT);
  let geklickt = false;
  try {
    return await warten(was, async () => {
      const vorher = () => Object.values(fensterVergleichen(id, solange.referenz, solange.kaesten)).every((w) => w >= GLEICHE_SCHRIFT);
      if (!geklickt || (!einmal && (!solange || vorher()))) klicken(id, punkt);
      geklickt = true;
      const ende = Date.now() + 15000;
      do {
        zuletzt = fensterVergleichen(id, referenz, kaesten);
        if (alleGleich()) return zuletzt;
        await schlafen(200);
      } while (Date.now() < ende);
      return null;
    }, hoechstens);
  } catch (e) {
    fehlerBilder(id, referenz);
    throw new Error(e.message + " " + JSON.stringify(zuletzt));
  }
}

// How alike the text in box `k` (page pixels) of two grey pictures is: from 0 (no text
// alike, or nothing in the box) to 1 (the same text in the same place); the smaller of the
// two ways round, so that text in only one of them counts against it.
export function schriftAehnlichkeit(a, b, k, verschiebung = 3, drift = 16) {
  const wa = weich(a, k, verschiebung + drift);
  const wb = weich(b, k, verschiebung + drift);
  const innen = { x: Math.max(k.x, wa.x0 + verschiebung), y: Math.max(k.y, wa.y0 + verschiebung) };
  innen.breite = Math.min(k.x + k.breite, wa.x0 + wa.breite - verschiebung) - innen.x;
  innen.hoehe = Math.min(k.y + k.hoehe, wa.y0 + wa.hoehe - verschiebung) - innen.y;
  return Math.min(kachelnVergleichen(wa, wb, innen, verschiebung, drift), kachelnVergleichen(wb, wa, innen, verschiebung, drift));
}

// Removes a test's temporary folder. The web view's helper processes may still write
// their caches for a while after the launcher ended: the removal is tried again until it
// goes through.
export const ordnerEntfernen = (pfad) =>
  warten("Ordner entfernt", () => {
    try {
      rmSync(pfad, { recursive: true, force: true });
      return true;
    } catch {
      return false;
    }
  }, 60000);
