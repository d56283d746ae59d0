// Performance view "Leistung": the computer's memory and threads, the push-to-talk helper
// program "ZENARIS-Helfer" with its settings and live voice level, the graphics
// recommendations, the game's recent runs with their endings and the crash reports to
// the team. It also owns the desktop notice when the game server comes back online and
// the navigation dot for a new crash.
import { aufruf, imLauncher, fehlerText } from "../rahmen/bruecke.js";
import { teile, lader } from "../rahmen/teile.js";
import { esc, tx, absatz, tag, zahl, scrollHalten } from "../rahmen/formate.js";
import { lsLesen, lsSchreiben } from "../rahmen/speicher.js";
import { HERKUNFT, hostVon } from "../rahmen/herkunft.js";
import { punktSetzen, aktuelleAnsicht, oeffnen } from "../rahmen/rahmen.js";

// ---------------------------------------------------------------- formats and tables

const GIB = 2 ** 30;

// Memory in GB of 2^30 bytes, rounded; null when the size is unknown.
export function gbAusBytes(bytes) {
  const n = Number(bytes);
  return Number.isFinite(n) && n > 0 ? Math.round(n / GIB) : null;
}

const ganzeZahl = (w) => (Number.isInteger(w) && w > 0 ? w : null);

// "vor {m} min" (at least 1) under an hour, "vor {h} h" under a day, else day and month.
export function relativ(endeSekunden, jetztMs = Date.now()) {
  const ende = Number(endeSekunden);
  if (!Number.isFinite(ende)) return "";
  const s = jetztMs / 1000 - ende;
  if (s < 3600) return "vor " + Math.max(1, Math.floor(s / 60)) + " min";
  if (s < 86400) return "vor " + Math.floor(s / 3600) + " h";
  return tag(ende * 1000);
}

// Push-to-talk keys are Windows virtual-key codes, captured by physical key.
const FESTE_TASTEN = {
  CapsLock: 0x14, Tab: 0x09, Space: 0x20, Backquote: 0xc0,
  ShiftLeft: 0xa0, ShiftRight: 0xa1, ControlLeft: 0xa2, ControlRight: 0xa3, AltLeft: 0xa4, AltRight: 0xa5,
  Insert: 0x2d, Home: 0x24, PageUp: 0x21, Delete: 0x2e, End: 0x23, PageDown: 0x22,
};

// The code of a key press (KeyboardEvent.code); 0 for a key that is not taken.
export function tastenCode(code) {
  const c = String(code ?? "");
  let m;
  if ((m = /^Key([A-Z])$/.exec(c))) return m[1].charCodeAt(0);
  if ((m = /^Digit([0-9])$/.exec(c))) return 0x30 + Number(m[1]);
  if ((m = /^F([1-9]|1[0-9]|2[0-4])$/.exec(c))) return 0x6f + Number(m[1]);
  if ((m = /^Numpad([0-9])$/.exec(c))) return 0x60 + Number(m[1]);
  return Object.hasOwn(FESTE_TASTEN, c) ? FESTE_TASTEN[c] : 0;
}

// The code of a mouse press (MouseEvent.button); the left and right buttons are not taken.
export function mausCode(knopf) {
  return { 1: 0x04, 3: 0x05, 4: 0x06 }[knopf] || 0;
}

const TASTEN_NAMEN = {
  0x04: "Mausrad-Klick", 0x05: "Maus 4", 0x06: "Maus 5", 0x14: "Feststell", 0x09: "Tab",
  0xa0: "Shift links", 0xa1: "Shift rechts", 0xa2: "Strg links", 0xa3: "Strg rechts", 0xa4: "Alt links", 0xa5: "Alt Gr",
  0xc0: "^", 0x20: "Leertaste", 0x2d: "Einfg", 0x24: "Pos1", 0x21: "Bild ↑", 0x2e: "Entf", 0x23: "Ende", 0x22: "Bild ↓",
};

export function tastenName(code) {
  const c = Number(code);
  if (c === 0) return "–";
  if ((c >= 0x41 && c <= 0x5a) || (c >= 0x30 && c <= 0x39)) return String.fromCharCode(c);
  if (c >= 0x70 && c <= 0x87) return "F" + (c - 0x6f);
  if (c >= 0x60 && c <= 0x69) return "Num " + (c - 0x60);
  return Object.hasOwn(TASTEN_NAMEN, c) ? TASTEN_NAMEN[c] : "Taste " + c;
}

const TIPPS = {
  gpu: "Grafiktreiber aktualisieren, DLSS Frame Generation aus, FSR nehmen. Übertaktung der Grafikkarte zurücknehmen.",
  speicher: "Andere Programme schließen; unter 16 GB Arbeitsspeicher Texturen auf Mittel.",
  programm: "Ein Fehler im Spiel selbst. Schick dem Team den Bericht – das hilft beim Beheben.",
  unsauber: "Ist das Spiel eingefroren? Grafiktreiber und Overlays (Discord, Steam) prüfen. Wurde es im Task-Manager beendet, ist alles in Ordnung.",
};

const ERGEBNISSE = {
  sauber: ["gruen", "Sauber beendet"],
  laeuft: ["blau", "Läuft gerade"],
  absturz: ["rot", "Abgestürzt"],
  unsauber: ["gelb", "Unsauber beendet"],
};

const text = (w) => (typeof w === "string" ? w : "");

// The key of a game run: its log file and its end time joined by an at sign.
export const laufSchluessel = (lauf) => text(lauf.datei) + "@" + String(lauf.ende ?? "");

const istObjekt = (w) => w !== null && typeof w === "object" && !Array.isArray(w);

// ---------------------------------------------------------------- view state

const L = {
  sys: null, // SystemInfo
  ab: null, // AbsturzUebersicht
  hf: null, // HelferStatus
  gr: null, // GrafikStatus
  geladen: false,
  grafikZeile: "",
  fangen: false,
  meldung: "",
  auto: false, // crash reports sent by themselves, as last known: a redraw keeps the tick
};

const inhalt = () => document.getElementById("leistung-inhalt");
const offen = () => aktuelleAnsicht() === "leistung";

// ---------------------------------------------------------------- helper settings

const VORGABEN = { boost: false, sprache: false, taste: 75, schwelle: 35, nachhall: 600, mitspiel: true };

// The stored settings over the defaults; a value of the wrong kind keeps its default, so
// that a damaged settings file cannot block every later change.
function gespeicherteEinstellungen() {
  const e = L.hf && istObjekt(L.hf.einstellungen) ? L.hf.einstellungen : {};
  const basis = { ...VORGABEN };
  for (const k of ["boost", "sprache", "mitspiel"]) if (typeof e[k] === "boolean") basis[k] = e[k];
  for (const k of ["taste", "schwelle", "nachhall"]) if (Number.isInteger(e[k]) && e[k] >= 0 && e[k] <= 0xffffffff) basis[k] = e[k];
  basis.taste_gewaehlt = e.taste_gewaehlt === true;
  return basis;
}

// Counts the writes of the settings, at their start and at their end: a status read
// that overlapped a write, or was read while one was still waiting, may carry the
// settings from before it, and must not put them back (the next change would then send
// them, and the player's change would be lost).
let einstellNr = 0;
let ausstehend = 0;

// A status answer, taken over with the settings the page knows when a write happened
// while it was read (`nr`: einstellNr when the read began) or is still under way.
function statusMitEinstellungen(neu, nr) {
  if ((nr === einstellNr && ausstehend === 0) || !L.hf || !istObjekt(L.hf.einstellungen)) return neu;
  return { ...neu, einstellungen: L.hf.einstellungen };
}

// The writes go out one after another, each with every change made before it: the page
// takes a change over at once, so that a second change made before the first write has
// answered builds on it, and an older write can never land after a newer one.
let schreibKette = Promise.resolve();

function einstellen(aenderung) {
  const neu = { ...gespeicherteEinstellungen(), ...aenderung };
  neu.gewaehlt = typeof aenderung.gewaehlt === "boolean" ? aenderung.gewaehlt : neu.taste_gewaehlt;
  neu.taste_gewaehlt = neu.gewaehlt;
  if (L.hf && istObjekt(L.hf)) {
    const { gewaehlt, ...gespeichert } = neu;
    L.hf = { ...L.hf, einstellungen: gespeichert };
  }
  einstellNr += 1;
  ausstehend += 1;
  const fertig = () => {
    einstellNr += 1;
    ausstehend -= 1;
  };
  schreibKette = schreibKette.then(() => aufruf("helfer_einstellen", neu)).then(fertig, (err) => {
    fertig();
    L.meldung = "Einstellung nicht gespeichert: " + fehlerText(err);
    zeichnen();
  });
  return schreibKette;
}

// ---------------------------------------------------------------- drawing

const zustandVon = (hf) => (hf && istObjekt(hf.zustand) ? hf.zustand : {});

function systemBlock() {
  const s = L.sys;
  const gb = s ? gbAusBytes(s.ram_gesamt) : null;
  const kerne = s ? ganzeZahl(s.kerne) : null;
  const werte = (gb !== null ? zahl(gb) + " GB RAM" : "") + (kerne !== null ? (gb !== null ? " · " : "") + zahl(kerne) + " Threads" : "");
  const os = s && text(s.os) ? s.os : "Windows";
  return (
    '<section class="ls-block"><h2 class="ls-titel">Dein PC</h2>' +
    '<div class="ls-zeile"><span class="ls-name">System</span><div class="ls-wert">' +
    '<b class="ls-system">' + (werte ? esc(werte) : "–") + "</b>" +
    '<small class="ls-os">' + tx(os) + "</small></div></div></section>"
  );
}

// Whether the helper program can exist here: it is a Windows program.
function helferMoeglich() {
  const os = L.sys && text(L.sys.os);
  return !os || os.startsWith("Windows");
}

function helferPille(hf) {
  const z = zustandVon(hf);
  if (!hf.installiert) return helferMoeglich() ? ["grau", "Nicht installiert"] : ["grau", "Nicht verfügbar"];
  if (!hf.laeuft) return ["grau", "Aus"];
  if (z.test === true) return ["blau", "Mikrofon-Test"];
  if (z.spiel === true) return ["gruen", "Läuft · nanos erkannt"];
  return ["gruen", "Läuft · wartet auf nanos"];
}

const haken = (name, an, titel) =>
  '<label class="ls-haken"><input type="checkbox" data-einstellung="' + name + '"' + (an ? " checked" : "") + "><span>" + titel + "</span></label>";

function pegelWert(hf) {
  const p = Number(zustandVon(hf).pegel);
  return Number.isFinite(p) ? Math.min(100, Math.max(0, p)) : 0;
}

function helferEinstellungen(hf) {
  const e = gespeicherteEinstellungen();
  const schwelle = Math.min(95, Math.max(5, e.schwelle));
  const pegel = pegelWert(hf);
  return (
    '<div class="ls-einstellungen">' +
    '<div class="ls-zeile"><span class="ls-name">Boost</span><div class="ls-wert">' + haken("boost", e.boost, "Energieplan + Spielpriorität") +
    "<small>Höchstleistungs-Energieplan und höhere Priorität für nanos world, solange das Spiel läuft. Danach wieder wie vorher.</small></div></div>" +
    '<div class="ls-zeile"><span class="ls-name">Sprache</span><div class="ls-wert">' + haken("sprache", e.sprache, "Sprachaktivierung") +
    "<small>Der Helfer hält deine Sprechtaste, solange du sprichst – nur wenn nanos world im Vordergrund ist.</small></div></div>" +
    '<div class="ls-zeile"><span class="ls-name">Sprechtaste</span><div class="ls-wert">' +
    '<button type="button" class="ls-knopf ls-taste' + (L.fangen ? " faengt" : "") + '" data-aktion="taste">' +
    (L.fangen ? "Taste drücken …" : esc(tastenName(e.taste))) + "</button>" +
    "<small>Dieselbe Taste wie in nanos unter „Sprechen“ (Standard: K).</small>" +
    (e.taste === 86
      ? '<small class="ls-gelb ls-warnung">Achtung: V wechselt in nanos die Perspektive, bei jedem Sprechen springt die Ansicht. Nimm die Taste, die in nanos unter „Sprechen“ steht (Standard K).</small>'
      : "") +
    "</div></div>" +
    '<div class="ls-zeile"><span class="ls-name">Empfindlich</span><div class="ls-wert">' +
    '<div class="ls-regelzeile"><b class="ls-schwelle">' + schwelle + "</b>" +
    (hf.laeuft ? "" : '<button type="button" class="ls-knopf ls-klein" data-aktion="mikro">Mikro testen</button>') + "</div>" +
    '<input class="ls-regler" type="range" min="5" max="95" step="1" value="' + schwelle + '" aria-label="Empfindlichkeit">' +
    '<div class="ls-pegel"><i class="ls-pegel-balken' + (pegel >= schwelle ? " an" : "") + '" style="width:' + pegel + '%"></i>' +
    '<i class="ls-pegel-marke" style="left:' + schwelle + '%"></i></div>' +
    "<small>Grün = die Taste wird gehalten. Regler so stellen, dass nur deine Stimme über die gelbe Marke kommt.</small></div></div>" +
    '<div class="ls-zeile"><span class="ls-name">Mit Spiel</span><div class="ls-wert">' + haken("mitspiel", e.mitspiel !== false, "Beim Spielen mitstarten") +
    "</div></div></div>"
  );
}

function helferKarte() {
  const hf = L.hf;
  if (!hf) return '<section class="ls-block ls-helfer"><p class="ls-leise">Helfer wird geprüft …</p></section>';
  const z = zustandVon(hf);
  const [farbe, pille] = helferPille(hf);
  let knopf = "";
  if (!hf.installiert) {
    if (helferMoeglich()) {
      const host = hostVon(HERKUNFT.webseite);
      knopf =
        '<div class="ls-helfer-knopf"><button type="button" class="ls-knopf ls-gold" data-aktion="installieren">Installieren</button>' +
        "<small>Lädt die Setup-Datei von " + tx(host) + "</small></div>";
    } else {
      knopf = '<p class="ls-leise ls-nur-windows">Den ZENARIS-Helfer gibt es nur für Windows – auf diesem System bleibt er aus.</p>';
    }
  } else if (hf.laeuft) {
    knopf = '<div class="ls-helfer-knopf"><button type="button" class="ls-knopf" data-aktion="beenden">Beenden</button></div>';
  } else {
    knopf = '<div class="ls-helfer-knopf"><button type="button" class="ls-knopf ls-gold" data-aktion="starten">Starten</button></div>';
  }
  return (
    '<section class="ls-block ls-helfer">' +
    '<div class="ls-helfer-kopf"><h2 class="ls-titel">ZENARIS-Helfer</h2><span class="ls-pille ls-' + farbe + '">' + pille + "</span></div>" +
    '<ul class="ls-punkte">' +
    "<li><b>Boost</b><span>Höchstleistungs-Energieplan, solange nanos world läuft" + (z.boost === true ? " · gerade an" : "") + "</span></li>" +
    "<li><b>Höhere Priorität</b><span>Windows gibt dem Spiel mehr Rechenzeit, Discord läuft weiter</span></li>" +
    "<li><b>Sprachaktivierung</b><span>Hält deine Sprechtaste, solange du sprichst</span></li></ul>" +
    (text(z.hinweis) ? '<p class="ls-gelb ls-helfer-hinweis">' + tx(z.hinweis) + "</p>" : "") +
    knopf +
    (hf.installiert ? helferEinstellungen(hf) : "") +
    "</section>"
  );
}

function hinweisBlock() {
  return (
    '<section class="ls-block"><h2 class="ls-titel">Hinweise &amp; Berichte</h2>' +
    '<div class="ls-zeile"><span class="ls-name">Server</span><div class="ls-wert">' +
    '<label class="ls-haken"><input type="checkbox" data-schalter="hinweise"' + (lsLesen("zenaris-hinweise") !== false ? " checked" : "") +
    "><span>Melden, wenn ZENARIS online geht</span></label>" +
    "<small>Windows-Benachrichtigung nach Neustart oder Wartung, solange der Launcher offen oder minimiert ist.</small></div></div>" +
    '<div class="ls-zeile"><span class="ls-name">Abstürze</span><div class="ls-wert">' +
    '<label class="ls-haken"><input type="checkbox" data-schalter="auto"' + (L.auto ? " checked" : "") + "><span>Berichte automatisch senden</span></label>" +
    "<small>Aus, bis du es einschaltest. Gesendet wird nur der Fehlerauszug, ohne Namen und Pfade.</small></div></div></section>" +
    '<p class="ls-meldung" role="status">' + tx(L.meldung) + "</p>"
  );
}

// The one-click block of the recommendations: only for a status that says the launcher
// can write the game's settings and their folder exists.
export function grafikBlock(gr, zeile) {
  if (!gr || gr.faehig !== true || gr.ordner !== true) return "";
  const laeuft = gr.laeuft === true;
  return (
    '<div class="ls-einklick">' +
    "<b>Alles für deinen PC einstellen</b>" +
    "<p>Setzt die Empfehlungen unten in nanos world: DirectX 12, FSR Frame Generation, DLSS-FG aus, Raytracing aus. Deine bisherigen Einstellungen werden vorher gesichert.</p>" +
    (laeuft ? '<p class="ls-gelb ls-spiel-offen">Schließe nanos world zuerst – Einstellungen lassen sich nur ändern, wenn das Spiel aus ist.</p>' : "") +
    '<div class="ls-einklick-knoepfe"><button type="button" class="ls-knopf ls-gold" data-aktion="grafik-anwenden"' + (laeuft ? " disabled" : "") + ">Für meinen PC einstellen</button>" +
    (gr.sicherung === true ? '<button type="button" class="ls-knopf ls-klein" data-aktion="grafik-zurueck">Rückgängig: meine alten Einstellungen</button>' : "") +
    "</div>" +
    '<p class="ls-grafik-zeile">' + tx(zeile) + "</p></div>"
  );
}

// The one-click setting and its undo; each gives the result line.
export async function grafikAnwenden() {
  try {
    const n = await aufruf("grafik_anwenden");
    return "Erledigt: " + String(n) + " Einstellungen gesetzt. Gilt beim nächsten Start von nanos world.";
  } catch (err) {
    const w = fehlerText(err);
    return w === "laeuft" ? "Schließe nanos world zuerst." : "Einstellungen nicht geschrieben: " + w;
  }
}

export async function grafikZurueck() {
  try {
    await aufruf("grafik_rueckgaengig");
    return "Deine alten Einstellungen sind wieder da.";
  } catch (err) {
    const w = fehlerText(err);
    return w === "laeuft" ? "Schließe nanos world zuerst." : "Zurückstellen fehlgeschlagen: " + w;
  }
}

const karte = (farbe, titel, wert, erklaerung) =>
  '<div class="ls-karte ls-' + farbe + '"><span class="ls-karte-titel">' + titel + "</span><b>" + wert + "</b><p>" + erklaerung + "</p></div>";

// The memory card: red under 16 GB, yellow under 24 GB, else green.
export function speicherKarte(gb) {
  if (gb === null || gb === undefined) return "";
  const n = zahl(gb);
  if (gb < 16) {
    return karte("rot", "Arbeitsspeicher", n + " GB – zu wenig",
      "nanos world belegt mit unserem Server 13–14 GB. Unter 16 GB lagert Windows aus: Ruckler und Abstürze. Browser, Discord-Overlay und Aufnahmeprogramme vor dem Spielen schließen, Texturen auf Mittel.");
  }
  if (gb < 24) {
    return karte("gelb", "Arbeitsspeicher", n + " GB – knapp",
      "Das Spiel braucht 13–14 GB. Mit 16 GB liegen im Schnitt etwa 47 statt 56 fps an. Browser und Overlays schließen hilft spürbar.");
  }
  return karte("gruen", "Arbeitsspeicher", n + " GB – reicht", "Genug Luft für Spiel, Discord und Browser.");
}

function empfehlungen() {
  const gb = L.sys ? gbAusBytes(L.sys.ram_gesamt) : null;
  const kerne = L.sys ? ganzeZahl(L.sys.kerne) : null;
  return (
    '<section class="ls-block"><h2 class="ls-titel">Empfohlen für deinen PC</h2>' +
    grafikBlock(L.gr, L.grafikZeile) +
    '<div class="ls-karten">' +
    karte("blau", "Grafik-API", "DirectX 12", "Statt DirectX 11: rund 40 → 60 fps in vollen Szenen.") +
    karte("blau", "Frame Generation", "FSR an · DLSS-FG aus",
      "FSR Frame Generation brachte rund 41 → 76 fps. DLSS Frame Generation stürzte etwa zehnmal öfter ab – lieber FSR nehmen, auch mit NVIDIA-Karte.") +
    karte("blau", "Raytracing", "Aus", "Spart rund ein Viertel der Grafiklast.") +
    karte("grau", "Upscaling", "nach Geschmack", "Bringt in nanos world kaum fps – nur einschalten, wenn die Grafikkarte am Limit ist.") +
    speicherKarte(gb) +
    karte("violett", "Volle Server", kerne !== null ? zahl(kerne) + " Threads" : "Prozessor",
      "Bei vielen Spielern auf einem Fleck bremst der Hauptthread des Prozessors, nicht die Grafikkarte. Dann helfen Sichtweite und Schatten runter mehr als eine kleinere Auflösung.") +
    "</div>" +
    '<p class="ls-fussnote">Einstellen im Spiel unter Einstellungen → Grafik. Richtwerte aus Messungen eines anderen nanos-world-Servers; dein PC kann abweichen.</p>' +
    "</section>"
  );
}

function gesendetListe() {
  const l = lsLesen("zenaris-abs-gesendet");
  return Array.isArray(l) ? l.filter((k) => typeof k === "string") : [];
}

function laeufe() {
  return L.ab && Array.isArray(L.ab.sitzungen) ? L.ab.sitzungen.filter(istObjekt) : [];
}

function laufListe() {
  let koerper;
  if (!L.ab) koerper = '<p class="ls-leise">Logs werden gelesen …</p>';
  else if (L.ab.ordner !== true || laeufe().length === 0) {
    koerper = '<p class="ls-leise">Noch keine Spielprotokolle gefunden. Nach dem ersten Spielen siehst du hier, wie jede Runde geendet hat.</p>';
  } else {
    const gesendet = gesendetListe();
    koerper = laeufe()
      .map((lauf, nr) => {
        const erg = text(lauf.ergebnis);
        const [farbe, titel] = Object.hasOwn(ERGEBNISSE, erg) ? ERGEBNISSE[erg] : ["grau", tx(lauf.ergebnis)];
        const grund = text(lauf.grund);
        const tipp = Object.hasOwn(TIPPS, grund) ? TIPPS[grund] : "";
        let knoepfe = "";
        if (erg === "absturz" || erg === "unsauber") {
          if (text(lauf.auszug)) {
            knoepfe += gesendet.includes(laufSchluessel(lauf))
              ? '<span class="ls-gesendet">Gesendet ✓</span>'
              : '<button type="button" class="ls-knopf ls-klein" data-aktion="bericht" data-nr="' + nr + '">Bericht ansehen &amp; senden</button>';
          }
          if (text(lauf.ereignis)) {
            knoepfe += '<button type="button" class="ls-knopf ls-klein" data-aktion="nachschlagen" data-nr="' + nr + '">Absturz nachschlagen</button>';
          }
        }
        return (
          '<article class="ls-lauf ls-' + farbe + '" data-ergebnis="' + tx(erg) + '">' +
          '<div class="ls-lauf-kopf"><b class="ls-lauf-titel">' + titel + '</b><span class="ls-lauf-zeit">' + esc(relativ(lauf.ende)) + "</span></div>" +
          (text(lauf.text) ? '<p class="ls-lauf-text">' + tx(lauf.text) + "</p>" : "") +
          (tipp ? '<p class="ls-tipp">' + tipp + "</p>" : "") +
          (knoepfe ? '<div class="ls-lauf-knoepfe">' + knoepfe + "</div>" : "") +
          "</article>"
        );
      })
      .join("");
  }
  return '<section class="ls-block"><h2 class="ls-titel">Letzte Spielsitzungen</h2><div class="ls-laeufe">' + koerper + "</div></section>";
}

function zeichnen() {
  const box = inhalt();
  if (!box) return;
  scrollHalten(box, [".ls-spalte"], () => {
    box.innerHTML =
      '<div class="ls-spalten">' +
      '<div class="ls-spalte ls-links">' + systemBlock() + helferKarte() + hinweisBlock() + "</div>" +
      '<div class="ls-spalte ls-rechts">' + empfehlungen() + laufListe() + "</div></div>";
  });
  if (imLauncher()) {
    aufruf("spielberichte", { an: null }).then(
      (an) => {
        L.auto = an === true;
        const h = box.querySelector('[data-schalter="auto"]');
        if (h) h.checked = L.auto;
      },
      () => {},
    );
  }
}

// Only the level bar, against the slider's current value.
function pegelZeigen() {
  const box = inhalt();
  const balken = box && box.querySelector(".ls-pegel-balken");
  if (!balken) return;
  const regler = box.querySelector(".ls-regler");
  const schwelle = regler ? Number(regler.value) : gespeicherteEinstellungen().schwelle;
  const pegel = pegelWert(L.hf);
  balken.style.width = pegel + "%";
  balken.classList.toggle("an", pegel >= schwelle);
}

// ---------------------------------------------------------------- loading and the level timer

let ladeNr = 0;
let uhr = null;
let uhrNr = 0;

function uhrAnhalten() {
  clearTimeout(uhr);
  uhr = null;
  uhrNr += 1;
}

function uhrStellen() {
  uhrAnhalten();
  if (!imLauncher() || !offen()) return;
  const nr = uhrNr;
  uhr = setTimeout(() => pegelTakt(nr), L.hf && L.hf.laeuft ? 150 : 2000);
}

const hfWechsel = (alt, neu) => {
  const za = zustandVon(alt);
  const zn = zustandVon(neu);
  return !alt || alt.laeuft !== neu.laeuft || alt.installiert !== neu.installiert || za.spiel !== zn.spiel || za.test !== zn.test;
};

async function pegelTakt(nr) {
  let neu = null;
  const schreibNr = einstellNr;
  try {
    neu = await aufruf("helfer_status");
  } catch {
    neu = null;
  }
  if (nr !== uhrNr || !offen()) return;
  if (istObjekt(neu)) {
    neu = statusMitEinstellungen(neu, schreibNr);
    const alt = L.hf;
    L.hf = neu;
    if (hfWechsel(alt, neu)) {
      if (!L.fangen) zeichnen();
    } else pegelZeigen();
  }
  uhrStellen();
}

async function lsLaden() {
  const nr = ++ladeNr;
  punktSetzen("leistung", false);
  if (!imLauncher()) {
    zeichnen();
    return;
  }
  const schreibNr = einstellNr;
  const [sys, ab, hf, gr] = await Promise.all(
    ["system_info", "abstuerze", "helfer_status", "grafik_status"].map((n) => aufruf(n).then((w) => (istObjekt(w) ? w : null), () => null)),
  );
  if (nr !== ladeNr) return;
  Object.assign(L, { sys, ab, hf: hf && statusMitEinstellungen(hf, schreibNr), gr, geladen: true });
  const neuester = laeufe()[0];
  if (neuester) lsSchreiben("zenaris-abs-gesehen", laufSchluessel(neuester));
  zeichnen();
  uhrStellen();
  lsAutoSenden();
}

// ---------------------------------------------------------------- crash reports

const unterwegs = new Set();

async function lsSenden(lauf, leise) {
  const k = laufSchluessel(lauf);
  if (gesendetListe().includes(k) || unterwegs.has(k)) return false;
  unterwegs.add(k);
  const ereignis = text(lauf.ereignis);
  const nachricht = (text(lauf.text) || text(lauf.ergebnis)) + (ereignis ? " · Sentry " + ereignis : "") + " · " + text(lauf.datei);
  let ok = false;
  try {
    ok =
      (await aufruf("bericht_fehler", {
        phase: "spiel",
        typ: "nanos-" + (text(lauf.grund) || "absturz"),
        nachricht,
        stack: text(lauf.auszug),
        sprache: navigator.language || "",
      })) === true;
  } catch {
    ok = false;
  } finally {
    unterwegs.delete(k);
  }
  if (ok) lsSchreiben("zenaris-abs-gesendet", [...gesendetListe().filter((x) => x !== k), k].slice(-40));
  if (!leise) {
    L.meldung = ok ? "" : "Senden hat nicht geklappt. Sind Berichte im Konto eingeschaltet und bist du online?";
    zeichnen();
  }
  return ok;
}

// Every crashed run is sent quietly, one after the other, when the player opted in.
async function lsAutoSenden(liste = laeufe()) {
  if (!imLauncher() || liste.length === 0) return;
  let an = false;
  try {
    an = (await aufruf("spielberichte", { an: null })) === true;
  } catch {
    an = false;
  }
  if (!an) return;
  let gesendet = false;
  for (const lauf of liste) {
    if (lauf.ergebnis === "absturz" && (await lsSenden(lauf, true))) gesendet = true;
  }
  if (gesendet && offen() && !L.fangen) zeichnen();
}

function dialogSchliessen() {
  document.querySelectorAll(".ls-dialog-grund").forEach((d) => d.remove());
}

function dialogOeffnen(lauf) {
  dialogSchliessen();
  const fenster = document.getElementById("fenster") || document.body;
  const zeilen = text(lauf.auszug).split("\n");
  const grund = document.createElement("div");
  grund.className = "ls-dialog-grund";
  grund.innerHTML =
    '<div class="ls-dialog" role="dialog" aria-modal="true" aria-label="Absturzbericht">' +
    '<button type="button" class="ls-dialog-zu" aria-label="Schließen">✕</button>' +
    '<h2 class="ls-dialog-kopf">Absturzbericht · ' + esc(relativ(lauf.ende)) + "</h2>" +
    '<b class="ls-dialog-titel">' + (text(lauf.text) ? tx(lauf.text) : "Absturz") + "</b>" +
    "<p>Das geht nur ans Team. Namen deiner Ordner sind vorher entfernt.</p>" +
    '<pre class="ls-auszug">' + tx(lauf.auszug) + "</pre>" +
    '<button type="button" class="ls-knopf ls-gold ls-dialog-senden">An das Team senden</button></div>';
  fenster.appendChild(grund);
  const box = grund.querySelector(".ls-auszug");
  if (zeilen.length > 24) box.scrollTop = (box.scrollHeight * 18) / zeilen.length - 10;
  grund.addEventListener("click", (e) => {
    if (e.target === grund || e.target.closest(".ls-dialog-zu")) grund.remove();
  });
  const senden = grund.querySelector(".ls-dialog-senden");
  senden.addEventListener("click", async () => {
    senden.disabled = true;
    senden.textContent = "Wird gesendet …";
    await lsSenden(lauf, false);
    grund.remove();
  });
}

// ---------------------------------------------------------------- actions

function spaeterLaden(ms) {
  setTimeout(() => {
    if (offen()) lsLaden();
  }, ms);
}

async function aktion(name, knopf) {
  const lauf = laeufe()[Number(knopf.dataset.nr)];
  switch (name) {
    case "installieren":
      if (HERKUNFT.webseite) oeffnen(HERKUNFT.webseite + "/launcher/ZENARIS-Helfer-Setup.exe");
      return;
    case "starten":
      try {
        await aufruf("helfer_starten", { test: false });
        spaeterLaden(800);
      } catch (err) {
        const w = fehlerText(err);
        L.meldung = w === "nicht_installiert" ? "Der Helfer ist nicht installiert." : "Start fehlgeschlagen: " + w;
        zeichnen();
      }
      return;
    case "beenden":
      await aufruf("helfer_stoppen").catch(() => {});
      spaeterLaden(1200);
      return;
    case "mikro":
      await aufruf("helfer_starten", { test: true }).catch(() => {});
      spaeterLaden(700);
      return;
    case "taste":
      L.fangen = true;
      zeichnen();
      return;
    case "grafik-anwenden":
      L.grafikZeile = await grafikAnwenden();
      lsLaden();
      return;
    case "grafik-zurueck":
      L.grafikZeile = await grafikZurueck();
      lsLaden();
      return;
    case "bericht":
      if (lauf) dialogOeffnen(lauf);
      return;
    case "nachschlagen": {
      const id = lauf ? text(lauf.ereignis) : "";
      if (/^[0-9a-f]{32}$/.test(id) && HERKUNFT.nanosWeb) oeffnen(HERKUNFT.nanosWeb + "/crash/" + id);
      return;
    }
  }
}

// Key capture: the next key or mouse press anywhere in the window, before anything else
// sees it; the left press on the capture button itself goes through.
let schlucken = false;

function fangen(e) {
  // A new press starts afresh, whatever became of the last one's release.
  if (e.type === "mousedown") schlucken = false;
  if (!L.fangen) return;
  if (e.type === "mousedown" && e.button === 0 && e.target.closest && e.target.closest('[data-aktion="taste"]')) return;
  e.preventDefault();
  e.stopImmediatePropagation();
  L.fangen = false;
  let code = 0;
  if (e.type === "keydown") {
    if (e.key !== "Escape" && e.code !== "Escape") code = tastenCode(e.code);
  } else {
    schlucken = true;
    code = mausCode(e.button);
  }
  zeichnen();
  if (code) einstellen({ taste: code, gewaehlt: true }).then(() => offen() && !L.fangen && zeichnen());
}

// The click, context menu and release that belong to a captured mouse press.
function nachFang(e) {
  if (!schlucken) return;
  e.preventDefault();
  e.stopImmediatePropagation();
  if (e.type === "click" || e.type === "auxclick") schlucken = false;
  else if (e.type === "mouseup") setTimeout(() => (schlucken = false), 0);
}

function einrichten() {
  const box = inhalt();
  if (!box) return;
  box.textContent = "Wird geprüft …";
  addEventListener("keydown", fangen, true);
  addEventListener("mousedown", fangen, true);
  for (const t of ["mouseup", "click", "auxclick", "contextmenu"]) addEventListener(t, nachFang, true);

  box.addEventListener("click", (e) => {
    const knopf = e.target.closest("[data-aktion]");
    if (knopf && !knopf.disabled) aktion(knopf.dataset.aktion, knopf);
  });
  box.addEventListener("input", (e) => {
    if (!e.target.classList.contains("ls-regler")) return;
    const wert = Number(e.target.value);
    const schwelle = box.querySelector(".ls-schwelle");
    const marke = box.querySelector(".ls-pegel-marke");
    if (schwelle) schwelle.textContent = String(wert);
    if (marke) marke.style.left = wert + "%";
    pegelZeigen();
  });
  box.addEventListener("change", (e) => {
    const el = e.target;
    if (el.classList.contains("ls-regler")) einstellen({ schwelle: Number(el.value) });
    else if (el.dataset.einstellung) einstellen({ [el.dataset.einstellung]: el.checked });
    else if (el.dataset.schalter === "hinweise") lsSchreiben("zenaris-hinweise", el.checked ? null : false);
    else if (el.dataset.schalter === "auto") {
      L.auto = el.checked;
      aufruf("spielberichte", { an: el.checked }).then(
        (an) => an === true && el.checked && lsAutoSenden(),
        () => {},
      );
    }
  });

  // Any other navigation stops the level timer.
  document.addEventListener("click", (e) => {
    const knopf = e.target.closest && e.target.closest(".nav-knopf");
    if (knopf && knopf.dataset.ziel !== "leistung") uhrAnhalten();
  });

  // The player may have run the setup outside: on focus the install state is looked at.
  addEventListener("focus", async () => {
    if (!imLauncher() || !offen() || !L.geladen) return;
    let neu = null;
    const schreibNr = einstellNr;
    try {
      neu = await aufruf("helfer_status");
    } catch {
      return;
    }
    if (!istObjekt(neu) || !offen()) return;
    if (!L.hf || L.hf.installiert !== neu.installiert) {
      L.hf = statusMitEinstellungen(neu, schreibNr);
      if (!L.fangen) zeichnen();
    }
  });

  // 4 s after start: the dot for a new crash, then the automatic sending.
  if (imLauncher()) {
    setTimeout(async () => {
      let ab = null;
      try {
        ab = await aufruf("abstuerze");
      } catch {
        return;
      }
      const liste = istObjekt(ab) && Array.isArray(ab.sitzungen) ? ab.sitzungen.filter(istObjekt) : [];
      const neuester = liste[0];
      if (neuester && neuester.ergebnis === "absturz" && laufSchluessel(neuester) !== lsLesen("zenaris-abs-gesehen") && !offen()) {
        punktSetzen("leistung", true);
      }
      lsAutoSenden(liste);
    }, 4000);
  }
}

// ---------------------------------------------------------------- server-online notice

// Run on every change of the server state: only a change from off to on gives the notice.
teile.serverWechsel = (alt, neu) => {
  if (alt !== false || neu !== true || lsLesen("zenaris-hinweise") === false || !imLauncher()) return;
  aufruf("hinweis_senden", { titel: "ZENARIS ist online", text: "Der Server ist wieder erreichbar – du kannst spielen." }).catch(() => {});
};

teile.leistungLaden = lsLaden;
lader.leistung = lsLaden;

if (typeof document !== "undefined") {
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", einrichten, { once: true });
  else einrichten();
}
