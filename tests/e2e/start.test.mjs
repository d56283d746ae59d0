// The start view in the real window: the demo build (the real page) with the stand-in
// services on 127.0.0.1:47810. A signed-in, unlocked player with the game installed
// presses "Spielen": the launch sequence runs and `spielen` hands the start to Steam (the
// recorded opener gets the steam:// address). Pictures of the start view and of the
// update dialog go to test-artefakte/.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { schlafen, warten, fensterUmgebung, klicken, bildSichern, punktMessen } from "./hilfe.mjs";
import { dienste, seiteOeffnen, sitzungAblegen } from "../ui/hilfe.mjs";

const build = resolve(process.env.ZN_DEMO_BUILD || "build/demo");
const artefakte = resolve("test-artefakte");
mkdirSync(artefakte, { recursive: true });

// A stored session (the demo player Nova) and a Steam library with the playtest.
const umgebung = fensterUmgebung("start");
sitzungAblegen(umgebung.daten);
mkdirSync(join(umgebung.daten, "Steam", "steamapps"), { recursive: true });
writeFileSync(join(umgebung.daten, "Steam", "steamapps", "appmanifest_2189700.acf"),
  '"AppState"\n{\n\t"appid"\t\t"2189700"\n\t"name"\t\t"nanos world Playtest"\n}\n');

const dienstUrsprung = "http://127.0.0.1:47810";
const protokoll = async (pfad) => (await fetch(dienstUrsprung + "/_protokoll?pfad=" + encodeURIComponent(pfad))).json();
const unlocked = { spieler: "1000", zustand: "frei", steam: { name: "nova_rp", steamId64: "76561198000000042" } };

test("Spielen im echten Fenster: Startsequenz, Ankündigung und Spielstart über Steam", async () => {
  await umgebung.standin(build);
  await fetch(dienstUrsprung + "/_profil", { method: "POST", body: JSON.stringify(unlocked) });
  const { kind: launcher, haupt, breite, hoehe } = await umgebung.launcher(build);
  // Where the play button lies in a page of that size.
  const punkt = await punktMessen(umgebung, breite, hoehe, "#spielen", (d) =>
    fetch(d.standin + "/_profil", { method: "POST", body: JSON.stringify(unlocked) }));
  await warten("Profil geladen", async () => (await protokoll("/api/launcher/me")).length > 0);
  await warten("Status gelesen", async () => (await protokoll("/api/status.json")).length > 0);
  // The intro has moved everything in.
  await schlafen(3500);
  bildSichern(haupt, join(artefakte, "start-fenster.png"));

  const steam = await warten("Spielstart an Steam", async () => {
    klicken(haupt, punkt);
    for (let i = 0; i < 100; i++) {
      const a = umgebung.geoeffnet().find((x) => x.startsWith("steam://"));
      if (a) return a;
      await schlafen(100);
    }
    return null;
  }, 90000);
  assert.equal(steam, "steam://rungameid/2189700//+connect 127.0.0.1:7777");
  const angekuendigt = (await (await fetch(dienstUrsprung + "/_protokoll")).json()).filter((e) => e.methode === "POST" && e.pfad.endsWith("/spielstart"));
  assert.equal(angekuendigt.length, 1, "der Start wurde dem Portal einmal angekündigt");
  launcher.kill();
});

test("Bild des Update-Dialogs", async () => {
  const d = await dienste({ angemeldet: true, update: true });
  umgebung.gemessen.push(d);
  await fetch(d.standin + "/_profil", { method: "POST", body: JSON.stringify(unlocked) });
  await fetch(d.standin + "/_update", {
    method: "POST",
    body: JSON.stringify({ version: "0.8.14", notes: "- Schnellerer Start des Launchers\n- Neue Kasse mit Treuebonus\n- Hyperraumsprung ruhiger bei reduzierter Bewegung\n- Server-Status zeigt Spieler im Anflug" }),
  });
  const s = await seiteOeffnen(d.ursprung, { groesse: { width: 1440, height: 810 } });
  try {
    await s.seite.waitForSelector(".upd.offen.wahl");
    await s.seite.waitForFunction(() => document.fonts.status === "loaded");
    await s.seite.waitForFunction(() => getComputedStyle(document.querySelector(".upd")).opacity === "1");
    await s.seite.screenshot({ path: join(artefakte, "update-dialog.png") });
    assert.equal(await s.seite.textContent(".upd-kopf"), "Update verfügbar");
  } finally {
    await s.schliessen();
  }
});
