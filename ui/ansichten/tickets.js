// Tickets view: the support desk. One ticket lives in the Discord ticket channel, the
// portal, the launcher and the game at once; the portal service is the source. Two modes:
// an overview with two cards ("wahl") and the list with a detail panel ("liste"); the
// form for a new ticket opens over the view. Pictures are shrunk to JPEG in the page.
import { teile, lader, A } from "../rahmen/teile.js";
import { aufruf, portal, fehlerText, fehlerMelden } from "../rahmen/bruecke.js";
import { esc, tx, absatz, sichereUrl, sicheresBild, ms, tag, zeit } from "../rahmen/formate.js";
import { abgemeldet, aktuelleAnsicht, oeffnen, punktSetzen } from "../rahmen/rahmen.js";

// ---------------------------------------------------------------- state (memory only)

const T = {
  tickets: [],
  kategorien: [],
  portal: false, // the list came from the portal (not the older list of the game)
  geladen: false,
  gewaehlt: null,
  reiter: "offen",
  entwuerfe: {}, // reply drafts by ticket id
  kennungen: {}, // request key of the pending reply by ticket id
  bild: null, // reply picture {name, daten}
  gruppenOffen: new Set(),
  form: null, // {kategorie, betreff, text, bild, kennung, meldung, fehler, sendet}
  ungelesen: 0, // unread count last reported
  sendet: false,
  gelesenUm: {}, // ticket id -> time it was marked read
  neuMarke: new Set(), // tickets that were unread when loaded: their "Neu" divider stays
  modus: "wahl",
  katOffen: false,
  formVon: "wahl",
  leer: null, // sentence of the signed-out or unreachable list
  antwortFehler: {}, // plain sentence of the last failed send by ticket id
  oeffnenFehler: {},
};

let wurzel = null;
const $ = (sel) => wurzel && wurzel.querySelector(sel);

// ---------------------------------------------------------------- small rules

const STUFEN = [
  [1600, 0.82],
  [1280, 0.75],
  [1024, 0.7],
  [800, 0.65],
];
export const BILD_GRENZE = 800000;

// A request key: a random UUID version 4, else time and random letters in base 36.
export function neueKennung() {
  if (typeof crypto !== "undefined" && typeof crypto.randomUUID === "function") return crypto.randomUUID();
  let zufall = "";
  while (zufall.length < 8) zufall += Math.random().toString(36).slice(2);
  return Date.now().toString(36) + zufall.slice(0, 8);
}

// Age of a message: minutes under an hour, hours under a day, else day.month.
export function alter(wert, jetzt = Date.now()) {
  const t = ms(wert);
  if (!t) return "";
  const s = (jetzt - t) / 1000;
  if (s < 3600) return "vor " + Math.max(1, Math.round(s / 60)) + " min";
  if (s < 86400) return "vor " + Math.round(s / 3600) + " h";
  return tag(t);
}

const SAETZE = [
  [["sperre"], "Du darfst gerade keine Tickets eröffnen (Ticketsperre). Für einen Entbannungsantrag geht es trotzdem."],
  [["nicht im ZENARIS-Discord"], "Du bist nicht im ZENARIS-Discord. Tritt bei und versuch es noch mal."],
  [["zu groß"], "Das Bild ist zu groß. Nimm ein kleineres."],
  [["geschlossen"], "Das Ticket ist geschlossen. Öffne es erst wieder."],
  [["archiviert"], "Das Ticket ist archiviert. Eröffne bitte ein neues."],
  [["erreichbar", "Bot", "intern", "502", "503"], "Das hat gerade nicht geklappt. Versuch es gleich noch mal."],
];

// The plain sentence for a failure text; anything unknown is shown as it stands.
export function klarSatz(text) {
  const t = String(text ?? "");
  const klein = t.toLowerCase();
  for (const [woerter, satz] of SAETZE) {
    if (woerter.some((w) => klein.includes(w.toLowerCase()))) return satz;
  }
  return t;
}

const KATEGORIEN = {
  allgemein: ["blau", "frage"],
  technisch: ["gelb", "zahnrad"],
  spielerbeschwerde: ["rot", "person"],
  teambeschwerde: ["violett", "krone"],
  shop: ["gold", "tasche"],
  entbannung: ["gruen", "waage"],
  sonstiges: ["grau", "birne"],
  bewerbungen: ["blau", "dokument"],
};

// Colour and icon by the word after the key's prefix word; unknown keys: violet, bulb.
export function kategorieArt(schluessel) {
  const k = typeof schluessel === "string" ? schluessel : "";
  const wort = k.includes("-") ? k.slice(k.indexOf("-") + 1) : k;
  return Object.hasOwn(KATEGORIEN, wort) ? KATEGORIEN[wort] : ["violett", "birne"];
}

const ICONS = {
  frage: '<circle cx="12" cy="12" r="9"/><path d="M9.5 9.5a2.5 2.5 0 1 1 3.5 2.3c-.7.3-1 .8-1 1.5v.7M12 17h.01"/>',
  zahnrad: '<circle cx="12" cy="12" r="3"/><path d="M12 2.8v2.4M12 18.8v2.4M2.8 12h2.4M18.8 12h2.4M5.5 5.5l1.7 1.7M16.8 16.8l1.7 1.7M5.5 18.5l1.7-1.7M16.8 7.2l1.7-1.7"/><circle cx="12" cy="12" r="6.5"/>',
  person: '<circle cx="12" cy="8" r="3.6"/><path d="M4.5 20c1.2-3.8 4-5.6 7.5-5.6s6.3 1.8 7.5 5.6"/>',
  krone: '<path d="M4 17h16l1-10-5 4-4-6-4 6-5-4z"/><path d="M5 20h14"/>',
  tasche: '<path d="M5 8h14l-1 12H6z"/><path d="M9 8V6.5a3 3 0 0 1 6 0V8"/>',
  waage: '<path d="M12 4v16M7 20h10M5 7h14"/><path d="M5 7l-3 6h6zM19 7l-3 6h6z"/>',
  birne: '<path d="M9 18h6M10 21h4"/><path d="M12 3a6 6 0 0 0-3.5 10.9c.6.5 1 1.2 1 2.1h5c0-.9.4-1.6 1-2.1A6 6 0 0 0 12 3z"/>',
  dokument: '<path d="M7 3h7l4 4v14H7z"/><path d="M14 3v4h4M9.5 12h6M9.5 15.5h6"/>',
  bild: '<rect x="3" y="5" width="18" height="14" rx="2"/><circle cx="9" cy="10" r="1.8"/><path d="M21 16l-5-5-8 8"/>',
  info: '<circle cx="12" cy="12" r="9"/><path d="M12 11v6M12 7.5h.01"/>',
  zurueck: '<path d="M15 5l-7 7 7 7"/>',
  plus: '<path d="M12 5v14M5 12h14"/>',
  senden: '<path d="M4 12l16-8-6 16-2.5-6.5z"/>',
};
const icon = (name) =>
  '<svg class="tk-icon" viewBox="0 0 24 24" aria-hidden="true" fill="none" stroke="currentColor" stroke-width="1.7" stroke-linecap="round" stroke-linejoin="round">' +
  (ICONS[name] || ICONS.birne) + "</svg>";

function kategorie(schluessel) {
  return T.kategorien.find((k) => k.key === schluessel) || null;
}
const kategorieName = (schluessel) => {
  const k = kategorie(schluessel);
  return k && k.label ? k.label : String(schluessel ?? "");
};

export function statusChip(status) {
  if (status === "in_arbeit" || status === "in Bearbeitung") return ["In Arbeit", "blau"];
  if (status === "erledigt") return ["Erledigt", "grau"];
  return ["Offen", "rot"];
}
const chip = ([text, farbe]) => '<span class="tk-chip tk-' + farbe + '">' + esc(text) + "</span>";
const herkunftTag = (t) => chip(t.herkunft === "spiel" ? ["Spiel", "violett"] : ["Discord", "blau"]);
const rangGold = (rang) => /owner|admin|moderator/i.test(String(rang ?? ""));

// ---------------------------------------------------------------- data in

const istObjekt = (x) => x !== null && typeof x === "object" && !Array.isArray(x);
const text = (x) => (typeof x === "string" ? x : typeof x === "number" ? String(x) : "");

function anhaengeLesen(liste) {
  return (Array.isArray(liste) ? liste : []).filter(istObjekt).map((a) => ({ bild: a.bild === true, url: text(a.url), name: text(a.name) }));
}

function nachrichtLesen(n) {
  return {
    art: n.art === "spieler" || n.art === "team" || n.art === "system" ? n.art : "team",
    name: text(n.name),
    rang: text(n.rang),
    avatar: text(n.avatar),
    text: text(n.text),
    zeit: n.zeit,
    ursprung: text(n.ursprung),
    anhaenge: anhaengeLesen(n.anhaenge),
  };
}

function ticketLesen(t) {
  const status = text(t.status);
  return {
    id: text(t.id),
    nummer: text(t.nummer) || text(t.id),
    titel: text(t.titel),
    kategorie: text(t.kategorie),
    status,
    offen: typeof t.offen === "boolean" ? t.offen : status !== "erledigt",
    ungelesen: t.ungelesen === true,
    herkunft: t.herkunft === "spiel" ? "spiel" : "discord",
    ausSpiel: text(t.ausSpiel),
    kanal: text(t.kanal),
    bearbeiter: istObjekt(t.bearbeiter) && text(t.bearbeiter.name) ? { name: text(t.bearbeiter.name), rang: text(t.bearbeiter.rang), avatar: text(t.bearbeiter.avatar) } : null,
    kannOeffnen: t.kannOeffnen === true,
    aktualisiert: t.aktualisiert,
    erstellt: t.erstellt,
    verlauf: (Array.isArray(t.verlauf) ? t.verlauf : []).filter(istObjekt).map(nachrichtLesen),
    alt: false,
  };
}

// The older read-only list of game reports (command `tickets`).
function altLesen(t) {
  const status = text(t.status);
  const verlauf = (Array.isArray(t.verlauf) ? t.verlauf : []).filter(istObjekt).map((n) => ({
    art: n.team === true ? "team" : "spieler", name: text(n.von), rang: "", avatar: "", text: text(n.text), zeit: n.zeit, ursprung: "spiel", anhaenge: [],
  }));
  return {
    id: "alt-" + text(t.id), nummer: text(t.id), titel: text(t.titel), kategorie: "", status, offen: status !== "erledigt", ungelesen: false,
    herkunft: "spiel", ausSpiel: "", kanal: "", bearbeiter: null, kannOeffnen: false, aktualisiert: verlauf.length ? verlauf.at(-1).zeit : 0,
    erstellt: verlauf.length ? verlauf[0].zeit : 0, verlauf, alt: true,
  };
}

// ---------------------------------------------------------------- helpers

const angemeldet = () => A.acp === "an";
const sichtbar = () => aktuelleAnsicht() === "tickets";
const gewaehltesTicket = () => T.tickets.find((t) => t.id === T.gewaehlt) || null;
const geaendert = (t) => ms(t.aktualisiert) || ms(t.erstellt);

function letzteNachricht(t) {
  for (let i = t.verlauf.length - 1; i >= 0; i--) if (t.verlauf[i].art !== "system") return t.verlauf[i];
  return null;
}

function sortiert(liste) {
  return liste.slice().sort((a, b) => (b.ungelesen ? 1 : 0) - (a.ungelesen ? 1 : 0) || geaendert(b) - geaendert(a));
}

function punkt(an, zahl) {
  punktSetzen("tickets", an, zahl);
}

// A failure as text: the command's error word, or the service's own text.
async function senden(pfad, daten) {
  let antwort;
  try {
    antwort = await portal("POST", pfad, daten);
  } catch (err) {
    return { ok: false, fehler: fehlerText(err), err };
  }
  const d = antwort && antwort.daten;
  if (antwort && antwort.status === 200 && !(istObjekt(d) && d.ok === false)) return { ok: true, daten: istObjekt(d) ? d : {} };
  return { ok: false, fehler: istObjekt(d) && typeof d.fehler === "string" && d.fehler ? d.fehler : "nicht erreichbar" };
}

// ---------------------------------------------------------------- loading

let ladeNr = 0;

export async function ticketsLaden() {
  if (!angemeldet()) return;
  const start = Date.now();
  const nr = ++ladeNr;
  let antwort = null;
  let fehler = null;
  try {
    antwort = await portal("GET", "/tickets");
  } catch (err) {
    fehler = err;
  }
  if (nr !== ladeNr) return;
  if (fehler && abgemeldet(fehler)) return abgemeldetZeigen();
  const d = antwort && antwort.daten;
  const portalOk = !fehler && antwort && antwort.status === 200 && istObjekt(d) && d.ok !== false && Array.isArray(d.tickets);
  if (portalOk) {
    T.tickets = d.tickets.filter((t) => istObjekt(t) && text(t.id)).map(ticketLesen);
    T.kategorien = (Array.isArray(d.kategorien) ? d.kategorien : [])
      .filter((k) => istObjekt(k) && text(k.key))
      .map((k) => ({ key: text(k.key), label: text(k.label), beschreibung: text(k.beschreibung) }));
    T.portal = true;
  } else {
    let alt;
    try {
      alt = await aufruf("tickets");
    } catch (err) {
      if (nr !== ladeNr) return;
      if (abgemeldet(err)) return abgemeldetZeigen();
      if (!T.geladen || T.tickets.length === 0) {
        T.leer = "Tickets gerade nicht erreichbar – gleich erneut.";
        T.gewaehlt = null;
        zeichnen();
      }
      return;
    }
    if (nr !== ladeNr) return;
    const liste = Array.isArray(alt) ? alt : istObjekt(alt) && Array.isArray(alt.tickets) ? alt.tickets : [];
    T.tickets = liste.filter((t) => istObjekt(t) && text(t.id)).map(altLesen);
    T.kategorien = [];
    T.portal = false;
  }
  T.geladen = true;
  T.leer = null;
  for (const t of T.tickets) {
    if (t.ungelesen && T.gelesenUm[t.id] >= start) t.ungelesen = false;
  }
  T.neuMarke = new Set(T.tickets.filter((t) => t.ungelesen).map((t) => t.id));
  if (T.portal) {
    T.ungelesen = T.tickets.filter((t) => t.ungelesen).length;
    punkt(T.ungelesen > 0);
  }
  if (!gewaehltesTicket()) {
    const erstes = sortiert(T.tickets.filter((t) => t.offen))[0] || sortiert(T.tickets)[0] || null;
    T.gewaehlt = erstes ? erstes.id : null;
  }
  zeichnen();
  gelesenMelden();
}

function abgemeldetZeigen() {
  ticketsLeer("Melde dich an, um deine Tickets zu sehen.");
}

// Signed out or unreachable: the list shows the sentence, the detail is empty; a load
// still on its way is dropped.
export function ticketsLeer(satz) {
  ladeNr += 1;
  T.tickets = [];
  T.kategorien = [];
  T.portal = false;
  T.geladen = false;
  T.gewaehlt = null;
  T.leer = String(satz ?? "");
  T.ungelesen = 0;
  punkt(false);
  zeichnen();
}

// At the switch to signed out the last player's drafts go: reply texts, a reply picture,
// a new ticket being written, and what the view remembered of that player's tickets.
function vergessen() {
  Object.assign(T, {
    entwuerfe: {}, kennungen: {}, bild: null, form: null, katOffen: false, sendet: false,
    gelesenUm: {}, neuMarke: new Set(), gruppenOffen: new Set(), antwortFehler: {}, oeffnenFehler: {},
  });
  formZeichnen();
}

// Reports the selected ticket as read: only unread "dc-" tickets while the view shows
// its reader (the list mode; the overview shows no ticket).
async function gelesenMelden() {
  const t = gewaehltesTicket();
  if (!t || !t.ungelesen || !t.id.startsWith("dc-") || !sichtbar() || T.modus !== "liste") return;
  T.gelesenUm[t.id] = Date.now();
  const runde = A.runde;
  let antwort;
  try {
    antwort = await portal("POST", "/tickets/gelesen", { id: t.id });
  } catch (err) {
    if (runde === A.runde && abgemeldet(err)) abgemeldetZeigen();
    return;
  }
  if (runde !== A.runde) return;
  const d = antwort && antwort.daten;
  if (!antwort || antwort.status !== 200 || !istObjekt(d)) return;
  if (typeof d.ungelesen === "number" && Number.isFinite(d.ungelesen)) {
    T.ungelesen = Math.max(0, d.ungelesen);
    punkt(T.ungelesen > 0);
  }
  t.ungelesen = false;
  listeZeichnen();
  wahlZeichnen();
}

// ---------------------------------------------------------------- drawing

function zeichnen() {
  if (!wurzel) return;
  wurzel.dataset.modus = T.modus;
  wahlZeichnen();
  listeZeichnen();
  detailZeichnen();
  // An open form survives reloads as it stands (the caret stays where the player types).
  const form = $(".tk-form");
  if (form && (!!T.form === form.hidden || (T.form && T.katOffen))) formZeichnen();
}

function wahlZeichnen() {
  const box = $(".tk-wahl-karten");
  if (!box) return;
  const an = angemeldet();
  const kannNeu = an && T.portal && T.kategorien.length > 0;
  const offen = T.tickets.filter((t) => t.offen).length;
  const neu = T.tickets.some((t) => t.ungelesen);
  const juengstes = T.tickets.slice().sort((a, b) => geaendert(b) - geaendert(a))[0];
  box.innerHTML =
    '<button type="button" class="tk-wahlkarte tk-wahl-neu" data-tk="wahl-neu"' + (kannNeu ? "" : " disabled") + ">" +
    '<span class="tk-wahl-icon">' + icon("plus") + "</span>" +
    "<b>Ticket eröffnen</b><small>" +
    esc(kannNeu ? "Kategorie wählen, beschreiben, Bild anhängen" : an ? "Kategorien werden geladen …" : "Erst anmelden") +
    "</small></button>" +
    '<button type="button" class="tk-wahlkarte tk-wahl-liste" data-tk="wahl-liste"' + (an ? "" : " disabled") + ">" +
    '<span class="tk-wahl-icon">' + icon("dokument") + "</span>" +
    "<b>Meine Tickets</b><small>" + esc(offen + " offen") +
    (neu ? ' · <em class="tk-neu-wort">neue Antwort</em>' : "") + "</small>" +
    (juengstes ? '<span class="tk-wahl-letztes">#' + tx(juengstes.nummer) + " „" + tx(juengstes.titel) + "“</span>" : "") +
    "</button>";
}

function listeZeichnen() {
  const box = $(".tk-karten");
  if (!box) return;
  const neuKnopf = $(".tk-neu-knopf");
  if (neuKnopf) neuKnopf.hidden = !(angemeldet() && T.portal && T.kategorien.length > 0);
  const reiter = $(".tk-reiter");
  if (T.leer !== null) {
    reiter.innerHTML = "";
    box.innerHTML = '<p class="tk-leer">' + esc(T.leer) + "</p>";
    return;
  }
  const offen = T.tickets.filter((t) => t.offen);
  const zu = T.tickets.filter((t) => !t.offen);
  if (T.reiter === "zu" && zu.length === 0) T.reiter = "offen";
  reiter.innerHTML =
    '<button type="button" class="tk-reiter-knopf" data-tk="reiter" data-reiter="offen" aria-selected="' + (T.reiter === "offen") + '">Offen <i>' + offen.length + "</i></button>" +
    '<button type="button" class="tk-reiter-knopf" data-tk="reiter" data-reiter="zu" aria-selected="' + (T.reiter === "zu") + '"' + (zu.length ? "" : " disabled") + ">Erledigt <i>" + zu.length + "</i></button>";
  const liste = sortiert(T.reiter === "zu" ? zu : offen);
  if (!liste.length) {
    box.innerHTML = '<p class="tk-leer">' + esc(
      T.reiter === "zu" ? "Keine erledigten Tickets." : zu.length ? "Gerade ist nichts offen. Alles erledigt." : "Hier erscheinen deine Tickets.",
    ) + "</p>";
    return;
  }
  box.innerHTML = liste.map(karte).join("");
}

function karte(t) {
  const [farbe, bildchen] = kategorieArt(t.kategorie);
  const letzte = letzteNachricht(t);
  const wer = !letzte ? "" : letzte.art === "spieler" ? "Du" : letzte.name || "Team";
  const was = letzte ? (letzte.text.trim() ? letzte.text : "Bild") : "";
  return (
    '<button type="button" class="tk-karte tk-f-' + farbe + (t.id === T.gewaehlt ? " gewaehlt" : "") + (t.ungelesen ? " ungelesen" : "") +
    '" data-tk="karte" data-id="' + esc(t.id) + '">' +
    '<span class="tk-karte-icon">' + icon(bildchen) + "</span>" +
    '<span class="tk-karte-text">' +
    '<span class="tk-karte-kopf"><b class="tk-karte-titel">' + tx(t.titel) + "</b>" +
    (t.ungelesen ? '<i class="tk-ungelesen" title="Neue Antwort" aria-label="Neue Antwort"></i>' : "") +
    chip(statusChip(t.status)) + "</span>" +
    '<span class="tk-karte-meta">#' + tx(t.nummer) + " · " + tx(kategorieName(t.kategorie)) +
    '<span class="tk-alter">' + esc(alter(letzte ? letzte.zeit : t.erstellt)) + "</span></span>" +
    (letzte ? '<span class="tk-karte-letzte"><b>' + tx(wer) + ":</b> " + tx(was) + "</span>" : "") +
    "</span></button>"
  );
}

function leeresDetail() {
  if (!angemeldet() || T.leer !== null) return "";
  if (T.tickets.length) {
    return (
      '<div class="tk-detail-leer">' + icon("dokument") + "<b>Wähl links ein Ticket</b>" +
      "<p>Hier siehst du dann den ganzen Verlauf und kannst antworten.</p></div>"
    );
  }
  return (
    '<div class="tk-detail-leer">' + icon("frage") + "<b>Noch keine Tickets</b>" +
    "<p>Wenn du eins eröffnest, steht es hier mit dem ganzen Verlauf. Das Team sieht es sofort, auch im ZENARIS-Discord.</p>" +
    (T.portal && T.kategorien.length ? '<button type="button" class="tk-knopf tk-knopf-gold" data-tk="neu">Ticket eröffnen</button>' : "") +
    "</div>"
  );
}

function kopf(t) {
  const [farbe, bildchen] = kategorieArt(t.kategorie);
  const b = t.bearbeiter;
  const stufe = !t.offen ? 3 : b ? 2 : 1;
  const bearbeiterHtml = b
    ? '<span class="tk-bearbeiter">' + avatarHtml(b.avatar, b.name) + "<span><b>" + tx(b.name) + "</b><small" + (rangGold(b.rang) ? ' class="tk-gold"' : "") + ">" +
      tx(b.rang || "Team") + " · bearbeitet</small></span></span>"
    : '<span class="tk-bearbeiter tk-niemand"><span><b>' + esc(t.offen ? "Noch niemand" : "—") + "</b>" +
      (t.offen ? "<small>Das Team ist informiert</small>" : "") + "</span></span>";
  return (
    '<header class="tk-detail-kopf">' +
    '<div class="tk-detail-zeile tk-f-' + farbe + '"><span class="tk-karte-icon">' + icon(bildchen) + "</span>" +
    '<span class="tk-detail-meta">#' + tx(t.nummer) + (t.kategorie ? " · " + tx(kategorieName(t.kategorie)) : "") + (t.ausSpiel ? " · " + tx(t.ausSpiel) : "") + "</span></div>" +
    '<h2 class="tk-detail-titel">' + tx(t.titel) + "</h2>" +
    '<div class="tk-detail-leiste">' + bearbeiterHtml + herkunftTag(t) +
    '<ol class="tk-stufen">' +
    ["Eingegangen", "In Arbeit", "Erledigt"].map((s, i) => '<li class="' + (i < stufe ? "an" : "") + '">' + esc(s) + "</li>").join("") +
    "</ol></div></header>"
  );
}

function avatarHtml(avatar, name) {
  const quelle = sicheresBild(avatar);
  return quelle
    ? '<img class="tk-avatar" src="' + esc(quelle) + '" alt="">'
    : '<span class="tk-avatar">' + tx(String(name || "T").slice(0, 1)) + "</span>";
}

function anhaengeHtml(liste) {
  if (!liste.length) return "";
  return (
    '<div class="tk-anhaenge">' +
    liste
      .map((a) => {
        const quelle = a.bild ? sicheresBild(a.url) : "";
        const ziel = sichereUrl(a.url);
        if (quelle) {
          return '<button type="button" class="tk-anhang-bild" data-tk="anhang" data-url="' + esc(ziel) + '"><img src="' + esc(quelle) + '" alt="' + tx(a.name || "Bild") + '"></button>';
        }
        return '<button type="button" class="tk-anhang-datei" data-tk="anhang" data-url="' + esc(ziel) + '">' + icon("dokument") + "<span>" + tx(a.name || "Anhang") + "</span></button>";
      })
      .join("") +
    "</div>"
  );
}

function nachrichtHtml(n) {
  const ich = n.art === "spieler";
  const marke = n.ursprung === "spiel" ? " · im Spiel" : n.ursprung === "launcher" && !ich ? " · Launcher" : "";
  const kopfzeile = ich
    ? "<b>Du</b><span>" + esc(alter(n.zeit) + marke) + "</span>"
    : "<b>" + tx(n.name || "Team") + "</b>" +
      (n.rang ? '<span class="tk-rang' + (rangGold(n.rang) ? " tk-gold" : "") + '">' + tx(n.rang) + "</span>" : "") +
      "<span>" + esc(alter(n.zeit) + marke) + "</span>";
  return (
    '<div class="tk-nachricht ' + (ich ? "tk-ich" : "tk-team") + '">' +
    (ich ? "" : avatarHtml(n.avatar, n.name || "Team")) +
    '<div class="tk-blase"><div class="tk-nachricht-kopf">' + kopfzeile + "</div>" +
    (n.text ? '<div class="tk-nachricht-text">' + absatz(n.text) + "</div>" : "") +
    anhaengeHtml(n.anhaenge) + "</div></div>"
  );
}

function verlaufHtml(t) {
  const v = t.verlauf;
  if (!v.length) return '<p class="tk-leer">Noch keine Nachrichten.</p>';
  let neuAb = -1;
  if (T.neuMarke.has(t.id)) {
    let letzteEigene = -1;
    v.forEach((n, i) => n.art === "spieler" && (letzteEigene = i));
    neuAb = v.findIndex((n, i) => i > letzteEigene && n.art === "team");
  }
  let html = "";
  for (let i = 0; i < v.length; i++) {
    if (v[i].art === "system") {
      let j = i;
      while (j + 1 < v.length && v[j + 1].art === "system") j++;
      const gruppe = v.slice(i, j + 1);
      const schluessel = t.id + ":" + i;
      if (gruppe.length === 1) {
        html += '<div class="tk-system"><span>' + tx(gruppe[0].text) + " · " + esc(alter(gruppe[0].zeit)) + "</span></div>";
      } else {
        const server = gruppe.every((n) => /online|offline/i.test(n.text));
        const offen = T.gruppenOffen.has(schluessel);
        html +=
          '<div class="tk-system tk-gruppe"><button type="button" data-tk="gruppe" data-gruppe="' + esc(schluessel) + '" aria-expanded="' + offen + '">' +
          esc((server ? "Server online/offline" : "Systemmeldungen") + " ×" + gruppe.length + " · " + alter(gruppe[0].zeit) + " " + (offen ? "▴" : "▾")) +
          "</button>" +
          (offen ? '<ul class="tk-gruppe-liste">' + gruppe.map((n) => "<li><span>" + esc(zeit(n.zeit)) + "</span> " + tx(n.text) + "</li>").join("") + "</ul>" : "") +
          "</div>";
      }
      i = j;
      continue;
    }
    if (i === neuAb) html += '<div class="tk-neu-trenner"><span>Neu</span></div>';
    html += nachrichtHtml(v[i]);
  }
  return html;
}

function antwortBereich(t) {
  if (t.alt) {
    return '<div class="tk-antwort tk-antwort-zu">' + chip(["Spiel", "violett"]) + "<span>Älterer Bericht aus dem Spiel. Antworten im Spiel mit <b>!report</b>.</span></div>";
  }
  if (!t.offen) {
    const fehler = T.oeffnenFehler[t.id];
    return (
      '<div class="tk-antwort tk-antwort-zu">' + chip(["Erledigt", "grau"]) +
      (t.kannOeffnen
        ? (fehler ? '<span class="tk-fehler">' + esc(fehler) + "</span>" : "<span>Geschlossen. Ist das Problem wieder da?</span>") +
          '<button type="button" class="tk-knopf" data-tk="oeffnen">Erneut öffnen</button>'
        : "<span>Archiviert. Für ein neues Anliegen eröffne ein neues Ticket.</span>") +
      "</div>"
    );
  }
  const ziel = t.kanal || "den Ticketkanal";
  const wohin = t.herkunft === "spiel"
    ? "Geht in " + ziel + " und in deinen Report im Spiel."
    : "Geht in " + ziel + " im ZENARIS-Discord, mit deinem Namen und Avatar.";
  const fehler = T.antwortFehler[t.id];
  return (
    '<div class="tk-antwort">' +
    (T.bild
      ? '<div class="tk-vorschau"><img src="' + esc(sicheresBild(T.bild.daten)) + '" alt=""><span><b>Screenshot angehängt</b>' +
        '<button type="button" class="tk-link" data-tk="bild-weg">Entfernen</button></span></div>'
      : "") +
    '<div class="tk-antwort-zeile">' +
    '<label class="tk-bildknopf" title="Bild anhängen" aria-label="Bild anhängen">' + icon("bild") +
    '<input type="file" accept="image/*" class="tk-datei" data-tk-datei="antwort" hidden></label>' +
    '<textarea id="tk-text" rows="1" maxlength="1900" placeholder="Antwort schreiben …">' + tx(T.entwuerfe[t.id] || "") + "</textarea>" +
    (fehler
      ? '<span class="tk-fehler tk-antwort-fehler">' + esc(fehler) + "</span>"
      : '<span class="tk-info" tabindex="0" title="' + esc(wohin + " Strg ↵ sendet, Strg V fügt ein Bild ein.") + '">' + icon("info") + "</span>") +
    '<button type="button" class="tk-knopf tk-knopf-gold tk-senden" data-tk="senden"' + (T.sendet ? " disabled" : "") + ">Senden</button>" +
    "</div></div>"
  );
}

let gezeigtesTicket = null;

function detailZeichnen() {
  const box = $(".tk-detail");
  if (!box) return;
  const t = gewaehltesTicket();
  const feld = document.getElementById("tk-text");
  const fokus = feld && document.activeElement === feld ? { von: feld.selectionStart, bis: feld.selectionEnd, oben: feld.scrollTop } : null;
  const verlaufAlt = box.querySelector(".tk-verlauf");
  const gleich = t && gezeigtesTicket === t.id && verlaufAlt;
  const oben = gleich ? verlaufAlt.scrollTop : 0;
  const amEnde = gleich ? verlaufAlt.scrollHeight - verlaufAlt.clientHeight - verlaufAlt.scrollTop <= 60 : true;
  gezeigtesTicket = t ? t.id : null;
  if (!t) {
    box.innerHTML = leeresDetail();
    return;
  }
  box.innerHTML = kopf(t) + '<div class="tk-verlauf">' + verlaufHtml(t) + "</div>" + antwortBereich(t);
  const verlauf = box.querySelector(".tk-verlauf");
  verlauf.scrollTop = amEnde ? verlauf.scrollHeight : oben;
  // Pictures take their height when loaded: a history kept at its end stays there.
  if (amEnde) verlauf.addEventListener("load", () => (verlauf.scrollTop = verlauf.scrollHeight), true);
  const neuFeld = document.getElementById("tk-text");
  if (fokus && neuFeld) {
    neuFeld.focus({ preventScroll: true });
    neuFeld.setSelectionRange(fokus.von, fokus.bis);
    neuFeld.scrollTop = fokus.oben;
  }
}

function formZeichnen() {
  const box = $(".tk-form");
  if (!box) return;
  const f = T.form;
  box.hidden = !f;
  if (!f) {
    box.innerHTML = "";
    return;
  }
  const aktiv = document.activeElement;
  const fokus = aktiv && box.contains(aktiv) && aktiv.id ? { id: aktiv.id, von: aktiv.selectionStart, bis: aktiv.selectionEnd } : null;
  const gewaehlt = kategorie(f.kategorie);
  const [farbe, bildchen] = kategorieArt(f.kategorie);
  const bereit = !!f.kategorie && f.betreff.trim().length >= 3 && !f.sendet;
  box.innerHTML =
    '<div class="tk-form-karte" role="dialog" aria-label="Neues Ticket">' +
    '<header class="tk-form-kopf"><button type="button" class="tk-link tk-zurueck" data-tk="form-zu">' + icon("zurueck") + "Zurück</button><h2>Neues Ticket</h2></header>" +
    '<label class="tk-feld-name">Wähl deine Kategorie</label>' +
    '<div class="tk-auswahl' + (T.katOffen ? " offen" : "") + '">' +
    '<button type="button" class="tk-auswahl-knopf" data-tk="kat-auf" aria-expanded="' + T.katOffen + '">' +
    (gewaehlt ? '<span class="tk-karte-icon tk-f-' + farbe + '">' + icon(bildchen) + "</span><b>" + tx(gewaehlt.label || gewaehlt.key) + "</b>" : "<span>Worum geht es?</span>") +
    '<i aria-hidden="true">▾</i></button>' +
    (T.katOffen
      ? '<ul class="tk-auswahl-liste" role="listbox">' +
        T.kategorien.map((k) => {
          const [kf, ki] = kategorieArt(k.key);
          return '<li><button type="button" class="tk-option tk-f-' + kf + '" data-tk="kat" data-key="' + esc(k.key) + '" role="option" aria-selected="' + (k.key === f.kategorie) + '">' +
            '<span class="tk-karte-icon">' + icon(ki) + "</span><span><b>" + tx(k.label || k.key) + "</b><small>" + tx(k.beschreibung) + "</small></span></button></li>";
        }).join("") + "</ul>"
      : "") +
    "</div>" +
    '<label class="tk-feld-name" for="tk-betreff">Titel des Tickets</label>' +
    '<input id="tk-betreff" class="tk-eingabe" maxlength="90" placeholder="z. B. Spielabsturz, hänge im Boden fest …" value="' + tx(f.betreff) + '">' +
    '<label class="tk-feld-name" for="tk-nachricht">Nachricht</label>' +
    '<textarea id="tk-nachricht" class="tk-eingabe" maxlength="1900" rows="5" placeholder="Beschreib dein Anliegen genau: was ist passiert, wo, wann, wer war dabei?">' + tx(f.text) + "</textarea>" +
    '<label class="tk-ablage' + (f.bild ? " mit-bild" : "") + '">' +
    (f.bild
      ? '<img src="' + esc(sicheresBild(f.bild.daten)) + '" alt=""><span><b>Bild ist dabei</b><small>Klick zum Ersetzen</small></span>'
      : icon("bild") + "<span><b>Datei hochladen</b><small>Bild hierher ziehen, klicken oder mit Strg V einfügen</small></span>") +
    '<input type="file" accept="image/*" class="tk-datei" data-tk-datei="form" hidden></label>' +
    '<p class="tk-meldung' + (f.fehler ? " tk-fehler" : "") + '">' + esc(f.meldung || "") + "</p>" +
    '<footer class="tk-form-fuss"><button type="button" class="tk-knopf" data-tk="form-zu">Abbrechen</button>' +
    '<button type="button" class="tk-knopf tk-knopf-gold" data-tk="form-senden"' + (bereit ? "" : " disabled") + ">Ticket senden</button></footer>" +
    "</div>";
  const wieder = fokus && document.getElementById(fokus.id);
  if (wieder && box.contains(wieder)) {
    wieder.focus({ preventScroll: true });
    if (typeof fokus.von === "number" && wieder.setSelectionRange) wieder.setSelectionRange(fokus.von, fokus.bis);
  }
}

// Only the send button follows the typing (a redraw would take the caret away).
function formKnopf() {
  const k = $('[data-tk="form-senden"]');
  const f = T.form;
  if (k && f) k.disabled = !(f.kategorie && f.betreff.trim().length >= 3 && !f.sendet);
}

// ---------------------------------------------------------------- modes and actions

function modusSetzen(modus) {
  T.modus = modus === "liste" ? "liste" : "wahl";
  if (wurzel) wurzel.dataset.modus = T.modus;
  if (T.modus === "liste") gelesenMelden();
}

function waehlen(id) {
  T.gewaehlt = id;
  T.bild = null;
  if (T.form) formSchliessen();
  listeZeichnen();
  detailZeichnen();
  gelesenMelden();
}

export function tkNeuAuf() {
  T.formVon = T.modus;
  T.form = { kategorie: "", betreff: "", text: "", bild: null, kennung: neueKennung(), meldung: "", fehler: false, sendet: false };
  T.katOffen = false;
  formZeichnen();
}

function formSchliessen() {
  T.form = null;
  T.katOffen = false;
  modusSetzen(T.formVon === "liste" ? "liste" : "wahl");
  formZeichnen();
}

async function formSenden() {
  const f = T.form;
  if (!f || f.sendet) return;
  if (!f.kategorie) {
    T.katOffen = true;
    f.meldung = "Wähl zuerst eine Kategorie.";
    f.fehler = true;
    return formZeichnen();
  }
  if (f.betreff.trim().length < 3) {
    f.meldung = "Schreib noch einen kurzen Betreff (mindestens 3 Zeichen).";
    f.fehler = true;
    formZeichnen();
    return $("#tk-betreff")?.focus();
  }
  f.sendet = true;
  f.meldung = "Dein Ticket wird gesendet …";
  f.fehler = false;
  formZeichnen();
  const r = await senden("/tickets/neu", {
    kategorie: f.kategorie, betreff: f.betreff.trim(), text: f.text.trim(), kennung: f.kennung, bild: f.bild ? { name: f.bild.name, daten: f.bild.daten } : null,
  });
  if (T.form !== f) return;
  f.sendet = false;
  if (r.ok) {
    T.form = null;
    T.katOffen = false;
    if (typeof r.daten.id === "string" || typeof r.daten.id === "number") T.gewaehlt = String(r.daten.id);
    T.reiter = "offen";
    modusSetzen("liste");
    formZeichnen();
    return ticketsLaden();
  }
  if (r.err && abgemeldet(r.err)) {
    abgemeldetZeigen();
    return formZeichnen();
  }
  f.meldung = klarSatz(r.fehler);
  f.fehler = true;
  formZeichnen();
}

async function antwortSenden() {
  const t = gewaehltesTicket();
  if (!t || T.sendet || t.alt || !t.offen) return;
  const inhalt = (T.entwuerfe[t.id] || "").trim();
  if (!inhalt && !T.bild) return;
  T.sendet = true;
  const knopf = $(".tk-senden");
  if (knopf) knopf.disabled = true;
  if (!T.kennungen[t.id]) T.kennungen[t.id] = neueKennung();
  const bild = T.bild;
  const r = await senden("/tickets/antwort", { id: t.id, text: inhalt, kennung: T.kennungen[t.id], bild: bild ? { name: bild.name, daten: bild.daten } : null });
  T.sendet = false;
  if (r.ok) {
    delete T.entwuerfe[t.id];
    delete T.kennungen[t.id];
    delete T.antwortFehler[t.id];
    if (T.bild === bild) T.bild = null;
    detailZeichnen();
    return ticketsLaden();
  }
  if (r.err && abgemeldet(r.err)) return abgemeldetZeigen();
  T.antwortFehler[t.id] = klarSatz(r.fehler);
  detailZeichnen();
  const k = $(".tk-senden");
  if (k) k.disabled = false;
}

async function wiederOeffnen(knopf) {
  const t = gewaehltesTicket();
  if (!t) return;
  knopf.disabled = true;
  const r = await senden("/tickets/oeffnen", { id: t.id });
  if (r.ok) {
    delete T.oeffnenFehler[t.id];
    T.reiter = "offen";
    return ticketsLaden();
  }
  if (r.err && abgemeldet(r.err)) return abgemeldetZeigen();
  T.oeffnenFehler[t.id] = klarSatz(r.fehler);
  detailZeichnen();
}

// ---------------------------------------------------------------- pictures

function bildLaden(datei) {
  return new Promise((fertig, fehler) => {
    const adresse = URL.createObjectURL(datei);
    const img = new Image();
    img.onload = () => {
      URL.revokeObjectURL(adresse);
      fertig(img);
    };
    img.onerror = () => {
      URL.revokeObjectURL(adresse);
      fehler(new Error("Bild nicht lesbar"));
    };
    img.src = adresse;
  });
}

// Shrinks a picture to a JPEG data address: the first step whose address is shorter than
// the limit (prefix included); when none is, the last one.
export async function bildVerkleinern(datei) {
  const img = await bildLaden(datei);
  const w = img.naturalWidth;
  const h = img.naturalHeight;
  if (!w || !h) throw new Error("Bild ohne Größe");
  let letzte = null;
  for (const [seite, guete] of STUFEN) {
    const f = Math.min(1, seite / Math.max(w, h));
    const leinwand = document.createElement("canvas");
    leinwand.width = Math.max(1, Math.round(w * f));
    leinwand.height = Math.max(1, Math.round(h * f));
    leinwand.getContext("2d").drawImage(img, 0, 0, leinwand.width, leinwand.height);
    letzte = { name: "screenshot.jpg", daten: leinwand.toDataURL("image/jpeg", guete), breite: leinwand.width, hoehe: leinwand.height, guete };
    if (letzte.daten.length < BILD_GRENZE) break;
  }
  return letzte;
}

async function bildAnhaengen(datei, wohin) {
  if (!datei || typeof datei.type !== "string" || !datei.type.startsWith("image/")) return;
  let bild;
  try {
    bild = await bildVerkleinern(datei);
  } catch {
    return;
  }
  const anhang = { name: bild.name, daten: bild.daten };
  if (wohin === "form") {
    if (!T.form) return;
    T.form.bild = anhang;
    formZeichnen();
  } else {
    T.bild = anhang;
    detailZeichnen();
  }
}

const bildAus = (liste) => Array.from(liste || []).find((d) => d && typeof d.type === "string" && d.type.startsWith("image/"));

// ---------------------------------------------------------------- events

function klick(e) {
  const el = e.target.closest("[data-tk]");
  if (!el || !wurzel.contains(el) || el.disabled) return;
  const was = el.dataset.tk;
  if (was === "karte") waehlen(el.dataset.id);
  else if (was === "reiter") {
    T.reiter = el.dataset.reiter === "zu" ? "zu" : "offen";
    listeZeichnen();
  } else if (was === "gruppe") {
    const k = el.dataset.gruppe;
    if (T.gruppenOffen.has(k)) T.gruppenOffen.delete(k);
    else T.gruppenOffen.add(k);
    detailZeichnen();
  } else if (was === "anhang") {
    if (el.dataset.url) oeffnen(el.dataset.url);
  } else if (was === "kat") {
    if (!T.form) return;
    T.form.kategorie = el.dataset.key;
    T.katOffen = false;
    if (T.form.fehler) {
      T.form.meldung = "";
      T.form.fehler = false;
    }
    formZeichnen();
    $("#tk-betreff")?.focus();
  } else if (was === "kat-auf") {
    T.katOffen = !T.katOffen;
    formZeichnen();
  } else if (was === "wahl-neu" || was === "neu") tkNeuAuf();
  else if (was === "wahl-liste") {
    modusSetzen("liste");
    zeichnen();
  } else if (was === "uebersicht") {
    modusSetzen("wahl");
    zeichnen();
  } else if (was === "senden") antwortSenden();
  else if (was === "bild-weg") {
    T.bild = null;
    detailZeichnen();
  } else if (was === "form-zu") formSchliessen();
  else if (was === "form-senden") formSenden();
  else if (was === "oeffnen") wiederOeffnen(el);
}

function eingabe(e) {
  const el = e.target;
  if (el.id === "tk-text") {
    const t = gewaehltesTicket();
    if (t) T.entwuerfe[t.id] = el.value;
  } else if (el.id === "tk-betreff" && T.form) {
    T.form.betreff = el.value;
    formKnopf();
  } else if (el.id === "tk-nachricht" && T.form) {
    T.form.text = el.value;
  }
}

function aenderung(e) {
  const el = e.target;
  if (!el.dataset || !el.dataset.tkDatei) return;
  const datei = bildAus(el.files);
  el.value = "";
  bildAnhaengen(datei, el.dataset.tkDatei);
}

function einfuegen(e) {
  const el = e.target;
  const wohin = el.id === "tk-text" ? "antwort" : el.id === "tk-nachricht" || el.id === "tk-betreff" ? "form" : null;
  if (!wohin) return;
  const d = e.clipboardData;
  const datei = d && (bildAus(d.files) || bildAus(Array.from(d.items || []).filter((i) => i.kind === "file").map((i) => i.getAsFile())));
  if (!datei) return;
  e.preventDefault();
  bildAnhaengen(datei, wohin);
}

function taste(e) {
  if (e.target.id === "tk-text" && e.key === "Enter" && (e.ctrlKey || e.metaKey)) {
    e.preventDefault();
    antwortSenden();
  }
}

function escape(e) {
  if (e.key !== "Escape" || !sichtbar() || !T.form) return;
  if (T.katOffen) {
    T.katOffen = false;
    formZeichnen();
  } else formSchliessen();
}

function ziehen(e) {
  const ablage = e.target.closest && e.target.closest(".tk-ablage");
  if (!ablage) return;
  e.preventDefault();
  if (e.type === "drop") bildAnhaengen(bildAus(e.dataTransfer && e.dataTransfer.files), "form");
}

// The overview cards lean towards the pointer (up to ±5° and ±4°).
function neigen(e) {
  const k = e.target.closest && e.target.closest(".tk-wahlkarte");
  if (!k) return;
  const r = k.getBoundingClientRect();
  const x = (e.clientX - r.left) / Math.max(1, r.width);
  const y = (e.clientY - r.top) / Math.max(1, r.height);
  k.style.setProperty("--dreh-y", ((x - 0.5) * 10).toFixed(2) + "deg");
  k.style.setProperty("--dreh-x", ((0.5 - y) * 8).toFixed(2) + "deg");
}
function geradeStellen(e) {
  const k = e.target.closest && e.target.closest(".tk-wahlkarte");
  if (!k || k.contains(e.relatedTarget)) return;
  k.style.removeProperty("--dreh-x");
  k.style.removeProperty("--dreh-y");
}

// ---------------------------------------------------------------- live refresh

let liveUhr = null;

function live(ereignis) {
  if (!ereignis || !angemeldet()) return;
  if (istObjekt(ereignis) && typeof ereignis.ungelesen === "number" && Number.isFinite(ereignis.ungelesen)) {
    T.ungelesen = Math.max(0, ereignis.ungelesen);
    punkt(T.ungelesen > 0);
  }
  clearTimeout(liveUhr);
  liveUhr = setTimeout(async () => {
    liveUhr = null;
    const feld = document.getElementById("tk-text");
    const fokus = feld && document.activeElement === feld ? { von: feld.selectionStart, bis: feld.selectionEnd } : null;
    await ticketsLaden();
    const neu = document.getElementById("tk-text");
    if (fokus && neu) {
      neu.focus({ preventScroll: true });
      neu.setSelectionRange(fokus.von, fokus.bis);
    }
  }, 500);
}

// The minute pulse's unread count: dot and count; a reload when it changed while shown.
function puls(anzahl) {
  if (typeof anzahl !== "number" || !Number.isFinite(anzahl)) return;
  const vorher = T.ungelesen;
  T.ungelesen = Math.max(0, anzahl);
  punkt(T.ungelesen > 0);
  if (T.ungelesen !== vorher && sichtbar()) ticketsLaden();
}

// ---------------------------------------------------------------- set-up

function aufbauen() {
  wurzel = document.querySelector('.ansicht[data-ansicht="tickets"]');
  if (!wurzel) return;
  wurzel.classList.add("ansicht-tickets");
  wurzel.innerHTML =
    '<div class="tk-wahl">' +
    '<h1 class="tk-wahl-kopf">Hilfe &amp; <em>Tickets</em></h1>' +
    '<p class="tk-wahl-zeile">Eröffne ein Ticket, um das Team zu erreichen.</p>' +
    '<p class="tk-wahl-zeile tk-leise">Wähl die passende Kategorie, dann landet dein Anliegen gleich bei den Richtigen.</p>' +
    '<div class="tk-wahl-karten"></div></div>' +
    '<div class="tk-liste-modus">' +
    '<div class="tk-spalte"><div class="tk-spalte-kopf"><span class="tk-ueber">Support</span>' +
    '<button type="button" class="tk-link" data-tk="uebersicht">‹ Übersicht</button></div>' +
    '<div class="tk-titelzeile"><h1>Meine Tickets</h1><button type="button" class="tk-knopf tk-knopf-gold tk-neu-knopf" data-tk="neu" hidden>' + icon("plus") + "Neu</button></div>" +
    '<div class="tk-reiter" role="tablist"></div><div class="tk-karten"></div></div>' +
    '<section class="tk-detail" aria-label="Ticket"></section></div>' +
    '<div class="tk-form" hidden></div>';
  wurzel.dataset.modus = T.modus;
  wurzel.addEventListener("click", klick);
  wurzel.addEventListener("input", eingabe);
  wurzel.addEventListener("change", aenderung);
  wurzel.addEventListener("paste", einfuegen);
  wurzel.addEventListener("keydown", taste);
  wurzel.addEventListener("dragover", ziehen);
  wurzel.addEventListener("drop", ziehen);
  wurzel.addEventListener("pointermove", neigen, { passive: true });
  wurzel.addEventListener("pointerout", geradeStellen, { passive: true });
  document.addEventListener("keydown", escape);
  document.addEventListener("zn-konto", (e) => e.detail || vergessen());
  zeichnen();
}

teile.ticketsLaden = () => ticketsLaden().catch((err) => fehlerMelden("ui", "tickets", err));
teile.ticketsLeer = ticketsLeer;
teile.tkNeuAuf = tkNeuAuf;
teile.ticketsPuls = puls;
teile.ticketsUebersicht = () => {
  modusSetzen("wahl");
  zeichnen();
};
lader.tickets = () => {
  if (!T.form) modusSetzen("wahl");
  zeichnen();
  return ticketsLaden();
};

if (typeof window !== "undefined") {
  window.ZN_TK = { modus: (m) => { modusSetzen(m); zeichnen(); } };
  window.ZN_TK_LIVE = live;
  window.ZN_GL = () => ({
    acp: A.acp,
    ich: A.ich,
    tickets: T.tickets,
    ticketsNeu: T.ungelesen,
    freunde: window.ZN_FR && typeof window.ZN_FR.d === "function" ? window.ZN_FR.d() : null,
  });
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", aufbauen, { once: true });
  else aufbauen();
}

