// The page-interface object in headless Chromium through the headless bridge: the same
// object as in the window, reaching the real dispatcher and the stand-in services.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, writeFileSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { chromium } from "playwright-core";
import { warten } from "./hilfe.mjs";

const build = resolve(process.env.ZN_BUILD || "build/standard");
const tmp = mkdtempSync(join(tmpdir(), "zn-ui-bruecke-"));
const programm = join(tmp, "zenaris-launcher");
const prozesse = [];
let bruecke;
let kontext;
let seite;

function dienst(programmPfad, args) {
  const kind = spawn(programmPfad, args, { stdio: ["ignore", "pipe", "inherit"] });
  prozesse.push(kind);
  return new Promise((r, f) => {
    kind.stdout.once("data", (d) => {
      const m = String(d).match(/^bereit (\d+)/);
      m ? r("http://127.0.0.1:" + m[1]) : f(new Error(String(d)));
    });
    kind.once("exit", () => f(new Error(programmPfad + " beendet")));
  });
}

before(async () => {
  writeFileSync(programm, "#!/bin/sh\necho alt\n");
  const standin = await dienst(join(build, "zenaris-standin"), ["--port", "0"]);
  const schluessel = await (await fetch(standin + "/_update/schluessel")).text();
  await fetch(standin + "/_update", { method: "POST", body: JSON.stringify({ version: "0.8.14" }) });
  bruecke = await dienst(join(build, "zenaris-bruecke"), [
    "--port", "0", "--daten", join(tmp, "daten"), "--dienste", standin, "--programm", programm,
    "--update-schluessel", schluessel,
  ]);
  kontext = await chromium.launchPersistentContext(join(tmp, "profil"), {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  });
  seite = await kontext.newPage();
  await seite.goto(bruecke + "/");
});

after(async () => {
  await kontext?.close();
  for (const p of prozesse) p.kill();
  rmSync(tmp, { recursive: true, force: true });
});

const log = () => readFileSync(join(tmp, "daten", "de.zenaris.launcher", "launcher.log"), "utf8");

test("Befehle und Versionen über das Seitenobjekt", async () => {
  const r = await seite.evaluate(async () => {
    const z = window.__ZENARIS__;
    const fehler = async (p) => { try { await p; return null; } catch (e) { return e; } };
    return {
      schluessel: Object.keys(z).sort(),
      eingefroren: Object.isFrozen(z),
      faehigkeiten: await z.invoke("faehigkeiten"),
      status: await z.invoke("status"),
      unbekannt: await fehler(z.invoke("Status")),
      roh: await fehler(z.invoke("oeffnen", new Uint8Array([1, 2]))),
      ohneArgument: await fehler(z.invoke("oeffnen")),
      version: await z.getVersion(),
    };
  });
  assert.deepEqual(r.schluessel, ["close", "getVersion", "invoke", "listen", "minimize", "relaunch", "startDragging",
    "toggleMaximize", "updater"]);
  assert.equal(r.eingefroren, true);
  assert.deepEqual(r.faehigkeiten, { acp: true });
  assert.equal(r.status.zenaris.online, true);
  assert.equal(r.unbekannt, "Command Status not found");
  assert.equal(r.roh, "invalid args `url` for command `oeffnen`: command oeffnen expected a value for key url but the IPC call used a bytes payload");
  assert.equal(r.ohneArgument, "invalid args `url` for command `oeffnen`: command oeffnen missing required key url");
  assert.equal(r.version, "0.8.13");
});

test("Fensteraktionen, Ziehbereich und verweigerte Operationen", async () => {
  await seite.evaluate(async () => {
    const leiste = document.createElement("div");
    leiste.id = "leiste";
    leiste.setAttribute("data-zn-drag-region", "");
    leiste.style.cssText = "position:fixed;top:0;left:0;width:400px;height:40px";
    document.body.append(leiste);
    await window.__ZENARIS__.minimize();
  });
  await seite.mouse.move(100, 20);
  await seite.mouse.down();
  await seite.mouse.up();
  await seite.dblclick("#leiste");
  const verweigert = await seite.evaluate(async () =>
    (await fetch("/_huelle", { method: "POST", body: JSON.stringify({ op: "window:set-size" }) })).json());
  assert.deepEqual(verweigert, { ok: false, fehler: "Operation nicht erlaubt: window:set-size" });
  // The pointer's operations went out without an answer the test waits for: the bridge
  // notes them once it has them.
  const erwartet = [/Brücke: window:minimize/, /Brücke: window:start-dragging/, /Brücke: window:internal-toggle-maximize/];
  await warten("Fensteraktionen im Protokoll", () => erwartet.every((m) => m.test(log())), 10000);
  const l = log();
  for (const m of erwartet) assert.match(l, m);
});

test("Update finden, mit Fortschritt laden und installieren", async () => {
  const r = await seite.evaluate(async () => {
    const u = await window.__ZENARIS__.updater.check();
    const ereignisse = [];
    await u.download((e) => ereignisse.push(e));
    await u.install();
    return { version: u.version, aktuell: u.currentVersion, pflicht: u.rawJson.pflicht, ereignisse };
  });
  assert.equal(r.version, "0.8.14");
  assert.equal(r.aktuell, "0.8.13");
  assert.equal(r.pflicht, false);
  assert.equal(r.ereignisse[0].event, "Started");
  assert.equal(r.ereignisse.at(-1).event, "Finished");
  const summe = r.ereignisse.filter((e) => e.event === "Progress").reduce((s, e) => s + e.data.chunkLength, 0);
  assert.equal(summe, r.ereignisse[0].data.contentLength);
  assert.match(readFileSync(programm, "utf8"), /^#!\/bin\/sh\necho 'ZENARIS Launcher 0\.8\.14'/);
});
