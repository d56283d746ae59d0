// The performance view in headless Chromium through the bridge: game logs written into a
// temporary local application data folder, the helper program played by
// zenaris-helfer-attrappe, crash reports delivered to the stand-in's report endpoint.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import {
  dienste, seiteOeffnen, browserBeenden, statischerServer, warten, aufrufAbwarten, datenordner, BAU, ARTEFAKTE,
} from "./hilfe.mjs";

const HERKUNFT = JSON.parse(fs.readFileSync(path.join(BAU, "generiert/herkunft.json"), "utf8"));
const ATTRAPPE = path.join(BAU, "zenaris-helfer-attrappe");

const offeneDienste = [];
after(async () => {
  await browserBeenden();
  for (const d of offeneDienste) d.beenden();
});

// A local application data folder of its own, with the bridge reading it as LOCALAPPDATA.
async function mitLokal({ lokal = true } = {}) {
  const lad = lokal ? fs.mkdtempSync(path.join(os.tmpdir(), "zn-lokal-")) : null;
  const d = await dienste({ angemeldet: true, umgebung: { LOCALAPPDATA: lad } });
  offeneDienste.push(d);
  const alt = d.beenden;
  d.beenden = () => {
    // A helper still running ends on its stop file.
    if (lad && fs.existsSync(helferOrdner(lad))) fs.writeFileSync(path.join(helferOrdner(lad), "stopp"), "1");
    alt();
    if (lad) fs.rmSync(lad, { recursive: true, force: true });
  };
  return { d, lad };
}

const logOrdner = (lad) => path.join(lad, "NanosWorld", "Saved", "Logs");
const helferOrdner = (lad) => path.join(lad, "ZENARIS-Helfer");

// One game log: its lines and its age in seconds at `jetzt` (ms; the modification time the
// list reads).
function spielLog(lad, name, zeilen, alterS, jetzt = Date.now()) {
  fs.mkdirSync(logOrdner(lad), { recursive: true });
  const datei = path.join(logOrdner(lad), name);
  fs.writeFileSync(datei, zeilen.join("\n") + "\n");
  const t = Math.floor(jetzt / 1000) - alterS;
  fs.utimesSync(datei, t, t);
  return t;
}

const FUELLE = (n, was) => Array.from({ length: n }, (_, i) => `[2026.12.14-17.${String(i % 60).padStart(2, "0")}.00:000][${i}]Log${was}: Zeile ${i}`);
const BOESE = `LogScript: <img src=x onerror="window.__boese=1"> & "Zitat" </pre><b>fett</b>`;
const EREIGNIS = "3f2a9c0d41be4e7f9a0c12d3e4f5a6b7";

// The crash logs of the game, one of each kind the list tells apart.
const LOGS = {
  gpu: [...FUELLE(30, "Render"), BOESE, "LogD3D12RHI: Error: GPU crashed or D3D Device Removed.", `LogSentry: Sentry event ${EREIGNIS} sent`, ...FUELLE(50, "Nach")],
  speicher: [...FUELLE(8, "Welt"), "LogMemory: Fatal error: Ran out of memory allocating 268435456 bytes", ...FUELLE(5, "Nach")],
  programm: [...FUELLE(4, "Start"), "LogWindows: Error: Unhandled Exception: EXCEPTION_ACCESS_VIOLATION reading address 0x00000000"],
  unsauber: FUELLE(12, "Spiel"),
  sauber: [...FUELLE(6, "Spiel"), "LogExit: Exiting."],
};

const MIN = 60;
const STD = 3600;
const TAG = 86400;

// Relative time as the view writes it at `jetzt` (ms), for a run that ended `alterS`
// seconds before.
function relativErwartet(alterS, jetzt) {
  if (alterS < STD) return "vor " + Math.max(1, Math.floor(alterS / 60)) + " min";
  if (alterS < TAG) return "vor " + Math.floor(alterS / STD) + " h";
  const d = new Date(jetzt - alterS * 1000);
  return String(d.getDate()).padStart(2, "0") + "." + String(d.getMonth() + 1).padStart(2, "0") + ".";
}

async function leistungOeffnen(d, optionen = {}) {
  return seiteOeffnen(d.ursprung, {
    reduzierteBewegung: true,
    groesse: { width: 960, height: 540 },
    ...optionen,
    danach: async (seite) => {
      await seite.click('.nav-knopf[data-ziel="leistung"]');
      await seite.waitForSelector(".ls-spalten");
      if (optionen.danach) await optionen.danach(seite);
    },
  });
}

const texte = (seite, sel) => seite.$$eval(sel, (l) => l.map((e) => e.textContent.trim()));

async function berichte(d) {
  const r = await fetch(d.standin + "/_berichte");
  const liste = await r.json();
  return liste.map((b) => JSON.parse(b.roh)).filter((b) => b.art === "fehler");
}

test("Spielsitzungen jeder Art: Farbe, Titel, Zeit, Tipp und Knöpfe; der Dialog zeigt den Auszug wörtlich", async () => {
  const { d, lad } = await mitLokal();
  const alter = { laeuft: 10, gpu: 5 * MIN + 30, speicher: 3 * STD + 600, programm: 2 * TAG + 60, unsauber: 4 * TAG, sauber: 6 * TAG };
  // The logs' ages count from one moment, a whole second; the page's date stays there, so
  // that it writes each time as of then, however long it takes to draw the list.
  const jetzt = Math.floor(Date.now() / 1000) * 1000;
  spielLog(lad, "nanos-laeuft.log", FUELLE(5, "Jetzt"), alter.laeuft, jetzt);
  const gpuEnde = spielLog(lad, "nanos-gpu.log", LOGS.gpu, alter.gpu, jetzt);
  for (const k of ["speicher", "programm", "unsauber", "sauber"]) spielLog(lad, "nanos-" + k + ".log", LOGS[k], alter[k], jetzt);
  const relativ = (alterS) => relativErwartet(alterS, jetzt);
  const s = await leistungOeffnen(d, { vorher: (seite) => seite.clock.setFixedTime(jetzt) });
  const { seite } = s;
  try {
    await seite.waitForSelector(".ls-lauf");
    const gelesen = await seite.$$eval(".ls-lauf", (l) =>
      l.map((e) => ({
        klasse: [...e.classList].find((k) => k !== "ls-lauf"),
        titel: e.querySelector(".ls-lauf-titel").textContent,
        zeit: e.querySelector(".ls-lauf-zeit").textContent,
        text: e.querySelector(".ls-lauf-text")?.textContent ?? "",
        tipp: e.querySelector(".ls-tipp")?.textContent ?? "",
        knoepfe: [...e.querySelectorAll(".ls-lauf-knoepfe > *")].map((k) => k.textContent),
      })),
    );
    const unsauberText = "Ohne Abschluss beendet (eingefroren, Task-Manager oder Absturz ohne Meldung)";
    assert.deepEqual(gelesen, [
      { klasse: "ls-blau", titel: "Läuft gerade", zeit: relativ(alter.laeuft), text: "", tipp: "", knoepfe: [] },
      {
        klasse: "ls-rot", titel: "Abgestürzt", zeit: relativ(alter.gpu), text: "Grafikkarte/Treiber ist abgestürzt",
        tipp: "Grafiktreiber aktualisieren, DLSS Frame Generation aus, FSR nehmen. Übertaktung der Grafikkarte zurücknehmen.",
        knoepfe: ["Bericht ansehen & senden", "Absturz nachschlagen"],
      },
      {
        klasse: "ls-rot", titel: "Abgestürzt", zeit: relativ(alter.speicher), text: "Arbeits- oder Grafikspeicher war voll",
        tipp: "Andere Programme schließen; unter 16 GB Arbeitsspeicher Texturen auf Mittel.", knoepfe: ["Bericht ansehen & senden"],
      },
      {
        klasse: "ls-rot", titel: "Abgestürzt", zeit: relativ(alter.programm), text: "Programmfehler im Spiel",
        tipp: "Ein Fehler im Spiel selbst. Schick dem Team den Bericht – das hilft beim Beheben.", knoepfe: ["Bericht ansehen & senden"],
      },
      {
        klasse: "ls-gelb", titel: "Unsauber beendet", zeit: relativ(alter.unsauber), text: unsauberText,
        tipp: "Ist das Spiel eingefroren? Grafiktreiber und Overlays (Discord, Steam) prüfen. Wurde es im Task-Manager beendet, ist alles in Ordnung.",
        knoepfe: ["Bericht ansehen & senden"],
      },
      { klasse: "ls-gruen", titel: "Sauber beendet", zeit: relativ(alter.sauber), text: "", tipp: "", knoepfe: [] },
    ]);

    // The crash page of the game maker, with the event id of the log.
    await seite.click('.ls-lauf:nth-child(2) [data-aktion="nachschlagen"]');
    await aufrufAbwarten(s.aufrufe, "oeffnen");
    assert.deepEqual(s.aufrufeVon("oeffnen")[0].args, { url: HERKUNFT.nanos_web + "/crash/" + EREIGNIS });

    // The dialog: heading, title, excerpt as text, scrolled towards the crash line.
    await seite.click('.ls-lauf:nth-child(2) [data-aktion="bericht"]');
    await seite.waitForSelector(".ls-dialog");
    const dialog = await seite.evaluate(() => {
      const box = document.querySelector(".ls-auszug");
      const zeilen = box.textContent.split("\n").length;
      return {
        kopf: document.querySelector(".ls-dialog-kopf").textContent,
        titel: document.querySelector(".ls-dialog-titel").textContent,
        text: document.querySelector(".ls-dialog p").textContent,
        auszug: box.textContent,
        bilder: document.querySelectorAll(".ls-dialog img, .ls-dialog b b").length,
        boese: window.__boese,
        oben: box.scrollTop,
        soll: Math.min(box.scrollHeight - box.clientHeight, (box.scrollHeight * 18) / zeilen - 10),
        zeilen,
      };
    });
    assert.equal(dialog.kopf, "Absturzbericht · " + relativ(alter.gpu));
    assert.equal(dialog.titel, "Grafikkarte/Treiber ist abgestürzt");
    assert.equal(dialog.text, "Das geht nur ans Team. Namen deiner Ordner sind vorher entfernt.");
    // Lines 20 before to 40 after the crash line (line 31 of the log).
    assert.equal(dialog.auszug, LOGS.gpu.slice(11, 71).join("\n"));
    assert.ok(dialog.auszug.includes(BOESE));
    assert.equal(dialog.bilder, 0);
    assert.equal(dialog.boese, undefined);
    assert.equal(dialog.zeilen, 60);
    assert.ok(dialog.oben > 0 && Math.abs(dialog.oben - dialog.soll) <= 1, `scrollTop ${dialog.oben}, erwartet ${dialog.soll}`);

    // The backdrop closes it, so does "✕"; neither sends anything.
    await seite.mouse.click(20, 400);
    assert.equal(await seite.$(".ls-dialog"), null);
    await seite.click('.ls-lauf:nth-child(2) [data-aktion="bericht"]');
    await seite.click(".ls-dialog-zu");
    assert.equal(await seite.$(".ls-dialog"), null);
    assert.equal(s.aufrufeVon("bericht_fehler").length, 0);
    assert.ok(gpuEnde > 0);
    assert.deepEqual(s.konsole.filter((k) => k.typ === "pageerror"), []);
  } finally {
    await s.schliessen();
  }
});

test("Absturzbericht: einmal gesendet, „Gesendet ✓“, automatisch nur Ungesendetes, auch nach einem Neustart", async () => {
  const { d, lad } = await mitLokal();
  const gpuEnde = spielLog(lad, "nanos-a.log", LOGS.gpu, 20 * MIN);
  const speicherEnde = spielLog(lad, "nanos-b.log", LOGS.speicher, 2 * STD);
  let s = await leistungOeffnen(d);
  try {
    await s.seite.click('.ls-lauf:nth-child(1) [data-aktion="bericht"]');
    await s.seite.click(".ls-dialog-senden");
    await s.seite.waitForSelector(".ls-lauf:nth-child(1) .ls-gesendet");
    assert.equal(await s.seite.textContent(".ls-lauf:nth-child(1) .ls-gesendet"), "Gesendet ✓");
    assert.equal(await s.seite.$(".ls-dialog"), null);
    assert.equal(await s.seite.textContent(".ls-meldung"), "");
    let b = await berichte(d);
    assert.equal(b.length, 1);
    assert.deepEqual(b[0].fehler, {
      phase: "spiel",
      typ: "nanos-gpu",
      nachricht: "Grafikkarte/Treiber ist abgestürzt · Sentry " + EREIGNIS + " · nanos-a.log",
      stack: LOGS.gpu.slice(11, 71).join("\n"),
    });
    assert.deepEqual(await s.seite.evaluate(() => JSON.parse(localStorage.getItem("zenaris-abs-gesendet"))), ["nanos-a.log@" + gpuEnde]);

    // Switching the automatic sending on sends the other crash, quietly, and not the first again.
    assert.equal(await s.seite.isChecked('[data-schalter="auto"]'), false);
    await s.seite.check('[data-schalter="auto"]');
    b = await warten("zweiter Bericht", async () => ((await berichte(d)).length >= 2 ? berichte(d) : null));
    assert.equal(b[1].fehler.typ, "nanos-speicher");
    assert.equal(b[1].fehler.nachricht, "Arbeits- oder Grafikspeicher war voll · nanos-b.log");
    assert.ok(fs.existsSync(path.join(datenordner(d.daten), "spielberichte-an")));
    await warten("beide als gesendet vermerkt", () =>
      s.seite.evaluate(() => (JSON.parse(localStorage.getItem("zenaris-abs-gesendet")) || []).length === 2));
  } finally {
    await s.schliessen();
  }

  // A restart of the page with the same storage: a new, older crash is sent; the two
  // already sent are not, and both still read "Gesendet ✓".
  const neuEnde = spielLog(lad, "nanos-c.log", LOGS.programm, 3 * STD);
  const gespeichert = JSON.stringify(["nanos-a.log@" + gpuEnde, "nanos-b.log@" + speicherEnde]);
  s = await leistungOeffnen(d, {
    vorher: (seite) => seite.addInitScript((g) => localStorage.setItem("zenaris-abs-gesendet", g), gespeichert),
  });
  try {
    await aufrufAbwarten(s.aufrufe, "bericht_fehler", 1, 10000);
    const b = await warten("dritter Bericht", async () => ((await berichte(d)).length >= 3 ? berichte(d) : null));
    assert.equal(b[2].fehler.typ, "nanos-programm");
    assert.equal(b.length, 3);
    assert.deepEqual(s.aufrufeVon("bericht_fehler").map((a) => a.args.typ), ["nanos-programm"]);
    await warten("drei gesendet", async () => (await texte(s.seite, ".ls-gesendet")).length === 3);
    assert.equal(await s.seite.isChecked('[data-schalter="auto"]'), true);

    // The launcher sends three error reports a run; a fourth crash stays unsent and says so.
    spielLog(lad, "nanos-d.log", LOGS.speicher, 4 * STD);
    await s.seite.click('.nav-knopf[data-ziel="start"]');
    await s.seite.click('.nav-knopf[data-ziel="leistung"]');
    await s.seite.waitForSelector('.ls-lauf:nth-child(4) [data-aktion="bericht"]');
    await s.seite.click('.ls-lauf:nth-child(4) [data-aktion="bericht"]');
    await s.seite.click(".ls-dialog-senden");
    await warten("Fehlersatz", async () => (await s.seite.textContent(".ls-meldung")) !== "");
    assert.equal(await s.seite.textContent(".ls-meldung"), "Senden hat nicht geklappt. Sind Berichte im Konto eingeschaltet und bist du online?");
    assert.equal(await s.seite.textContent('.ls-lauf:nth-child(4) [data-aktion="bericht"]'), "Bericht ansehen & senden");
    assert.equal((await berichte(d)).length, 3);
    assert.ok(neuEnde > 0);
  } finally {
    await s.schliessen();
  }
});

// The helper program installed where the launcher looks for it: the stand-in program.
function helferInstallieren(lad) {
  const ordner = path.join(lad, "Programs", "ZENARIS-Helfer");
  fs.mkdirSync(ordner, { recursive: true });
  fs.copyFileSync(ATTRAPPE, path.join(ordner, "zenaris-helfer.exe"));
  fs.chmodSync(path.join(ordner, "zenaris-helfer.exe"), 0o755);
  return path.join(ordner, "zenaris-helfer.exe");
}

const einstellungenLesen = (lad) => JSON.parse(fs.readFileSync(path.join(helferOrdner(lad), "einstellungen.json"), "utf8"));
// The launcher writes the file in place: a read may meet it half written, then it is asked again.
const einstellungenWarten = (lad, was, bedingung) =>
  warten(was, () => {
    try {
      return bedingung(einstellungenLesen(lad));
    } catch {
      return false;
    }
  });

// What the stand-in helper reports beyond its heartbeat.
function attrappeWuensche(lad, wunsch) {
  fs.mkdirSync(helferOrdner(lad), { recursive: true });
  fs.writeFileSync(path.join(helferOrdner(lad), "attrappe.json.tmp"), JSON.stringify(wunsch));
  fs.renameSync(path.join(helferOrdner(lad), "attrappe.json.tmp"), path.join(helferOrdner(lad), "attrappe.json"));
}

const pille = (seite) => seite.textContent(".ls-pille");
const pilleAbwarten = (seite, text, ms = 15000) => warten("Helfer: " + text, async () => (await pille(seite)) === text, ms);

// The command a routed call of the page asks for.
const befehlsname = (route) => {
  try {
    return route.request().postDataJSON()?.name;
  } catch {
    return undefined;
  }
};

// The page with the view open and the installed helper known to be off.
async function helferAus() {
  const { d, lad } = await mitLokal();
  helferInstallieren(lad);
  const s = await leistungOeffnen(d, { danach: (seite) => pilleAbwarten(seite, "Aus") });
  return { lad, s, seite: s.seite };
}

// The system answer with a Windows text, as the launcher gives it on Windows.
const alsWindows = (seite) =>
  seite.route("**/invoke", async (route) => {
    const k = route.request().postDataJSON();
    if (!k || k.name !== "system_info") return route.continue();
    const antwort = await route.fetch();
    const j = await antwort.json();
    j.wert.os = "Windows 11 23H2 (22631)";
    return route.fulfill({ response: antwort, json: j });
  });

test("Helfer in jedem Zustand: nicht verfügbar, nicht installiert, aus, läuft, nanos erkannt, Mikro-Test, Startfehler", async () => {
  const { d, lad } = await mitLokal();
  // On this system (no Windows) and without the program: the helper is not available here.
  let s = await leistungOeffnen(d);
  try {
    await pilleAbwarten(s.seite, "Nicht verfügbar");
    assert.equal(await s.seite.textContent(".ls-nur-windows"), "Den ZENARIS-Helfer gibt es nur für Windows – auf diesem System bleibt er aus.");
    assert.equal(await s.seite.$('[data-aktion="installieren"]'), null);
    assert.equal(await s.seite.$(".ls-einstellungen"), null);
    assert.deepEqual(await texte(s.seite, ".ls-punkte li"), [
      "BoostHöchstleistungs-Energieplan, solange nanos world läuft",
      "Höhere PrioritätWindows gibt dem Spiel mehr Rechenzeit, Discord läuft weiter",
      "SprachaktivierungHält deine Sprechtaste, solange du sprichst",
    ]);
  } finally {
    await s.schliessen();
  }

  // On Windows: "Installieren" opens the setup file on the community web site.
  s = await leistungOeffnen(d, { vorher: alsWindows });
  const { seite } = s;
  try {
    await pilleAbwarten(seite, "Nicht installiert");
    assert.equal(await seite.textContent(".ls-helfer-knopf small"), "Lädt die Setup-Datei von " + new URL(HERKUNFT.webseite).host);
    await seite.click('[data-aktion="installieren"]');
    await aufrufAbwarten(s.aufrufe, "oeffnen");
    assert.deepEqual(s.aufrufeVon("oeffnen")[0].args, { url: HERKUNFT.webseite + "/launcher/ZENARIS-Helfer-Setup.exe" });

    // The setup ran outside; coming back to the window shows the installed helper.
    const exe = helferInstallieren(lad);
    await seite.evaluate(() => dispatchEvent(new Event("focus")));
    await pilleAbwarten(seite, "Aus");
    assert.equal(await seite.textContent('[data-aktion="starten"]'), "Starten");
    assert.equal(await seite.textContent(".ls-taste"), "K");
    assert.deepEqual(einstellungenLesen(lad), { taste: 75, taste_gewaehlt: false });
    assert.ok(await seite.$('[data-aktion="mikro"]'));

    // Started: running and waiting for the game, "Beenden", no microphone test. The view
    // loads anew after the start (the second load of the system values).
    const geladen = s.aufrufeVon("system_info").length;
    await seite.click('[data-aktion="starten"]');
    await aufrufAbwarten(s.aufrufe, "system_info", geladen + 1);
    await pilleAbwarten(seite, "Läuft · wartet auf nanos");
    assert.equal(await seite.textContent('[data-aktion="beenden"]'), "Beenden");
    assert.equal(await seite.$('[data-aktion="mikro"]'), null);
    assert.equal(await seite.$eval(".ls-pille", (e) => e.className), "ls-pille ls-gruen");

    // The helper sees the game, boosts it and says something; its sentence is text.
    const satz = `<img src=x onerror="window.__boese=1"> Mikro & "Headset" prüfen`;
    attrappeWuensche(lad, { spiel: true, boost: true, pegel: 60, hinweis: satz });
    await pilleAbwarten(seite, "Läuft · nanos erkannt");
    assert.equal(await seite.textContent(".ls-helfer-hinweis"), satz);
    assert.equal(await seite.evaluate(() => window.__boese), undefined);
    assert.equal(await seite.textContent(".ls-punkte li:first-child span"), "Höchstleistungs-Energieplan, solange nanos world läuft · gerade an");
    await warten("Pegel 60", () => seite.$eval(".ls-pegel-balken", (e) => e.style.width === "60%" && e.classList.contains("an")));

    // A new level moves only the bar, the card is not drawn anew.
    await seite.$eval(".ls-helfer", (e) => (e.dataset.markiert = "1"));
    attrappeWuensche(lad, { spiel: true, boost: true, pegel: 10, hinweis: satz });
    await warten("Pegel 10", () => seite.$eval(".ls-pegel-balken", (e) => e.style.width === "10%" && !e.classList.contains("an")));
    assert.equal(await seite.$eval(".ls-helfer", (e) => e.dataset.markiert), "1");
    assert.equal(await seite.$eval(".ls-pegel-marke", (e) => e.style.left), "35%");

    // Stopped, then the microphone test.
    await seite.click('[data-aktion="beenden"]');
    await pilleAbwarten(seite, "Aus");
    assert.ok(fs.existsSync(path.join(helferOrdner(lad), "stopp")));
    await seite.click('[data-aktion="mikro"]');
    await pilleAbwarten(seite, "Mikrofon-Test");
    assert.equal(await seite.$eval(".ls-pille", (e) => e.className), "ls-pille ls-blau");
    assert.equal(fs.existsSync(path.join(helferOrdner(lad), "stopp")), false);
    await seite.click('[data-aktion="beenden"]');
    await pilleAbwarten(seite, "Aus");

    // Uninstalled behind the view's back: "Starten" says so.
    fs.rmSync(exe);
    await seite.click('[data-aktion="starten"]');
    await warten("Startfehler", async () => (await seite.textContent(".ls-meldung")) === "Der Helfer ist nicht installiert.");
    assert.deepEqual(s.konsole.filter((k) => k.typ === "pageerror"), []);
  } finally {
    await s.schliessen();
  }
});

// Capture table: the key pressed, its code, its name on the button.
const TASTEN = [
  ["KeyA", 0x41, "A"], ["KeyZ", 0x5a, "Z"], ["Digit0", 0x30, "0"], ["Digit9", 0x39, "9"],
  ["F1", 0x70, "F1"], ["F13", 0x7c, "F13"], ["F24", 0x87, "F24"], ["Numpad0", 0x60, "Num 0"], ["Numpad9", 0x69, "Num 9"],
  ["CapsLock", 0x14, "Feststell"], ["Tab", 0x09, "Tab"], ["Space", 0x20, "Leertaste"], ["Backquote", 0xc0, "^"],
  ["ShiftLeft", 0xa0, "Shift links"], ["ShiftRight", 0xa1, "Shift rechts"], ["ControlLeft", 0xa2, "Strg links"],
  ["ControlRight", 0xa3, "Strg rechts"], ["AltLeft", 0xa4, "Alt links"], ["AltRight", 0xa5, "Alt Gr"],
  ["Insert", 0x2d, "Einfg"], ["Home", 0x24, "Pos1"], ["PageUp", 0x21, "Bild ↑"], ["Delete", 0x2e, "Entf"],
  ["End", 0x23, "Ende"], ["PageDown", 0x22, "Bild ↓"],
];

test("Sprechtaste fangen: Tastentabelle, Maustasten, Escape und Rechtsklick ändern nichts, V warnt; Einstellungen", async () => {
  const { d, lad } = await mitLokal();
  helferInstallieren(lad);
  const s = await leistungOeffnen(d);
  const { seite } = s;
  const taste = () => seite.textContent(".ls-taste");
  const fangen = async () => {
    await seite.click(".ls-taste");
    assert.equal(await taste(), "Taste drücken …");
  };
  const gespeichert = async (code, name) => {
    await warten("Taste " + name, async () => (await taste()) === name);
    await einstellungenWarten(lad, "Taste " + name, (e) => e.taste === code);
    assert.equal(einstellungenLesen(lad).taste_gewaehlt, true);
  };
  try {
    await pilleAbwarten(seite, "Aus");
    for (const [druck, code, name] of TASTEN) {
      await fangen();
      // The browser's keyboard has no F13 to F24: those key events are made in the page.
      if (/^F(1[3-9]|2[0-4])$/.test(druck)) {
        await seite.evaluate((c) => document.body.dispatchEvent(new KeyboardEvent("keydown", { code: c, key: c, bubbles: true })), druck);
      } else await seite.keyboard.press(druck);
      await gespeichert(code, name);
    }
    // Mouse: the middle button, buttons 4 and 5.
    await fangen();
    await seite.mouse.click(700, 300, { button: "middle" });
    await gespeichert(0x04, "Mausrad-Klick");
    for (const [knopf, code, name] of [[3, 0x05, "Maus 4"], [4, 0x06, "Maus 5"]]) {
      await fangen();
      // The browser's mouse has no buttons 4 and 5: their press and release are made in the page.
      await seite.evaluate((b) => {
        const ziel = document.querySelector(".ls-rechts");
        for (const t of ["mousedown", "mouseup", "auxclick"]) ziel.dispatchEvent(new MouseEvent(t, { button: b, bubbles: true }));
      }, knopf);
      await gespeichert(code, name);
    }

    // Escape, the right button, a key outside the table and a left click elsewhere end
    // the capture and keep the key; the click does not reach the navigation.
    const vorher = fs.readFileSync(path.join(helferOrdner(lad), "einstellungen.json"), "utf8");
    for (const beenden of [
      () => seite.keyboard.press("Escape"),
      () => seite.mouse.click(700, 300, { button: "right" }),
      () => seite.keyboard.press("Enter"),
      () => seite.click('.nav-knopf[data-ziel="start"]'),
    ]) {
      await fangen();
      await beenden();
      await warten("Fangen beendet", async () => (await taste()) === "Maus 5");
      assert.equal(await seite.$eval('.nav-knopf[aria-current="page"]', (e) => e.dataset.ziel), "leistung");
    }
    assert.equal(fs.readFileSync(path.join(helferOrdner(lad), "einstellungen.json"), "utf8"), vorher);
    assert.equal(s.aufrufeVon("helfer_einstellen").length, TASTEN.length + 3);

    // V switches the camera in the game: a warning, and chosen on purpose it stays.
    await fangen();
    await seite.keyboard.press("KeyV");
    await gespeichert(86, "V");
    assert.match(await seite.textContent(".ls-warnung"), /^Achtung: V wechselt in nanos die Perspektive/);

    // Boost, the threshold and "Mit Spiel" each send all settings with their one change.
    await seite.check('[data-einstellung="boost"]');
    await einstellungenWarten(lad, "Boost", (e) => e.boost === true);
    await seite.$eval(".ls-regler", (r) => {
      r.value = "70";
      r.dispatchEvent(new Event("input", { bubbles: true }));
      r.dispatchEvent(new Event("change", { bubbles: true }));
    });
    assert.equal(await seite.textContent(".ls-schwelle"), "70");
    assert.equal(await seite.$eval(".ls-pegel-marke", (e) => e.style.left), "70%");
    await einstellungenWarten(lad, "Schwelle", (e) => e.schwelle === 70);
    await seite.uncheck('[data-einstellung="mitspiel"]');
    await einstellungenWarten(lad, "Mit Spiel", (e) => e.mitspiel === false);
    assert.deepEqual(einstellungenLesen(lad), {
      boost: true, mitspiel: false, nachhall: 600, schwelle: 70, sprache: false, taste: 86, taste_gewaehlt: true,
    });
    assert.equal(s.aufrufeVon("helfer_einstellen").at(-1).args.gewaehlt, true);

    // A settings file that cannot be written: the sentence with the error.
    fs.rmSync(path.join(helferOrdner(lad), "einstellungen.json"));
    fs.mkdirSync(path.join(helferOrdner(lad), "einstellungen.json"));
    await seite.check('[data-einstellung="sprache"]');
    await warten("Fehlersatz", async () => (await seite.textContent(".ls-meldung")).startsWith("Einstellung nicht gespeichert: "));
    assert.ok((await seite.textContent(".ls-meldung")).length > "Einstellung nicht gespeichert: ".length);
  } finally {
    await s.schliessen();
  }
});

test("Ein Status, der während einer Änderung gelesen wurde, nimmt sie nicht zurück", async () => {
  const { lad, s, seite } = await helferAus();
  try {
    // The next status is read from the helper now, before the change, and handed to the
    // page only after the change is written; the reads after it wait until the end, so
    // that no fresh status mends what the old one did.
    const gehalten = [];
    const spaeter = [];
    let phase = "alt";
    await seite.route("**/invoke", async (route) => {
      if (phase === "frei" || befehlsname(route) !== "helfer_status") return route.continue();
      if (phase === "spaeter") return spaeter.push(route);
      const antwort = await route.fetch();
      gehalten.push(() => route.fulfill({ response: antwort }));
    });
    await warten("ein gehaltener Status", () => gehalten.length > 0, 15000);
    await seite.check('[data-einstellung="boost"]');
    await einstellungenWarten(lad, "Boost", (e) => e.boost === true);
    phase = "spaeter";
    for (const antworten of gehalten.splice(0)) await antworten();
    // The page has taken the old status when it asks for the next one.
    await warten("der nächste Status", () => spaeter.length > 0, 15000);
    assert.equal(await seite.isChecked('[data-einstellung="boost"]'), true);
    await seite.uncheck('[data-einstellung="mitspiel"]');
    await einstellungenWarten(lad, "Mit Spiel", (e) => e.mitspiel === false);
    phase = "frei";
    for (const route of spaeter.splice(0)) await route.continue();
    assert.equal(einstellungenLesen(lad).boost, true);
  } finally {
    await s.schliessen();
  }
});

test("Zwei Änderungen kurz hintereinander: die zweite trägt die erste mit, keine ältere landet zuletzt", async () => {
  const { lad, s, seite } = await helferAus();
  try {
    // The first write is held before it reaches the launcher; the threshold changes
    // while it waits.
    const gehalten = [];
    await seite.route("**/invoke", (route) => {
      if (befehlsname(route) === "helfer_einstellen" && gehalten.length === 0) return gehalten.push(route);
      return route.continue();
    });
    await seite.check('[data-einstellung="boost"]');
    await warten("gehaltenes Schreiben", () => gehalten.length === 1, 15000);
    await seite.$eval(".ls-regler", (r) => {
      r.value = "70";
      r.dispatchEvent(new Event("input", { bubbles: true }));
      r.dispatchEvent(new Event("change", { bubbles: true }));
    });
    await gehalten[0].continue();
    await einstellungenWarten(lad, "Schwelle", (e) => e.schwelle === 70);
    await warten("beide Schreiben beantwortet", () =>
      s.aufrufeVon("helfer_einstellen").length === 2 && s.aufrufeVon("helfer_einstellen").every((a) => a.beantwortet), 15000);
    assert.deepEqual(s.aufrufeVon("helfer_einstellen").map((a) => [a.args.boost, a.args.schwelle]), [[true, 35], [true, 70]]);
    assert.equal(einstellungenLesen(lad).boost, true);
    assert.equal(einstellungenLesen(lad).schwelle, 70);
  } finally {
    await s.schliessen();
  }
});

test("Der Haken „Berichte automatisch senden“ bleibt beim Neuzeichnen, auch bevor der Launcher antwortet", async () => {
  const { d } = await mitLokal();
  const s = await leistungOeffnen(d);
  try {
    await s.seite.check('[data-schalter="auto"]');
    await warten("eingeschaltet", () => fs.existsSync(path.join(datenordner(d.daten), "spielberichte-an")));
    // The launcher's answer to the question after the next drawing is held back.
    const gehalten = [];
    await s.seite.route("**/invoke", (route) =>
      befehlsname(route) === "spielberichte" ? gehalten.push(route) : route.continue());
    await s.seite.click('.nav-knopf[data-ziel="start"]');
    await s.seite.click('.nav-knopf[data-ziel="leistung"]');
    await warten("neu gezeichnet", () => gehalten.length > 0, 15000);
    assert.equal(await s.seite.isChecked('[data-schalter="auto"]'), true);
    for (const route of gehalten.splice(0)) await route.continue();
  } finally {
    await s.schliessen();
  }
});

async function befehl(d, name, args = {}) {
  const r = await fetch(d.ursprung + "/invoke", { method: "POST", body: JSON.stringify({ name, args }) });
  return (await r.json()).wert;
}

test("Dein PC und die Empfehlungen aus den echten Systemwerten; der Ein-Klick-Block fehlt, weil der Launcher ihn nicht kann", async () => {
  const { d, lad } = await mitLokal();
  fs.mkdirSync(path.join(lad, "NanosWorld", "Saved", "Config"), { recursive: true });
  const s = await leistungOeffnen(d);
  const { seite } = s;
  try {
    const sys = await befehl(d, "system_info");
    const gr = await befehl(d, "grafik_status");
    assert.equal(gr.ordner, true);
    assert.equal(gr.faehig, false);
    const gb = Math.round(sys.ram_gesamt / 2 ** 30);
    assert.ok(gb > 0 && sys.kerne > 0);
    await warten("Systemwerte", async () => (await seite.textContent(".ls-system")) !== "–");
    assert.equal(await seite.textContent(".ls-system"), `${gb} GB RAM · ${sys.kerne} Threads`);
    assert.equal(await seite.textContent(".ls-os"), sys.os);
    assert.equal(await seite.$(".ls-einklick"), null);
    const karten = await seite.$$eval(".ls-karte", (l) =>
      l.map((k) => [k.className.replace("ls-karte ", ""), k.querySelector(".ls-karte-titel").textContent, k.querySelector("b").textContent]));
    const speicher = gb < 16 ? ["ls-rot", "zu wenig"] : gb < 24 ? ["ls-gelb", "knapp"] : ["ls-gruen", "reicht"];
    assert.deepEqual(karten, [
      ["ls-blau", "Grafik-API", "DirectX 12"],
      ["ls-blau", "Frame Generation", "FSR an · DLSS-FG aus"],
      ["ls-blau", "Raytracing", "Aus"],
      ["ls-grau", "Upscaling", "nach Geschmack"],
      [speicher[0], "Arbeitsspeicher", `${gb} GB – ${speicher[1]}`],
      ["ls-violett", "Volle Server", `${sys.kerne} Threads`],
    ]);
    assert.equal(
      await seite.textContent(".ls-fussnote"),
      "Einstellen im Spiel unter Einstellungen → Grafik. Richtwerte aus Messungen eines anderen nanos-world-Servers; dein PC kann abweichen.",
    );
    assert.deepEqual(await texte(seite, ".ls-titel"), ["Dein PC", "ZENARIS-Helfer", "Hinweise & Berichte", "Empfohlen für deinen PC", "Letzte Spielsitzungen"]);
    assert.equal(await seite.textContent('.ansicht[data-ansicht="leistung"] h1'), "Mehr Leistung");
    assert.equal(await seite.textContent('.ansicht[data-ansicht="leistung"] .ansicht-kopf p'), "Grafik, Abstürze, Boost & Sprache");
  } finally {
    await s.schliessen();
  }
});

test("Feindliche Antworten: fremde Ergebnisse grau mit ihrem Wert, Texte wörtlich, falsche Ereignis-Kennungen öffnen nichts", async () => {
  const { d } = await mitLokal();
  const feindlich = {
    ordner: true,
    sitzungen: [
      { ergebnis: "<i>neu</i>", text: "<script>window.__boese=1</script>", grund: "toString", ende: "gestern", datei: "<b>.log", auszug: "", ereignis: null },
      { ergebnis: "absturz", text: 'Treiber "<b>weg</b>" & aus', grund: "__proto__", ende: 1e300, datei: "x.log", auszug: "<img src=x onerror=window.__boese=2>", ereignis: "3F2A9C0D41BE4E7F9A0C12D3E4F5A6B7" },
      "kein Objekt",
      null,
    ],
  };
  const s = await leistungOeffnen(d, {
    vorher: (seite) =>
      seite.route("**/invoke", async (route) => {
        const k = route.request().postDataJSON();
        if (k && k.name === "abstuerze") return route.fulfill({ json: { ok: true, wert: feindlich } });
        if (k && k.name === "system_info") return route.fulfill({ json: { ok: true, wert: { kerne: "<b>8</b>", os: "<i>OS</i>", ram_frei: -1, ram_gesamt: "viel" } } });
        return route.continue();
      }),
  });
  const { seite } = s;
  try {
    await warten("zwei Läufe", async () => (await seite.$$(".ls-lauf")).length === 2);
    const laeufe = await seite.$$eval(".ls-lauf", (l) => l.map((e) => [e.className, e.querySelector(".ls-lauf-titel").textContent, e.querySelector(".ls-lauf-text").textContent, e.querySelector(".ls-tipp")?.textContent ?? ""]));
    assert.deepEqual(laeufe, [
      ["ls-lauf ls-grau", "<i>neu</i>", "<script>window.__boese=1</script>", ""],
      ["ls-lauf ls-rot", "Abgestürzt", 'Treiber "<b>weg</b>" & aus', ""],
    ]);
    assert.equal(await seite.textContent(".ls-system"), "–");
    assert.equal(await seite.textContent(".ls-os"), "<i>OS</i>");
    assert.deepEqual(await texte(seite, ".ls-karte-titel"), ["Grafik-API", "Frame Generation", "Raytracing", "Upscaling", "Volle Server"]);
    assert.equal(await seite.textContent(".ls-karte.ls-violett b"), "Prozessor");
    await seite.click('[data-aktion="nachschlagen"]');
    await seite.click('[data-aktion="bericht"]');
    assert.equal(await seite.textContent(".ls-auszug"), "<img src=x onerror=window.__boese=2>");
    assert.equal(await seite.evaluate(() => window.__boese), undefined);
    assert.equal(await seite.$$eval("#leistung-inhalt script, #leistung-inhalt i, .ls-dialog img", (l) => l.length), 0);
    assert.equal(s.aufrufeVon("oeffnen").length, 0);
    assert.deepEqual(s.konsole.filter((k) => k.typ === "pageerror"), []);
  } finally {
    await s.schliessen();
  }
});

test("Ohne LOCALAPPDATA (Linux): Helfer nicht verfügbar, keine Spielprotokolle, kein Fehler", async () => {
  const { d } = await mitLokal({ lokal: false });
  const s = await leistungOeffnen(d, { groesse: { width: 1440, height: 810 } });
  const { seite } = s;
  try {
    assert.deepEqual(await befehl(d, "helfer_status"), { einstellungen: null, installiert: false, laeuft: false, zustand: null });
    await pilleAbwarten(seite, "Nicht verfügbar");
    await warten("Protokolle", async () => (await seite.textContent(".ls-laeufe")) !== "Logs werden gelesen …");
    assert.equal(await seite.textContent(".ls-laeufe"), "Noch keine Spielprotokolle gefunden. Nach dem ersten Spielen siehst du hier, wie jede Runde geendet hat.");
    assert.equal(await seite.$(".ls-einklick"), null);
    assert.equal(await seite.$(".ls-einstellungen"), null);
    fs.mkdirSync(ARTEFAKTE, { recursive: true });
    await seite.screenshot({ path: path.join(ARTEFAKTE, "leistung-linux.png") });
    assert.deepEqual(s.konsole.filter((k) => k.typ === "pageerror" || k.typ === "error"), []);
  } finally {
    await s.schliessen();
  }
});

test("Hinweis „ZENARIS ist online“ nur nach offline, nie beim ersten Stand, abschaltbar; Absturzpunkt nach 4 s", async () => {
  const { d, lad } = await mitLokal();
  const ende = spielLog(lad, "nanos-neu.log", LOGS.speicher, 5 * MIN);
  // The server state follows the status document here: the portal's live count, which
  // would take precedence while it is fresh, stays unreachable.
  await fetch(d.standin + "/_steuerung", { method: "POST", body: JSON.stringify({ pfad: "/api/oeffentlich/launcher/online", ohne_antwort: true, anzahl: 10000 }) });
  const s = await seiteOeffnen(d.ursprung, { uhr: true, ohneWebgl: true, reduzierteBewegung: true, groesse: { width: 960, height: 540 } });
  const { seite } = s;
  const punkt = () => seite.$eval('.nav-punkt[data-punkt="leistung"]', (p) => !p.hidden);
  const serverStand = (klasse) => warten("Server " + klasse, () => seite.$eval(".server-status", (e, k) => e.classList.contains(k), klasse));
  const offlineUndZurueck = async () => {
    const aus = { zenaris: { online: false, players: 0, max: 128, connecting: 0, connect: "127.0.0.1:7777" } };
    await fetch(d.standin + "/_steuerung", { method: "POST", body: JSON.stringify({ pfad: "/api/status.json", status: 200, koerper: JSON.stringify(aus), anzahl: 1 }) });
    await seite.clock.fastForward(30000);
    await serverStand("aus");
    await seite.clock.fastForward(30000);
    await serverStand("an");
  };
  try {
    await serverStand("an");
    assert.equal(await punkt(), false);
    await seite.clock.fastForward(4000);
    await warten("Absturzpunkt", punkt);

    await offlineUndZurueck();
    await aufrufAbwarten(s.aufrufe, "hinweis_senden");
    assert.deepEqual(s.aufrufeVon("hinweis_senden").map((a) => a.args), [
      { titel: "ZENARIS ist online", text: "Der Server ist wieder erreichbar – du kannst spielen." },
    ]);

    // Opening the view marks the crash as seen; the switch turns the notice off.
    await seite.click('.nav-knopf[data-ziel="leistung"]');
    await seite.clock.fastForward(1000);
    await seite.waitForSelector('[data-schalter="hinweise"]');
    assert.equal(await punkt(), false);
    assert.equal(await seite.evaluate(() => JSON.parse(localStorage.getItem("zenaris-abs-gesehen"))), "nanos-neu.log@" + ende);
    assert.equal(await seite.isChecked('[data-schalter="hinweise"]'), true);
    await seite.uncheck('[data-schalter="hinweise"]');
    assert.equal(await seite.evaluate(() => localStorage.getItem("zenaris-hinweise")), "false");
    await offlineUndZurueck();
    assert.equal(s.aufrufeVon("hinweis_senden").length, 1);
    await seite.check('[data-schalter="hinweise"]');
    assert.equal(await seite.evaluate(() => localStorage.getItem("zenaris-hinweise")), null);
  } finally {
    await s.schliessen();
  }

  // A crash already seen gives no dot after the next start.
  const s2 = await seiteOeffnen(d.ursprung, {
    uhr: true,
    ohneWebgl: true,
    reduzierteBewegung: true,
    groesse: { width: 960, height: 540 },
    vorher: (seite) => seite.addInitScript((k) => localStorage.setItem("zenaris-abs-gesehen", JSON.stringify(k)), "nanos-neu.log@" + ende),
  });
  try {
    await s2.seite.clock.fastForward(4000);
    await aufrufAbwarten(s2.aufrufe, "spielberichte");
    assert.equal(await s2.seite.$eval('.nav-punkt[data-punkt="leistung"]', (p) => p.hidden), true);
  } finally {
    await s2.schliessen();
  }
});

test("Bildschirmfoto: Helfer läuft mit nanos, jede Art von Spielsitzung, der Absturzdialog", async () => {
  const { d, lad } = await mitLokal();
  helferInstallieren(lad);
  spielLog(lad, "nanos-1.log", FUELLE(5, "Jetzt"), 20);
  spielLog(lad, "nanos-2.log", LOGS.gpu, 12 * MIN);
  spielLog(lad, "nanos-3.log", LOGS.speicher, 5 * STD);
  spielLog(lad, "nanos-4.log", LOGS.programm, 2 * TAG);
  spielLog(lad, "nanos-5.log", LOGS.unsauber, 3 * TAG);
  spielLog(lad, "nanos-6.log", LOGS.sauber, 5 * TAG);
  attrappeWuensche(lad, { spiel: true, boost: true, pegel: 58 });
  const s = await leistungOeffnen(d, { groesse: { width: 1440, height: 810 } });
  const { seite } = s;
  try {
    await pilleAbwarten(seite, "Aus");
    await seite.click('[data-aktion="starten"]');
    await pilleAbwarten(seite, "Läuft · nanos erkannt");
    await warten("Pegel", () => seite.$eval(".ls-pegel-balken", (e) => e.style.width === "58%"));
    fs.mkdirSync(ARTEFAKTE, { recursive: true });
    await seite.screenshot({ path: path.join(ARTEFAKTE, "leistung.png") });
    await seite.$eval(".ls-links", (e) => (e.scrollTop = e.scrollHeight));
    await seite.$eval(".ls-rechts", (e) => (e.scrollTop = e.scrollHeight));
    await seite.screenshot({ path: path.join(ARTEFAKTE, "leistung-unten.png") });
    await seite.click('.ls-lauf:nth-child(2) [data-aktion="bericht"]');
    await seite.waitForSelector(".ls-dialog");
    await seite.screenshot({ path: path.join(ARTEFAKTE, "leistung-dialog.png") });
    // The dialog lies inside the frame, above both columns.
    const r = await seite.evaluate(() => {
      const b = document.querySelector(".ls-dialog").getBoundingClientRect();
      const f = document.getElementById("fenster").getBoundingClientRect();
      return { innen: b.left >= f.left && b.right <= f.right && b.top >= f.top && b.bottom <= f.bottom, oben: document.elementFromPoint(b.left + b.width / 2, b.top + 20)?.closest(".ls-dialog") !== null };
    });
    assert.deepEqual(r, { innen: true, oben: true });
    await seite.click(".ls-dialog-zu");
    await seite.click('[data-aktion="beenden"]');
  } finally {
    await s.schliessen();
  }
});

// The view's module itself, loaded from the sources in a plain page: the formats and the
// one-click graphics block, which the launcher of this version never offers (its
// graphics status always says it cannot), driven by a page-interface object that answers
// as a capable launcher would.
test("Direkt: Speicher in GB, Zeiten, Tastennamen, Ein-Klick-Block mit seinen Ergebnissätzen", async () => {
  const server = await statischerServer();
  const s = await seiteOeffnen(server.ursprung, { reduzierteBewegung: true });
  try {
    const r = await s.seite.evaluate(async () => {
      const m = await import("/quelle/ansichten/leistung.js");
      const GIB = 2 ** 30;
      const jetzt = new Date(2026, 11, 14, 18, 0, 0).getTime();
      const sek = jetzt / 1000;
      const karte = (bytes) => {
        const gb = m.gbAusBytes(bytes);
        const div = document.createElement("div");
        div.innerHTML = m.speicherKarte(gb);
        const k = div.firstElementChild;
        return k ? [gb, k.className, k.querySelector("b").textContent] : [gb, "", ""];
      };
      const block = (gr, zeile) => {
        const div = document.createElement("div");
        div.innerHTML = m.grafikBlock(gr, zeile);
        const k = div.firstElementChild;
        if (!k) return null;
        return {
          texte: [...k.querySelectorAll("b, p")].map((e) => e.textContent),
          knoepfe: [...k.querySelectorAll("button")].map((b) => [b.textContent, b.disabled]),
          fremd: k.querySelectorAll("i, img").length,
        };
      };
      const antworten = [];
      window.__ZENARIS__ = { invoke: (name) => antworten.shift()(name) };
      const ergebnis = async (f, antwort) => {
        antworten.push(antwort);
        return f();
      };
      return {
        karten: [15 * GIB, 2 ** 34, 15.5 * GIB, 23.4 * GIB, 24 * GIB, 64 * GIB, 0, "viel", -5, null].map(karte),
        zeiten: [30, 60, 59 * 60 + 59, 3600, 86399, 86400, 40 * 86400, -20].map((alt) => m.relativ(sek - alt, jetzt)),
        ohneZeit: m.relativ("gestern", jetzt),
        namen: [0, 0x41, 0x39, 0x70, 0x87, 0x60, 0x69, 0x04, 0x05, 0x06, 0x14, 0x09, 0xa0, 0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xc0, 0x20, 0x2d, 0x24, 0x21, 0x2e, 0x23, 0x22, 7, 0x0d, 255].map(m.tastenName),
        codes: ["Enter", "Escape", "MetaLeft", "F25", "NumpadAdd", "ArrowUp", "keyA", "Key", ""].map(m.tastenCode),
        maus: [0, 1, 2, 3, 4, 5].map(m.mausCode),
        bloecke: [
          block({ faehig: true, ordner: true, laeuft: false, sicherung: true }, ""),
          block({ faehig: true, ordner: true, laeuft: true, sicherung: false }, '<i>Zeile</i> & "x"'),
          block({ faehig: false, ordner: true, laeuft: false, sicherung: true }, ""),
          block({ faehig: true, ordner: false, laeuft: false, sicherung: true }, ""),
          block({ faehig: "ja", ordner: true }, ""),
          block(null, ""),
        ],
        anwenden: [
          await ergebnis(m.grafikAnwenden, async () => 7),
          await ergebnis(m.grafikAnwenden, async () => Promise.reject("laeuft")),
          await ergebnis(m.grafikAnwenden, async () => Promise.reject("nicht_bereit")),
        ],
        zurueck: [
          await ergebnis(m.grafikZurueck, async () => null),
          await ergebnis(m.grafikZurueck, async () => Promise.reject("laeuft")),
          await ergebnis(m.grafikZurueck, async () => Promise.reject("keine_sicherung")),
        ],
      };
    });
    assert.deepEqual(r.karten, [
      [15, "ls-karte ls-rot", "15 GB – zu wenig"],
      [16, "ls-karte ls-gelb", "16 GB – knapp"],
      [16, "ls-karte ls-gelb", "16 GB – knapp"],
      [23, "ls-karte ls-gelb", "23 GB – knapp"],
      [24, "ls-karte ls-gruen", "24 GB – reicht"],
      [64, "ls-karte ls-gruen", "64 GB – reicht"],
      [null, "", ""], [null, "", ""], [null, "", ""], [null, "", ""],
    ]);
    assert.deepEqual(r.zeiten, ["vor 1 min", "vor 1 min", "vor 59 min", "vor 1 h", "vor 23 h", "13.12.", "04.11.", "vor 1 min"]);
    assert.equal(r.ohneZeit, "");
    assert.deepEqual(r.namen, [
      "–", "A", "9", "F1", "F24", "Num 0", "Num 9", "Mausrad-Klick", "Maus 4", "Maus 5", "Feststell", "Tab",
      "Shift links", "Shift rechts", "Strg links", "Strg rechts", "Alt links", "Alt Gr", "^", "Leertaste",
      "Einfg", "Pos1", "Bild ↑", "Entf", "Ende", "Bild ↓", "Taste 7", "Taste 13", "Taste 255",
    ]);
    assert.deepEqual(r.codes, [0, 0, 0, 0, 0, 0, 0, 0, 0]);
    assert.deepEqual(r.maus, [0, 0x04, 0, 0x05, 0x06, 0]);
    const erklaerung = "Setzt die Empfehlungen unten in nanos world: DirectX 12, FSR Frame Generation, DLSS-FG aus, Raytracing aus. Deine bisherigen Einstellungen werden vorher gesichert.";
    assert.deepEqual(r.bloecke[0], {
      texte: ["Alles für deinen PC einstellen", erklaerung, ""],
      knoepfe: [["Für meinen PC einstellen", false], ["Rückgängig: meine alten Einstellungen", false]],
      fremd: 0,
    });
    assert.deepEqual(r.bloecke[1], {
      texte: [
        "Alles für deinen PC einstellen", erklaerung,
        "Schließe nanos world zuerst – Einstellungen lassen sich nur ändern, wenn das Spiel aus ist.", '<i>Zeile</i> & "x"',
      ],
      knoepfe: [["Für meinen PC einstellen", true]],
      fremd: 0,
    });
    assert.deepEqual(r.bloecke.slice(2), [null, null, null, null]);
    assert.deepEqual(r.anwenden, [
      "Erledigt: 7 Einstellungen gesetzt. Gilt beim nächsten Start von nanos world.",
      "Schließe nanos world zuerst.",
      "Einstellungen nicht geschrieben: nicht_bereit",
    ]);
    assert.deepEqual(r.zurueck, [
      "Deine alten Einstellungen sind wieder da.",
      "Schließe nanos world zuerst.",
      "Zurückstellen fehlgeschlagen: keine_sicherung",
    ]);
  } finally {
    await s.schliessen();
    server.beenden();
  }
});
