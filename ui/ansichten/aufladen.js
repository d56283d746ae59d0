// Coin top-up view: the shop's coin packages, the balance and the loyalty milestones,
// and the checkout for exactly the chosen package and the player's own Steam account,
// opened in the launcher's checkout window. The launcher books nothing: it watches the
// balance until the provider's notice to the game server has credited the coins.
import { teile, lader, teil, A } from "../rahmen/teile.js";
import { aufruf, portal, fehlerText, imLauncher } from "../rahmen/bruecke.js";
import { esc, tx, zahl, scrollHalten } from "../rahmen/formate.js";
import { abgemeldet } from "../rahmen/rahmen.js";

// The coins of the setting and their unit.
export const MUENZE = "Zenit";
export const EINHEIT = "ZT";
const ICON = '<img class="au-icon" src="a/icons/muenze-128.webp" alt="">';

const NICHT_ERREICHBAR = "Die Kasse ist gerade nicht erreichbar. Bitte gleich noch einmal versuchen.";
const ZWANZIG_MINUTEN = 20 * 60 * 1000;
const GEPRUEFT_MS = 120 * 1000;

// View state. The checkout address lives here only.
const Z = {
  daten: null,
  laedt: false,
  zustand: "wahl", // wahl, vorbereiten, offen
  gewaehlt: null, // package id
  fehler: "",
  url: "",
  vorher: 0, // balance before the checkout
  uhr: null, // poll timer
  offenSeit: 0,
  bezahltUm: 0, // time of "Ich habe bezahlt", 0 when not pressed
  reiheGerollt: false,
};

const box = () => document.getElementById("aufladen-inhalt");
const zahlOder = (w, sonst = null) => (typeof w === "number" && Number.isFinite(w) ? w : sonst);
const objekt = (w) => (w && typeof w === "object" && !Array.isArray(w) ? w : null);
const menge = (n) => esc(zahl(n)) + " " + EINHEIT;
const angemeldet = () => A.acp === "an" && !!A.ich;

// ---------------------------------------------------------------- the record

function katalog() {
  return objekt(Z.daten && Z.daten.katalog) || {};
}

export function pakete(d = Z.daten) {
  const k = objekt(d && d.katalog) || {};
  return (Array.isArray(k.pakete) ? k.pakete : []).filter(
    (p) => objekt(p) && zahlOder(p.id) !== null && zahlOder(p.menge, 0) > 0,
  );
}

export function bonusVon(p) {
  if (zahlOder(p.bonus) !== null) return Math.max(0, p.bonus);
  if (zahlOder(p.grund) !== null) return Math.max(0, p.menge - p.grund);
  return 0;
}

function erstesProzent() {
  const k = katalog();
  const boni = objekt(k.boni) || {};
  const e = objekt(k.erstes) || objekt(boni.erstes) || objekt(boni.Erstes);
  return e ? zahlOder(e.prozent, 0) : 0;
}

// The first-top-up bonus of a package: only while the account has not topped up yet.
export function erstBonus(p) {
  const prozent = erstesProzent();
  const konto = objekt(Z.daten && Z.daten.konto);
  return prozent > 0 && konto && !konto.erstes ? Math.round((p.menge * prozent) / 100) : 0;
}

function meilensteine() {
  const k = katalog();
  const roh = Array.isArray(k.treue) ? k.treue : Array.isArray(k.meilensteine) ? k.meilensteine : [];
  return roh
    .map((m) => (typeof m === "number" ? { menge: m } : objekt(m) ? { ...m, menge: zahlOder(m.menge, 0) } : null))
    .filter((m) => m && m.menge > 0)
    .sort((a, b) => a.menge - b.menge);
}

const STUFEN = ["", "bronze", "silber", "gold", "gold", "platin"];
const stufe = (i) => STUFEN[Math.min(i, 5)];

const stand = () => zahlOder(Z.daten && Z.daten.stand);

function gewaehltesPaket() {
  return pakete().find((p) => p.id === Z.gewaehlt) || null;
}

const httpsBild = (b) => (typeof b === "string" && b.startsWith("https://") ? b : "");

// ---------------------------------------------------------------- loading

export async function auLaden() {
  if (!imLauncher()) return auZeigen();
  const runde = A.runde;
  Z.laedt = true;
  if (!Z.daten) auZeigen();
  try {
    const a = await portal("GET", "/muenzen");
    if (runde !== A.runde) return;
    if (a && a.status === 200 && objekt(a.daten)) Z.daten = a.daten;
  } catch {
    // signed out or offline: the view shows what it can
  }
  if (runde !== A.runde) return;
  Z.laedt = false;
  auZeigen();
}

// At the switch to signed out the last player's coins go: the record with balance and
// milestones, a checkout in progress (its window closes) and the credit overlay.
function vergessen() {
  const kasseOffen = Z.zustand === "offen";
  clearTimeout(Z.uhr);
  Object.assign(Z, { daten: null, laedt: false, zustand: "wahl", gewaehlt: null, fehler: "", url: "", vorher: 0, uhr: null, offenSeit: 0, bezahltUm: 0, reiheGerollt: false });
  if (kasseOffen) aufruf("kasse_schliessen").catch(() => {});
  document.querySelector("#fenster .au-gutschrift")?.remove();
  auZeigen();
}

// ---------------------------------------------------------------- drawing

function paketKarte(p, i, alle) {
  const bonus = bonusVon(p);
  const kisten = zahlOder(p.kisten, 0);
  const kopf = [];
  if (bonus > 0) kopf.push("+" + menge(bonus) + " Bonus");
  if (kisten > 0) kopf.push(esc(zahl(kisten)) + "× Kiste");
  const teile_ = (Array.isArray(p.reicht) ? p.reicht : []).filter(objekt);
  const bilder = teile_.map((t) => httpsBild(t.bild)).filter(Boolean).slice(0, 2);
  const namen = teile_.length > 3 ? esc(zahl(teile_.length)) + " Teile &amp; Pakete" : teile_.map((t) => tx(t.name)).join(" + ");
  const breit = i === alle.length - 1 && alle.length > 3 && alle.length % 3 === 1 && teile_.length === 0;
  const an = p.id === Z.gewaehlt;
  return (
    '<button class="au-paket' + (stufe(i) ? " stufe-" + stufe(i) : "") + (breit ? " breit" : "") + (an ? " gewaehlt" : "") +
    '" type="button" data-id="' + esc(String(p.id)) + '" aria-pressed="' + an + '">' +
    '<span class="ap-kopf"><span class="ap-bonus">' + kopf.join(" · ") + "</span>" +
    (p.beliebt === true ? '<span class="ap-beliebt">Beliebt</span>' : "") + "</span>" +
    '<span class="ap-menge">' + ICON + "<b>" + esc(zahl(p.menge)) + "</b> " + MUENZE + "</span>" +
    (teile_.length
      ? '<span class="ap-teile">' +
        bilder.map((b) => '<img class="ap-bild" src="' + esc(b) + '" alt="" loading="lazy">').join("") +
        '<span class="ap-namen">' + namen + "</span></span>"
      : "") +
    '<b class="ap-preis">' + tx(p.preis) + "</b></button>"
  );
}

function meilensteinTeil() {
  const liste = meilensteine();
  if (!liste.length) return "";
  const an = angemeldet();
  const konto = objekt(Z.daten && Z.daten.konto);
  const auf = an && konto ? zahlOder(konto.gesamt, 0) : 0;
  const naechster = an ? liste.findIndex((m) => m.menge > auf) : -1;
  const erreicht = (i) => an && (naechster === -1 || i < naechster);
  let kopf = "Meilensteine · zählen alle Münzen, die dein Konto je aufgeladen hat";
  if (an) {
    kopf = "Meilensteine · aufgeladen " + menge(auf);
    if (naechster >= 0) {
      const m = liste[naechster];
      kopf += " · noch " + menge(m.menge - auf) + (m.name ? " bis „" + tx(m.name) + "“" : "");
    } else kopf += " · alle erreicht";
  } else kopf = esc(kopf);
  const balken = liste
    .map((m, i) => {
      const vor = i === 0 ? 0 : liste[i - 1].menge;
      const schritt = m.menge - vor || 1;
      const anteil = an ? Math.min(1, Math.max(0, (auf - vor) / schritt)) : 0;
      return '<span class="am-segment"><i style="width:' + (anteil * 100).toFixed(1) + '%"></i></span>';
    })
    .join("");
  const kacheln = liste
    .map((m, i) => {
      const bild = httpsBild(m.bild);
      const text = typeof m.text === "string" ? m.text : "";
      const bildTeil = bild
        ? '<img class="am-bild" src="' + esc(bild) + '" alt="" loading="lazy">'
        : /^Titel\b/.test(text)
          ? '<span class="am-band"><small>Titel</small><b>' + tx(m.name) + "</b></span>"
          : '<span class="am-folgt">Bild folgt</span>';
      return (
        '<div class="am-kachel' + (erreicht(i) ? " erreicht" : "") + (i === naechster ? " naechster" : "") + '" data-nr="' + i + '">' +
        '<div class="am-feld">' + bildTeil + (erreicht(i) ? '<span class="am-haken">✓</span>' : "") +
        (i === naechster ? '<span class="am-noch">noch ' + menge(m.menge - auf) + "</span>" : "") + "</div>" +
        '<b class="am-menge">' + menge(m.menge) + "</b>" +
        '<span class="am-name">' + tx(m.name) + "</span>" +
        '<span class="am-text">' + tx(text) + "</span></div>"
      );
    })
    .join("");
  return (
    '<section class="au-meilensteine"><h2 class="am-kopf">' + kopf + "</h2>" +
    '<div class="au-reihe" data-naechster="' + naechster + '"><div class="am-balken" style="grid-template-columns:repeat(' + liste.length + ',minmax(150px,1fr))">' +
    balken + "</div>" +
    '<div class="am-kacheln" style="grid-template-columns:repeat(' + liste.length + ',minmax(150px,1fr))">' + kacheln + "</div></div></section>"
  );
}

function linkeSpalte() {
  const liste = pakete();
  if (!liste.length) {
    const satz = Z.laedt
      ? "Pakete werden geladen …"
      : !angemeldet()
        ? "Melde dich an, dann siehst du hier die Pakete, deinen Kontostand und deine Meilensteine."
        : "Die Pakete sind gerade nicht erreichbar. Bitte gleich noch einmal öffnen.";
    return '<div class="au-links"><p class="au-satz">' + esc(satz) + "</p></div>";
  }
  const prozent = erstesProzent();
  const band = liste.some((p) => erstBonus(p) > 0)
    ? '<div class="au-erstes"><b>Erstes Aufladen</b><span>Einmalig +' + esc(zahl(prozent)) + " % Münzen obendrauf – gilt für jedes Paket.</span></div>"
    : "";
  return (
    '<div class="au-links"><div class="au-pakete">' + band +
    '<div class="au-raster">' + liste.map(paketKarte).join("") + "</div>" +
    meilensteinTeil() +
    '<p class="au-fuss">Münzen gehören deinem Konto, alle Charaktere nutzen sie.</p></div></div>'
  );
}

function zeile(name, wert, klasse = "") {
  return '<div class="ak-zeile' + (klasse ? " " + klasse : "") + '"><span>' + name + "</span><b>" + wert + "</b></div>";
}

export function auKasse() {
  const knopf = (aktion, text, an = true, klasse = "gold") =>
    '<button class="au-knopf ' + klasse + '" type="button" data-aktion="' + aktion + '"' + (an ? "" : " disabled") + ">" + text + "</button>";
  const kurz = (kopf, text, k = "") => '<h2 class="ak-kopf">' + kopf + '</h2><p class="ak-text">' + text + "</p>" + k;
  if (!imLauncher()) return kurz("Aufladen", "Aufladen geht nur im Launcher.");
  if (!angemeldet()) {
    return kurz("Aufladen", "Melde dich mit Discord an und verknüpfe Steam. Die Münzen gehen an das Steam-Konto, mit dem du spielst.", knopf("anmelden", "Anmelden"));
  }
  if (Z.daten && Z.daten.steamVerknuepft === false) {
    return kurz("Aufladen", "Verknüpfe zuerst dein Steam-Konto. Die Münzen gehen an das Konto, mit dem du spielst.", knopf("steam", "Steam verknüpfen"));
  }
  const p = gewaehltesPaket();
  if (!p) return kurz("Deine Wahl", "Wähle links ein Paket.");
  const bonus = bonusVon(p);
  const eb = erstBonus(p);
  const kisten = zahlOder(p.kisten, 0);
  let html =
    '<div class="ak-kopfzeile"><h2 class="ak-kopf">Deine Wahl</h2><b class="ak-summe">' + ICON + menge(p.menge + eb) + "</b></div>" +
    '<div class="ak-zeilen">' +
    (bonus > 0 ? zeile("Paket", menge(p.menge - bonus)) + zeile("Bonus", "+" + menge(bonus), "plus") : zeile("Paket", menge(p.menge))) +
    (eb > 0 ? zeile("Erstes Aufladen +" + esc(zahl(erstesProzent())) + " %", "+" + menge(eb), "plus") : "") +
    (kisten > 0 ? zeile("Gratis-Kiste", esc(zahl(kisten)) + " ×") : "") +
    zeile("Danach", menge((stand() ?? 0) + p.menge + eb), "danach") +
    "</div>";
  if (Z.zustand === "vorbereiten") {
    html += knopf("", "Kasse wird vorbereitet …", false) + '<p class="ak-text">Dein Warenkorb wird für dein Steam-Konto angelegt.</p>';
  } else if (Z.zustand === "offen") {
    const prueft = Z.bezahltUm && Date.now() - Z.bezahltUm < GEPRUEFT_MS;
    html +=
      '<ol class="ak-schritte"><li class="fertig">Kasse für dein Steam-Konto erstellt</li>' +
      '<li class="jetzt">Im Kassenfenster bezahlen</li><li>Münzen kommen hier an, meist in unter einer Minute</li></ol>' +
      (prueft
        ? knopf("", "Zahlung wird geprüft …", false) +
          '<p class="ak-text">Wir prüfen deine Zahlung. Sobald die Münzen da sind, siehst du sie hier.</p>'
        : knopf("bezahlt", "Ich habe bezahlt")) +
      knopf("zeigen", "Kassenfenster zeigen", true, "leise");
  } else {
    html +=
      knopf("kaufen", "Bezahlen · " + tx(p.preis)) +
      '<p class="ak-fehler"' + (Z.fehler ? "" : " hidden") + ">" + esc(Z.fehler) + "</p>" +
      '<p class="ak-text klein">Die Kasse öffnet sich hier im Launcher – genau dieses Paket, schon deinem Steam-Konto zugeordnet. Die Münzen bucht der Server automatisch, genau einmal.</p>';
  }
  return html;
}

function kopfStand() {
  const el = document.querySelector('.ansicht[data-ansicht="aufladen"] .au-stand');
  if (!el) return;
  const s = stand();
  const zeigen = angemeldet() && s !== null;
  el.hidden = !zeigen;
  el.innerHTML = zeigen ? ICON + "<b>" + esc(zahl(s)) + "</b> " + MUENZE : "";
}

export function auZeigen() {
  const el = box();
  if (!el) return;
  const liste = pakete();
  if (Z.gewaehlt === null && liste.length) {
    const beliebt = liste.find((p) => p.beliebt === true);
    Z.gewaehlt = (beliebt || liste[Math.min(3, liste.length) - 1]).id;
  }
  kopfStand();
  const da = scrollHalten(el, [".au-pakete", ".au-reihe"], () => {
    el.innerHTML = linkeSpalte() + '<aside class="au-kasse" data-zustand="' + Z.zustand + '">' + auKasse() + "</aside>";
  });
  el.dataset.zustand = Z.zustand;
  const reihe = el.querySelector(".au-reihe");
  if (reihe && !da[".au-reihe"] && !Z.reiheGerollt) {
    Z.reiheGerollt = true;
    const n = Number(reihe.dataset.naechster);
    const kachel = n >= 0 ? reihe.querySelectorAll(".am-kachel")[n > 0 ? n - 1 : 0] : null;
    if (kachel && reihe.scrollWidth > reihe.clientWidth) reihe.scrollLeft = Math.max(0, kachel.offsetLeft - 4);
  }
}

// ---------------------------------------------------------------- buying

export async function auKaufen() {
  const p = gewaehltesPaket();
  if (!p || Z.zustand !== "wahl") return;
  Z.zustand = "vorbereiten";
  Z.fehler = "";
  auZeigen();
  Z.vorher = stand() ?? 0;
  const runde = A.runde;
  for (let versuch = 0; versuch < 2; versuch++) {
    // The game server may be busy: one more try after a moment.
    if (versuch === 1) await new Promise((weiter) => setTimeout(weiter, 3000));
    if (runde !== A.runde) return;
    try {
      const a = await portal("POST", "/aufladen", { paket: p.id });
      if (runde !== A.runde) return;
      if (a && a.status === 200 && objekt(a.daten) && typeof a.daten.url === "string") {
        const url = a.daten.url;
        await aufruf("kasse_oeffnen", { url });
        // Signed out meanwhile: the checkout was the last player's.
        if (runde !== A.runde) return aufruf("kasse_schliessen").catch(() => {});
        Z.url = url;
        Z.zustand = "offen";
        Z.offenSeit = Date.now();
        Z.bezahltUm = 0;
        auZeigen();
        auWarten();
        return;
      }
      if (a && a.status === 409) {
        Z.zustand = "wahl";
        Z.fehler = "Verknüpfe zuerst dein Steam-Konto.";
        auZeigen();
        return;
      }
    } catch (err) {
      if (runde !== A.runde) return;
      const wort = fehlerText(err);
      if (abgemeldet(err)) {
        Z.zustand = "wahl";
        Z.url = "";
        auZeigen();
        return;
      }
      if (wort === "gedrosselt") break;
    }
  }
  Z.zustand = "wahl";
  Z.url = "";
  Z.fehler = NICHT_ERREICHBAR;
  auZeigen();
}

// Watches the balance while the checkout is open, until the coins arrive or 20 minutes
// have passed.
export function auWarten() {
  clearTimeout(Z.uhr);
  Z.uhr = null;
  if (Z.zustand !== "offen") return;
  if (Date.now() - Z.offenSeit > ZWANZIG_MINUTEN) {
    Z.zustand = "wahl";
    Z.url = "";
    Z.bezahltUm = 0;
    auZeigen();
    return;
  }
  const schnell = Z.bezahltUm && Date.now() - Z.bezahltUm < GEPRUEFT_MS;
  const runde = A.runde;
  Z.uhr = setTimeout(async () => {
    Z.uhr = null;
    try {
      const a = await portal("GET", "/muenzen");
      if (runde !== A.runde) return;
      if (a && a.status === 200 && objekt(a.daten)) {
        Z.daten = a.daten;
        const neu = stand();
        if (Z.zustand === "offen" && neu !== null && neu > Z.vorher) {
          Z.zustand = "wahl";
          Z.url = "";
          Z.bezahltUm = 0;
          aufruf("kasse_schliessen").catch(() => {});
          auZeigen();
          gutschrift(neu - Z.vorher, neu);
          return;
        }
      }
    } catch {
      // the poll goes on until the limit
    }
    if (Z.zustand === "offen" && Z.uhr === null) auWarten();
  }, schnell ? 2000 : 5000);
}

async function auBezahlt() {
  if (Z.bezahltUm || Z.zustand !== "offen") return;
  const um = Date.now();
  Z.bezahltUm = um;
  auZeigen();
  try {
    await portal("POST", "/muenzen/bezahlt", {});
  } catch {
    // the poll goes on
  }
  if (Z.zustand === "offen" && Z.bezahltUm === um) auWarten();
  setTimeout(() => {
    if (Z.bezahltUm === um && Date.now() - um >= GEPRUEFT_MS && Z.zustand === "offen") {
      Z.bezahltUm = 0;
      auZeigen();
    }
  }, GEPRUEFT_MS + 1000);
}

function gutschrift(plus, neu) {
  const fenster = document.getElementById("fenster");
  if (!fenster) return;
  fenster.querySelector(".au-gutschrift")?.remove();
  const el = document.createElement("div");
  el.className = "au-gutschrift";
  el.setAttribute("role", "status");
  el.innerHTML =
    '<div class="ag-karte"><span class="ag-titel">Gutschrift</span>' +
    '<b class="ag-plus">+' + esc(zahl(plus)) + " " + EINHEIT + "</b>" +
    '<span class="ag-neu">Neuer Kontostand <b>' + menge(neu) + "</b></span>" +
    '<small class="ag-zu">Klicken zum Schließen</small></div>';
  el.addEventListener("click", () => el.remove());
  fenster.appendChild(el);
  // The coin button in the left column follows the new balance.
  document.dispatchEvent(new CustomEvent("zn-muenzen", { detail: neu }));
}

// ---------------------------------------------------------------- events

const AKTIONEN = {
  kaufen: () => auKaufen(),
  bezahlt: () => auBezahlt(),
  zeigen: () => Z.url && aufruf("kasse_oeffnen", { url: Z.url }).catch(() => {}),
  anmelden: () => teil("anmelden"),
  steam: () => teil("steamVerknuepfen"),
};

function ereignisse() {
  const el = box();
  if (!el) return;
  el.addEventListener("click", (e) => {
    const b = e.target.closest("button");
    if (!b || !el.contains(b) || b.disabled) return;
    if (b.classList.contains("au-paket")) {
      if (Z.zustand === "vorbereiten") return;
      const id = pakete().find((p) => String(p.id) === b.dataset.id)?.id;
      if (id === undefined) return;
      Z.gewaehlt = id;
      if (Z.zustand !== "offen") Z.fehler = "";
      auZeigen();
      return;
    }
    const tun = AKTIONEN[b.dataset.aktion];
    if (tun) Promise.resolve(tun()).catch(() => {});
  });
}

teile.auLaden = auLaden;
teile.auZeigen = auZeigen;
lader.aufladen = auLaden;

if (typeof document !== "undefined") {
  // A sign-out drops the coins; a later sign-in loads the new player's.
  document.addEventListener("zn-konto", (e) => (e.detail ? auLaden() : vergessen()));
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", ereignisse);
  else ereignisse();
}
