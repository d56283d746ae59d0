// The demo as scripts/run starts it, run as root: it gives the launcher an opener of its
// own (Chromium without its sandbox in a throw-away profile) and prints every address
// that opener is given in its own terminal, although the launcher gives the opener no
// terminal. Chromium is played by a program that records its arguments and stays. A
// click on "Mit Discord anmelden" opens the stand-in's sign-in page. When the demo ends,
// its stand-in ends and the throw-away profile is gone.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, writeFileSync, existsSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { warten, fensterUmgebung, fenster, knopf } from "./hilfe.mjs";

const u = fensterUmgebung("demo-oeffner", {}, { zugang: true });
const browserProtokoll = join(u.tmp, "browser.txt");
writeFileSync(join(u.tmp, "bin", "chromium"), '#!/bin/sh\nprintf "%s\\n" "$*" >> "' + browserProtokoll + '"\nexec sleep 600\n', { mode: 0o755 });
const browser = () => (existsSync(browserProtokoll) ? readFileSync(browserProtokoll, "utf8").split("\n").filter(Boolean) : []);
const anmeldung = /http:\/\/127\.0\.0\.1:47810\/launcher\/anmelden\?code=[0-9a-f]{64}/;
// The program name of a running process ("" once it has ended, a zombie included).
const name = (pid) => {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return /\) Z /.test(stat) ? "" : readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "";
  }
};

test("Demo als root: jede Adresse, die der Launcher öffnet, steht im Terminal, und am Ende bleibt nichts liegen", { skip: process.getuid() !== 0 && "nur als root" }, async () => {
  const lauf = await u.starten(resolve("scripts/run"), [], ["ignore", "pipe", "pipe"]);
  let terminal = "";
  lauf.stdout.on("data", (d) => (terminal += d));
  lauf.stderr.on("data", (d) => (terminal += d));
  // The build is there already; scripts/run checks it and starts stand-in and launcher.
  await warten("Fenster", () => {
    if (lauf.exitCode !== null) throw new Error("scripts/run endete: " + terminal);
    return fenster("ZENARIS Launcher").length > 0;
  }, 300000);
  const launcher = await warten("Launcher", () => u.eigeneProzesse().find((pid) => name(pid) === "zenaris-launche"), 30000);

  // Pressed again while the gate still moves in and the press is lost.
  const imTerminal = () => terminal.match(new RegExp("Launcher öffnet: (" + anmeldung.source + ")"));
  const zeile = await warten("Adresse im Terminal", async () => {
    const discord = knopf(u.lesen(launcher), "Mit Discord anmelden");
    if (discord) u.druecken(launcher, discord);
    await warten("Adresse", imTerminal, 10000).catch(() => null);
    return imTerminal();
  }, 120000).catch((e) => {
    throw new Error(e.message + "\nTerminal:\n" + terminal + "\nBrowser: " + JSON.stringify(browser()));
  });
  const adresse = zeile[1];
  const aufruf = await warten("Browser gestartet", () => browser().find((z) => z.includes(adresse)), 30000);
  assert.match(aufruf, /^--no-sandbox --no-first-run --user-data-dir=\S+ /);
  assert.match(terminal, /Als root gestartet: Adressen öffnet Chromium ohne Sandbox/);

  // The terminal closes: its processes end in any order. In the worst one the copier of
  // the messages ends before the script, and the script still ends the stand-in and
  // removes the throw-away profile.
  const profil = aufruf.match(/--user-data-dir=(\S+)/)[1];
  assert.ok(existsSync(profil), "Profil " + profil);
  const melder = u.eigeneProzesse().find((pid) => name(pid) === "cat");
  assert.ok(melder, "Kopierer der Meldungen läuft");
  process.kill(melder, "SIGTERM");
  await warten("Kopierer beendet", () => name(melder) !== "cat", 10000);
  lauf.kill("SIGTERM");
  await warten("scripts/run beendet", () => lauf.exitCode !== null || lauf.signalCode !== null, 30000);
  await warten("Stand-in beendet", () => !u.eigeneProzesse().some((pid) => name(pid) === "zenaris-standin"), 10000);
  assert.equal(existsSync(dirname(profil)), false, "der Wegwerf-Ordner " + dirname(profil) + " ist noch da");
});
