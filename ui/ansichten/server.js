// Public information around the game server: the live player count from the portal
// (start view's status line and server check, the server card), the upcoming dates in
// the right column, the server view with the sibling server of the network and the
// Discord numbers of the status document, and the lore view.
import { teile, teil, srvAnSetzen, SRV } from "../rahmen/teile.js";
import { portal, antwortOk } from "../rahmen/bruecke.js";
import { esc, tx, ms, uhrzeit, zahl, WOCHE } from "../rahmen/formate.js";
import { fahren } from "../rahmen/rahmen.js";
import { ZUSTAND } from "../rahmen/zustand.js";
import { WEBSEITE, linkZiel } from "../rahmen/adressen.js";

const ONLINE_TAKT = 45000;
const TERMINE_TAKT = 5 * 60000;
const PORTAL_VORRANG = 90000;

// The sibling server's key in the status document's `worlds`.
const GESCHWISTER = "aurelion";

// ---------------------------------------------------------------- live count

let onlineZeit = -Infinity;
let taktLaeuft = false;

// While the portal's numbers are younger than 90 s the status document leaves the count alone.
teile.onlineFrisch = () => Date.now() - onlineZeit < PORTAL_VORRANG;

function srvSetzen(an) {
  const vorher = SRV.an;
  srvAnSetzen(an);
  if (vorher !== an) teil("spielZustand");
}

function zaehlerSchreiben(status, pruef, karte, aus) {
  const feld = document.querySelector(".server-status");
  if (feld) {
    feld.classList.remove("wartet", "an", "aus");
    feld.classList.add(aus ? "aus" : "an");
    const t = feld.querySelector(".status-text");
    if (t) t.textContent = status;
  }
  const zeile = document.querySelector('.pruefzeile[data-zeile="server"] span');
  if (zeile) zeile.textContent = pruef;
  for (const k of document.querySelectorAll(".srv-zaehler")) k.textContent = karte;
}

export function onlineText(d) {
  const anflug = Number(d.imAnflug);
  return zahl(d.anzahl) + " online" + (Number.isFinite(anflug) && anflug > 0 ? " · " + zahl(anflug) + " im Anflug" : "");
}

async function onlineHolen() {
  let a;
  try {
    a = await portal("GET", "/online");
  } catch {
    return; // the status document's values stay
  }
  if (!antwortOk(a) || !a.daten || typeof a.daten !== "object") return;
  onlineZeit = Date.now();
  // The start view's status line leaves the count alone for the next 90 s.
  teil("onlineZahlenDa");
  const d = a.daten;
  if (d.erreichbar !== true) {
    zaehlerSchreiben("Server offline oder Neustart", "Server offline", "offline oder Neustart", true);
    srvSetzen(false);
    return;
  }
  const t = onlineText(d);
  zaehlerSchreiben(t, "Server · " + t, t, false);
  srvSetzen(true);
}

teile.onlineLaden = () => {
  if (!taktLaeuft) {
    taktLaeuft = true;
    setInterval(() => {
      if (!document.hidden) onlineHolen();
    }, ONLINE_TAKT);
  }
  return onlineHolen();
};

// ---------------------------------------------------------------- dates

let termineTakt = false;

const leer = (w) => w === undefined || w === null || w === "";

function epText(ep) {
  return (typeof ep === "number" && Number.isFinite(ep) ? zahl(ep) : tx(ep)) + "× EP";
}

export function terminHtml(e, jetzt = Date.now()) {
  const start = ms(e.start);
  const laeuft = start > 0 && start <= jetzt;
  const d = new Date(start);
  const tagBox = laeuft
    ? '<span class="termin-tag jetzt"><b>Jetzt</b></span>'
    : '<span class="termin-tag"><b>' + WOCHE[d.getDay()] + "</b><small>" + d.getDate() + "." + (d.getMonth() + 1) + ".</small></span>";
  const ende = ms(e.ende);
  let zeile = laeuft ? "läuft" + (ende ? " bis " + uhrzeit(ende) : "") : uhrzeit(start) + " Uhr";
  if (!leer(e.ort)) zeile = esc(zeile) + " · " + tx(e.ort);
  else zeile = esc(zeile);
  const innen =
    tagBox +
    '<span class="termin-text"><b class="termin-titel">' + tx(e.titel) +
    (leer(e.ep) ? "" : ' <i class="termin-ep">' + esc(epText(e.ep)) + "</i>") +
    '</b><small class="termin-zeile">' + zeile + "</small></span>";
  const url = linkZiel(e.discordUrl);
  return url
    ? '<a class="termin" href="' + esc(url) + '" target="_blank" rel="noopener noreferrer">' + innen + "</a>"
    : '<div class="termin">' + innen + "</div>";
}

function termineZeigen(liste) {
  const block = document.querySelector(".termine");
  if (!block) return;
  const eintraege = (Array.isArray(liste) ? liste : []).filter((e) => e && typeof e === "object").slice(0, 3);
  block.hidden = eintraege.length === 0;
  block.innerHTML = eintraege.length
    ? '<header class="block-kopf"><h2>Termine</h2></header><div class="termine-liste">' + eintraege.map((e) => terminHtml(e)).join("") + "</div>"
    : "";
}

async function termineHolen() {
  try {
    const a = await portal("GET", "/events");
    termineZeigen(antwortOk(a) && a.daten ? a.daten.liste : []);
  } catch {
    termineZeigen([]);
  }
}

teile.terminLaden = () => {
  if (!termineTakt) {
    termineTakt = true;
    setInterval(termineHolen, TERMINE_TAKT);
  }
  return termineHolen();
};

// ---------------------------------------------------------------- status document

// Players of the status document: "{players} / {max} online" below 500 places, else
// "{players} online"; " · {connecting} im Anflug" when some are connecting.
function dokumentText(z) {
  const max = Number(z.max);
  const anflug = Number(z.connecting);
  return (
    zahl(z.players) + (Number.isFinite(max) && max > 0 && max < 500 ? " / " + zahl(max) : "") + " online" +
    (Number.isFinite(anflug) && anflug > 0 ? " · " + zahl(anflug) + " im Anflug" : "")
  );
}

// The sibling server and the Discord numbers; null when the document could not be fetched.
function weltenZeigen(dokument) {
  const tag = document.querySelector(".srv-geschwister .srv-tag");
  const text = document.querySelector(".srv-geschwister .srv-zustand");
  const w = dokument && typeof dokument === "object" && dokument.worlds && typeof dokument.worlds === "object" ? dokument.worlds[GESCHWISTER] : null;
  if (!dokument) {
    if (tag && tag.textContent === "…") {
      tag.textContent = "Unbekannt";
      tag.classList.add("grau");
      if (text) text.textContent = "Status nicht erreichbar";
    }
  } else if (w && typeof w === "object" && tag) {
    const an = w.online === true && w.state === "live";
    tag.textContent = an ? "Online" : "Offline";
    tag.classList.toggle("grau", !an);
    if (text) text.textContent = an ? zahl(w.players) + " online" : "gerade nicht erreichbar";
  }
  // The server card follows the status document while the portal's count is older than 90 s.
  if (!teile.onlineFrisch()) {
    const z = dokument && typeof dokument === "object" ? dokument.zenaris : null;
    let karte = "Status nicht erreichbar";
    if (dokument) karte = z && typeof z === "object" && z.online === true ? dokumentText(z) : "offline";
    for (const k of document.querySelectorAll(".srv-zaehler")) k.textContent = karte;
  }
  const dc = dokument && dokument.zenarisDiscord;
  const zeile = document.querySelector(".discord-zeile");
  if (zeile && dc && typeof dc === "object" && !leer(dc.members)) {
    zeile.textContent = zahl(dc.members) + " Mitglieder · " + zahl(dc.online) + " online";
  }
}

// Handed over by the start view's status fetch.
teile.statusDokument = (dokument) => weltenZeigen(dokument);
teile.statusFehlt = () => weltenZeigen(null);

// ---------------------------------------------------------------- server and lore views

function serverBauen() {
  const box = document.getElementById("server-inhalt");
  if (!box) return;
  box.innerHTML =
    '<div class="srv-karten">' +
    '<article class="srv-karte srv-eigen karte">' +
    '<img class="srv-logo" src="a/logo-320.webp" alt="">' +
    '<div class="srv-text"><span class="srv-tag">ZENARIS</span>' +
    "<h3>ZENARIS Roleplay – Sci-Fi zwischen Republik und Orden</h3>" +
    '<p class="srv-zeile">nanos world · <span class="srv-zaehler">…</span></p></div>' +
    '<span class="srv-aktiv">Aktiv</span></article>' +
    '<article class="srv-karte srv-geschwister karte">' +
    '<span class="srv-monogramm" aria-hidden="true">A</span>' +
    '<div class="srv-text"><span class="srv-tag">…</span>' +
    "<h3>Aurelion – Mittelalter-Rollenspiel in den Nebelreichen</h3>" +
    '<p class="srv-zeile">Quillmark · nanos world · <span class="srv-zustand">Status wird gefragt …</span></p></div>' +
    "</article></div>";
  const geschwister = box.querySelector(".srv-geschwister");
  geschwister.addEventListener("pointerenter", () => fahren({ ...ZUSTAND.server, warp: 0.35, speed: 3 }, 700));
  geschwister.addEventListener("pointerleave", () => fahren(ZUSTAND.server, 900));
}

const LORE = [
  ["republik", "Republik", "a/rep-kuppel-900.webp", "Licht unter Kuppeln",
    "Die Republik hält die Kernwelten mit Senat, Flotte und Gesetz zusammen. Ihre Kuppelstädte sind Zuflucht und Festung zugleich – doch im Senat wird um jeden Sitz gerungen."],
  ["orden", "Orden", "a/orden-ruine-900.webp", "Die Wächter der Ruinen",
    "Der Orden hütet das Wissen der Alten in verfallenen Tempeln. Seine Zirkel sehen in der Republik eine Ordnung ohne Seele. Wer ihm beitritt, schwört auf Jahre Gehorsam."],
  ["neutrale", "Neutrale", "a/neu-nebel-900.webp", "Zwischen den Fronten",
    "Händler, Schmuggler und Söldner leben im Nebel zwischen beiden Mächten. Sie verkaufen an jeden, der zahlt. Am Raumhafen von Aurel kreuzen sich ihre Wege."],
];

function loreBauen() {
  const box = document.getElementById("lore-inhalt");
  if (!box) return;
  box.innerHTML =
    '<div class="lore-karten">' +
    LORE.map(([id, seite, bild, kopf, text]) => {
      const ziel = WEBSEITE ? WEBSEITE + "/fraktionen#" + id : "";
      return (
        '<article class="lore-karte lore-' + id + ' karte">' +
        '<img class="lore-bild" src="' + bild + '" alt="">' +
        '<div class="lore-text"><span class="lore-tag">' + seite + "</span><h3>" + kopf + "</h3><p>" + text + "</p>" +
        (ziel ? '<a class="lore-link" href="' + esc(ziel) + '" target="_blank" rel="noopener noreferrer">Mehr zur Fraktion ›</a>' : "") +
        "</div></article>"
      );
    }).join("") +
    "</div>";
}

serverBauen();
loreBauen();
