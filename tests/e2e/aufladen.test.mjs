// A coin top-up in the real window: the demo build (the real page) with the stand-in
// services on 127.0.0.1:47810 and the checkout pages over TLS on 47811. The signed-in
// player opens the top-up view through the coin button, pays the chosen package in the
// checkout window on the provider's page, and the page sees the coins arrive: it closes
// the checkout window and shows the credit.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, writeFileSync, chmodSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { schlafen, warten, fenster, geometrie, standinStarten, ordnerEntfernen, ausfuehren, prozesseBeenden, bildSichern, heimUmgebung } from "./hilfe.mjs";
import { dienste, seiteOeffnen, browserBeenden } from "../ui/hilfe.mjs";

const build = resolve(process.env.ZN_DEMO_BUILD || "build/demo");
const artefakte = resolve("test-artefakte");
mkdirSync(artefakte, { recursive: true });

const tmp = mkdtempSync(join(tmpdir(), "zn-aufladen-"));
const datenordner = join(tmp, "daten", "de.zenaris.launcher");
mkdirSync(join(tmp, "bin"));
mkdirSync(datenordner, { recursive: true, mode: 0o700 });
// A stored launcher session of the demo player, as a finished sign-in leaves it.
writeFileSync(join(datenordner, "sitzung.txt"), "st" + "k".repeat(46), { mode: 0o600 });
writeFileSync(join(tmp, "bin", "xdg-open"), "#!/bin/sh\nexit 0\n");
chmodSync(join(tmp, "bin", "xdg-open"), 0o755);

const umgebung = heimUmgebung(tmp, {
  PATH: join(tmp, "bin") + ":" + process.env.PATH,
});

const prozesse = [];
const gemessen = [];
after(async () => {
  for (const m of gemessen) m.beenden();
  await browserBeenden();
  await prozesseBeenden(prozesse);
  await ordnerEntfernen(tmp);
});

const dienstUrsprung = "http://127.0.0.1:47810";
const kassen = async (ursprung = dienstUrsprung) => (await fetch(ursprung + "/_kasse/liste")).json();
const steamVerknuepfen = (ursprung) =>
  fetch(ursprung + "/launcher/steam", { method: "POST", headers: { "Content-Type": "application/x-www-form-urlencoded" }, body: "id=" });
const klicken = (id, p) =>
  ausfuehren("xdotool", ["mousemove", "--window", String(id), String(p.x), String(p.y), "click", "1"]);

// Where the coin button and the pay button lie in a page of that size: the same page and
// steps in headless Chromium through the bridge.
async function messen(breite, hoehe) {
  const d = await dienste({ angemeldet: true });
  gemessen.push(d);
  await steamVerknuepfen(d.standin);
  const s = await seiteOeffnen(d.ursprung, { groesse: { width: breite, height: hoehe }, reduzierteBewegung: true });
  const mitte = async (sel) => {
    const ziel = s.seite.locator(sel);
    await ziel.waitFor({ state: "visible", timeout: 30000 });
    const k = await ziel.boundingBox();
    return { x: Math.round(k.x + k.width / 2), y: Math.round(k.y + k.height / 2) };
  };
  const muenzknopf = await mitte(".muenzknopf");
  await s.seite.click(".muenzknopf");
  const bezahlen = await mitte('.au-kasse button[data-aktion="kaufen"]');
  await s.schliessen();
  return { muenzknopf, bezahlen };
}

test("Demo: Aufladen über das Kassenfenster, die Münzen kommen an", async () => {
  prozesse.push(await standinStarten(build));
  await steamVerknuepfen(dienstUrsprung);
  prozesse.push(spawn(join(build, "zenaris-launcher"), [], { env: umgebung, stdio: ["ignore", "inherit", "inherit"] }));

  const [haupt] = await warten("Fenster main", () => fenster("ZENARIS Launcher").length && fenster("ZENARIS Launcher"));
  const g = geometrie(haupt);
  const punkte = await messen(g.breite, g.hoehe);
  const protokoll = async (pfad) => (await fetch(dienstUrsprung + "/_protokoll?pfad=" + encodeURIComponent(pfad))).json();
  // The page entered with the session and asked for the balance (the coin button counts).
  await warten("Münzstand gefragt", async () => (await protokoll("/api/oeffentlich/launcher/muenzen")).length > 0, 60000);
  const vorher = (await (await fetch(dienstUrsprung + "/_kasse/liste")).json()).length;
  assert.equal(vorher, 0);

  // Coin button, then "Bezahlen" for the preselected popular package, until a checkout
  // was prepared (a click before the view has come in is repeated).
  const kasse = await warten("Kasse vorbereitet", async () => {
    klicken(haupt, punkte.muenzknopf);
    await schlafen(1500);
    klicken(haupt, punkte.bezahlen);
    for (let i = 0; i < 30; i++) {
      const liste = await kassen();
      if (liste.length) return liste[0];
      await schlafen(100);
    }
    return null;
  }, 90000);
  assert.equal(kasse.paket, 103);
  assert.match(kasse.url, /^https:\/\/127\.0\.0\.1:47811\/checkout\/zn-[A-Za-z0-9_-]+$/);

  // The checkout window shows the provider's page; the player pays there.
  const [fensterKasse] = await warten("Kassenfenster", () => fenster("ZENARIS · Kasse").length && fenster("ZENARIS · Kasse"));
  const k = geometrie(fensterKasse);
  assert.deepEqual([k.breite, k.hoehe], [560, 780]);
  // Its picture now, while it is sure to be open: the page closes it once the coins arrive.
  await schlafen(1500);
  bildSichern(fensterKasse, join(artefakte, "aufladen-kasse.png"));
  const bezahlt = await warten("bezahlt", async () => {
    // No window manager under Xvfb: the input focus is set directly; the provider's page
    // has its pay button focused, Return presses it.
    ausfuehren("xdotool", ["windowfocus", String(fensterKasse)], { frist: 5000 });
    ausfuehren("xdotool", ["key", "Return"], { frist: 5000 });
    for (let i = 0; i < 30; i++) {
      const k = (await kassen()).find((x) => x.id === kasse.id);
      if (k && k.zustand !== "offen") return k;
      await schlafen(100);
    }
    return null;
  }, 60000);
  assert.equal(bezahlt.zustand, "gebucht");

  // The page's poll sees the balance rise: it closes the checkout window and shows the
  // credit over the view.
  await warten("Kassenfenster zu", () => fenster("ZENARIS · Kasse").length === 0, 60000);
  const stand = await (await fetch(dienstUrsprung + "/api/oeffentlich/launcher/muenzen", {
    headers: { Authorization: "Bearer st" + "k".repeat(46) },
  })).json();
  assert.equal(stand.stand, 1250 + 2800 + 560);
  await schlafen(1500);
  bildSichern(haupt, join(artefakte, "aufladen-fenster.png"));
});
