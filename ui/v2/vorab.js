// The download card: the pre-download of the server's game content from the play
// button. While content is missing, being checked or loaded, the play button is the
// download button, a status line sits under it and a small card in the left column; the
// native progress event `vorab` drives them. Before a game start the status is read
// again. The block "Spielinhalte" of the settings popover sets the target folder, the
// parallel downloads, the speed limit and automatic updates.
import { fehlerText, schnittstelle } from "../rahmen/bruecke.js";
import * as R from "./vorab-regeln.js";
import { eckeHolen } from "./ecke.js";
import { drossel } from "../rahmen/stille.js";

// The download state.
const D = {
  zustand: "unbekannt",
  weg: false,
  stand: 0,
  durch: false,
  pfad: null,
  frei: null,
  gesamt: 0,
  roh: 0,
  pakete: 0,
  geladen: 0,
  tempo: 0,
  dateien: 0,
  datei: "",
  pruef: 0,
  geprueft: 0,
  zuPruefen: 0,
  pruefBytes: 0,
  pruefGesamt: 0,
  tempoDateien: 0,
  listeFertig: 0,
  listeGesamt: 0,
  listeBytes: 0,
  listePack: "",
  vorhFertig: 0,
  vorhGesamt: 0,
  vorhDateien: 0,
  update: false,
  auto: true,
  spiel: false,
  manuell: false,
  meldung: "",
  startZeit: 0,
  bewegung: 0,
  langsam: false,
  sig: "",
  neuStart: false,
};

const RUHE = new Set(["fertig", "aus", "unbekannt"]);
const SICHTBAR = new Set(["laeuft", "pause", "prueft"]);
const STOCKT_NACH = 15000;

let k = null; // the frame's context
let knopf = null;
let gesicht = null;
let zeile = null;
let hinweis = null;
let karte = null;
let spalte = null;
let einst = null;
let popover = null;
let pruefLaeuft = false;
let ereignisNr = 0;

const aktiv = () => !RUHE.has(D.zustand);
const text = (v) => (typeof v === "string" ? v : "");

async function befehl(name, argumente) {
  return k.aufruf(name, argumente);
}

function spielZustand() {
  try {
    k.spielZustand();
  } catch (err) {
    console.error("[vorab]", err);
  }
}

function schranke() {
  try {
    return !!k.schranke();
  } catch {
    return false;
  }
}

function hintergrund(werte, dauer) {
  return Promise.resolve(k.fahren({ ...k.ZUSTAND.start, ...werte }, dauer)).catch(() => {});
}

// ---------------------------------------------------------------- status

// Reads the status and settles the state from it.
export async function dlLaden() {
  let a = null;
  let fehler = null;
  try {
    a = await befehl("vorab_stand");
  } catch (err) {
    fehler = fehlerText(err);
  }
  if (!a || typeof a !== "object" || Array.isArray(a)) a = fehler === null ? null : { fehler };
  else if (a.fehler !== undefined && a.fehler !== null) fehler = String(a.fehler);

  if (!a || fehler !== null || typeof a.ziel !== "string" || a.ziel === "") {
    if (a && a.laeuft === true) return dlZeigen();
    if (fehler === "gedrosselt" && D.zustand !== "unbekannt" && D.zustand !== "aus") return;
    D.weg = !a || (fehler !== null && R.istWeg(fehler));
    D.zustand = "aus";
    dlZeigen();
    spielZustand();
    return;
  }

  D.weg = false;
  D.stand = Date.now();
  D.pfad = a.ziel;
  D.frei = typeof a.frei === "number" && Number.isFinite(a.frei) && a.frei >= 0 ? a.frei : null;
  if (a.laeuft === true) {
    D.zustand = D.zustand === "prueft" ? "prueft" : "laeuft";
    return dlZeigen();
  }

  D.gesamt = R.zahlWert(a.fehlt_gepackt);
  D.roh = R.zahlWert(a.fehlt_roh);
  D.pakete = Math.floor(R.zahlWert(a.packs_fehlen));
  D.geladen = 0;
  D.update = a.update === true;
  D.auto = a.auto !== false;
  D.spiel = a.spiel === true;
  const auto = einst && einst.querySelector(".dl-auto");
  if (auto) auto.checked = D.auto;
  const letzte = a.letzte && typeof a.letzte === "object" ? a.letzte : {};
  const phase = text(letzte.phase);
  if (D.pakete === 0) D.zustand = "fertig";
  else if (phase === "pause" || phase === "voll" || phase === "fehler") D.zustand = "pause";
  else D.zustand = "fehlt";
  if (D.pakete > 0 && (phase === "voll" || phase === "fehler")) D.meldung = R.meldungFuer(phase, letzte.text);

  dlZeigen();
  // A missing update loads by itself, unless the player paused or the game runs (then
  // the next five-minute check tries again).
  if (D.zustand === "fehlt" && D.update && D.auto && !D.manuell && !D.spiel) dlStart(false);
  spielZustand();
}

// ---------------------------------------------------------------- start, pause

function zaehlerNull() {
  D.pruef = 0;
  D.geprueft = 0;
  D.zuPruefen = 0;
  D.pruefBytes = 0;
  D.pruefGesamt = 0;
  D.tempoDateien = 0;
  D.listeFertig = 0;
  D.listeGesamt = 0;
  D.listeBytes = 0;
  D.listePack = "";
  D.vorhFertig = 0;
  D.vorhGesamt = 0;
  D.vorhDateien = 0;
  D.datei = "";
}

export async function dlStart(tief) {
  D.meldung = "";
  D.manuell = false;
  const vorher = ereignisNr;
  try {
    await befehl("vorab_start", { tief: !!tief });
  } catch (err) {
    const wort = fehlerText(err);
    if (wort !== "laeuft") {
      D.meldung = R.meldungFuer("", wort);
      return dlZeigen();
    }
  }
  // Progress that arrived before the answer already tells where the run stands.
  if (ereignisNr !== vorher) return;
  D.zustand = "prueft";
  zaehlerNull();
  D.startZeit = D.bewegung = Date.now();
  D.langsam = false;
  D.sig = "";
  hintergrund({ push: 0.08, corona: 1.15, exposure: 1.05 }, 1200);
  dlZeigen();
}

export function dlPause() {
  D.manuell = true;
  befehl("vorab_pause").catch(() => {});
}

// ---------------------------------------------------------------- progress

export function vorabMeldung(m) {
  if (!m || typeof m !== "object" || typeof m.phase !== "string") return;
  ereignisNr += 1;
  const vorher = D.zustand;
  const jetzt = Date.now();
  const z = R.zahlWert;
  switch (m.phase) {
    case "pruefen": {
      const sig = [m.geprueft, m.bytes_geprueft, m.liste_fertig, m.liste_bytes, m.vorhanden_fertig, m.vorhanden_dateien].map(z).join(",");
      if (sig !== D.sig) {
        D.sig = sig;
        D.bewegung = jetzt;
        D.langsam = false;
      }
      D.geprueft = z(m.geprueft);
      D.zuPruefen = z(m.zu_pruefen);
      D.pruefBytes = z(m.bytes_geprueft);
      D.pruefGesamt = z(m.bytes_zu_pruefen);
      D.tempo = z(m.tempo);
      D.tempoDateien = z(m.tempo_dateien);
      D.listeFertig = z(m.liste_fertig);
      D.listeGesamt = z(m.liste_gesamt);
      D.listeBytes = z(m.liste_bytes);
      D.listePack = text(m.pack);
      D.vorhFertig = z(m.vorhanden_fertig);
      D.vorhGesamt = z(m.vorhanden_gesamt);
      D.vorhDateien = z(m.vorhanden_dateien);
      D.datei = text(m.datei);
      if (D.zustand !== "prueft" || !D.startZeit) D.startZeit = D.bewegung = jetzt;
      D.zustand = "prueft";
      let p = 0;
      if (D.pruefGesamt > 0) p = (D.pruefBytes / D.pruefGesamt) * 100;
      else if (D.zuPruefen > 0) p = (D.geprueft / D.zuPruefen) * 100;
      else if (D.vorhGesamt > 0 && D.listeGesamt === 0) p = (D.vorhFertig / D.vorhGesamt) * 100;
      D.pruef = Math.min(99, p);
      break;
    }
    case "laden": {
      const geladen = z(m.geladen);
      if (geladen !== D.geladen || D.zustand !== "laeuft") {
        D.bewegung = jetzt;
        D.langsam = false;
      }
      D.zustand = "laeuft";
      D.geladen = geladen;
      D.gesamt = z(m.gesamt);
      D.tempo = z(m.tempo);
      D.dateien = z(m.dateien_gesamt);
      D.datei = text(m.datei);
      break;
    }
    case "pause":
      D.zustand = "pause";
      D.tempo = 0;
      D.langsam = false;
      if (D.neuStart) {
        D.neuStart = false;
        dlStart(false);
        return;
      }
      hintergrund({}, 900);
      break;
    case "fertig":
      fertigSchritt();
      return;
    case "voll":
    case "fehler":
      D.zustand = m.text === "whitelist" ? "aus" : "pause";
      D.tempo = 0;
      D.meldung = R.meldungFuer(m.phase, m.text);
      break;
    default:
      return;
  }
  // Progress within a phase may wait for the next paint in still mode; a change of phase
  // shows at once.
  if ((m.phase === "pruefen" || m.phase === "laden") && D.zustand === vorher) maler.bald();
  else dlZeigen();
}

async function fertigSchritt() {
  const alt = D.zustand;
  D.zustand = "fertig";
  D.geladen = D.gesamt;
  D.tempo = 0;
  D.langsam = false;
  D.meldung = "";
  if (alt !== "fertig" && alt !== "aus") blitz();
  dlZeigen();
  spielZustand();
  if (alt === "fertig" || alt === "aus") return;
  await hintergrund({ burst: 0.55, exposure: 1.2, corona: 1.3 }, 650);
  hintergrund({}, 1400);
  await dlLaden();
}

function blitz() {
  if (!knopf) return;
  knopf.classList.remove("dl-blitz");
  void knopf.offsetWidth;
  knopf.classList.add("dl-blitz");
}

// ---------------------------------------------------------------- drawing

// In still mode the card repaints every 3 s at most: each repaint composites the whole
// window, and where that is done in software a paint a second would take a third of a
// processor from the download's own hashing and unpacking.
const maler = drossel(malen, 3000);

export function dlZeigen() {
  maler.jetzt();
}

function malen() {
  if (!knopf) return;
  const { gezeigt } = R.prozente(D);
  const fuellung = Math.max(0, Math.min(100, gezeigt)).toFixed(1) + "%";
  const an = aktiv();
  knopf.classList.toggle("dl-aktiv", an);
  if (an) knopf.dataset.dl = D.zustand;
  else delete knopf.dataset.dl;
  knopf.style.setProperty("--dl-fuellung", fuellung);
  gesicht.innerHTML = an ? R.knopfMarkup(D) : "";
  gesicht.hidden = !an;

  const sichtbar = SICHTBAR.has(D.zustand);
  const bereich = knopf.closest(".spielbereich");
  if (bereich) bereich.classList.toggle("dl-laeuft", sichtbar);
  if (bereich) bereich.classList.toggle("dl-aktiv", an);
  spalte.classList.toggle("dl-karte-an", sichtbar);
  karte.hidden = !sichtbar;
  karte.dataset.dl = D.zustand;
  karte.style.setProperty("--dl-fuellung", fuellung);
  karte.querySelector(".dl-karte-titel").textContent = R.kartenTitel(D);
  karte.querySelector(".dl-karte-prozent").textContent = Math.floor(gezeigt) + " %";
  karte.querySelector(".dl-karte-zeile").textContent = sichtbar ? R.kartenZeile(D) : "";
  karte.classList.toggle("dl-stockt", D.langsam);

  if (hinweis) hinweis.classList.toggle("dl-verdeckt", an);
  zeileZeichnen();
}

function zeileZeichnen() {
  if (!zeile) return;
  const html = R.zeileMarkup(D, { schranke: schranke() });
  zeile.hidden = html === "";
  zeile.dataset.dl = D.zustand;
  zeile.innerHTML = html;
}

// ---------------------------------------------------------------- play button

async function klick(e) {
  if (D.durch || D.zustand === "aus") return;
  if (D.zustand === "fertig" && Date.now() - D.stand < 60000) return;
  e.preventDefault();
  e.stopImmediatePropagation();
  if (D.zustand === "fertig" || D.zustand === "unbekannt") {
    if (pruefLaeuft) return;
    pruefLaeuft = true;
    knopf.classList.add("dl-beschaeftigt");
    try {
      await dlLaden();
    } finally {
      pruefLaeuft = false;
      knopf.classList.remove("dl-beschaeftigt");
    }
    if (D.zustand === "fertig" || D.zustand === "aus") {
      D.durch = true;
      try {
        knopf.click();
      } finally {
        D.durch = false;
      }
    } else dlZeigen();
    return;
  }
  if (D.zustand === "fehlt" || D.zustand === "pause") dlStart(false);
  else if (D.zustand === "laeuft" || D.zustand === "prueft") dlPause();
}

// ---------------------------------------------------------------- settings

const EINST_MARKUP =
  '<h3 class="dl-einst-kopf">Spielinhalte</h3>' +
  '<label class="dl-einst-feld"><span>Speicherort (Ordner „Server\\Assets“ von nanos world)</span>' +
  '<input class="dl-ort" type="text" spellcheck="false" autocomplete="off" placeholder="wird über Steam gefunden"></label>' +
  '<div class="dl-einst-links"><button type="button" class="dl-link" data-dl="ort-setzen">Übernehmen</button>' +
  '<button type="button" class="dl-link" data-dl="ort-auto">Automatisch (Steam)</button></div>' +
  '<p class="dl-ort-fehler" hidden></p>' +
  '<label class="dl-einst-wahl"><span>Gleichzeitige Downloads</span><select class="dl-parallel">' +
  '<option value="6">6</option><option value="12" selected>12</option><option value="16">16</option></select></label>' +
  '<label class="dl-einst-kasten"><input class="dl-auto" type="checkbox" checked><span>Updates für Spielinhalte automatisch laden</span></label>' +
  '<label class="dl-einst-wahl"><span>Tempo begrenzen</span><select class="dl-grenze">' +
  '<option value="" selected>unbegrenzt</option><option value="50">50 MB/s</option><option value="20">20 MB/s</option></select></label>';

async function ortSenden(ort) {
  const feld = einst.querySelector(".dl-ort");
  const fehler = einst.querySelector(".dl-ort-fehler");
  fehler.hidden = true;
  try {
    const a = await befehl("vorab_ort", { ort });
    feld.value = a && typeof a.ziel === "string" ? a.ziel : "";
  } catch {
    fehler.textContent = R.ORT_FEHLER;
    fehler.hidden = false;
    return;
  }
  await dlLaden();
}

function wahlSenden() {
  const parallel = Number(einst.querySelector(".dl-parallel").value);
  const grenze = einst.querySelector(".dl-grenze").value;
  befehl("vorab_einstellen", { parallel, grenzeMb: grenze === "" ? null : Number(grenze) }).catch(() => {});
}

function autoSenden() {
  D.auto = einst.querySelector(".dl-auto").checked;
  befehl("vorab_einstellen", { auto: D.auto }).catch(() => {});
  if (D.auto && D.zustand === "fehlt" && D.update) dlStart(false);
}

// Opens the popover beside the left column, with the target folder in the field.
function einstellungenLinks({ fokus = false } = {}) {
  popover.classList.add("links");
  popover.hidden = false;
  einst.querySelector(".dl-ort").value = D.pfad || "";
  einst.querySelector(".dl-ort-fehler").hidden = true;
  if (fokus) {
    einst.querySelector(".dl-auto").checked = D.auto;
    setTimeout(() => einst.querySelector(".dl-ort").focus(), 50);
  }
}

function einstellungenBauen() {
  popover = k.fenster.querySelector("#einstellungen");
  const mehr = popover && popover.querySelector(".popover-mehr");
  if (!mehr) return;
  einst = document.createElement("div");
  einst.className = "dl-einst";
  einst.innerHTML = EINST_MARKUP;
  mehr.append(einst);
  einst.addEventListener("click", (e) => {
    const b = e.target.closest("[data-dl]");
    if (!b) return;
    if (b.dataset.dl === "ort-setzen") {
      const wert = einst.querySelector(".dl-ort").value.trim();
      ortSenden(wert === "" ? null : wert);
    } else if (b.dataset.dl === "ort-auto") ortSenden(null);
  });
  einst.querySelector(".dl-ort").addEventListener("keydown", (e) => {
    if (e.key === "Enter" && !e.isComposing) einst.querySelector('[data-dl="ort-setzen"]').click();
  });
  einst.querySelector(".dl-parallel").addEventListener("change", wahlSenden);
  einst.querySelector(".dl-grenze").addEventListener("change", wahlSenden);
  einst.querySelector(".dl-auto").addEventListener("change", autoSenden);
  // The title bar's gear shows the popover in its usual place; open beside the left
  // column, it moves there instead of closing.
  k.fenster.querySelector("#knopf-einstellungen")?.addEventListener(
    "click",
    (e) => {
      if (!popover.hidden && popover.classList.contains("links")) e.stopImmediatePropagation();
      popover.classList.remove("links");
    },
    true,
  );
}

// ---------------------------------------------------------------- mounting

const ZAHNRAD =
  '<svg viewBox="0 0 24 24" aria-hidden="true"><path d="M12 8.5a3.5 3.5 0 1 0 0 7 3.5 3.5 0 0 0 0-7Zm8.6 4.9-1.9-.4a6.9 6.9 0 0 1-.6 1.5l1.1 1.6-1.7 1.7-1.6-1.1c-.5.3-1 .5-1.5.6l-.4 1.9h-2.4l-.4-1.9a6.9 6.9 0 0 1-1.5-.6l-1.6 1.1-1.7-1.7 1.1-1.6a6.9 6.9 0 0 1-.6-1.5l-1.9-.4v-2.4l1.9-.4c.1-.5.3-1 .6-1.5L4.9 7.6l1.7-1.7 1.6 1.1c.5-.3 1-.5 1.5-.6l.4-1.9h2.4l.4 1.9c.5.1 1 .3 1.5.6l1.6-1.1 1.7 1.7-1.1 1.6c.3.5.5 1 .6 1.5l1.9.4Z"/></svg>';

// The gear in the left column's corner toggles the popover beside the column. Each gear
// shows as pressed while the popover is open in its own place.
function zahnradBauen() {
  const ecke = eckeHolen(k.fenster);
  if (!ecke || !popover) return;
  const rad = document.createElement("button");
  rad.type = "button";
  rad.className = "ecke-knopf ecke-zahnrad";
  rad.title = "Einstellungen";
  rad.setAttribute("aria-label", "Einstellungen der Spielinhalte");
  rad.setAttribute("aria-expanded", "false");
  rad.innerHTML = ZAHNRAD;
  ecke.append(rad);
  rad.addEventListener("click", (e) => {
    e.stopPropagation();
    if (!popover.hidden && popover.classList.contains("links")) popover.hidden = true;
    else einstellungenLinks();
  });
  const titelRad = k.fenster.querySelector("#knopf-einstellungen");
  const folgen = () => {
    const links = !popover.hidden && popover.classList.contains("links");
    rad.setAttribute("aria-expanded", String(links));
    titelRad?.setAttribute("aria-expanded", String(!popover.hidden && !links));
  };
  new MutationObserver(folgen).observe(popover, { attributes: true, attributeFilter: ["hidden", "class"] });
}

function bauen() {
  knopf = k.spielen || k.fenster.querySelector("#spielen");
  spalte = k.fenster.querySelector(".spalte-links");
  if (!knopf || !spalte) return false;
  gesicht = document.createElement("span");
  gesicht.className = "dl-gesicht";
  gesicht.hidden = true;
  knopf.append(gesicht);

  hinweis = knopf.closest(".spielbereich")?.querySelector(".spiel-hinweis") || null;
  zeile = document.createElement("div");
  zeile.className = "dl-zeile";
  zeile.hidden = true;
  zeile.setAttribute("aria-live", "polite");
  (knopf.closest(".spielbereich") || knopf.parentElement).append(zeile);
  zeile.addEventListener("click", (e) => {
    const b = e.target.closest("[data-dl]");
    if (!b) return;
    e.stopPropagation();
    const was = b.dataset.dl;
    if (was === "ort") einstellungenLinks({ fokus: true });
    else if (was === "tief") dlStart(true);
    else if (was === "erneut" || was === "weiter") dlStart(false);
    else if (was === "pause") dlPause();
    else if (was === "neu") {
      // Restart: the pause event starts the run again.
      D.neuStart = true;
      D.langsam = false;
      D.bewegung = Date.now();
      befehl("vorab_pause").catch(() => {});
      dlZeigen();
    }
  });

  karte = document.createElement("section");
  karte.className = "dl-karte";
  karte.hidden = true;
  karte.setAttribute("aria-label", "Download");
  karte.innerHTML =
    '<b class="dl-karte-titel"></b>' +
    '<div class="dl-karte-stand"><div class="dl-balken"><i></i></div><span class="dl-karte-prozent"></span></div>' +
    '<div class="dl-karte-zeile"></div>';
  spalte.insertBefore(karte, spalte.querySelector(".fuss"));
  karte.addEventListener("click", () => k.zeigen("start"));
  einstellungenBauen();
  zahnradBauen();

  knopf.addEventListener("click", klick, true);
  return true;
}

function abonnieren() {
  const s = schnittstelle();
  if (!s || typeof s.listen !== "function") return;
  try {
    Promise.resolve(s.listen("vorab", (e) => vorabMeldung(e && e.payload))).catch(() => {});
  } catch {
    // without the event channel the status reads and timers carry the card
  }
}

function uhren() {
  setInterval(() => {
    if (D.zustand !== "prueft" && D.zustand !== "laeuft") return;
    const stockt = Date.now() - D.bewegung > STOCKT_NACH;
    if (stockt !== D.langsam) {
      D.langsam = stockt;
      dlZeigen();
    } else if (R.nurListe(D) && D.listeGesamt === 0 && D.vorhGesamt === 0) zeileZeichnen();
  }, 1000);
  setInterval(() => {
    if (!document.hidden && D.zustand === "aus" && D.weg) dlLaden();
  }, 60000);
  setInterval(() => {
    if (!document.hidden && (D.zustand === "fertig" || D.zustand === "fehlt") && D.pfad) dlLaden();
  }, 300000);
}

// The download state as the start view and the update flow read it.
function globalSetzen() {
  window.ZN_DL = Object.freeze({
    aktiv: () => aktiv(),
    wartet: () => D.zustand === "fehlt" || D.zustand === "pause",
    fertig: () => D.zustand === "fertig",
    hinweis: () => (D.zustand === "aus" && D.weg ? R.WEG_HINWEIS : ""),
  });
}

// Mounts the card and hooks it to the module's entry points: `vorabStatus` after the
// player is in, `vorabZeichnen` once the gate has decided.
export function vorabBauen(kontext, haken) {
  k = kontext;
  globalSetzen();
  if (!bauen()) return;
  if (!schnittstelle()) {
    // Outside the launcher no command is sent: normal play.
    D.zustand = "aus";
    dlZeigen();
    return;
  }
  abonnieren();
  uhren();
  haken.vorabStatus = () => dlLaden();
  haken.vorabZeichnen = () => dlZeigen();
}
