// The launcher's update flow in headless Chromium through the bridge (whose updater
// checks, downloads and installs over a file of its own) against the stand-in's offers.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { dienste, seiteOeffnen, browserBeenden, warten, aufrufAbwarten } from "./hilfe.mjs";

const offen = [];
after(async () => {
  await browserBeenden();
  for (const d of offen) d.beenden();
});

async function neu(angebot) {
  const d = await dienste({ angemeldet: true, update: true });
  offen.push(d);
  await fetch(d.standin + "/_profil", { method: "POST", body: JSON.stringify({ zustand: "frei", steam: { name: "nova_rp" } }) });
  if (angebot) await fetch(d.standin + "/_update", { method: "POST", body: JSON.stringify(angebot) });
  return d;
}

// A page whose storage holds `speicher` before it loads. The scene moves as for a player,
// drawn at a quarter of the pixels: nothing here looks at it.
const seite = (d, speicher = {}, optionen = {}) =>
  seiteOeffnen(d.ursprung, {
    groesse: { width: 1440, height: 810 },
    pixeldichte: 0.25,
    ...optionen,
    vorher: (s) => s.addInitScript((w) => {
      if (sessionStorage.getItem("__gesetzt")) return;
      sessionStorage.setItem("__gesetzt", "1");
      for (const [k, v] of Object.entries(w)) localStorage.setItem(k, JSON.stringify(v));
    }, speicher),
  });

const dialog = (s) => s.seite.evaluate(() => {
  const d = document.querySelector(".upd");
  const sicht = (sel) => getComputedStyle(d.querySelector(sel)).display !== "none";
  return {
    offen: !d.hidden,
    kopf: d.querySelector(".upd-kopf").textContent,
    version: d.querySelector(".upd-version").textContent,
    punkte: Array.from(d.querySelectorAll(".upd-punkte li"), (l) => l.textContent),
    status: d.querySelector(".upd-status").textContent,
    menge: d.querySelector(".upd-menge").textContent,
    wahl: sicht(".upd-wahl"),
    nochmal: sicht(".upd-nochmal"),
    balken: sicht(".upd-balken"),
  };
});
const zeile = (s) => s.seite.textContent('.pruefzeile[data-zeile="launcher"] span');
const speicher = (s, k) => s.seite.evaluate((k) => JSON.parse(localStorage.getItem(k)), k);

test("Kein Update: die Zeile sagt es, eine Vormerkung verschwindet", async () => {
  const d = await neu(null);
  const s = await seite(d, { "zenaris-update-spaeter": { version: "0.8.14" } });
  try {
    await warten("geprüft", async () => (await zeile(s)) === "Launcher aktuell");
    assert.equal(await speicher(s, "zenaris-update-spaeter"), null);
    assert.equal((await dialog(s)).offen, false);
  } finally {
    await s.schliessen();
  }
});

test("Freiwillig beim Start: Wahl, Beim nächsten Start, dann als vorgemerktes Update geladen und installiert", async () => {
  const d = await neu({ version: "0.8.14", notes: "- Schnellerer Start\r\n* Neue Kasse\n\n• <b>Ruhiger</b> Sprung", groesse: 1572864 });
  let s = await seite(d);
  try {
    await warten("Dialog", async () => (await dialog(s)).offen);
    const a = await dialog(s);
    assert.deepEqual(a, {
      offen: true, kopf: "Update verfügbar", version: "Version 0.8.14", punkte: ["Schnellerer Start", "Neue Kasse", "<b>Ruhiger</b> Sprung"],
      status: "Was neu ist, steht oben.", menge: "", wahl: true, nochmal: false, balken: false,
    });
    assert.equal(await zeile(s), "Update 0.8.14");
    await warten("Fokus auf Jetzt", () => s.seite.evaluate(() => document.activeElement?.dataset.upd === "jetzt"));
    await s.seite.click('[data-upd="spaeter"]');
    await warten("zu", async () => !(await dialog(s)).offen);
    assert.deepEqual(await speicher(s, "zenaris-update-spaeter"), { version: "0.8.14" });
  } finally {
    await s.schliessen();
  }
  // The next start: no choice, it loads after 1.5 s and installs over the program.
  s = await seite(d, { "zenaris-update-spaeter": { version: "0.8.14" } });
  try {
    await warten("Dialog", async () => (await dialog(s)).offen);
    const a = await dialog(s);
    assert.deepEqual([a.kopf, a.wahl], ["Vorgemerktes Update", false]);
    await warten("geladen", async () => (await dialog(s)).menge === "1,5 MB / 1,5 MB", 20000);
    await warten("Neustart", async () => (await dialog(s)).status === "Startet neu …", 20000);
    assert.equal(await s.seite.evaluate(() => document.querySelector(".upd-balken").getAttribute("aria-valuenow")), "100");
    assert.match(fs.readFileSync(path.join(d.daten, "programm"), "utf8"), /ZENARIS Launcher 0\.8\.14/);
    assert.equal(await speicher(s, "zenaris-update-spaeter"), null);
    const f = await speicher(s, "zenaris-update-fertig");
    assert.deepEqual([f.von, f.auf, f.punkte], ["0.8.13", "0.8.14", ["Schnellerer Start", "Neue Kasse", "<b>Ruhiger</b> Sprung"]]);
    assert.ok(Number.isFinite(f.zeit));
  } finally {
    await s.schliessen();
  }
});

test("Pflicht beim Start ohne Wahl; eine beschädigte Datei zeigt den klaren Satz und meldet den Fehler", async () => {
  const d = await neu({ version: "0.8.14", min_version: "0.8.14", manipuliert: true });
  const s = await seite(d);
  try {
    await warten("Dialog", async () => (await dialog(s)).offen);
    assert.deepEqual([(await dialog(s)).kopf, (await dialog(s)).wahl], ["Pflicht-Update · wird installiert", false]);
    await warten("Fehler", async () => (await dialog(s)).nochmal, 20000);
    assert.equal((await dialog(s)).status, "Update fehlgeschlagen. Die Update-Datei kam beschädigt an. Lade sie noch einmal.");
    assert.equal(await speicher(s, "zenaris-update-fertig"), null);
    await aufrufAbwarten(s.aufrufe, "bericht_fehler");
    const b = s.aufrufeVon("bericht_fehler").find((x) => x.args.phase === "update");
    assert.equal(b.args.typ, "download");
    assert.match(b.args.nachricht, /^minisign/);
    assert.match(fs.readFileSync(path.join(d.daten, "programm"), "utf8"), /echo alt/);
    await s.seite.click('[data-upd="zu"]');
    await warten("zu", async () => !(await dialog(s)).offen);
  } finally {
    await s.schliessen();
  }
});

test("Während des Betriebs: freiwillig nur in der Zeile; Pflicht wartet auf Download, Text und dann installiert", async () => {
  const d = await neu(null);
  // Still background: under a moved clock a moving scene would draw every frame of the
  // hour the test passes (over 200,000 frames in a software renderer).
  const s = await seite(d, {}, { uhr: true, reduzierteBewegung: true });
  const weiter = (ms) => s.seite.clock.runFor(ms);
  const pruefungen = async () => (await (await fetch(d.standin + "/_protokoll?pfad=/launcher/latest.json")).json()).length;
  try {
    await weiter(2000);
    await warten("Startprüfung", async () => (await zeile(s)) === "Launcher aktuell");

    // Voluntary, found by the 30-minute check: the line only.
    await fetch(d.standin + "/_update", { method: "POST", body: JSON.stringify({ version: "0.8.14", pflicht: "true" }) });
    await weiter(30 * 60000);
    await warten("Zeile", async () => (await zeile(s)) === "Update 0.8.14");
    assert.equal((await dialog(s)).offen, false, "pflicht als Text ist kein Pflicht-Update");

    // Mandatory while a pre-download runs, then while a text area holds unsent text.
    await fetch(d.standin + "/_update", { method: "POST", body: JSON.stringify({ version: "0.8.15", pflicht: true, groesse: 700000 }) });
    await s.seite.evaluate(() => {
      window.ZN_DL = { aktiv: () => true, wartet: () => false };
    });
    let n = await pruefungen();
    await weiter(30 * 60000);
    await warten("Prüfung", async () => (await pruefungen()) > n && (await zeile(s)) === "Update 0.8.15");
    assert.equal((await dialog(s)).offen, false, "kein Dialog während eines Downloads");

    await s.seite.evaluate(() => {
      window.ZN_DL = { aktiv: () => true, wartet: () => true };
      const t = document.createElement("textarea");
      t.id = "tk-text";
      t.value = "Mein Gleiter ist weg";
      t.style.cssText = "position:absolute;left:400px;top:300px;z-index:20";
      document.getElementById("fenster").appendChild(t);
      window.__ungesendet = t;
    });
    // The line is written when the answer of the check arrives, in the same turn as the
    // decision to wait: once it reads the version again, that check has decided.
    await s.seite.evaluate(() => (document.querySelector('.pruefzeile[data-zeile="launcher"] span').textContent = ""));
    n = await pruefungen();
    await weiter(60000);
    await warten("zweite Prüfung", async () => (await pruefungen()) > n && (await zeile(s)) === "Update 0.8.15");
    assert.equal((await dialog(s)).offen, false, "kein Dialog bei ungesendetem Text");

    // Nothing in the way any more: the next retry installs.
    // The ticket view has a field of that id of its own: the test removes the one it added.
    await s.seite.evaluate(() => window.__ungesendet.remove());
    n = await pruefungen();
    await weiter(60000);
    await warten("Dialog", async () => (await dialog(s)).offen);
    const a = await dialog(s);
    assert.deepEqual([a.kopf, a.version, a.wahl, a.status], ["Pflicht-Update – Launcher startet neu", "Version 0.8.15", false, "Pflicht-Update – Launcher startet neu. Gleich wieder da."]);
    assert.ok(s.aufrufeVon("nanos_offen").length >= 1);
    // The download and the install take real time, their pauses the page's clock: the
    // clock moves on in small steps until each stage is reached.
    await warten("geladen", async () => {
      await weiter(500);
      return (await dialog(s)).status.startsWith("Wird installiert");
    });
    await warten("Neustart", async () => {
      await weiter(300);
      return (await dialog(s)).status === "Startet neu …";
    });
    assert.match(fs.readFileSync(path.join(d.daten, "programm"), "utf8"), /ZENARIS Launcher 0\.8\.15/);
  } finally {
    await s.schliessen();
  }
});

test("Hinweis nach dem Neustart: genau einmal, nur wenn die Version stimmt", async () => {
  const d = await neu(null);
  const fertig = { von: "0.8.12", auf: "0.8.13", punkte: ["Schnellerer Start", "<i>Neue</i> Kasse"], zeit: 1 };
  // The notice leaves by itself 14 s after it came: the page's clock moves only when the
  // test moves it, in small steps until the notice is there, and not on while it is read.
  const s = await seite(d, { "zenaris-update-fertig": fertig }, { uhr: true });
  try {
    // Half a second of the page's clock a look: the notice stays 14 s, far more than a step.
    await warten("Hinweis", async () => {
      await s.seite.clock.runFor(500);
      return s.seite.locator(".upd-hinweis").isVisible();
    }, 60000);
    await s.seite.click(".upd-hinweis");
    assert.equal(await s.seite.textContent(".upd-hinweis-version"), "0.8.13");
    assert.equal(await speicher(s, "zenaris-update-fertig"), null);
    await s.seite.waitForSelector('.leser[data-art="update"]:not([hidden])');
    assert.deepEqual(
      await s.seite.evaluate(() => [document.querySelector(".leser .news-art").textContent, document.querySelector(".leser-titel").textContent, Array.from(document.querySelectorAll(".leser-punkte li"), (l) => l.textContent)]),
      ["Launcher 0.8.13", "Was ist neu", ["Schnellerer Start", "<i>Neue</i> Kasse"]],
    );
    assert.equal(await s.seite.locator(".upd-hinweis").isHidden(), true);
    // A second start of the same page shows nothing.
    const berichtStarts = s.aufrufeVon("bericht_start").length;
    await s.seite.reload();
    await s.seite.waitForSelector('#fenster[data-bereit="1"]', { state: "attached" });
    // bericht_start comes 4 s after the start, after the notice would have come (3.4 s).
    await s.seite.clock.runFor(4100);
    await aufrufAbwarten(s.aufrufe, "bericht_start", berichtStarts + 1, 15000);
    assert.equal(await s.seite.locator(".upd-hinweis").isHidden(), true);
  } finally {
    await s.schliessen();
  }
  // The installer failed and the old version started again: no notice, the record goes.
  const t = await seite(d, { "zenaris-update-fertig": { ...fertig, auf: "0.8.14" } });
  try {
    await warten("gelesen", async () => (await speicher(t, "zenaris-update-fertig")) === null, 10000);
    assert.equal(await t.seite.locator(".upd-hinweis").isHidden(), true);
  } finally {
    await t.schliessen();
  }
});
