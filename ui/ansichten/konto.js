// Account view: the links strip (Discord, Steam, whitelist), the settings fold (report
// switch, friends privacy) and the player's characters as a gallery of picture cards with
// a side panel of the selected character's values.
import { teile, lader, teil, A } from "../rahmen/teile.js";
import { aufruf, portal, antwortOk, fehlerText } from "../rahmen/bruecke.js";
import { esc, tx, tag, zahl, ms, scrollHalten } from "../rahmen/formate.js";
import { abgemeldet, acpWeg, acpWiederholen } from "../rahmen/rahmen.js";
import { SPEZIES } from "../spezies.js";

const NICHT_ERREICHBAR = "Charaktere gerade nicht erreichbar.";

// The setting's two factions and the neutral side: colour class and name.
export const SEITEN = {
  republik: ["blau", "Republik"],
  orden: ["rot", "Orden"],
  neu: ["gelb", "Neutral"],
};

// The view's state at the start and after a sign-out.
const ANFANG = () => ({
  daten: null, // the characters record
  fehler: "", // the error sentence of the last load
  meldung: "", // the message line of the settings fold
  gewaehlt: 0, // index of the selected character, -1 for none
  faltOffen: false,
  zuletzt: -1, // the character the panel showed at the last drawing
  privat: { sichtbar: "freunde", anfragen: "alle" }, // when the friends part is not there
});
const Z = ANFANG();

const box = () => document.getElementById("konto-inhalt");

const seiteVon = (wert) => (Object.hasOwn(SEITEN, wert) ? SEITEN[wert] : ["grau", ""]);

function portraet(c) {
  return typeof c.spezies === "string" && SPEZIES.includes(c.spezies)
    ? '<img class="kc-bild" src="a/spezies/' + esc(c.spezies) + '.webp" alt="" draggable="false">'
    : '<span class="kc-bild kc-ohne" aria-hidden="true"></span>';
}

const liste = (wert) => (Array.isArray(wert) ? wert : []);
const zahlOder = (wert) => (typeof wert === "number" && Number.isFinite(wert) ? wert : null);

// "vor {m} min", "vor {h} h", else day and month.
export function zuletztText(wert, jetzt = Date.now()) {
  const t = ms(wert);
  const s = Math.max(0, jetzt - t) / 1000;
  if (s < 3600) return "vor " + Math.max(1, Math.floor(s / 60)) + " min";
  if (s < 86400) return "vor " + Math.floor(s / 3600) + " h";
  return tag(t);
}

function datum(wert) {
  const t = ms(wert);
  if (!t) return "";
  return new Date(t).toLocaleDateString("de-DE", { day: "2-digit", month: "2-digit", year: "numeric" });
}

// The privacy values: the friends data's when that part is there, else our own.
function privat() {
  const fr = window.ZN_FR;
  const d = fr && typeof fr.d === "function" ? fr.d() : null;
  const ich = d && d.ich && typeof d.ich === "object" ? d.ich : Z.privat;
  return {
    sichtbar: ich.sichtbar === "niemand" ? "niemand" : "freunde",
    anfragen: ich.anfragen === "niemand" ? "niemand" : "alle",
  };
}

function privatUebernehmen(werte) {
  Z.privat = { ...werte };
  const fr = window.ZN_FR;
  const d = fr && typeof fr.d === "function" ? fr.d() : null;
  if (d && typeof d === "object") d.ich = { ...(d.ich && typeof d.ich === "object" ? d.ich : {}), ...werte };
}

function stand() {
  const s = teil("stand");
  if (s && typeof s === "object") return s;
  return { frei: !!(A.ich && A.ich.bereit), reason: A.ich && A.ich.whitelist ? A.ich.whitelist.reason : undefined };
}

// ---------------------------------------------------------------- loading

export async function kontoLaden() {
  if (A.acp !== "an") return kontoZeichnen();
  const runde = A.runde;
  try {
    const a = await portal("GET", "/charaktere");
    if (runde !== A.runde) return;
    if (antwortOk(a) && a.daten && typeof a.daten === "object") {
      Z.daten = a.daten;
      Z.fehler = "";
    } else Z.fehler = NICHT_ERREICHBAR;
  } catch (err) {
    if (runde !== A.runde) return;
    if (!abgemeldet(err)) Z.fehler = NICHT_ERREICHBAR;
  }
  kontoZeichnen();
}

// At the switch to signed out the last player's characters and settings go.
function vergessen() {
  Object.assign(Z, ANFANG());
  kontoZeichnen();
}

// ---------------------------------------------------------------- drawing

function karteKurz(titel, text, knopf, aktion) {
  return (
    '<div class="konto-karte"><h2>' + esc(titel) + "</h2><p>" + esc(text) + "</p>" +
    (knopf ? '<button class="konto-knopf gold" type="button" data-aktion="' + aktion + '">' + esc(knopf) + "</button>" : "") +
    "</div>"
  );
}

function leiste() {
  const ich = A.ich || {};
  const discord = ich.discord && typeof ich.discord === "object" ? ich.discord : {};
  const steam = ich.steam && typeof ich.steam === "object" ? ich.steam : null;
  const s = stand();
  const wl = s.frei
    ? '<b class="kl-wert gruen">freigeschaltet</b>'
    : '<b class="kl-wert">' + (s.reason === "not_member" ? "nicht auf dem Discord" : "noch nicht freigeschaltet") + "</b>";
  const steamName = steam ? tx(steam.name || steam.steamId64 || "") : "";
  return (
    '<div class="konto-leiste">' +
    '<div class="kl-feld"><span class="kl-name">Discord</span><b class="kl-wert">' + tx(discord.name) + "</b></div>" +
    '<div class="kl-feld"><span class="kl-name">Steam</span>' +
    (steam
      ? '<b class="kl-wert">' + steamName + "</b>"
      : '<b class="kl-wert leise">nicht verknüpft</b><button class="konto-knopf klein" type="button" data-aktion="steam">Verknüpfen</button>') +
    "</div>" +
    '<div class="kl-feld"><span class="kl-name">Whitelist</span>' + wl + "</div>" +
    '<div class="kl-rechts">' +
    '<button class="konto-knopf klein" type="button" data-aktion="falten" aria-expanded="' + Z.faltOffen + '">Einstellungen ' +
    (Z.faltOffen ? "▴" : "▾") + "</button>" +
    '<button class="konto-knopf klein" type="button" data-aktion="abmelden">Abmelden</button></div></div>'
  );
}

function wahl(gruppe, wert, aktuell, text) {
  return (
    '<button class="kf-wahl" type="button" data-aktion="privat" data-gruppe="' + gruppe + '" data-wert="' + wert + '"' +
    ' aria-pressed="' + (aktuell === wert) + '">' + esc(text) + "</button>"
  );
}

function falte() {
  if (!Z.faltOffen) return "";
  const p = privat();
  return (
    '<div class="konto-falte">' +
    '<div class="kf-block"><h3>Berichte</h3><label class="kf-schalter"><input type="checkbox" class="schalter" data-feld="berichte" checked>' +
    "<span><b>Start- und Fehlerberichte senden</b><small>Anonym, ohne Namen und Pfade.</small></span></label></div>" +
    '<div class="kf-block"><h3>Freunde</h3><div class="kf-wahlen">' +
    wahl("sichtbar", "freunde", p.sichtbar, "sichtbar") + wahl("sichtbar", "niemand", p.sichtbar, "unsichtbar") +
    "</div><small>Unsichtbar: Für alle Freunde bist du offline. Einen Ort sehen Freunde nie.</small></div>" +
    '<div class="kf-block"><h3>Anfragen</h3><div class="kf-wahlen">' +
    wahl("anfragen", "alle", p.anfragen, "annehmen") + wahl("anfragen", "niemand", p.anfragen, "keine") +
    '</div><button class="kf-link" type="button" data-aktion="blockierte">Blockierte ›</button></div></div>'
  );
}

function karte(c, i) {
  const [farbe, seitenName] = seiteVon(c.seite);
  const stufe = zahlOder(c.stufe);
  return (
    '<button class="kc seite-' + farbe + (i === Z.gewaehlt ? " gewaehlt" : "") + '" type="button" data-nr="' + i + '"' +
    ' aria-pressed="' + (i === Z.gewaehlt) + '">' +
    portraet(c) +
    '<span class="kc-raute"><span>' + (stufe === null ? "–" : esc(zahl(stufe))) + "</span></span>" +
    '<span class="kc-text"><b class="kc-name">' + tx(c.name) + '</b><span class="kc-klasse">' + tx(c.klasse) + "</span>" +
    '<span class="kc-seite">' + (c.online === true ? '<i class="kc-online"></i>Online' : esc(seitenName)) + "</span></span>" +
    "</button>"
  );
}

function chips(wert) {
  const namen = liste(wert).filter((n) => n !== null && n !== undefined && n !== "");
  return namen.length ? namen.map((n) => '<span class="kp-chip">' + tx(n) + "</span>").join("") : '<span class="kp-keine">keine</span>';
}

function wertZeile(name, haupt, neben = "", extra = "") {
  return (
    '<div class="kp-wert"><span class="kp-name">' + esc(name) + '</span><b class="kp-haupt">' + haupt + "</b>" +
    (neben ? '<span class="kp-neben">' + neben + "</span>" : "") + extra + "</div>"
  );
}

function panel(c) {
  const [farbe, seitenName] = seiteVon(c.seite);
  const unter = [c.klasse, seitenName, c.speziesName].filter((t) => typeof t === "string" && t !== "").map(esc).join(" · ");
  const zustand =
    c.online === true
      ? '<span class="kp-zustand an"><i></i>Online' + (c.ort ? " · " + tx(c.ort) : "") + "</span>"
      : '<span class="kp-zustand">' + (c.zuletzt ? "zuletzt " + esc(zuletztText(c.zuletzt)) : "") + "</span>";

  const stufe = zahlOder(c.stufe);
  const ep = c.ep && typeof c.ep === "object" ? c.ep : {};
  const hat = zahlOder(ep.hat) ?? 0;
  const noetig = zahlOder(ep.noetig);
  const stufeZeile =
    noetig !== null && noetig > 0
      ? wertZeile(
          "Stufe " + (stufe === null ? "–" : zahl(stufe)),
          esc(zahl(hat)) + " / " + esc(zahl(noetig)),
          stufe === null ? "" : "bis Stufe " + esc(zahl(stufe + 1)),
          '<span class="kp-balken"><i style="width:' + (Math.min(1, Math.max(0, hat / noetig)) * 100).toFixed(1) + '%"></i></span>',
        )
      : wertZeile("Stufe " + (stufe === null ? "–" : zahl(stufe)), "Höchststufe");

  const stunden = zahlOder(c.stunden);
  const gruppen = liste(c.gruppen).filter((g) => g && typeof g === "object");
  const erste = gruppen[0];
  const fraktion = erste ? tx(erste.name) || "–" : "–";
  const rang = erste ? tx(erste.rang) : "";
  const weitere = gruppen.length > 1 ? " · +" + (gruppen.length - 1) + " weitere" : "";

  return (
    '<aside class="konto-panel seite-' + farbe + '" data-nr="' + Z.gewaehlt + '">' +
    '<button class="kp-zu" type="button" data-aktion="zu" aria-label="Schließen">✕</button>' +
    '<div class="kp-kopf">' + portraet(c) + '<div><h3 class="kp-titel">' + tx(c.name) + "</h3>" +
    '<div class="kp-unter">' + unter + "</div>" + zustand + "</div></div>" +
    '<div class="kp-werte">' +
    stufeZeile +
    wertZeile("Spielzeit", (stunden === null ? "–" : esc(zahl(Math.round(stunden)))) + " h", c.seit ? "seit " + esc(datum(c.seit)) : "") +
    wertZeile("Credits", esc(zahl(zahlOder(c.credits) ?? 0)), "Bank " + esc(zahl(zahlOder(c.bank) ?? 0))) +
    wertZeile("Beruf", tx(c.beruf) || "–") +
    wertZeile("Titel", tx(c.titel) || "–") +
    wertZeile("Fraktion", fraktion, rang + weitere) +
    wertZeile("Meisterschaft", esc(zahl(zahlOder(c.fertigkeiten) ?? 0)), "Fertigkeiten gelernt") +
    '<div class="kp-liste"><span class="kp-name">Begleiter</span><div>' + chips(c.begleiter) + "</div></div>" +
    '<div class="kp-liste"><span class="kp-name">Schiffe</span><div>' + chips(c.schiffe) + "</div></div>" +
    '<div class="kp-liste"><span class="kp-name">Reittiere</span><div>' + chips(c.tiere) + "</div></div>" +
    "</div></aside>"
  );
}

function charakterTeil() {
  if (Z.fehler) return '<p class="konto-satz fehler">' + esc(Z.fehler) + "</p>";
  const d = Z.daten;
  if (d && d.steamVerknuepft === false) return '<p class="konto-satz">Verknüpfe Steam, dann erscheinen hier deine Charaktere.</p>';
  if (!d) return '<p class="konto-satz">Charaktere werden geladen …</p>';
  const figuren = liste(d.liste).filter((c) => c && typeof c === "object");
  if (!figuren.length) return '<p class="konto-satz">Du hast noch keinen Charakter. Den erstellst du im Spiel.</p>';
  if (Z.gewaehlt >= figuren.length) Z.gewaehlt = 0;
  const gewaehlt = Z.gewaehlt >= 0 ? figuren[Z.gewaehlt] : null;
  return (
    '<div class="konto-figuren' + (gewaehlt ? " mit-panel" : "") + '">' +
    '<div class="konto-galerie-rahmen"><h2 class="konto-galerie-kopf">Deine Charaktere · ' + figuren.length + "</h2>" +
    '<div class="konto-galerie">' + figuren.map(karte).join("") + "</div></div>" +
    (gewaehlt ? panel(gewaehlt) : "") +
    "</div>"
  );
}

export function kontoZeichnen() {
  const el = box();
  if (!el) return;
  const weg = acpWeg();
  let html;
  if (weg === "laedt") html = '<p class="konto-satz">Konto wird geladen …</p>';
  else if (weg === "weg" && !A.ich) {
    html = karteKurz("Gerade nicht erreichbar", "Die Anmeldung ist gerade nicht erreichbar. Der Launcher versucht es von selbst weiter.", "Erneut versuchen", "wiederholen");
  } else if (!A.ich || A.acp === "ab") {
    html = karteKurz("Nicht angemeldet", "Melde dich mit Discord an. Danach siehst du hier deine Verknüpfungen und Charaktere.", "Anmelden", "anmelden");
  } else {
    html =
      leiste() + falte() +
      '<p class="konto-meldung"' + (Z.meldung ? "" : " hidden") + ">" + esc(Z.meldung) + "</p>" +
      charakterTeil();
  }
  const vorher = Z.zuletzt;
  const panelOben = el.querySelector(".konto-panel")?.scrollTop ?? 0;
  scrollHalten(el, [".konto-galerie"], () => (el.innerHTML = html));
  const p = el.querySelector(".konto-panel");
  if (p && vorher === Z.gewaehlt) p.scrollTop = panelOben;
  Z.zuletzt = p ? Z.gewaehlt : -1;
  el.dataset.zustand =
    weg === "laedt" ? "laedt" : weg === "weg" && !A.ich ? "weg" : !A.ich || A.acp === "ab" ? "ab" : "an";
  if (Z.faltOffen && el.querySelector('[data-feld="berichte"]')) berichteLesen();
}

function berichteLesen() {
  aufruf("berichte_an").then(
    (an) => {
      const s = box()?.querySelector('[data-feld="berichte"]');
      if (s) s.checked = an !== false;
    },
    () => {},
  );
}

// ---------------------------------------------------------------- actions

async function privatWaehlen(gruppe, wert) {
  const neu = { ...privat(), [gruppe]: wert };
  const runde = A.runde;
  try {
    const a = await portal("POST", "/freunde/einstellungen", { sichtbar: neu.sichtbar, anfragen: neu.anfragen });
    if (runde !== A.runde) return;
    if (antwortOk(a)) {
      privatUebernehmen(neu);
      Z.meldung = "";
    } else Z.meldung = "Einstellung nicht gespeichert – bitte erneut.";
  } catch (err) {
    if (runde !== A.runde) return;
    if (!abgemeldet(err)) Z.meldung = "Gerade offline – Einstellung nicht gespeichert.";
  }
  kontoZeichnen();
}

const AKTIONEN = {
  wiederholen: () => acpWiederholen(true),
  anmelden: () => teil("anmelden"),
  steam: () => teil("steamVerknuepfen"),
  abmelden: () => teil("abmelden"),
  falten: () => {
    Z.faltOffen = !Z.faltOffen;
    kontoZeichnen();
  },
  blockierte: () => {
    const fr = window.ZN_FR;
    if (fr && typeof fr.blockierte === "function") fr.blockierte();
  },
  privat: (b) => privatWaehlen(b.dataset.gruppe, b.dataset.wert),
  zu: () => {
    Z.gewaehlt = -1;
    kontoZeichnen();
  },
};

function ereignisse() {
  const el = box();
  if (!el) return;
  el.addEventListener("click", (e) => {
    const b = e.target.closest("button");
    if (!b || !el.contains(b)) return;
    if (b.classList.contains("kc")) {
      Z.gewaehlt = Number(b.dataset.nr);
      kontoZeichnen();
      return;
    }
    const tun = AKTIONEN[b.dataset.aktion];
    if (tun) Promise.resolve(tun(b)).catch((err) => console.warn("[konto]", fehlerText(err)));
  });
  el.addEventListener("change", (e) => {
    if (e.target.dataset && e.target.dataset.feld === "berichte") {
      aufruf("berichte_einstellen", { an: e.target.checked }).catch(() => {});
    }
  });
}

teile.kontoLaden = kontoLaden;
teile.kontoZeichnen = kontoZeichnen;
lader.konto = kontoLaden;

if (typeof document !== "undefined") {
  document.addEventListener("zn-konto", (e) => e.detail || vergessen());
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", ereignisse);
  else ereignisse();
}
