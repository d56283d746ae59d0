// Texts and numbers of the download card, as plain functions of the download state: the
// sentences for a stopped run, the German number formats, the remaining time, the short
// file name, the play button's face, the card and the status line under the button.
import { esc } from "../rahmen/formate.js";

const EINS = new Intl.NumberFormat("de-DE", { minimumFractionDigits: 1, maximumFractionDigits: 1 });
const GANZ = new Intl.NumberFormat("de-DE", { maximumFractionDigits: 0 });

// A count or size from the native side: a finite number of at least 0, else 0.
export const zahlWert = (v) => (typeof v === "number" && Number.isFinite(v) && v > 0 ? v : 0);

export const gb = (bytes) => EINS.format(zahlWert(bytes) / 1e9);
export const mb = (bytes) => EINS.format(zahlWert(bytes) / 1e6);
export const anzahl = (n) => GANZ.format(Math.floor(zahlWert(n)));

export const SATZ = {
  voll: "Das Laufwerk ist voll. Mach Platz frei oder wähle einen anderen Speicherort.",
  nanos: "nanos world läuft noch. Bitte schließe das Spiel, dann prüft und ersetzt der Launcher die Spielinhalte.",
  kein_ziel: "nanos world wurde nicht gefunden. Wähle den Ordner „Server\\Assets“ von nanos world.",
  whitelist: "Den Vorab-Download gibt es nach der Whitelist.",
  weg: "Der Download-Server ist gerade nicht erreichbar. Versuch es gleich noch einmal.",
  schein: "Die Download-Freigabe ist abgelaufen. „Erneut versuchen“ holt eine neue.",
  pruefsumme: "Eine Datei kam beschädigt an. „Erneut versuchen“ lädt sie neu, der Rest bleibt.",
  manifest_pack: "Die Dateiliste passte nicht zum Paket. Versuch es in ein paar Minuten noch einmal.",
  ordner: "Dieser Ordner geht nicht. Wähle einen bestehenden Ordner auf einem lokalen Laufwerk.",
  zugriff: "Windows hat das Schreiben einer Datei blockiert (Virenscanner oder nanos offen?). Schließe nanos und versuch es noch einmal.",
  sonst: "Download unterbrochen. „Erneut versuchen“ macht dort weiter, wo er stand.",
};

export const ORT_FEHLER = "Diesen Ordner gibt es nicht. Wähle den Ordner „Server\\Assets“ von nanos world.";
export const WEG_HINWEIS = "Download-Server nicht erreichbar – nanos lädt beim Beitreten, das dauert länger";

// The sentence for a run that ended with `phase` and `text`, or for an error word of
// `vorab_start` (phase empty). The rows are tried from the top.
export function meldungFuer(phase, text) {
  const t = typeof text === "string" ? text : text === null || text === undefined ? "" : String(text);
  // A "voll:" without its own sentence still says why the run stopped.
  if (phase === "voll") return (t.startsWith("voll:") && t.slice(5).trim()) || SATZ.voll;
  if (t === "nanos") return SATZ.nanos;
  if (t.startsWith("gesperrt:")) {
    return t.slice(9).trim() + " Dateien waren gerade belegt (nanos offen?). Schließe nanos und klicke „Erneut versuchen“, der Rest ist schon da.";
  }
  if (t === "kein_ziel") return SATZ.kein_ziel;
  if (t === "whitelist") return SATZ.whitelist;
  if (t === "offline" || t === "spaeter" || t === "basis" || /^(status|Status|datei) [45]\d\d(?!\d)/.test(t)) return SATZ.weg;
  if (t === "schein") return SATZ.schein;
  if (t.startsWith("pruefsumme")) return SATZ.pruefsumme;
  if (t === "manifest_pack") return SATZ.manifest_pack;
  // The engine names a folder it cannot use as "ordner: {reason}".
  if (t === "ordner" || t.startsWith("ordner:")) return SATZ.ordner;
  if (/os error (5|32)(?!\d)|zugriff|access is denied|being used by another process/i.test(t)) return SATZ.zugriff;
  return SATZ.sonst;
}

// The download service counts as away for these status errors.
export function istWeg(fehler) {
  return ["offline", "spaeter", "gedrosselt", "basis", "index", "Status 5", "Status 0"].some((w) => fehler.startsWith(w));
}

// "{m} min" up to an hour, "{h} h {m} min" above; minutes that round to 60 carry into
// the hour.
export function restZeit(sekunden) {
  const s = zahlWert(sekunden);
  if (s > 3600) {
    let h = Math.floor(s / 3600);
    let m = Math.round((s - h * 3600) / 60);
    if (m === 60) {
      h += 1;
      m = 0;
    }
    return h + " h " + m + " min";
  }
  const m = Math.max(1, Math.round(s / 60));
  return m === 60 ? "1 h 0 min" : m + " min";
}

// "pack › last part" of a path; long results keep their first and last 20 characters.
export function kurzname(pfad) {
  const teile = String(pfad ?? "").split("/").filter(Boolean);
  const name = teile.length > 1 ? teile[0] + " › " + teile[teile.length - 1] : teile[0] || "";
  return name.length > 42 ? name.slice(0, 20) + "…" + name.slice(-20) : name;
}

// Download per cent (0..100) and the per cent the button and bar show.
export function prozente(D) {
  const p = D.gesamt > 0 ? Math.min(100, (D.geladen / D.gesamt) * 100) : 0;
  return { p, gezeigt: D.zustand === "prueft" ? D.pruef : p };
}

// While checking, nothing is verified yet: only the list (and the inventory) runs.
export const nurListe = (D) => D.zustand === "prueft" && D.pruefGesamt === 0 && D.zuPruefen === 0;

// Entry of the inventory being listed (1-based, at most the total).
const vorhNr = (D) => Math.min(D.vorhGesamt, D.vorhFertig + 1);

const PFEIL =
  '<svg class="dl-pfeil" viewBox="0 0 24 24" aria-hidden="true"><path d="M11 3h2v10.2l3.6-3.6 1.4 1.4-6 6-6-6 1.4-1.4 3.6 3.6zM5 19h14v2H5z"/></svg>';

// The text of the play button's download face (markup).
export function knopfMarkup(D) {
  const p = Math.floor(prozente(D).p);
  switch (D.zustand) {
    case "fehlt":
      return PFEIL + "<span>" + (D.update ? "Aktualisieren" : "Herunterladen") + "</span>";
    case "laeuft":
      return "<span>Lädt " + p + " %</span>";
    case "pause":
      return "<span>Weiter · " + p + " %</span>";
    case "prueft":
      if (nurListe(D)) {
        if (D.listeGesamt > 0) return "<span>Liste " + anzahl(D.listeFertig) + "/" + anzahl(D.listeGesamt) + "</span>";
        if (D.vorhGesamt > 0) return "<span>Prüft " + anzahl(vorhNr(D)) + "/" + anzahl(D.vorhGesamt) + "</span>";
        return "<span>Liste …</span>";
      }
      return "<span>Prüft " + Math.floor(D.pruef) + " %</span>";
    default:
      return "";
  }
}

export function kartenTitel(D) {
  if (D.zustand === "pause") return "Download pausiert";
  if (D.zustand === "prueft") return "Dateien prüfen";
  if (D.update) return "Spielinhalte werden aktualisiert";
  return "Download läuft";
}

// The card's sub-line (plain text).
export function kartenZeile(D) {
  if (D.zustand === "prueft") {
    if (D.zuPruefen > 0) return "Datei " + anzahl(D.geprueft) + " von " + anzahl(D.zuPruefen) + (D.datei ? " · " + kurzname(D.datei) : "");
    if (D.listeGesamt > 0) return "Liste " + anzahl(D.listeFertig) + " von " + anzahl(D.listeGesamt) + " · " + mb(D.listeBytes) + " MB";
    if (D.vorhGesamt > 0) return "Vorhandene Dateien · Paket " + anzahl(vorhNr(D)) + " von " + anzahl(D.vorhGesamt);
    return "Liste wird geladen";
  }
  let zeile = gb(D.geladen) + " von " + gb(D.gesamt) + " GB";
  if (D.zustand === "laeuft") zeile += " · " + mb(D.tempo) + " MB/s" + (D.datei ? " · " + kurzname(D.datei) : "");
  return zeile;
}

const knopf = (aktion, text) => '<button type="button" class="dl-link" data-dl="' + aktion + '">' + esc(text) + "</button>";
const teil = (html, klasse = "") => '<span class="dl-teil' + (klasse ? " " + klasse : "") + '">' + html + "</span>";

// Free space on the target's drive; tight when it barely holds what is missing.
function freiTeil(D) {
  if (D.frei === null) return "";
  const eng = D.frei < D.roh * 1.05 + 1e9;
  const laufwerk = /^[A-Za-z]:/.test(D.pfad || "") ? " auf " + esc(D.pfad.slice(0, 2).toUpperCase()) : "";
  return teil("<b>" + gb(D.frei) + " GB</b> frei" + laufwerk, eng ? "dl-frei dl-eng" : "dl-frei");
}

function stockTeil(D) {
  if (!D.langsam) return "";
  if (D.zustand === "prueft" && nurListe(D) && D.listeGesamt === 0 && D.vorhGesamt > 0) {
    return teil("Großer Ordner wird geprüft – läuft weiter", "dl-stockt");
  }
  if (D.zustand === "prueft" && D.zuPruefen > 0) return teil("Große Datei wird geprüft – läuft weiter", "dl-stockt");
  return teil("Server antwortet langsam – läuft weiter", "dl-stockt") + knopf("neu", "Neu versuchen");
}

// What the barrier leaves of the line: a player who may not play yet loads ahead.
function schrankenZeile(D) {
  if (D.zustand === "fehlt") {
    return teil("Lade das Spiel schon jetzt – spielen kannst du, sobald deine Bewerbung angenommen ist") +
      teil("<b>" + gb(D.gesamt) + " GB</b>");
  }
  return teil("Spiel wird schon geladen – spielen kannst du, sobald deine Bewerbung angenommen ist") +
    (D.zustand === "laeuft" && D.tempo > 0 ? teil(mb(D.tempo) + " MB/s") : "");
}

// The status line under the play button (markup); empty while nothing is active.
// `schranke`: the page's play barrier is set; `jetzt`: the clock in ms.
export function zeileMarkup(D, { schranke = false, jetzt = Date.now() } = {}) {
  const z = D.zustand;
  if (z !== "fehlt" && z !== "laeuft" && z !== "pause" && z !== "prueft") return "";
  if (schranke && !D.meldung && (z === "fehlt" || z === "laeuft" || z === "prueft")) return schrankenZeile(D);
  if (D.meldung && (z === "pause" || z === "fehlt")) {
    return teil(esc(D.meldung), "dl-satz") + knopf("erneut", "Erneut versuchen") + knopf("ort", "Speicherort");
  }
  if (z === "fehlt" && D.update) {
    const groesse = D.gesamt < 1e9 ? Math.max(1, Math.round(D.gesamt / 1e6)) + " MB" : gb(D.gesamt) + " GB";
    return teil("<b>Update für Spielinhalte</b> · " + anzahl(D.pakete) + (D.pakete === 1 ? " Paket" : " Pakete") + " · " + groesse) +
      knopf("ort", "Speicherort");
  }
  if (z === "fehlt") {
    return teil(anzahl(D.pakete) + " Pakete · " + gb(D.gesamt) + " GB laden · " + gb(D.roh) + " GB auf der Platte") +
      freiTeil(D) + knopf("ort", "Speicherort") + knopf("tief", "Dateien prüfen");
  }
  if (z === "laeuft") {
    const rest = D.tempo > 0 ? restZeit((D.gesamt - D.geladen) / D.tempo) : "…";
    return stockTeil(D) + teil(mb(D.tempo) + " MB/s") + teil("noch " + rest) +
      (D.langsam ? "" : teil(gb(D.geladen) + " von " + gb(D.gesamt) + " GB") + (D.datei ? teil(esc(kurzname(D.datei)), "dl-datei") : "")) +
      knopf("pause", "Pausieren");
  }
  if (z === "pause") {
    return teil("Pausiert" + (D.gesamt > 0 ? " · " + gb(D.geladen) + " von " + gb(D.gesamt) + " GB" : " · Prüfung geht beim Fortsetzen dort weiter")) +
      knopf("weiter", "Fortsetzen") + freiTeil(D) + knopf("ort", "Speicherort");
  }
  // Checking.
  if (D.pruefGesamt > 0) {
    return stockTeil(D) + teil("Prüfe · Datei " + anzahl(D.geprueft) + " von " + anzahl(D.zuPruefen)) +
      (D.tempoDateien > 0 ? teil(anzahl(D.tempoDateien) + "/s") : "") +
      (D.langsam || !D.datei ? "" : teil(esc(kurzname(D.datei)), "dl-datei")) + knopf("pause", "Pausieren");
  }
  if (D.listeGesamt > 0) {
    return stockTeil(D) + teil("Lade die Liste · Paket " + anzahl(D.listeFertig) + " von " + anzahl(D.listeGesamt) + " · " + mb(D.listeBytes) + " MB") +
      (D.langsam || !D.listePack ? "" : teil(esc(D.listePack), "dl-datei")) + knopf("pause", "Pausieren");
  }
  if (D.vorhGesamt > 0) {
    return stockTeil(D) + teil("Prüfe vorhandene Dateien · Paket " + anzahl(vorhNr(D)) + " von " + anzahl(D.vorhGesamt) + " · " + anzahl(D.vorhDateien) + " Dateien") +
      knopf("pause", "Pausieren");
  }
  const sekunden = D.startZeit ? Math.max(0, Math.floor((jetzt - D.startZeit) / 1000)) : 0;
  return stockTeil(D) + teil("Lade die Liste der Spielinhalte · " + sekunden + " s");
}
