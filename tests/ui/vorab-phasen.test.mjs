// The download card through every phase of a run, in headless Chromium through the
// bridge: the progress records are pushed through the bridge's event route exactly as a
// native run sends them, so the short phases (the inventory, the verification) and the
// failures can be held and looked at one by one. Nothing is downloaded: the stand-in
// serves an empty content set, so a status read says that everything is there.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { dienste, seiteOeffnen, browserBeenden, warten, aufrufAbwarten, ARTEFAKTE } from "./hilfe.mjs";

const SATZ = {
  voll: "Das Laufwerk ist voll. Mach Platz frei oder wähle einen anderen Speicherort.",
  nanos: "nanos world läuft noch. Bitte schließe das Spiel, dann prüft und ersetzt der Launcher die Spielinhalte.",
  kein_ziel: "nanos world wurde nicht gefunden. Wähle den Ordner „Server\\Assets“ von nanos world.",
  weg: "Der Download-Server ist gerade nicht erreichbar. Versuch es gleich noch einmal.",
  schein: "Die Download-Freigabe ist abgelaufen. „Erneut versuchen“ holt eine neue.",
  pruefsumme: "Eine Datei kam beschädigt an. „Erneut versuchen“ lädt sie neu, der Rest bleibt.",
  manifest_pack: "Die Dateiliste passte nicht zum Paket. Versuch es in ein paar Minuten noch einmal.",
  ordner: "Dieser Ordner geht nicht. Wähle einen bestehenden Ordner auf einem lokalen Laufwerk.",
  zugriff: "Windows hat das Schreiben einer Datei blockiert (Virenscanner oder nanos offen?). Schließe nanos und versuch es noch einmal.",
  sonst: "Download unterbrochen. „Erneut versuchen“ macht dort weiter, wo er stand.",
};

// A progress record with its 21 fields in the engine's order, all at rest.
const RUHE = {
  phase: "pruefen", geladen: 0, gesamt: 0, tempo: 0, dateien_fertig: 0, dateien_gesamt: 0, geprueft: 0,
  zu_pruefen: 0, bytes_geprueft: 0, bytes_zu_pruefen: 0, gesperrt: 0, tempo_dateien: 0, liste_fertig: 0,
  liste_gesamt: 0, liste_bytes: 0, vorhanden_fertig: 0, vorhanden_gesamt: 0, vorhanden_dateien: 0,
  datei: "", pack: "", text: "",
};

// A run as the engine reports it: each record carries the fields of the steps before.
const START = { ...RUHE };
const VORHANDEN_1 = { ...START, text: "vorhanden", vorhanden_gesamt: 3 };
const VORHANDEN_2 = { ...VORHANDEN_1, vorhanden_fertig: 2, vorhanden_dateien: 4812 };
const VORHANDEN_3 = { ...VORHANDEN_2, vorhanden_fertig: 3, vorhanden_dateien: 6120 };
const LISTE = { ...VORHANDEN_3, text: "liste", liste_gesamt: 2, liste_fertig: 1, liste_bytes: 183_400, pack: "zenaris-schiffe" };
const PRUEF_0 = { ...LISTE, text: "", pack: "", liste_fertig: 2, liste_bytes: 366_800, zu_pruefen: 1250, bytes_zu_pruefen: 2_600_000_000 };
const PRUEF_1 = {
  ...PRUEF_0, geprueft: 311, bytes_geprueft: 1_140_000_000, tempo: 380_000_000, tempo_dateien: 104.6,
  datei: "zenaris-karte/Maps/Velkor/Velkor_Terrain.umap",
};
const PRUEF_2 = { ...PRUEF_1, geprueft: 1250, bytes_geprueft: 2_600_000_000, tempo: 0, tempo_dateien: 0 };
const LADEN_0 = { ...PRUEF_2, phase: "laden", gesamt: 4_800_000_000, dateien_gesamt: 1312, datei: "" };
const LANG = "zenaris-schiffe/Schiffe/Kreuzer/Republik_Kreuzer_Hangar_Innenraum_Beleuchtung.uasset";
const LADEN_1 = { ...LADEN_0, geladen: 1_240_000_000, tempo: 850_000, dateien_fertig: 310, datei: LANG };
const KURZ = "zenaris-schiffe › Re…m_Beleuchtung.uasset";

let d;
let wurzel;
before(async () => {
  d = await dienste({ angemeldet: true });
  const steuern = async (pfad, koerper) => {
    const a = await fetch(d.standin + pfad, { method: "POST", body: JSON.stringify(koerper) });
    assert.ok(a.ok, pfad + " " + a.status);
  };
  // An unlocked player with Steam; an empty content set: a status read finds nothing missing.
  await steuern("/_profil", { zustand: "frei", steam: { name: "nova_rp" } });
  await steuern("/_steuerung/vorab", { plan: { saat: 3, packs: [] } });
  wurzel = fs.mkdtempSync(path.join(os.tmpdir(), "zn-phasen-ziel-"));
  fs.mkdirSync(path.join(wurzel, "Server"));
  const ort = await fetch(d.ursprung + "/invoke", {
    method: "POST", body: JSON.stringify({ name: "vorab_ort", args: { ort: path.join(wurzel, "Server", "Assets") } }),
  });
  assert.equal((await ort.json()).ok, true);
});
after(async () => {
  await browserBeenden();
  d?.beenden();
  if (wurzel) fs.rmSync(wurzel, { recursive: true, force: true, maxRetries: 10 });
});

// Pushes one event to the page through the bridge.
async function senden(nutzlast, name = "vorab") {
  const a = await fetch(d.ursprung + "/_ereignis", { method: "POST", body: JSON.stringify({ name, nutzlast }) });
  assert.equal(a.status, 200);
}

// What the player sees of the button, the status line and the card.
const bild = (seite) =>
  seite.evaluate(() => {
    const k = document.getElementById("spielen");
    const gesicht = k.querySelector(".dl-gesicht");
    const zeile = document.querySelector(".dl-zeile");
    const karte = document.querySelector(".dl-karte");
    return {
      knopf: gesicht.hidden ? "" : gesicht.textContent,
      teile: zeile.hidden ? [] : Array.from(zeile.querySelectorAll(".dl-teil"), (t) => t.textContent),
      knoepfe: zeile.hidden ? [] : Array.from(zeile.querySelectorAll("[data-dl]"), (b) => b.textContent),
      datei: zeile.hidden ? null : zeile.querySelector(".dl-datei")?.textContent ?? null,
      karte: karte.hidden ? null : {
        titel: karte.querySelector(".dl-karte-titel").textContent,
        prozent: karte.querySelector(".dl-karte-prozent").textContent,
        zeile: karte.querySelector(".dl-karte-zeile").textContent,
      },
      stockt: karte.classList.contains("dl-stockt"),
      markup: document.querySelectorAll(".dl-zeile img, .dl-zeile i, .dl-karte img, #spielen img").length,
      dl: { aktiv: ZN_DL.aktiv(), wartet: ZN_DL.wartet(), fertig: ZN_DL.fertig() },
    };
  });

// `soll` holds strings and patterns; each entry of `ist` must fit the one at its place.
function passt(ist, soll, was) {
  assert.equal(ist.length, soll.length, was + ": " + JSON.stringify(ist));
  soll.forEach((s, i) => (s instanceof RegExp ? assert.match(ist[i], s, was) : assert.equal(ist[i], s, was)));
}

// Pushes a record and waits until the button shows `knopf` (and `bedingung` holds).
async function zeigen(seite, nutzlast, knopf, bedingung = () => true) {
  await senden(nutzlast);
  return warten("Knopf " + knopf, async () => {
    const b = await bild(seite);
    return b.knopf === knopf && bedingung(b) && b;
  }, 30000);
}

let s;
async function seiteHolen() {
  s = await seiteOeffnen(d.ursprung, { reduzierteBewegung: true, groesse: { width: 1440, height: 810 }, vorher: (p) => p.clock.install() });
  await warten("alles da", async () => (await bild(s.seite)).dl.fertig, 30000);
  // The event stream opens after the page has loaded: the first record is sent until it shows.
  await warten("Ereigniskanal", async () => {
    await senden(START);
    await new Promise((r) => setTimeout(r, 300));
    return (await bild(s.seite)).knopf === "Liste …";
  }, 30000);
  return s.seite;
}

test("Die Karte durch jede Phase eines Laufs: Bestand, Liste, Prüfung, Laden, Pause, fertig", async () => {
  const seite = await seiteHolen();
  try {
    const faelle = [
      ["Start", START, "Liste …", "0 %", "Liste wird geladen", [/^Lade die Liste der Spielinhalte · \d+ s$/], []],
      ["Bestand 1", VORHANDEN_1, "Prüft 1/3", "0 %", "Vorhandene Dateien · Paket 1 von 3",
        ["Prüfe vorhandene Dateien · Paket 1 von 3 · 0 Dateien"], ["Pausieren"]],
      ["Bestand 3", VORHANDEN_2, "Prüft 3/3", "66 %", "Vorhandene Dateien · Paket 3 von 3",
        ["Prüfe vorhandene Dateien · Paket 3 von 3 · 4.812 Dateien"], ["Pausieren"]],
      ["Bestand fertig", VORHANDEN_3, "Prüft 3/3", "99 %", "Vorhandene Dateien · Paket 3 von 3",
        ["Prüfe vorhandene Dateien · Paket 3 von 3 · 6.120 Dateien"], ["Pausieren"]],
      ["Liste", LISTE, "Liste 1/2", "0 %", "Liste 1 von 2 · 0,2 MB",
        ["Lade die Liste · Paket 1 von 2 · 0,2 MB", "zenaris-schiffe"], ["Pausieren"]],
      ["Prüfung 0", PRUEF_0, "Prüft 0 %", "0 %", "Datei 0 von 1.250", ["Prüfe · Datei 0 von 1.250"], ["Pausieren"]],
      ["Prüfung", PRUEF_1, "Prüft 43 %", "43 %", "Datei 311 von 1.250 · zenaris-karte › Velkor_Terrain.umap",
        ["Prüfe · Datei 311 von 1.250", "104/s", "zenaris-karte › Velkor_Terrain.umap"], ["Pausieren"]],
      ["Prüfung fertig", PRUEF_2, "Prüft 99 %", "99 %", "Datei 1.250 von 1.250 · zenaris-karte › Velkor_Terrain.umap",
        ["Prüfe · Datei 1.250 von 1.250", "zenaris-karte › Velkor_Terrain.umap"], ["Pausieren"]],
      // Paused during the check: no download total yet.
      ["Pause in der Prüfung", { ...PRUEF_2, phase: "pause" }, "Weiter · 0 %", "0 %", "0,0 von 0,0 GB",
        ["Pausiert · Prüfung geht beim Fortsetzen dort weiter", /^\d[\d.]*,\d GB frei$/], ["Fortsetzen", "Speicherort"]],
      ["Laden ohne Tempo", LADEN_0, "Lädt 0 %", "0 %", "0,0 von 4,8 GB · 0,0 MB/s",
        ["0,0 MB/s", "noch …", "0,0 von 4,8 GB"], ["Pausieren"]],
      ["Laden", LADEN_1, "Lädt 25 %", "25 %", "1,2 von 4,8 GB · 0,9 MB/s · " + KURZ,
        ["0,9 MB/s", "noch 1 h 10 min", "1,2 von 4,8 GB", KURZ], ["Pausieren"]],
    ];
    for (const [was, nutzlast, knopf, prozent, kzeile, teile, knoepfe] of faelle) {
      const b = await zeigen(seite, nutzlast, knopf, (x) => x.karte?.zeile === kzeile && x.karte?.prozent === prozent);
      const titel = { laden: "Download läuft", pause: "Download pausiert" }[nutzlast.phase] || "Dateien prüfen";
      assert.deepEqual(b.karte, { titel, prozent, zeile: kzeile }, was);
      passt(b.teile, teile, was);
      assert.deepEqual(b.knoepfe, knoepfe, was);
      assert.deepEqual(b.dl, { aktiv: true, wartet: nutzlast.phase === "pause", fertig: false }, was);
      assert.equal(b.stockt, false, was);
      // The short phases as the player sees them.
      if (was === "Bestand 3" || was === "Prüfung") {
        fs.mkdirSync(ARTEFAKTE, { recursive: true });
        await seite.screenshot({ path: path.join(ARTEFAKTE, was === "Prüfung" ? "vorab-pruefung.png" : "vorab-bestand.png") });
      }
    }

    // "Pausieren" asks the native side to pause; its pause record stops the card.
    await seite.click('.dl-zeile [data-dl="pause"]');
    await aufrufAbwarten(s.aufrufe, "vorab_pause", 1, 30000);
    let b = await zeigen(seite, { ...LADEN_1, phase: "pause", tempo: 0 }, "Weiter · 25 %");
    assert.deepEqual(b.karte, { titel: "Download pausiert", prozent: "25 %", zeile: "1,2 von 4,8 GB" });
    passt(b.teile, ["Pausiert · 1,2 von 4,8 GB", /^\d[\d.]*,\d GB frei$/], "Pause");
    assert.deepEqual(b.knoepfe, ["Fortsetzen", "Speicherort"]);
    assert.deepEqual(b.dl, { aktiv: true, wartet: true, fertig: false });

    // Going on, then done: the button flashes once, the card goes, the status is read again.
    await zeigen(seite, LADEN_1, "Lädt 25 %");
    const staende = s.aufrufeVon("vorab_stand").length;
    await senden({ ...LADEN_1, phase: "fertig", geladen: LADEN_1.gesamt, tempo: 0 });
    await warten("Blitz", () => seite.evaluate(() => document.getElementById("spielen").classList.contains("dl-blitz")), 30000);
    await aufrufAbwarten(s.aufrufe, "vorab_stand", staende + 1, 30000);
    b = await warten("fertig", async () => {
      const x = await bild(seite);
      return x.dl.fertig && x;
    }, 30000);
    assert.deepEqual([b.knopf, b.teile, b.karte], ["", [], null]);
    assert.deepEqual(b.dl, { aktiv: false, wartet: false, fertig: true });
    assert.deepEqual(s.konsole.filter((k) => k.typ === "pageerror"), []);
  } finally {
    await s.schliessen();
  }
});

test("Stockender Fortschritt: die Marke passt zur Phase, neuer Fortschritt räumt sie", async () => {
  const seite = await seiteHolen();
  try {
    const faelle = [
      ["Bestand", VORHANDEN_2, "Prüft 3/3", ["Großer Ordner wird geprüft – läuft weiter", /^Prüfe vorhandene Dateien/], ["Pausieren"]],
      ["Prüfung", PRUEF_1, "Prüft 43 %", ["Große Datei wird geprüft – läuft weiter", "Prüfe · Datei 311 von 1.250", "104/s"], ["Pausieren"]],
      ["Laden", LADEN_1, "Lädt 25 %", ["Server antwortet langsam – läuft weiter", "0,9 MB/s", "noch 1 h 10 min"], ["Neu versuchen", "Pausieren"]],
    ];
    for (const [was, nutzlast, knopf, teile, knoepfe] of faelle) {
      await zeigen(seite, nutzlast, knopf, (x) => !x.stockt);
      // More than 15 s without visible progress.
      await seite.clock.fastForward(16_000);
      const b = await warten("Marke " + was, async () => {
        const x = await bild(seite);
        return x.stockt && x;
      }, 30000);
      passt(b.teile, teile, was);
      assert.deepEqual(b.knoepfe, knoepfe, was);
      assert.equal(b.datei, null, was + ": ohne Dateinamen, solange es stockt");
      assert.equal(b.knopf, knopf, was);
    }
    // New bytes: the mark goes, the line is whole again.
    const b = await zeigen(seite, { ...LADEN_1, geladen: 1_300_000_000 }, "Lädt 27 %", (x) => !x.stockt);
    passt(b.teile, ["0,9 MB/s", "noch 1 h 9 min", "1,3 von 4,8 GB", KURZ], "weiter");
  } finally {
    await s.schliessen();
  }
});

test("Jeder Fehler eines Laufs: der Satz der Meldungstabelle, Erneut versuchen, Speicherort", async () => {
  const seite = await seiteHolen();
  try {
    const faelle = [
      ["voll", "voll: Auf dem Laufwerk sind 2,1 GB frei, gebraucht werden 4,8 GB. ", "Auf dem Laufwerk sind 2,1 GB frei, gebraucht werden 4,8 GB."],
      ["voll", "voll: Nur noch 0,4 GB frei – Download angehalten.", "Nur noch 0,4 GB frei – Download angehalten."],
      ["voll", "voll", SATZ.voll],
      ["voll", "voll:  ", SATZ.voll],
      ["voll", "nanos", SATZ.voll],
      ["fehler", "nanos", SATZ.nanos],
      ["fehler", "gesperrt:3", "3 Dateien waren gerade belegt (nanos offen?). Schließe nanos und klicke „Erneut versuchen“, der Rest ist schon da."],
      ["fehler", "kein_ziel", SATZ.kein_ziel],
      ["fehler", "offline", SATZ.weg],
      ["fehler", "spaeter", SATZ.weg],
      ["fehler", "basis", SATZ.weg],
      ["fehler", "status 503", SATZ.weg],
      ["fehler", "Status 404", SATZ.weg],
      ["fehler", "datei 500 zenaris-karte/Maps/Velkor/Velkor_Terrain.umap", SATZ.weg],
      ["fehler", "status 302", SATZ.sonst],
      ["fehler", "status 5031", SATZ.sonst],
      ["fehler", "schein", SATZ.schein],
      ["fehler", "pruefsumme zenaris-karte/Maps/Velkor/Velkor_Terrain.umap", SATZ.pruefsumme],
      ["fehler", "manifest_pack", SATZ.manifest_pack],
      ["fehler", "ordner", SATZ.ordner],
      ["fehler", "ordner: /mnt/spiele/Server/Assets: Permission denied", SATZ.ordner],
      ["fehler", "Zugriff verweigert (os error 5)", SATZ.zugriff],
      ["fehler", "OS ERROR 32", SATZ.zugriff],
      ["fehler", "C:\\Spiele\\a.pak: Access is denied.", SATZ.zugriff],
      ["fehler", "The process cannot access the file because it is being used by another process.", SATZ.zugriff],
      ["fehler", "os error 52", SATZ.sonst],
      ["fehler", "sperre", SATZ.sonst],
      ["fehler", "<img src=x onerror=alert(1)>", SATZ.sonst],
      ["voll", "voll: <img src=x onerror=alert(1)> <b>0,1 GB</b> frei", "<img src=x onerror=alert(1)> <b>0,1 GB</b> frei"],
    ];
    for (const [phase, text, satz] of faelle) {
      const was = phase + " / " + text;
      await zeigen(seite, LADEN_1, "Lädt 25 %");
      const b = await zeigen(seite, { ...LADEN_1, phase, tempo: 0, text }, "Weiter · 25 %", (x) => x.teile[0] === satz);
      assert.deepEqual(b.knoepfe, ["Erneut versuchen", "Speicherort"], was);
      assert.deepEqual(b.karte, { titel: "Download pausiert", prozent: "25 %", zeile: "1,2 von 4,8 GB" }, was);
      assert.deepEqual(b.dl, { aktiv: true, wartet: true, fertig: false }, was);
      assert.equal(b.markup, 0, was);
    }
    // The download service refuses the player: no pre-download, normal play.
    await zeigen(seite, LADEN_1, "Lädt 25 %");
    await senden({ ...LADEN_1, phase: "fehler", tempo: 0, text: "whitelist" });
    const b = await warten("aus", async () => {
      const x = await bild(seite);
      return !x.dl.aktiv && x;
    }, 30000);
    assert.deepEqual([b.knopf, b.teile, b.karte], ["", [], null]);
    assert.deepEqual(b.dl, { aktiv: false, wartet: false, fertig: false });
    assert.deepEqual(s.konsole.filter((k) => k.typ === "pageerror"), []);
  } finally {
    await s.schliessen();
  }
});

test("Feindliche Meldungen: falsche Typen, absurde Zahlen und Markup bringen die Karte nicht aus dem Tritt", async () => {
  const seite = await seiteHolen();
  const UNSINN = /NaN|Infinity|undefined|\[object/;
  try {
    // Records without a usable phase are ignored: the next good one shows as usual.
    for (const nutzlast of [null, "laden", [LADEN_1], 42, true, {}, { phase: 5 }, { phase: ["laden"] }, { phase: "explodieren", geladen: 1 }]) {
      await senden(nutzlast);
    }
    await zeigen(seite, LADEN_1, "Lädt 25 %");

    const faelle = [
      ["Texte statt Zahlen", { ...RUHE, phase: "laden", geladen: "900000000", gesamt: { wert: 1 }, tempo: "schnell", datei: 17, dateien_gesamt: [3] },
        "Lädt 0 %", "0,0 von 0,0 GB · 0,0 MB/s", ["0,0 MB/s", "noch …", "0,0 von 0,0 GB"], null],
      ["negativ", { ...LADEN_1, geladen: -5, tempo: -850_000 }, "Lädt 0 %", "0,0 von 4,8 GB · 0,0 MB/s · " + KURZ,
        ["0,0 MB/s", "noch …", "0,0 von 4,8 GB", KURZ], KURZ],
      ["mehr geladen als gesamt", { ...LADEN_1, geladen: 9_600_000_000, tempo: 1e308 }, "Lädt 100 %",
        new RegExp("^9,6 von 4,8 GB · [\\d.]+,\\d MB/s · " + KURZ + "$"), null, KURZ],
      ["riesig", { ...LADEN_1, geladen: 1e308, gesamt: 1e300 }, "Lädt 100 %",
        new RegExp("^[\\d.]{300,},\\d von [\\d.]{290,},\\d GB · 0,9 MB/s · " + KURZ + "$"), null, KURZ],
      ["Markup im Dateinamen", { ...LADEN_1, datei: "<img src=x onerror=alert(1)>" }, "Lädt 25 %",
        "1,2 von 4,8 GB · 0,9 MB/s · <img src=x onerror=alert(1)>", null, "<img src=x onerror=alert(1)>"],
      ["Markup im Pfad", { ...LADEN_1, datei: "<i>zenaris</i>/<b>x</b>.uasset" }, "Lädt 25 %",
        "1,2 von 4,8 GB · 0,9 MB/s · <i>zenaris< › b>.uasset", null, "<i>zenaris< › b>.uasset"],
      ["sehr langer Name", { ...LADEN_1, datei: "zenaris-karte/" + "x".repeat(100_000) + ".umap" }, "Lädt 25 %",
        "1,2 von 4,8 GB · 0,9 MB/s · zenaris-karte › xxxx…" + "x".repeat(15) + ".umap", null,
        "zenaris-karte › xxxx…" + "x".repeat(15) + ".umap"],
      ["Prüfung über 100", { ...PRUEF_1, bytes_geprueft: 1e308, geprueft: -3, zu_pruefen: "viele", datei: { pfad: "a" } }, "Prüft 99 %",
        "Liste 2 von 2 · 0,4 MB", ["Prüfe · Datei 0 von 0", "104/s"], null],
      ["Markup im Paket", { ...LISTE, pack: "<img src=x onerror=alert(1)>", liste_gesamt: 1e20 }, "Liste 1/100.000.000.000.000.000.000",
        "Liste 1 von 100.000.000.000.000.000.000 · 0,2 MB", null, "<img src=x onerror=alert(1)>"],
    ];
    for (const [was, nutzlast, knopf, kzeile, teile, datei] of faelle) {
      const b = await zeigen(seite, nutzlast, knopf, (x) =>
        kzeile instanceof RegExp ? kzeile.test(x.karte?.zeile) : x.karte?.zeile === kzeile);
      if (teile) passt(b.teile, teile, was);
      if (datei !== undefined) assert.equal(b.datei, datei, was);
      assert.equal(b.markup, 0, was);
      const prozent = Number(b.karte.prozent.replace(" %", ""));
      assert.ok(prozent >= 0 && prozent <= 100, was + ": " + b.karte.prozent);
      for (const t of [b.knopf, b.karte.titel, b.karte.zeile, ...b.teile]) assert.doesNotMatch(t, UNSINN, was);
    }
    assert.deepEqual(s.konsole.filter((k) => k.typ === "pageerror"), []);
    assert.equal(await seite.evaluate(() => window.__xss), undefined);
  } finally {
    await s.schliessen();
  }
});

test("Die Ereignisroute der Brücke nimmt nur ein Objekt mit einem Namen", async () => {
  for (const koerper of ["", "kein json", "[1]", '"vorab"', "{}", '{"name":5}', '{"name":null,"nutzlast":{}}', "[".repeat(600) + "]".repeat(600)]) {
    const a = await fetch(d.ursprung + "/_ereignis", { method: "POST", body: koerper });
    assert.equal(a.status, 400, koerper.slice(0, 40));
  }
  const a = await fetch(d.ursprung + "/_ereignis", { method: "POST", body: '{"name":"vorab"}' });
  assert.equal(a.status, 200);
});
