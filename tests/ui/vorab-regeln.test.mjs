// The download card's texts and numbers, as plain functions in node.
import { test } from "node:test";
import assert from "node:assert/strict";
import * as R from "../../ui/v2/vorab-regeln.js";

const ohneMarkup = (html) => html.replace(/<[^>]*>/g, "|").replace(/\|+/g, "|").replace(/^\||\|$/g, "");

// A download state with every field at rest, changed by `mehr`.
const zustand = (mehr) => ({
  zustand: "fehlt", weg: false, pfad: "/spiele/nanos/Server/Assets", frei: null, gesamt: 0, roh: 0, pakete: 0,
  geladen: 0, tempo: 0, dateien: 0, datei: "", pruef: 0, geprueft: 0, zuPruefen: 0, pruefBytes: 0, pruefGesamt: 0,
  tempoDateien: 0, listeFertig: 0, listeGesamt: 0, listeBytes: 0, listePack: "", vorhFertig: 0, vorhGesamt: 0,
  vorhDateien: 0, update: false, auto: true, spiel: false, manuell: false, meldung: "", startZeit: 0, bewegung: 0,
  langsam: false, ...mehr,
});

test("Sätze für jede Zeile der Meldungstabelle, von oben nach unten", () => {
  const S = R.SATZ;
  const faelle = [
    ["voll", "voll: Nur noch 2,1 GB frei – Download angehalten.  ", "Nur noch 2,1 GB frei – Download angehalten."],
    ["voll", "Platte", S.voll],
    ["voll", "voll:", S.voll], ["voll", "voll:   ", S.voll],
    ["voll", "nanos", S.voll],
    ["", "nanos", S.nanos],
    ["fehler", "gesperrt:3", "3 Dateien waren gerade belegt (nanos offen?). Schließe nanos und klicke „Erneut versuchen“, der Rest ist schon da."],
    ["fehler", "kein_ziel", S.kein_ziel],
    ["fehler", "whitelist", S.whitelist],
    ["fehler", "offline", S.weg], ["fehler", "spaeter", S.weg], ["fehler", "basis", S.weg],
    ["fehler", "Status 503", S.weg], ["fehler", "status 404", S.weg], ["fehler", "datei 500 zenaris-karte", S.weg],
    ["fehler", "Status 302", S.sonst], ["fehler", "Status 5030", S.sonst], ["fehler", "datei  404", S.sonst],
    ["fehler", "schein", S.schein],
    ["fehler", "pruefsumme zenaris-karte/Maps/a.umap", S.pruefsumme],
    ["fehler", "manifest_pack", S.manifest_pack],
    ["fehler", "ordner", S.ordner], ["fehler", "ordner: Keine Berechtigung", S.ordner],
    ["fehler", "Zugriff verweigert (os error 5)", S.zugriff], ["fehler", "OS ERROR 32", S.zugriff],
    ["fehler", "x: Access is denied.", S.zugriff], ["fehler", "being used by another process", S.zugriff],
    ["fehler", "os error 50", S.sonst], ["fehler", "os error 321", S.sonst],
    ["", "sperre", S.sonst], ["fehler", "", S.sonst], ["fehler", null, S.sonst], ["fehler", 42, S.sonst],
  ];
  for (const [phase, text, satz] of faelle) assert.equal(R.meldungFuer(phase, text), satz, phase + " / " + text);
});

test("Restzeit: Minuten runden, ab einer Stunde mit Stunden, 60 Minuten gehen in die Stunde", () => {
  const faelle = [
    [5400, "1 h 30 min"], [20, "1 min"], [0, "1 min"], [89, "1 min"], [91, "2 min"], [3600, "1 h 0 min"],
    [3590, "1 h 0 min"], [3601, "1 h 0 min"], [7190, "2 h 0 min"], [7170, "1 h 60 min".replace("1 h 60", "2 h 0")],
    [7140, "1 h 59 min"], [-5, "1 min"], [NaN, "1 min"], [90061, "25 h 1 min"],
  ];
  for (const [s, aus] of faelle) assert.equal(R.restZeit(s), aus, String(s));
});

test("Zahlen deutsch, kurze Dateinamen", () => {
  assert.equal(R.gb(1_500_000_000), "1,5");
  assert.equal(R.gb(0), "0,0");
  assert.equal(R.mb(2_345_678), "2,3");
  assert.equal(R.anzahl(12345), "12.345");
  assert.equal(R.gb("12"), "0,0", "nur Zahlen zählen");
  assert.equal(R.kurzname("zenaris-karte/Maps/Velkor/Velkor_Terrain.umap"), "zenaris-karte › Velkor_Terrain.umap");
  assert.equal(R.kurzname("einzeln.bin"), "einzeln.bin");
  assert.equal(R.kurzname(""), "");
  assert.equal(R.kurzname(null), "");
  const lang = R.kurzname("zenaris-sehr-langer-packname/" + "x".repeat(60) + ".uasset");
  assert.equal(lang.length, 41);
  assert.equal(lang, "zenaris-sehr-langer-…" + ("x".repeat(60) + ".uasset").slice(-20));
});

test("Knopf, Karte und Prozente je Zustand", () => {
  const f = (mehr) => ohneMarkup(R.knopfMarkup(zustand(mehr)));
  assert.equal(f({ zustand: "fehlt" }), "Herunterladen");
  assert.equal(f({ zustand: "fehlt", update: true }), "Aktualisieren");
  assert.equal(f({ zustand: "laeuft", geladen: 999, gesamt: 1000 }), "Lädt 99 %");
  assert.equal(f({ zustand: "pause", geladen: 1, gesamt: 3 }), "Weiter · 33 %");
  assert.equal(f({ zustand: "prueft" }), "Liste …");
  assert.equal(f({ zustand: "prueft", vorhGesamt: 6, vorhFertig: 6 }), "Prüft 6/6");
  assert.equal(f({ zustand: "prueft", vorhGesamt: 6, vorhFertig: 2 }), "Prüft 3/6");
  assert.equal(f({ zustand: "prueft", vorhGesamt: 6, vorhFertig: 6, listeGesamt: 6, listeFertig: 4 }), "Liste 4/6");
  assert.equal(f({ zustand: "prueft", zuPruefen: 10, geprueft: 3, pruef: 42.9 }), "Prüft 42 %");
  assert.equal(R.knopfMarkup(zustand({ zustand: "fertig" })), "");

  assert.deepEqual(R.prozente(zustand({ zustand: "laeuft", geladen: 50, gesamt: 200 })), { p: 25, gezeigt: 25 });
  assert.deepEqual(R.prozente(zustand({ zustand: "prueft", pruef: 12.5, geladen: 50, gesamt: 200 })), { p: 25, gezeigt: 12.5 });
  assert.deepEqual(R.prozente(zustand({ zustand: "laeuft", geladen: 500, gesamt: 200 })), { p: 100, gezeigt: 100 });
  assert.deepEqual(R.prozente(zustand({ zustand: "laeuft", geladen: 5 })), { p: 0, gezeigt: 0 });

  assert.equal(R.kartenTitel(zustand({ zustand: "pause", update: true })), "Download pausiert");
  assert.equal(R.kartenTitel(zustand({ zustand: "prueft" })), "Dateien prüfen");
  assert.equal(R.kartenTitel(zustand({ zustand: "laeuft", update: true })), "Spielinhalte werden aktualisiert");
  assert.equal(R.kartenTitel(zustand({ zustand: "laeuft" })), "Download läuft");
  const zeile = (mehr) => R.kartenZeile(zustand(mehr));
  assert.equal(zeile({ zustand: "prueft", zuPruefen: 1200, geprueft: 7, datei: "zenaris-karte/Maps/a.umap" }), "Datei 7 von 1.200 · zenaris-karte › a.umap");
  assert.equal(zeile({ zustand: "prueft", listeGesamt: 6, listeFertig: 2, listeBytes: 1_250_000 }), "Liste 2 von 6 · 1,3 MB");
  assert.equal(zeile({ zustand: "prueft", vorhGesamt: 6, vorhFertig: 0 }), "Vorhandene Dateien · Paket 1 von 6");
  assert.equal(zeile({ zustand: "prueft" }), "Liste wird geladen");
  assert.equal(zeile({ zustand: "pause", geladen: 1e9, gesamt: 4.2e9 }), "1,0 von 4,2 GB");
  assert.equal(zeile({ zustand: "laeuft", geladen: 1e9, gesamt: 4.2e9, tempo: 12_340_000, datei: "p/a/b.bin" }), "1,0 von 4,2 GB · 12,3 MB/s · p › b.bin");
});

test("Statuszeile: jede Inhaltsregel in ihrer Reihenfolge", () => {
  const z = (mehr, opt) => ohneMarkup(R.zeileMarkup(zustand(mehr), opt));
  assert.equal(z({ zustand: "fertig" }), "");
  assert.equal(z({ zustand: "aus" }), "");
  // 1. A sentence in pause or fehlt.
  assert.equal(z({ zustand: "pause", meldung: "Satz <b>", gesamt: 5 }), "Satz &lt;b&gt;|Erneut versuchen|Speicherort");
  // 2. An update: singular, whole MB, GB from 10^9.
  assert.equal(z({ zustand: "fehlt", update: true, pakete: 1, gesamt: 420_000_000 }), "Update für Spielinhalte| · 1 Paket · 420 MB|Speicherort");
  assert.equal(z({ zustand: "fehlt", update: true, pakete: 2, gesamt: 1_500_000_000 }), "Update für Spielinhalte| · 2 Pakete · 1,5 GB|Speicherort");
  assert.equal(z({ zustand: "fehlt", update: true, pakete: 1, gesamt: 200_000 }), "Update für Spielinhalte| · 1 Paket · 1 MB|Speicherort");
  // 3. Missing, with the free space (tight or not, with a drive letter).
  const fehlt = { zustand: "fehlt", pakete: 6, gesamt: 105e6, roh: 210e6 };
  assert.equal(z({ ...fehlt, frei: 50e9 }), "6 Pakete · 0,1 GB laden · 0,2 GB auf der Platte|50,0 GB| frei|Speicherort|Dateien prüfen");
  assert.equal(z({ ...fehlt, frei: 50e9, pfad: "d:\\Steam\\Server\\Assets" }), "6 Pakete · 0,1 GB laden · 0,2 GB auf der Platte|50,0 GB| frei auf D:|Speicherort|Dateien prüfen");
  assert.match(R.zeileMarkup(zustand({ ...fehlt, frei: 1.2e9 })), /dl-frei dl-eng/);
  assert.doesNotMatch(R.zeileMarkup(zustand({ ...fehlt, frei: 1.3e9 })), /dl-eng/);
  // 4. Loading, with and without speed, stalled.
  const laeuft = { zustand: "laeuft", geladen: 1e9, gesamt: 3e9, tempo: 20e6, datei: "zenaris-karte/Maps/a.umap" };
  assert.equal(z(laeuft), "20,0 MB/s|noch 2 min|1,0 von 3,0 GB|zenaris-karte › a.umap|Pausieren");
  assert.equal(z({ ...laeuft, tempo: 0 }), "0,0 MB/s|noch …|1,0 von 3,0 GB|zenaris-karte › a.umap|Pausieren");
  assert.equal(z({ ...laeuft, langsam: true }), "Server antwortet langsam – läuft weiter|Neu versuchen|20,0 MB/s|noch 2 min|Pausieren");
  // 5. Paused, with and without a download total.
  assert.equal(z({ zustand: "pause", geladen: 1e9, gesamt: 3e9 }), "Pausiert · 1,0 von 3,0 GB|Fortsetzen|Speicherort");
  assert.equal(z({ zustand: "pause" }), "Pausiert · Prüfung geht beim Fortsetzen dort weiter|Fortsetzen|Speicherort");
  // 6.-9. Checking.
  assert.equal(z({ zustand: "prueft", pruefGesamt: 9e9, zuPruefen: 1200, geprueft: 30, tempoDateien: 14.6, datei: "p/x.bin" }),
    "Prüfe · Datei 30 von 1.200|14/s|p › x.bin|Pausieren");
  assert.equal(z({ zustand: "prueft", pruefGesamt: 9e9, zuPruefen: 1200, geprueft: 30, langsam: true, datei: "p/x.bin" }),
    "Große Datei wird geprüft – läuft weiter|Prüfe · Datei 30 von 1.200|Pausieren");
  assert.equal(z({ zustand: "prueft", listeGesamt: 6, listeFertig: 2, listeBytes: 3_000_000, listePack: "zenaris-karte" }),
    "Lade die Liste · Paket 2 von 6 · 3,0 MB|zenaris-karte|Pausieren");
  assert.equal(z({ zustand: "prueft", vorhGesamt: 6, vorhFertig: 1, vorhDateien: 1234 }), "Prüfe vorhandene Dateien · Paket 2 von 6 · 1.234 Dateien|Pausieren");
  assert.equal(z({ zustand: "prueft", vorhGesamt: 6, vorhFertig: 1, langsam: true }),
    "Großer Ordner wird geprüft – läuft weiter|Prüfe vorhandene Dateien · Paket 2 von 6 · 0 Dateien|Pausieren");
  assert.equal(z({ zustand: "prueft", startZeit: 1000 }, { jetzt: 8999 }), "Lade die Liste der Spielinhalte · 7 s");
  // The barrier: loading ahead, unless a sentence is shown.
  assert.equal(z({ ...fehlt }, { schranke: true }), "Lade das Spiel schon jetzt – spielen kannst du, sobald deine Bewerbung angenommen ist|0,1 GB");
  assert.equal(z({ ...laeuft }, { schranke: true }), "Spiel wird schon geladen – spielen kannst du, sobald deine Bewerbung angenommen ist|20,0 MB/s");
  assert.equal(z({ ...fehlt, meldung: "Satz" }, { schranke: true }), "Satz|Erneut versuchen|Speicherort");
  assert.equal(z({ zustand: "pause", gesamt: 0 }, { schranke: true }), "Pausiert · Prüfung geht beim Fortsetzen dort weiter|Fortsetzen|Speicherort");
});

test("Feindliche Texte und Zahlen bleiben Text", () => {
  const boese = zustand({ zustand: "laeuft", geladen: "1e99", gesamt: Infinity, tempo: -3, datei: '<img src=x onerror="alert(1)">/"&' });
  const html = R.zeileMarkup({ ...boese, geladen: R.zahlWert(boese.geladen), gesamt: R.zahlWert(boese.gesamt), tempo: R.zahlWert(boese.tempo) });
  assert.doesNotMatch(html, /<img/);
  assert.match(html, /&lt;img src=x onerror=&quot;alert\(1\)&quot;&gt; › &quot;&amp;/);
  assert.equal(R.zahlWert("5"), 0);
  assert.equal(R.zahlWert(-1), 0);
  assert.equal(R.zahlWert(NaN), 0);
  assert.equal(R.zahlWert(7), 7);
  assert.ok(R.istWeg("Status 503"));
  assert.ok(R.istWeg("index: falsch"));
  assert.ok(R.istWeg("Status 0"));
  assert.ok(!R.istWeg("Status 404"));
  assert.ok(!R.istWeg("not_logged_in"));
});
