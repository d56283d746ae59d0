// Whitelist application: the writing room with its chapters, the draft kept on this
// computer and at the portal, the preview and sending, and the status page that follows
// the staff's review (vote, interview, decision) with withdrawing.
import { teile, lader, teil, A } from "../rahmen/teile.js";
import { portal, antwortOk, fehlerText } from "../rahmen/bruecke.js";
import { esc, tx, absatz, ms, tag, zeit, uhrzeit, WOCHE, scrollHalten } from "../rahmen/formate.js";
import { lsLesen, lsSchreiben } from "../rahmen/speicher.js";
import { DISCORD, linkZiel } from "../rahmen/adressen.js";
import { md } from "../rahmen/markdown.js";
import {
  abgemeldet, acpWeg, acpWiederholen, aktuelleAnsicht, ichHolen, oeffnen, punktSetzen, standAuffrischen, zeigen,
} from "../rahmen/rahmen.js";

const ENTWURF = "zenaris-bewerbung-entwurf";
const SPEICHERN_NACH = 4000;

// The view's state at the start and after a sign-out.
const ANFANG = () => ({
  satz: null,
  fragen: [],
  antworten: {},
  kap: 0,
  fehlerKap: {},
  allgemein: [],
  gespeichertUm: 0,
  ungespeichert: false,
  timer: null,
  vorschau: false,
  neu: false,
  sendet: false,
  zurueckFrage: false,
  ladeFehler: "",
  speicherFehler: "",
  zurueckFehler: "",
  lesen: false,
  aenderungen: 0,
});
const B = ANFANG();
let verlaufBasis = null;

const box = () => document.getElementById("bewerbung-inhalt");
const leer = (w) => w === undefined || w === null || w === "";
const zahlOder0 = (w) => (typeof w === "number" && Number.isFinite(w) && w > 0 ? w : 0);

// ---------------------------------------------------------------- measures

// Characters as the player sees them: code points, after CR LF became LF and trimming.
export function zeichen(text) {
  if (typeof text !== "string") return 0;
  return [...text.replace(/\r\n/g, "\n").trim()].length;
}

const istHaken = (f) => f.art === "haken";
const pflicht = (f) => f.pflicht === true;
const hoechstens = (f) => zahlOder0(f.max);
// The field's highest length as the browser counts it (UTF-16 units), so that it holds
// `max` characters as the counter counts them: each character outside the basic plane
// (an emoji) in the text raises it by one. The browser keeps a longer answer that is
// already there (an older draft), which the counter then shows in red.
const zweiEinheiten = (text) => (typeof text === "string" ? (text.match(/[\uD800-\uDBFF][\uDC00-\uDFFF]/g) || []).length : 0);
const einheiten = (f, text) => Math.floor(hoechstens(f)) + zweiEinheiten(text);
const hoechstLaenge = (f, a) => (hoechstens(f) ? ' maxlength="' + einheiten(f, a) + '"' : "");
export const richtwert = (f) => zahlOder0(f.richtwert) || zahlOder0(f.min) || 0;

export function laenge(f, a) {
  return istHaken(f) ? (a === true ? 1 : 0) : zeichen(a);
}

export function komplett(f, a) {
  if (istHaken(f)) return !pflicht(f) || a === true;
  const n = zeichen(a);
  if (hoechstens(f) && n > hoechstens(f)) return false;
  return n > 0 || !pflicht(f);
}

export function erreicht(f, a) {
  if (istHaken(f)) return komplett(f, a);
  const n = zeichen(a);
  return n > 0 && n >= richtwert(f) && komplett(f, a);
}

function anteil(f, a) {
  if (istHaken(f)) return komplett(f, a) ? 1 : 0;
  const n = zeichen(a);
  const r = richtwert(f);
  return r ? Math.min(1, n / r) : n > 0 ? 1 : 0;
}

export function zaehlText(f, a) {
  if (istHaken(f)) return a === true ? "✓" : "offen";
  const n = zeichen(a);
  const r = richtwert(f);
  return r ? n + " / " + r + (erreicht(f, a) ? " ✓" : "") : String(n);
}

const antwort = (f) => B.antworten[f.id];

// ---------------------------------------------------------------- record

function status() {
  const s = B.satz && B.satz.stand && typeof B.satz.stand === "object" ? B.satz.stand.status : null;
  return typeof s === "string" && s ? s : "keine";
}

const staende = () => (B.satz && B.satz.stand && typeof B.satz.stand === "object" ? B.satz.stand : {});

function punktSchluessel() {
  const s = status();
  if (s !== "gespraech" && s !== "angenommen" && s !== "abgelehnt") return "";
  const st = staende();
  return [s, st.seit ?? "", st.termin ?? ""].join("@");
}

function punktGesehen() {
  const k = punktSchluessel();
  if (k) lsSchreiben("bw.punktGesehen", k);
  punktSetzen("bewerbung", false);
}

function punktZeigen() {
  const k = punktSchluessel();
  punktSetzen("bewerbung", !!k && k !== lsLesen("bw.punktGesehen"));
}

const merkmal = () =>
  JSON.stringify([status(), B.satz && B.satz.rolle, B.satz && B.satz.kannBewerben, B.satz && B.satz.mitglied]);

function uebernehmen(daten) {
  if (!daten || typeof daten !== "object") return;
  const vorher = status();
  B.satz = daten;
  // A new application is written against the state it answers; another state ends it.
  if (status() !== vorher) B.neu = false;
  B.fragen = (Array.isArray(daten.fragen) ? daten.fragen : []).filter(
    (f) => f && typeof f === "object" && typeof f.id === "string" && f.id !== "",
  );
  if (A.ich) {
    teil("profilZeigen");
    teil("spielZustand");
  }
  if (aktuelleAnsicht() === "bewerbung") punktGesehen();
  else punktZeigen();
}

// ---------------------------------------------------------------- draft

// Whose answers these are: the local draft serves only the player who wrote it, so that
// on a shared PC the next player never sees (or sends) the last one's text.
const wer = () => (A.ich && A.ich.discord && typeof A.ich.discord.name === "string" ? A.ich.discord.name : undefined);

function lokalSchreiben() {
  lsSchreiben(ENTWURF, { antworten: B.antworten, zeit: Date.now(), kap: B.kap, wer: wer() });
}

// A draft of this player, or one written before drafts named their player.
const lokalVonMir = (lokal) => lokal.wer === undefined || lokal.wer === wer();

// At the switch to signed out the last player's application goes from memory (what was
// not yet at the back end stays in the local draft, for that player only).
function vergessen() {
  clearTimeout(B.timer);
  Object.assign(B, ANFANG());
  zeichnen();
}

function speicherZeile() {
  if (B.speicherFehler) return B.speicherFehler + " · auf diesem PC gesichert";
  if (B.ungespeichert) return "Auf diesem PC gesichert · wird gleich beim Team gespeichert";
  if (B.gespeichertUm) return "Entwurf gesichert " + uhrzeit(B.gespeichertUm) + " · auf diesem PC und beim Team";
  return "Noch nichts geschrieben";
}

function speicherZeileZeigen() {
  const el = document.querySelector(".bw-speicher");
  if (el) el.textContent = speicherZeile();
}

function aendern() {
  B.aenderungen += 1;
  lokalSchreiben();
  B.ungespeichert = true;
  B.speicherFehler = "";
  clearTimeout(B.timer);
  B.timer = setTimeout(speichern, SPEICHERN_NACH);
  speicherZeileZeigen();
}

async function speichern() {
  clearTimeout(B.timer);
  B.timer = null;
  if (!B.ungespeichert || A.acp !== "an" || B.sendet) return;
  const stand = B.aenderungen;
  const runde = A.runde;
  try {
    const a = await portal("POST", "/whitelist/entwurf", { antworten: B.antworten });
    if (runde !== A.runde) return;
    if (antwortOk(a)) {
      if (stand === B.aenderungen) B.ungespeichert = false;
      B.gespeichertUm = ms(a.daten && a.daten.zeit) || Date.now();
      B.speicherFehler = "";
    } else {
      B.speicherFehler = (a && a.daten && typeof a.daten.fehler === "string" && a.daten.fehler) || "Speichern beim Team fehlgeschlagen";
    }
  } catch (err) {
    if (runde !== A.runde || abgemeldet(err)) return;
    B.speicherFehler = "Gerade offline";
    B.timer = setTimeout(speichern, fehlerText(err) === "gedrosselt" ? 15000 : 30000);
  }
  speicherZeileZeigen();
}

// ---------------------------------------------------------------- loading

export async function bewerbungLaden() {
  if (A.acp !== "an") {
    B.satz = null;
    zeichnen();
    return;
  }
  let neuUngespeichert = false;
  const runde = A.runde;
  try {
    const a = await portal("GET", "/whitelist");
    if (runde !== A.runde) return;
    if (!antwortOk(a) || !a.daten || typeof a.daten !== "object") throw new Error("status");
    uebernehmen(a.daten);
    const lokal = lsLesen(ENTWURF);
    const dort = a.daten.entwurf && typeof a.daten.entwurf === "object" ? a.daten.entwurf : null;
    const lokalHat = lokal && typeof lokal === "object" && lokalVonMir(lokal) && lokal.antworten && typeof lokal.antworten === "object" && Object.keys(lokal.antworten).length > 0;
    if (lokalHat && ms(lokal.zeit) > ms(dort && dort.zeit)) {
      B.antworten = { ...lokal.antworten };
      B.kap = Number.isInteger(lokal.kap) ? lokal.kap : 0;
      B.ungespeichert = true;
      neuUngespeichert = true;
    } else if (dort && dort.antworten && typeof dort.antworten === "object" && Object.keys(dort.antworten).length > 0) {
      B.antworten = { ...dort.antworten };
      B.gespeichertUm = ms(dort.zeit);
      B.ungespeichert = false;
    }
    B.kap = Math.max(0, Math.min(B.kap, B.fragen.length - 1));
    B.ladeFehler = "";
  } catch (err) {
    if (runde !== A.runde || abgemeldet(err)) return;
    B.ladeFehler = fehlerText(err) === "gedrosselt" ? "Zu viele Anfragen – in einer Minute erneut." : "Bewerbung gerade nicht erreichbar.";
  }
  zeichnen();
  if (neuUngespeichert) speichern();
}

// ---------------------------------------------------------------- drawing

const knopf = (klasse, text, extra = "") => '<button type="button" class="bw-knopf ' + klasse + '"' + extra + ">" + esc(text) + "</button>";

function karte(titel, text, knopfHtml = "") {
  return '<div class="bw-karte bw-hinweis"><h2>' + esc(titel) + "</h2><p>" + text + "</p>" + knopfHtml + "</div>";
}

export function zeichnen() {
  const el = box();
  if (!el) return;
  scrollHalten(el, [".bw-kapliste", ".bw-vorschau-text", ".bw-regelbox-rahmen"], () => {
    el.innerHTML = inhalt();
  });
}

function inhalt() {
  const weg = acpWeg();
  if (weg === "laedt") return '<p class="leer">Bewerbung wird geladen …</p>';
  if (weg === "weg") {
    return karte(
      "Gerade nicht erreichbar",
      "Die Anmeldung ist gerade nicht erreichbar. Der Launcher versucht es von selbst weiter. Dein Entwurf bleibt auf diesem PC gesichert.",
      knopf("bw-erneut-versuchen", "Erneut versuchen"),
    );
  }
  if (A.acp !== "an") {
    return karte(
      "Erst anmelden",
      "Deine Bewerbung schreibst du hier im Launcher. Melde dich dafür mit Discord an und verknüpfe Steam.",
      knopf("bw-anmelden", "Anmelden"),
    );
  }
  if (B.ladeFehler) return karte("Nicht erreichbar", esc(B.ladeFehler), knopf("bw-laden", "Erneut laden"));
  if (!B.satz) return '<p class="leer">Bewerbung wird geladen …</p>';
  if (B.satz.mitglied === false) {
    return karte(
      "Erst auf den Discord",
      "Das Gespräch und deine Whitelist-Rolle laufen über den ZENARIS-Discord. Tritt bei, danach schreibst du hier deine Bewerbung.",
      knopf("bw-discord", "Discord beitreten"),
    );
  }
  if (B.satz.kannBewerben === true && (status() === "keine" || B.neu)) return B.vorschau ? vorschau() : schreibraum();
  return statusSeite();
}

// ---------------------------------------------------------------- writing room

function kapitelListe() {
  const texte = B.fragen.filter((f) => !istHaken(f));
  const geschrieben = texte.filter((f) => laenge(f, antwort(f)) > 0).length;
  return (
    '<ol class="bw-kapliste">' +
    B.fragen
      .map((f, i) => {
        const a = antwort(f);
        return (
          '<li><button type="button" class="bw-kap" data-i="' + i + '"' + (i === B.kap ? ' aria-current="true"' : "") + ">" +
          '<span class="bw-kap-titel">' + tx(f.titel) + (pflicht(f) ? "" : " <small>freiwillig</small>") + "</span>" +
          '<span class="bw-kap-zahl' + (erreicht(f, a) ? " erreicht" : "") + '">' + esc(zaehlText(f, a)) + "</span>" +
          '<span class="bw-balken"><i style="width:' + Math.round(anteil(f, a) * 100) + '%"></i></span>' +
          (B.fehlerKap[f.id] ? '<span class="bw-kap-fehler" title="' + tx(B.fehlerKap[f.id]) + '">!</span>' : "") +
          "</button></li>"
        );
      })
      .join("") +
    "</ol>" +
    '<p class="bw-summe">' + geschrieben + " von " + texte.length + " Kapiteln geschrieben</p>" +
    knopf("bw-zur-vorschau", "Vorschau & abschicken")
  );
}

function zaehler(f) {
  const a = antwort(f);
  if (istHaken(f)) {
    if (komplett(f, a) && a === true) return '<span class="gruen">✓ bestätigt</span>';
    return pflicht(f) ? "noch nicht bestätigt (nötig)" : "";
  }
  const n = zeichen(a);
  const r = richtwert(f);
  const m = hoechstens(f);
  const klasse = m && n > m ? "rot" : erreicht(f, a) ? "gruen" : "";
  return (
    '<span class="' + klasse + '">' + n + " Zeichen</span>" +
    (r ? " · Richtwert " + r + (erreicht(f, a) ? " ✓" : "") : "") +
    (m ? " · höchstens " + m : "")
  );
}

const istRegelHaken = (f) => istHaken(f) && typeof f.link === "string" && f.link.includes("/regeln");

function feld(f) {
  const a = antwort(f);
  if (f.art === "lang") {
    const werkzeug = [
      ["fett", "B", "Fett (Strg+B)"], ["kursiv", "I", "Kursiv (Strg+I)"], ["ueberschrift", "H", "Überschrift"],
      ["liste", "•", "Liste"], ["zitat", "❝", "Zitat"], ["linie", "―", "Trennlinie"],
    ];
    const leiste =
      '<div class="bw-leiste">' +
      (B.lesen ? "" : werkzeug.map(([w, z, t]) => '<button type="button" class="bw-werkzeug" data-werkzeug="' + w + '" title="' + t + '">' + z + "</button>").join("")) +
      '<button type="button" class="bw-ansicht">' + (B.lesen ? "Schreiben" : "Ansicht") + "</button></div>";
    if (B.lesen) {
      const text = typeof a === "string" && a.trim() ? a : "";
      return leiste + '<div class="bw-gelesen">' + (text ? markdown(text) : '<p class="leer">Noch nichts geschrieben.</p>') + "</div>";
    }
    return (
      leiste +
      '<textarea class="bw-feld bw-lang" spellcheck="true"' + hoechstLaenge(f, a) + ' placeholder="Hier schreiben … **fett**, *kursiv*, # Überschrift, - Liste, &gt; Zitat">' +
      tx(typeof a === "string" ? a : "") + "</textarea>"
    );
  }
  if (istHaken(f)) {
    const regel = istRegelHaken(f);
    const html = regel ? teil("regelwerkHtml") || "" : "";
    return (
      (regel
        ? '<div class="bw-regelbox-rahmen"><div class="regelbox">' + (html || '<p class="leer">Regelwerk wird geladen …</p>') + "</div></div>"
        : "") +
      '<label class="bw-haken"><input type="checkbox" class="bw-feld bw-check"' + (a === true ? " checked" : "") + ">" +
      "<span>" + tx(leer(f.text) ? f.titel : f.text) +
      (regel ? ' <small class="bw-fassung">' + fassungText() + "</small>" : "") +
      "</span></label>"
    );
  }
  return '<input type="text" class="bw-feld bw-kurz"' + hoechstLaenge(f, a) + ' placeholder="Hier schreiben …" value="' + tx(typeof a === "string" ? a : "") + '">';
}

function fassungText() {
  const stand = teil("regelwerkStand");
  return stand ? "Fassung vom " + stand : "";
}

// Long answers through the page's markdown renderer (safe markup whatever the text).
function markdown(text) {
  return md(String(text ?? ""));
}

function schreibraum() {
  if (!B.fragen[B.kap]) {
    return karte("Keine Fragen", "Das Team hat gerade keine Bewerbungsfragen hinterlegt. Bitte später erneut.", knopf("bw-laden", "Erneut laden"));
  }
  const f = B.fragen[B.kap];
  const s = status();
  const ueber =
    s === "abgelehnt" ? '<p class="bw-neuer-versuch">Neuer Versuch nach der Ablehnung</p>' :
    s === "zurueckgezogen" ? '<p class="bw-neuer-versuch">Neue Bewerbung nach dem Zurückziehen</p>' : "";
  return (
    ueber +
    '<div class="bw-raum">' +
    '<aside class="bw-kapitel">' + kapitelListe() + "</aside>" +
    '<section class="bw-editor">' +
    '<p class="bw-kapitel-nr">Kapitel ' + (B.kap + 1) + " von " + B.fragen.length + (pflicht(f) ? " · Pflicht" : " · freiwillig") + "</p>" +
    '<h2 class="bw-titel">' + tx(f.titel) + "</h2>" +
    (!istHaken(f) && !leer(f.text) ? '<p class="bw-hilfe">' + absatz(f.text) + "</p>" : "") +
    '<p class="bw-fehler"' + (B.fehlerKap[f.id] ? "" : " hidden") + ">" + tx(B.fehlerKap[f.id] || "") + "</p>" +
    feld(f) +
    '<div class="bw-fuss"><span class="bw-speicher">' + esc(speicherZeile()) + '</span><span class="bw-zaehler">' + zaehler(f) + "</span></div>" +
    "</section></div>"
  );
}

// Updates counts, bars, summary and counter without redrawing the field.
function messenAktualisieren() {
  const el = box();
  const f = B.fragen[B.kap];
  if (!el || !f) return;
  const liste = el.querySelector(".bw-kapitel");
  if (liste) scrollHalten(liste, [".bw-kapliste"], () => (liste.innerHTML = kapitelListe()));
  const z = el.querySelector(".bw-zaehler");
  if (z) z.innerHTML = zaehler(f);
  const fe = el.querySelector(".bw-fehler");
  if (fe) {
    fe.textContent = B.fehlerKap[f.id] || "";
    fe.hidden = !B.fehlerKap[f.id];
  }
}

function getippt(el) {
  const f = B.fragen[B.kap];
  if (!f) return;
  B.antworten[f.id] = el.type === "checkbox" ? el.checked : el.value;
  if (el.type !== "checkbox" && hoechstens(f)) el.maxLength = einheiten(f, el.value);
  delete B.fehlerKap[f.id];
  messenAktualisieren();
  aendern();
}

// Keeps an insertion within the chapter's highest length in characters: the browser's own
// limit counts an emoji twice, so each insertion gets the room it needs, and what does
// not fit is cut to the characters that do.
function begrenzen(e) {
  const el = e.target;
  const f = B.fragen[B.kap];
  if (!f || el.type === "checkbox" || !hoechstens(f) || !e.inputType.startsWith("insert")) return;
  const neu = e.data ?? e.dataTransfer?.getData("text/plain") ?? (e.inputType === "insertLineBreak" ? "\n" : "");
  const rest = el.value.slice(0, el.selectionStart) + el.value.slice(el.selectionEnd);
  const platz = Math.floor(hoechstens(f)) - [...rest].length;
  const teile = [...neu];
  if (teile.length <= platz) {
    el.maxLength = einheiten(f, rest + neu);
    return;
  }
  e.preventDefault();
  if (platz <= 0 || e.inputType === "insertCompositionText") return;
  el.maxLength = einheiten(f, rest) + platz;
  el.setRangeText(teile.slice(0, platz).join(""), el.selectionStart, el.selectionEnd, "end");
  el.dispatchEvent(new Event("input", { bubbles: true }));
}

function kapitelWaehlen(i) {
  if (!B.fragen[i]) return;
  B.kap = i;
  B.lesen = false;
  lokalSchreiben();
  speichern();
  zeichnen();
  box()?.querySelector(".bw-feld")?.focus();
}

// ---------------------------------------------------------------- toolbar

function zeilenPraefix(feld, neu) {
  const v = feld.value;
  const anfang = v.lastIndexOf("\n", feld.selectionStart - 1) + 1;
  let ende = v.indexOf("\n", Math.max(feld.selectionEnd - (feld.selectionEnd > feld.selectionStart ? 1 : 0), feld.selectionStart));
  if (ende < 0) ende = v.length;
  const zeilen = v
    .slice(anfang, ende)
    .split("\n")
    .map((z) => neu + z.replace(/^(#{1,3} |- |\* |> ?)/, ""));
  const block = zeilen.join("\n");
  feld.value = v.slice(0, anfang) + block + v.slice(ende);
  feld.setSelectionRange(anfang, anfang + block.length);
}

export function werkzeug(feld, art) {
  const v = feld.value;
  const a = feld.selectionStart;
  const e = feld.selectionEnd;
  if (art === "fett" || art === "kursiv") {
    const zeichenfolge = art === "fett" ? "**" : "*";
    const innen = a === e ? "Text" : v.slice(a, e);
    feld.value = v.slice(0, a) + zeichenfolge + innen + zeichenfolge + v.slice(e);
    feld.setSelectionRange(a + zeichenfolge.length, a + zeichenfolge.length + innen.length);
  } else if (art === "ueberschrift") zeilenPraefix(feld, "## ");
  else if (art === "liste") zeilenPraefix(feld, "- ");
  else if (art === "zitat") zeilenPraefix(feld, "> ");
  else if (art === "linie") {
    const amZeilenanfang = a === 0 || v[a - 1] === "\n";
    const einsatz = (amZeilenanfang ? "" : "\n") + "\n---\n\n";
    feld.value = v.slice(0, a) + einsatz + v.slice(e);
    feld.setSelectionRange(a + einsatz.length, a + einsatz.length);
  }
  feld.focus();
  getippt(feld);
}

// ---------------------------------------------------------------- preview and sending

function offeneKapitel() {
  return B.fragen
    .filter((f) => !komplett(f, antwort(f)))
    .map((f) => {
      const a = antwort(f);
      const wort = istHaken(f) ? "bestätigen" : hoechstens(f) && zeichen(a) > hoechstens(f) ? "kürzen" : "schreiben";
      return tx(f.titel) + " " + wort;
    });
}

function vorschau() {
  const offen = offeneKapitel();
  const kurz = B.fragen.filter((f) => !istHaken(f) && komplett(f, antwort(f)) && zeichen(antwort(f)) > 0 && zeichen(antwort(f)) < richtwert(f));
  const name = B.satz.ich && typeof B.satz.ich === "object" && !leer(B.satz.ich.name) ? B.satz.ich.name : "Deine Bewerbung";
  let lage = "";
  if (offen.length) lage += '<p class="bw-offen">Noch nötig: ' + offen.join(", ") + ".</p>";
  if (kurz.length) lage += '<p class="bw-kurz-hinweis">Kürzer als unser Richtwert: ' + kurz.map((f) => tx(f.titel)).join(", ") + ". Du kannst trotzdem abschicken.</p>";
  if (!lage) lage = '<p class="bw-alles-da">Alles da. Nach dem Abschicken kannst du nichts mehr ändern.</p>';
  return (
    '<div class="bw-vorschau">' +
    '<header class="bw-vorschau-kopf"><div><span class="bw-marke">Vorschau · so liest das Team deine Bewerbung</span>' +
    '<h2 class="bw-vorschau-name">' + tx(name) + "</h2></div>" +
    '<div class="bw-knoepfe">' + knopf("bw-weiter", "Weiter schreiben") +
    knopf("bw-abschicken haupt", B.sendet ? "Wird gesendet …" : "Abschicken", offen.length || B.sendet ? " disabled" : "") + "</div></header>" +
    '<div class="bw-vorschau-text">' +
    B.allgemein.map((t) => '<p class="bw-allgemein">' + tx(t) + "</p>").join("") +
    lage +
    B.fragen
      .map((f) => {
        const a = antwort(f);
        let html;
        if (istHaken(f)) html = "<p>" + (a === true ? "Bestätigt" : "nicht bestätigt") + "</p>";
        else if (!(typeof a === "string" && a.trim())) html = '<p class="leer">leer</p>';
        else if (f.art === "lang" || f.format === "markdown") html = markdown(a);
        else html = "<p>" + absatz(a) + "</p>";
        return (
          '<section class="bw-vorschau-kapitel"><h3>' + tx(f.titel) + "</h3>" +
          (B.fehlerKap[f.id] ? '<p class="bw-fehler">' + tx(B.fehlerKap[f.id]) + "</p>" : "") +
          html + "</section>"
        );
      })
      .join("") +
    "</div></div>"
  );
}

async function abschicken() {
  if (B.sendet) return;
  B.sendet = true;
  B.allgemein = [];
  zeichnen();
  const runde = A.runde;
  try {
    const a = await portal("POST", "/whitelist", { antworten: B.antworten });
    if (runde !== A.runde) return;
    if (antwortOk(a) && a.daten && typeof a.daten === "object") {
      lsSchreiben(ENTWURF, null);
      clearTimeout(B.timer);
      Object.assign(B, { antworten: {}, vorschau: false, neu: false, ungespeichert: false, fehlerKap: {}, kap: 0, gespeichertUm: 0 });
      uebernehmen(a.daten);
      B.sendet = false;
      zeichnen();
      await ichHolen(true);
      return;
    }
    const d = a && a.daten && typeof a.daten === "object" ? a.daten : {};
    const liste = Array.isArray(d.liste) ? d.liste : [];
    for (const e of liste) {
      if (e && typeof e === "object" && typeof e.id === "string" && e.id) {
        B.fehlerKap[e.id] = !leer(e.fehler) ? String(e.fehler) : !leer(e.text) ? String(e.text) : "Bitte prüfen";
      } else if (e && typeof e === "object") {
        const t = !leer(e.fehler) ? e.fehler : e.text;
        if (!leer(t)) B.allgemein.push(String(t));
      } else if (!leer(e)) B.allgemein.push(String(e));
    }
    if (liste.length === 0) B.allgemein = [!leer(d.fehler) ? String(d.fehler) : "Abschicken hat nicht geklappt."];
  } catch (err) {
    if (runde !== A.runde) return;
    if (abgemeldet(err)) {
      B.sendet = false;
      return;
    }
    B.allgemein = [fehlerText(err) === "gedrosselt" ? "Kurz warten und erneut abschicken." : "Gerade offline – dein Text ist auf diesem PC gesichert."];
  }
  B.sendet = false;
  zeichnen();
}

// ---------------------------------------------------------------- status page

const SCHRITTE = ["Geschrieben", "Eingereicht", "In Prüfung", "Gespräch", "Entscheidung"];
const ERREICHT = { keine: 0, zurueckgezogen: 0, neu: 1, abstimmung: 2, gespraech: 3, abgelehnt: 4, angenommen: 5 };

function pfad() {
  const s = status();
  const idx = ERREICHT[s] ?? 0;
  const st = staende();
  const ja = zahlOder0(st.ja);
  const noetig = zahlOder0(st.noetig);
  const unter = [
    idx >= 1 && ms(st.seit) ? tag(st.seit) : "",
    idx >= 1 && ms(st.seit) ? zeit(st.seit) : "",
    idx >= 1 ? (idx === 2 && noetig ? ja + " von " + noetig + " Zustimmungen" : idx === 1 ? "liest das Team" : idx > 2 ? "abgeschlossen" : "") : "",
    idx >= 1 ? (idx === 3 ? "jetzt möglich" : idx < 3 ? "auf Discord" : "") : "",
    idx === 5 ? "Rolle gesetzt" : "",
  ];
  return (
    '<ol class="bw-pfad">' +
    SCHRITTE.map((name, i) => {
      let text = name;
      let zeichenText = String(i + 1);
      let klasse = i < idx ? "fertig" : i === idx ? "jetzt" : "";
      if (i < idx) zeichenText = "✓";
      if (i === 4 && idx === 5) text = "Angenommen";
      if (i === 4 && idx === 4) {
        text = "Abgelehnt";
        zeichenText = "✕";
        klasse += " abgelehnt";
      }
      return (
        '<li class="bw-schritt ' + klasse + '"><span class="bw-schritt-zeichen">' + zeichenText + "</span>" +
        '<span class="bw-schritt-name">' + text + "</span>" +
        '<small class="bw-schritt-unter">' + esc(unter[i]) + "</small></li>"
      );
    }).join("") +
    "</ol>"
  );
}

function termin() {
  const st = staende();
  const kanal = leer(st.kanal) ? "Wartebereich Gespräch" : st.kanal;
  const t = ms(st.termin);
  if (!t) {
    return (
      '<div class="bw-termin"><div class="bw-termin-box"><small>Discord</small><b>!</b><small>ohne Termin</small></div>' +
      "<div><h3>Komm in den Kanal, wenn du Zeit hast</h3><p>Kanal: " + tx(kanal) + "</p></div></div>"
    );
  }
  const d = new Date(t);
  const monat = d.toLocaleDateString("de-DE", { month: "short" }).replace(".", "").toUpperCase();
  const wt = WOCHE[d.getDay()];
  return (
    '<div class="bw-termin"><div class="bw-termin-box"><small>' + esc(monat) + "</small><b>" + d.getDate() + "</b><small>" + wt + " · " + uhrzeit(t) + "</small></div>" +
    "<div><h3>" + wt + ", " + tag(t) + " · " + uhrzeit(t) + " Uhr</h3><p>Kanal: " + tx(kanal) + "</p></div></div>"
  );
}

function vorabHaken() {
  const v = lsLesen("bw.vorab") || {};
  const h = (k, t) => '<label class="bw-vorab"><input type="checkbox" data-vorab="' + k + '"' + (v[k] === true ? " checked" : "") + "><span>" + t + "</span></label>";
  return '<div class="bw-vorab-liste"><h4>Vorher kurz prüfen</h4>' + h("mikro", "Mikrofon funktioniert") + h("ptt", "Push-to-Talk eingerichtet") + h("ruhe", "Ruhiger Ort, 15 Minuten Zeit") + "</div>";
}

function hauptkarte() {
  const s = status();
  const st = staende();
  const satz = B.satz;
  const neuKnopf = satz.kannBewerben === true ? knopf("bw-neu haupt", "Neue Bewerbung schreiben") : "";
  if (s === "neu") {
    return (
      '<span class="bw-marke">Als Nächstes</span><h2>Das Team liest deine Bewerbung</h2>' +
      "<p>Du musst nichts tun. Sobald jemand abstimmt, siehst du es hier und als Punkt an „Bewerbung“.</p>" +
      '<p class="bw-ueblich">Üblich: <b>1–3 Tage</b> bis zur Entscheidung über das Gespräch</p>'
    );
  }
  if (s === "abstimmung") {
    const ja = zahlOder0(st.ja);
    const noetig = zahlOder0(st.noetig);
    const rest = Math.max(0, noetig - ja);
    const kopf = !noetig ? "Das Team stimmt ab" : rest === 0 ? "Genug Zustimmungen – die Einladung kommt" : "Noch " + rest + (rest === 1 ? " Zustimmung" : " Zustimmungen") + " bis zur Einladung";
    const punkte = Array.from({ length: Math.min(noetig, 50) }, (_, i) => '<i class="bw-stimme' + (i < ja ? " an" : "") + '"></i>').join("");
    return (
      '<span class="bw-marke">Als Nächstes</span><h2>' + esc(kopf) + "</h2>" +
      (noetig ? '<div class="bw-stimmen">' + punkte + "</div>" : "") +
      "<p>" + (noetig ? "Bei " + noetig + " Zustimmungen lädt dich ein Supporter zum Gespräch auf Discord ein. " : "") +
      "Du bekommst dann eine Nachricht vom Bot und siehst den Termin hier.</p>" +
      '<p class="bw-ueblich">Üblich: <b>innerhalb von 48 h</b></p>'
    );
  }
  if (s === "gespraech") {
    return (
      '<span class="bw-marke">Als Nächstes · Gespräch</span><h2>Du bist zum Gespräch eingeladen</h2>' + termin() + vorabHaken() +
      "<p>Das Gespräch führt ein Supporter auf Discord.</p>" + knopf("bw-discord haupt", "Discord öffnen")
    );
  }
  if (s === "angenommen") {
    return (
      '<span class="bw-marke">Willkommen</span><h2>Du bist auf der Whitelist</h2><p>' +
      (satz.rolle === true ? "Deine Whitelist-Rolle ist gesetzt. Spielen ist frei." : "Angenommen! Die Whitelist-Rolle wird gerade gesetzt, danach ist Spielen frei.") +
      "</p>" + knopf("bw-zum-start haupt", "Zum Start")
    );
  }
  if (s === "abgelehnt") {
    const ab = ms(st.erneutAb);
    return (
      '<span class="bw-marke">Entscheidung</span><h2>Diesmal leider nicht</h2>' +
      (leer(st.grund) ? "" : '<p class="bw-grund">' + absatz(st.grund) + "</p>") +
      (ab > Date.now() ? "<p>Neue Bewerbung möglich ab <b>" + esc(tag(ab)) + "</b></p>" : "<p>Du kannst dich <b>jetzt</b> erneut bewerben</p>") +
      neuKnopf
    );
  }
  if (s === "zurueckgezogen") {
    return '<h2>Zurückgezogen</h2><p>Du hast deine Bewerbung zurückgezogen.</p>' + neuKnopf;
  }
  if (satz.warum === "schon_whitelisted" || satz.warum === "rolle" || satz.rolle === true) {
    return "<h2>Du bist freigeschaltet</h2><p>Dein Konto hat die Whitelist-Rolle. Eine Bewerbung brauchst du nicht.</p>" + knopf("bw-zum-start haupt", "Zum Start");
  }
  if (satz.warum === "gesperrt") {
    return "<h2>Gerade keine Bewerbung möglich</h2><p>Für dein Konto ist eine Bewerbung im Moment gesperrt. Fragen dazu stellst du im Discord.</p>";
  }
  return "<h2>Bewerbung läuft</h2><p>Das Team bearbeitet deine Bewerbung.</p>";
}

function seitenspalte() {
  const verlauf = (Array.isArray(B.satz.verlauf) ? B.satz.verlauf : []).filter((e) => e && typeof e === "object");
  const groesse =
    zahlOder0(B.satz.kapitel) || zahlOder0(B.satz.woerter)
      ? '<p class="bw-groesse">' + zahlOder0(B.satz.kapitel) + " Kapitel · " + zahlOder0(B.satz.woerter) + " Wörter</p>"
      : "";
  if (verlauf.length === 0) {
    const seit = ms(staende().seit);
    return (
      "<h3>Deine Bewerbung</h3>" + (seit ? "<p>seit " + esc(tag(seit)) + "</p>" : "") +
      "<p>Das Team liest sie als Dokument mit Kapiteln. Rückfragen kommen per Discord.</p>"
    );
  }
  if (verlaufBasis === null) verlaufBasis = ms(lsLesen("bw.verlaufGesehen"));
  const sortiert = [...verlauf].sort((a, b) => ms(b.zeit) - ms(a.zeit));
  lsSchreiben("bw.verlaufGesehen", ms(sortiert[0].zeit));
  return (
    '<h3>Verlauf</h3><ol class="bw-verlauf">' +
    sortiert
      .slice(0, 8)
      .map(
        (e) =>
          "<li><small>" + esc(tag(e.zeit) + ", " + uhrzeit(e.zeit)) + "</small> " + tx(e.text) +
          (verlaufBasis && ms(e.zeit) > verlaufBasis ? ' <i class="bw-neu-marke">neu</i>' : "") + "</li>",
      )
      .join("") +
    "</ol>" + groesse
  );
}

function zurueckziehenHtml() {
  if (!["neu", "abstimmung", "gespraech"].includes(status())) return "";
  const fehler = B.zurueckFehler ? '<p class="bw-fehler">' + tx(B.zurueckFehler) + "</p>" : "";
  if (B.zurueckFrage) {
    return (
      '<div class="bw-zurueck frage"><p>Bewerbung wirklich zurückziehen? Deine Antworten sind danach weg.</p>' +
      knopf("bw-zurueck-ja", "Ja, zurückziehen") + knopf("bw-zurueck-nein", "Nein") + "</div>" + fehler
    );
  }
  return '<div class="bw-zurueck">' + knopf("bw-zurueck-frage leise", "Bewerbung zurückziehen") + "</div>" + fehler;
}

function statusSeite() {
  return (
    '<div class="bw-status">' + pfad() +
    '<div class="bw-status-raster"><div class="bw-karte bw-haupt">' + hauptkarte() + zurueckziehenHtml() + "</div>" +
    '<aside class="bw-karte bw-seite">' + seitenspalte() + "</aside></div></div>"
  );
}

async function zurueckziehen() {
  B.zurueckFehler = "";
  const runde = A.runde;
  try {
    const a = await portal("POST", "/whitelist/zurueckziehen");
    if (runde !== A.runde) return;
    if (antwortOk(a) && a.daten && typeof a.daten === "object") {
      B.zurueckFrage = false;
      uebernehmen(a.daten);
    } else {
      B.zurueckFehler = (a && a.daten && !leer(a.daten.fehler) && String(a.daten.fehler)) || "Zurückziehen hat nicht geklappt.";
    }
  } catch (err) {
    if (runde !== A.runde || abgemeldet(err)) return;
    B.zurueckFehler = fehlerText(err) === "gedrosselt" ? "Kurz warten, dann erneut." : "Gerade offline – bitte erneut versuchen.";
  }
  zeichnen();
  ichHolen(true);
}

// ---------------------------------------------------------------- events

function discordOeffnen() {
  const url =
    linkZiel(B.satz && B.satz.einladung) ||
    linkZiel(A.ich && A.ich.links && A.ich.links.discord) ||
    DISCORD;
  if (url) oeffnen(url);
}

function bauen() {
  const el = box();
  if (!el) return;
  el.addEventListener("click", (e) => {
    const k = e.target.closest("button");
    if (!k || k.disabled) return;
    const c = k.classList;
    if (c.contains("bw-kap")) kapitelWaehlen(Number(k.dataset.i));
    else if (c.contains("bw-werkzeug")) {
      const f = el.querySelector(".bw-lang");
      if (f) werkzeug(f, k.dataset.werkzeug);
    } else if (c.contains("bw-ansicht")) {
      B.lesen = !B.lesen;
      zeichnen();
    } else if (c.contains("bw-zur-vorschau")) {
      speichern();
      B.vorschau = true;
      zeichnen();
    } else if (c.contains("bw-weiter")) {
      B.vorschau = false;
      zeichnen();
    } else if (c.contains("bw-abschicken")) abschicken();
    else if (c.contains("bw-laden")) bewerbungLaden();
    else if (c.contains("bw-erneut-versuchen")) acpWiederholen(true);
    else if (c.contains("bw-anmelden")) teil("anmelden");
    else if (c.contains("bw-discord")) discordOeffnen();
    else if (c.contains("bw-zum-start")) {
      standAuffrischen(true);
      zeigen("start");
    } else if (c.contains("bw-neu")) {
      B.neu = true;
      B.kap = 0;
      zeichnen();
    } else if (c.contains("bw-zurueck-frage")) {
      B.zurueckFrage = true;
      zeichnen();
    } else if (c.contains("bw-zurueck-nein")) {
      B.zurueckFrage = false;
      B.zurueckFehler = "";
      zeichnen();
    } else if (c.contains("bw-zurueck-ja")) zurueckziehen();
  });
  el.addEventListener("beforeinput", (e) => {
    if (e.target.classList.contains("bw-feld")) begrenzen(e);
  });
  el.addEventListener("input", (e) => {
    if (e.target.classList.contains("bw-feld")) getippt(e.target);
  });
  el.addEventListener("change", (e) => {
    const t = e.target;
    if (t.classList.contains("bw-check")) getippt(t);
    else if (t.dataset.vorab) {
      const v = lsLesen("bw.vorab") || {};
      lsSchreiben("bw.vorab", { mikro: v.mikro === true, ptt: v.ptt === true, ruhe: v.ruhe === true, [t.dataset.vorab]: t.checked });
    }
  });
  el.addEventListener("keydown", (e) => {
    if (!e.target.classList.contains("bw-lang") || !(e.ctrlKey || e.metaKey)) return;
    const taste = e.key.toLowerCase();
    if (taste !== "b" && taste !== "i") return;
    e.preventDefault();
    werkzeug(e.target, taste === "b" ? "fett" : "kursiv");
  });
  addEventListener("pagehide", () => {
    if (B.ungespeichert) lokalSchreiben();
  });
}

// ---------------------------------------------------------------- operations for the others

teile.bewerbungLaden = bewerbungLaden;
teile.bewerbungZeichnen = zeichnen;
teile.bewerbungPunktGesehen = punktGesehen;
teile.whitelistDaten = () => B.satz;
teile.whitelistUebernehmen = (daten) => {
  const vorher = merkmal();
  uebernehmen(daten);
  return merkmal() !== vorher;
};
teile.bewerbungSchreibt = () => {
  const el = box();
  return B.vorschau || (!!el && el.contains(document.activeElement));
};
teile.regelwerkDa = () => {
  for (const f of document.querySelectorAll(".bw-fassung")) f.textContent = fassungText();
};
lader.bewerbung = () => {
  if (!B.ungespeichert) return bewerbungLaden();
};

if (typeof document !== "undefined") document.addEventListener("zn-konto", (e) => e.detail || vergessen());
bauen();
