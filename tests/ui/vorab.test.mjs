// The download card in headless Chromium through the bridge against the stand-in: real
// pre-download runs into temporary folders drive the card through the `vorab` events.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { dienste, seiteOeffnen, browserBeenden, warten, ausfuehren, aufrufAbwarten, datenordner, ARTEFAKTE } from "./hilfe.mjs";

// The game's log folder of this test (its newest log without a clean end means that
// nanos world runs); the bridge reads it from LOCALAPPDATA.
const spielOrdner = fs.mkdtempSync(path.join(os.tmpdir(), "zn-vorab-spiel-"));
process.env.LOCALAPPDATA = spielOrdner;
const spielLog = path.join(spielOrdner, "NanosWorld", "Saved", "Logs", "NanosWorld.log");

// The bridge's home: Steam with the nanos world Playtest, so that a click that passes the
// download card reaches the launch sequence (with no install known, the start view starts
// the game without it). Its app manifest names no install folder: Steam gives the
// pre-download no target, the player names one.
const heim = path.join(spielOrdner, "heim");
const steamApps = path.join(heim, "xdg", "Steam", "steamapps");
fs.mkdirSync(steamApps, { recursive: true });
fs.writeFileSync(path.join(steamApps, "appmanifest_2189700.acf"), '"AppState"\n{\n\t"appid"\t\t"2189700"\n\t"name"\t\t"nanos world Playtest"\n}\n');

const SATZ_MANIFEST = "Die Dateiliste passte nicht zum Paket. Versuch es in ein paar Minuten noch einmal.";
const SATZ_NANOS = "nanos world läuft noch. Bitte schließe das Spiel, dann prüft und ersetzt der Launcher die Spielinhalte.";
const SATZ_ORT = "Diesen Ordner gibt es nicht. Wähle den Ordner „Server\\Assets“ von nanos world.";

// Two asset packs of about 6 MB (about 3 MB to load).
const PLAN = {
  saat: 4,
  packs: [
    { name: "zenaris-karte", groessen: [2_400_000, 1_800_000, 300_000], pfade: ["Maps/Velkor/Velkor_Terrain.umap"] },
    { name: "zenaris-schiffe", groessen: [1_200_000, 400_000] },
  ],
};

let d;
// An unlocked player with Steam: nothing but the content stands between them and the game
// (the stand-in's own player has no Steam, also after a reset).
const spielerFrei = async () => {
  const a = await fetch(d.standin + "/_profil", { method: "POST", body: JSON.stringify({ zustand: "frei", steam: { name: "nova_rp" } }) });
  assert.ok(a.ok, "/_profil " + a.status);
};
before(async () => {
  d = await dienste({ angemeldet: true, umgebung: { HOME: heim, XDG_DATA_HOME: path.join(heim, "xdg") } });
  await spielerFrei();
});
after(async () => {
  await browserBeenden();
  d?.beenden();
  // The bridge may still be ending and writing: removal retries.
  for (const ordner of [spielOrdner, ...zielWurzeln]) fs.rmSync(ordner, { recursive: true, force: true, maxRetries: 10 });
});

const steuern = (pfad, koerper) =>
  fetch(d.standin + pfad, { method: "POST", body: JSON.stringify(koerper) }).then((a) => {
    assert.ok(a.ok, pfad + " " + a.status);
    return a;
  });
const aufrufen = async (name, args = {}) =>
  (await fetch(d.ursprung + "/invoke", { method: "POST", body: JSON.stringify({ name, args }) })).json();

// A fresh target: "<tmp>/Server/Assets" whose parent exists (removed after the file).
const zielWurzeln = [];
function zielOrdner() {
  const wurzel = fs.mkdtempSync(path.join(os.tmpdir(), "zn-vorab-ziel-"));
  zielWurzeln.push(wurzel);
  fs.mkdirSync(path.join(wurzel, "Server"));
  return path.join(wurzel, "Server", "Assets");
}

// What the page shows of the card.
const bild = (seite) =>
  seite.evaluate(() => {
    const k = document.getElementById("spielen");
    const zeile = document.querySelector(".dl-zeile");
    const karte = document.querySelector(".dl-karte");
    return {
      dl: k.dataset.dl || "",
      knopf: k.querySelector(".dl-gesicht").hidden ? "" : k.querySelector(".dl-gesicht").textContent,
      zeile: zeile.hidden ? "" : zeile.textContent,
      knoepfe: zeile.hidden ? [] : Array.from(zeile.querySelectorAll("[data-dl]"), (b) => b.textContent),
      karte: karte.hidden ? null : {
        titel: karte.querySelector(".dl-karte-titel").textContent,
        prozent: karte.querySelector(".dl-karte-prozent").textContent,
        zeile: karte.querySelector(".dl-karte-zeile").textContent,
      },
      hinweisVerdeckt: getComputedStyle(document.querySelector(".spiel-hinweis")).display === "none",
      dl_global: { aktiv: ZN_DL.aktiv(), wartet: ZN_DL.wartet(), fertig: ZN_DL.fertig(), hinweis: ZN_DL.hinweis() },
    };
  });

// Counts the clicks that reach the game start (a later, non-capturing handler of the
// play button, as the launch sequence is).
const spielstartZaehlen = (seite) =>
  seite.evaluate(() => {
    window.__spielstarts = 0;
    document.getElementById("spielen").addEventListener("click", () => (window.__spielstarts += 1));
  });
const spielstarts = (seite) => seite.evaluate(() => window.__spielstarts);

async function popoverOrt(seite, ort) {
  if (await seite.locator("#einstellungen").isHidden()) await seite.click("#knopf-einstellungen");
  await seite.fill(".dl-ort", ort);
  await seite.click('.dl-einst [data-dl="ort-setzen"]');
}

test("Fehlende Inhalte: Liste, Laden, Pause, Fortsetzen, fertig; danach startet der Klick das Spiel", async () => {
  // The list and the download move slowly while the test looks at their states (under
  // reduced motion the card repaints every few seconds at most): each manifest after 8 s,
  // the files at 20 kB/s, so that the run is still loading when it is paused however long
  // the looking takes. The rest comes at full speed after the pause.
  await steuern("/_steuerung/vorab", { plan: PLAN, tempo: 20_000, manifest_ms: 8000 });
  const ziel = zielOrdner();
  const s = await seiteOeffnen(d.ursprung, { reduzierteBewegung: true, groesse: { width: 1440, height: 810 }, vorher: (p) => p.clock.install() });
  const { seite } = s;
  try {
    // Without a target folder (Steam names none here) the pre-download is off: normal play.
    await aufrufAbwarten(s.aufrufe, "vorab_stand", 1, 30000);
    let b = await bild(seite);
    assert.deepEqual(b.dl_global, { aktiv: false, wartet: false, fertig: false, hinweis: "" });
    assert.equal(b.knopf, "");
    await spielstartZaehlen(seite);

    // The player names the folder in the settings; the status is read again.
    await popoverOrt(seite, "  " + ziel + "  ");
    await warten("Inhalte fehlen", async () => (await bild(seite)).dl === "fehlt");
    assert.deepEqual(s.aufrufeVon("vorab_ort").at(-1).args, { ort: ziel });
    assert.equal(await seite.inputValue(".dl-ort"), ziel);
    b = await bild(seite);
    assert.equal(b.knopf, "Herunterladen");
    assert.match(b.zeile, /^2 Pakete · 0,0 GB laden · 0,0 GB auf der Platte\d[\d.]*,\d GB frei/);
    assert.deepEqual(b.knoepfe, ["Speicherort", "Dateien prüfen"]);
    assert.equal(b.karte, null, "die Karte zeigt sich erst mit einem Lauf");
    assert.ok(b.hinweisVerdeckt);
    assert.deepEqual(b.dl_global, { aktiv: true, wartet: true, fertig: false, hinweis: "" });
    // A click beside the popover closes it.
    await seite.mouse.click(900, 420);
    assert.equal(await seite.locator("#einstellungen").isHidden(), true);
    fs.mkdirSync(ARTEFAKTE, { recursive: true });
    await seite.screenshot({ path: path.join(ARTEFAKTE, "vorab-fehlt.png") });

    // "Spielen" starts the pre-download instead of the game.
    await seite.click("#spielen");
    await aufrufAbwarten(s.aufrufe, "vorab_start", 1, 30000);
    assert.deepEqual(s.aufrufeVon("vorab_start")[0].args, { tief: false });
    const liste = await warten("Liste", async () => {
      const x = await bild(seite);
      return /^Liste \d\/2$/.test(x.knopf) && x.zeile.startsWith("Lade die Liste · Paket") && x;
    }, 30000);
    assert.equal(liste.dl, "prueft");
    assert.equal(liste.karte.titel, "Dateien prüfen");
    assert.match(liste.karte.zeile, /^Liste \d von 2 · \d+,\d MB$/);
    assert.ok(liste.knoepfe.includes("Pausieren"));
    assert.equal(liste.dl_global.wartet, false);

    const laden = await warten("Laden", async () => {
      const x = await bild(seite);
      return /^Lädt \d+ %$/.test(x.knopf) && x.zeile.includes("MB/s") && x;
    }, 30000);
    assert.equal(laden.dl, "laeuft");
    assert.equal(laden.karte.titel, "Download läuft");
    assert.match(laden.zeile, /noch (\d+ min|…)/);
    assert.match(laden.karte.zeile, /^\d,\d von 0,0 GB · \d+,\d MB\/s/);
    assert.equal(await spielstarts(seite), 0, "kein Spielstart während des Downloads");
    await seite.screenshot({ path: path.join(ARTEFAKTE, "vorab-laden.png") });

    // A click on the button pauses.
    await seite.click("#spielen");
    const pause = await warten("Pause", async () => {
      const x = await bild(seite);
      return x.dl === "pause" && x;
    }, 30000);
    assert.equal(s.aufrufeVon("vorab_pause").length, 1);
    assert.match(pause.knopf, /^Weiter · \d+ %$/);
    assert.match(pause.zeile, /^Pausiert · \d,\d von 0,0 GB/);
    assert.deepEqual(pause.knoepfe, ["Fortsetzen", "Speicherort"]);
    assert.equal(pause.karte.titel, "Download pausiert");
    assert.deepEqual(pause.dl_global, { aktiv: true, wartet: true, fertig: false, hinweis: "" });

    // "Fortsetzen" starts the run again; it ends with everything on disk.
    // The finish reads the status again: its answer is what the next click relies on.
    assert.equal((await steuern("/_steuerung/vorab/tempo", { tempo: 0 })).status, 200);
    const standNachEnde = seite.waitForResponse(
      (r) => r.url().endsWith("/invoke") && r.request().postDataJSON()?.name === "vorab_stand", { timeout: 120000 });
    await seite.click('.dl-zeile [data-dl="weiter"]');
    await aufrufAbwarten(s.aufrufe, "vorab_start", 2, 30000);
    await warten("fertig", async () => (await bild(seite)).dl_global.fertig, 60000);
    b = await bild(seite);
    assert.deepEqual(b.dl_global, { aktiv: false, wartet: false, fertig: true, hinweis: "" });
    assert.equal(b.knopf, "");
    assert.equal(b.karte, null);
    assert.equal(b.zeile, "");
    assert.equal(fs.statSync(path.join(ziel, "zenaris-karte", "Maps/Velkor/Velkor_Terrain.umap")).size, 2_400_000);
    assert.equal(fs.statSync(path.join(ziel, "zenaris-schiffe", "d1/datei-1.bin")).size, 400_000);
    await standNachEnde;
    // The page takes the answer in before the click (its time counts the minute below).
    await seite.evaluate(() => new Promise((f) => setTimeout(f, 50)));

    // Done: a click within a minute goes straight to the game start.
    const staende = s.aufrufeVon("vorab_stand").length;
    await seite.click("#spielen");
    assert.equal(await spielstarts(seite), 1);
    assert.equal(s.aufrufeVon("vorab_stand").length, staende);
    // Later the status is read first, then the click is repeated for the game start.
    await seite.clock.fastForward(61_000);
    await seite.click("#spielen");
    await warten("zweiter Spielstart", async () => (await spielstarts(seite)) === 2, 30000);
    assert.ok(s.aufrufeVon("vorab_stand").length > staende);
    assert.equal(s.aufrufeVon("vorab_start").length, 2);
  } finally {
    await s.schliessen();
  }
});

test("Fehler eines Laufs und abgelehnter Start: Satz, Erneut versuchen; Whitelist schaltet ab", async () => {
  // Packs of their own: no earlier run installed them, so their content is missing and not
  // an update (which would start loading by itself, before the click this test makes).
  const falsch = structuredClone(PLAN);
  falsch.packs[0].name = "zenaris-werft";
  falsch.packs[1].name = "zenaris-hangar";
  falsch.packs[1].manifest_pack = "zenaris-anderes";
  await steuern("/_steuerung/vorab", { plan: falsch });
  const ziel = zielOrdner();
  assert.equal((await aufrufen("vorab_ort", { ort: ziel })).ok, true);
  const s = await seiteOeffnen(d.ursprung, { reduzierteBewegung: true });
  const { seite } = s;
  try {
    await warten("fehlt", async () => (await bild(seite)).dl === "fehlt", 30000);
    // The list does not match its pack: the run ends with its sentence.
    await seite.click("#spielen");
    const fehler = await warten("Satz", async () => {
      const x = await bild(seite);
      return x.zeile.startsWith(SATZ_MANIFEST) && x;
    }, 30000);
    assert.equal(fehler.dl, "pause");
    assert.deepEqual(fehler.knoepfe, ["Erneut versuchen", "Speicherort"]);
    assert.equal(fehler.knopf, "Weiter · 0 %");

    // nanos world runs: the start is refused, the sentence says so, nothing changes.
    fs.mkdirSync(path.dirname(spielLog), { recursive: true });
    fs.writeFileSync(spielLog, "[2026.12.14-18.00.00:000][  0]LogInit: Build: ZENARIS\n");
    const vorher = s.aufrufeVon("vorab_start").length;
    await seite.click('.dl-zeile [data-dl="erneut"]');
    await aufrufAbwarten(s.aufrufe, "vorab_start", vorher + 1, 30000);
    const nanos = await warten("nanos-Satz", async () => {
      const x = await bild(seite);
      return x.zeile.startsWith(SATZ_NANOS) && x;
    });
    assert.equal(nanos.dl, "pause");
    fs.rmSync(spielLog);

    // The download service refuses the player: pre-download off, normal play.
    await steuern("/_steuerung", { pfad: "/api/oeffentlich/launcher/vorab", status: 403, koerper: '{"fehler":"whitelist"}', anzahl: 20 });
    await seite.click('.dl-zeile [data-dl="erneut"]');
    await warten("aus", async () => (await bild(seite)).dl_global.aktiv === false, 30000);
    const aus = await bild(seite);
    assert.equal(aus.knopf, "");
    assert.equal(aus.zeile, "");
    assert.deepEqual(aus.dl_global, { aktiv: false, wartet: false, fertig: false, hinweis: "" });
  } finally {
    await s.schliessen();
    await fetch(d.standin + "/_steuerung/zuruecksetzen", { method: "POST" });
    // The reset brings back the stand-in's own player.
    await spielerFrei();
  }
});

test("Download-Server weg: normales Spielen mit Hinweis; die Einstellungen schreiben und lesen zurück", async () => {
  await steuern("/_steuerung/vorab", { plan: PLAN });
  const ziel = zielOrdner();
  assert.equal((await aufrufen("vorab_ort", { ort: ziel })).ok, true);
  await steuern("/_steuerung", { pfad: "/api/oeffentlich/launcher/vorab", status: 503, anzahl: 1 });
  const s = await seiteOeffnen(d.ursprung, { reduzierteBewegung: true });
  const { seite } = s;
  const einstellung = () => JSON.parse(fs.readFileSync(path.join(datenordner(d.daten), "vorab", "einstellung.json"), "utf8"));
  try {
    await warten("weg", async () => (await bild(seite)).dl_global.hinweis !== "", 30000);
    assert.deepEqual((await bild(seite)).dl_global, {
      aktiv: false, wartet: false, fertig: false,
      hinweis: "Download-Server nicht erreichbar – nanos lädt beim Beitreten, das dauert länger",
    });

    // Settings: the choices go out together, the native side clamps, the file holds them.
    await seite.click("#knopf-einstellungen");
    assert.equal(await seite.inputValue(".dl-parallel"), "12");
    assert.equal(await seite.inputValue(".dl-grenze"), "");
    await seite.selectOption(".dl-parallel", "6");
    await aufrufAbwarten(s.aufrufe, "vorab_einstellen", 1, 30000);
    assert.deepEqual(s.aufrufeVon("vorab_einstellen")[0].args, { parallel: 6, grenzeMb: null });
    // Each call reaches the bridge on a connection of its own, so two in flight may arrive
    // in either order (the window delivers them in order): the next choice once this one
    // is answered.
    await warten("erste Wahl beantwortet", () => s.aufrufeVon("vorab_einstellen")[0].beantwortet, 30000);
    await seite.selectOption(".dl-grenze", "20");
    await aufrufAbwarten(s.aufrufe, "vorab_einstellen", 2, 30000);
    assert.deepEqual(s.aufrufeVon("vorab_einstellen")[1].args, { parallel: 6, grenzeMb: 20 });
    await warten("gespeichert", () => einstellung().grenze_mb === 20);
    assert.equal(einstellung().parallel, 6);
    await seite.selectOption(".dl-parallel", "16");
    await aufrufAbwarten(s.aufrufe, "vorab_einstellen", 3, 30000);
    await warten("begrenzt", () => einstellung().parallel === 12);
    await seite.uncheck(".dl-auto");
    await aufrufAbwarten(s.aufrufe, "vorab_einstellen", 4, 30000);
    assert.deepEqual(s.aufrufeVon("vorab_einstellen")[3].args, { auto: false });
    await warten("auto aus", () => einstellung().auto === false);
    assert.equal(einstellung().parallel, 12, "auto allein lässt die Wahl stehen");
    assert.equal(await seite.locator("#einstellungen").isVisible(), true, "Klicks im Block schließen nicht");

    // A folder that cannot be, then back to Steam (none here: off).
    await popoverOrt(seite, "relativ/Assets");
    await warten("Ordnerfehler", async () => (await seite.textContent(".dl-ort-fehler")) === SATZ_ORT);
    assert.equal(await seite.locator(".dl-ort-fehler").isVisible(), true);
    await seite.click('.dl-einst [data-dl="ort-auto"]');
    await warten("Steam", () => s.aufrufeVon("vorab_ort").some((a) => a.args.ort === null));
    await warten("Feld leer", async () => (await seite.inputValue(".dl-ort")) === "");
    assert.equal(await seite.locator(".dl-ort-fehler").isVisible(), false);
    assert.equal(einstellung().ort ?? null, null);

    // A new page reads the automatic switch back from the status.
    assert.equal((await aufrufen("vorab_ort", { ort: ziel })).ok, true);
    const s2 = await seiteOeffnen(d.ursprung, { reduzierteBewegung: true });
    try {
      // The last run (refused above) ended with an error: paused with its sentence.
      await warten("fehlt", async () => ["fehlt", "pause"].includes((await bild(s2.seite)).dl), 30000);
      assert.equal(await s2.seite.isChecked(".dl-auto"), false);
      // "Speicherort" opens the settings beside the left column with the folder.
      await s2.seite.click('.dl-zeile [data-dl="ort"]');
      assert.equal(await s2.seite.locator("#einstellungen").isVisible(), true);
      assert.ok(await s2.seite.evaluate(() => document.getElementById("einstellungen").classList.contains("links")));
      assert.equal(await s2.seite.inputValue(".dl-ort"), ziel);
      await warten("Fokus", () => s2.seite.evaluate(() => document.activeElement?.classList.contains("dl-ort")));
      fs.mkdirSync(ARTEFAKTE, { recursive: true });
      await s2.seite.screenshot({ path: path.join(ARTEFAKTE, "vorab-einstellungen.png") });
    } finally {
      await s2.schliessen();
    }
  } finally {
    await s.schliessen();
  }
});

test("Stockender Download: Neu versuchen pausiert und startet den Lauf neu", async () => {
  const plan = { saat: 9, packs: [{ name: "zenaris-stadt", groessen: [3_000_000] }] };
  const index = await (await steuern("/_steuerung/vorab", { plan })).json();
  const manifest = await (await fetch(index.basis + "/manifeste/zenaris-stadt.json.zst")).arrayBuffer();
  const [datei] = JSON.parse(ausfuehren("zstd", ["-dc"], { input: Buffer.from(manifest) }).stdout).dateien;
  // The blob sends half of itself, then nothing for 30 s (as long as the run waits for
  // data), then the connection drops: the stall is seen and the run restarted long before
  // the drop, also on a busy machine.
  await steuern("/_steuerung/blob", { digest: datei.blake3, art: "haengen", ms: 30000 });
  const ziel = zielOrdner();
  assert.equal((await aufrufen("vorab_ort", { ort: ziel })).ok, true);
  const s = await seiteOeffnen(d.ursprung, { reduzierteBewegung: true, vorher: (p) => p.clock.install() });
  const { seite } = s;
  try {
    await warten("fehlt", async () => ["fehlt", "pause"].includes((await bild(seite)).dl), 30000);
    await seite.click("#spielen");
    // Loading until the half that the blob sends has arrived; from there nothing moves.
    await warten("Hälfte", async () => {
      const x = await bild(seite);
      return x.dl === "laeuft" && x.knopf === "Lädt 50 %";
    }, 30000);
    // No visible progress for more than 15 s: the stall mark and its button.
    await seite.clock.fastForward(16_000);
    const stockt = await warten("stockt", async () => {
      const x = await bild(seite);
      return x.zeile.startsWith("Server antwortet langsam – läuft weiter") && x;
    });
    assert.deepEqual(stockt.knoepfe, ["Neu versuchen", "Pausieren"]);
    assert.ok(await seite.evaluate(() => document.querySelector(".dl-karte").classList.contains("dl-stockt")));
    await seite.click('.dl-zeile [data-dl="neu"]');
    await aufrufAbwarten(s.aufrufe, "vorab_pause", 1, 30000);
    assert.doesNotMatch((await bild(seite)).zeile, /Server antwortet langsam/, "der Neustart räumt die Marke");
    // The pause event starts the new run, which finishes.
    await aufrufAbwarten(s.aufrufe, "vorab_start", 2, 60000);
    await warten("fertig", async () => (await bild(seite)).dl_global.fertig, 60000);
    assert.equal(fs.statSync(path.join(ziel, "zenaris-stadt", "d0/datei-0.bin")).size, 3_000_000);
  } finally {
    await s.schliessen();
  }
});

test("Beschädigte Datei und Fehlerstatus des Download-Servers: der Satz des Laufs, dann geht es weiter", async () => {
  const plan = { saat: 11, packs: [{ name: "zenaris-klaenge", groessen: [700_000] }] };
  const index = await (await steuern("/_steuerung/vorab", { plan })).json();
  const manifest = await (await fetch(index.basis + "/manifeste/zenaris-klaenge.json.zst")).arrayBuffer();
  const [datei] = JSON.parse(ausfuehren("zstd", ["-dc"], { input: Buffer.from(manifest) }).stdout).dateien;
  const blobPfad = new URL(index.basis).pathname + "/files/" + datei.blake3.slice(0, 2) + "/" + datei.blake3 + ".zst";
  // Other content four times: the run gives up on the file.
  await steuern("/_steuerung/blob", { digest: datei.blake3, art: "falsch", anzahl: 4 });
  const ziel = zielOrdner();
  assert.equal((await aufrufen("vorab_ort", { ort: ziel })).ok, true);
  const s = await seiteOeffnen(d.ursprung, { reduzierteBewegung: true });
  const { seite } = s;
  const satz = async (anfang) => warten(anfang, async () => {
    const x = await bild(seite);
    return x.zeile.startsWith(anfang) && x;
  }, 60000);
  try {
    await warten("fehlt", async () => ["fehlt", "pause"].includes((await bild(seite)).dl), 30000);
    await seite.click("#spielen");
    const kaputt = await satz("Eine Datei kam beschädigt an. „Erneut versuchen“ lädt sie neu, der Rest bleibt.");
    assert.equal(kaputt.dl, "pause");
    assert.deepEqual(kaputt.knoepfe, ["Erneut versuchen", "Speicherort"]);
    // The download server answers 503 six times: away, try again soon.
    await steuern("/_steuerung", { pfad: blobPfad, status: 503, anzahl: 6 });
    await seite.click('.dl-zeile [data-dl="erneut"]');
    await satz("Der Download-Server ist gerade nicht erreichbar. Versuch es gleich noch einmal.");
    // Now the server serves: the retry loads the file.
    await seite.click('.dl-zeile [data-dl="erneut"]');
    await warten("fertig", async () => (await bild(seite)).dl_global.fertig, 60000);
    assert.equal(fs.statSync(path.join(ziel, "zenaris-klaenge", "d0/datei-0.bin")).size, 700_000);
  } finally {
    await s.schliessen();
  }
});
