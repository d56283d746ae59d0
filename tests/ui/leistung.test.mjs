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

// One game log: its lines and its age in seconds (the modification time the list reads).
function spielLog(lad, name, zeilen, alterS) {
  fs.mkdirSync(logOrdner(lad), { recursive: true });
  const datei = path.join(logOrdner(lad), name);
  fs.writeFileSync(datei, zeilen.join("\n") + "\n");
  const t = Math.floor(Date.now() / 1000) - alterS;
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

// Relative time as the view writes it, for a run that ended `alterS` seconds ago.
function relativErwartet(alterS) {
  if (alterS < STD) return "vor " + Math.max(1, Math.floor(alterS / 60)) + " min";
  if (alterS < TAG) return "vor " + Math.floor(alterS / STD) + " h";
  const d = new Date(Date.now() - alterS * 1000);
  return String(d.getDate()).padStart(2, "0") + "." + String(d.getMonth() + 1).padStart(2, "0") + ".";
}

async function leistungOeffnen(d, optionen = {}) {
  const s = await seiteOeffnen(d.ursprung, { reduzierteBewegung: true, groesse: { width: 1440, height: 810 }, ...optionen });
  await s.seite.click('.nav-knopf[data-ziel="leistung"]');
  await s.seite.waitForSelector(".ls-spalten");
  return s;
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
  spielLog(lad, "nanos-laeuft.log", FUELLE(5, "Jetzt"), alter.laeuft);
  const gpuEnde = spielLog(lad, "nanos-gpu.log", LOGS.gpu, alter.gpu);
  for (const k of ["speicher", "programm", "unsauber", "sauber"]) spielLog(lad, "nanos-" + k + ".log", LOGS[k], alter[k]);
  const s = await leistungOeffnen(d);
  const { seite } = s;
  try {
    await seite.waitForSelector(".ls-lauf");
    const laeufe = await seite.$$eval(".ls-lauf", (l) =>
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
    assert.deepEqual(laeufe, [
      { klasse: "ls-blau", titel: "Läuft gerade", zeit: relativErwartet(alter.laeuft), text: "", tipp: "", knoepfe: [] },
      {
        klasse: "ls-rot", titel: "Abgestürzt", zeit: relativErwartet(alter.gpu), text: "Grafikkarte/Treiber ist abgestürzt",
        tipp: "Grafiktreiber aktualisieren, DLSS Frame Generation aus, FSR nehmen. Übertaktung der Grafikkarte zurücknehmen.",
        knoepfe: ["Bericht ansehen & senden", "Absturz nachschlagen"],
      },
      {
        klasse: "ls-rot", titel: "Abgestürzt", zeit: relativErwartet(alter.speicher), text: "Arbeits- oder Grafikspeicher war voll",
        tipp: "Andere Programme schließen; unter 16 GB Arbeitsspeicher Texturen auf Mittel.", knoepfe: ["Bericht ansehen & senden"],
      },
      {
        klasse: "ls-rot", titel: "Abgestürzt", zeit: relativErwartet(alter.programm), text: "Programmfehler im Spiel",
        tipp: "Ein Fehler im Spiel selbst. Schick dem Team den Bericht – das hilft beim Beheben.", knoepfe: ["Bericht ansehen & senden"],
      },
      {
        klasse: "ls-gelb", titel: "Unsauber beendet", zeit: relativErwartet(alter.unsauber), text: unsauberText,
        tipp: "Ist das Spiel eingefroren? Grafiktreiber und Overlays (Discord, Steam) prüfen. Wurde es im Task-Manager beendet, ist alles in Ordnung.",
        knoepfe: ["Bericht ansehen & senden"],
      },
      { klasse: "ls-gruen", titel: "Sauber beendet", zeit: relativErwartet(alter.sauber), text: "", tipp: "", knoepfe: [] },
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
    assert.equal(dialog.kopf, "Absturzbericht · " + relativErwartet(alter.gpu));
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
