// Friends: the friends data with its minute pulse, the friend list of the right column
// with its two buttons and the acquaintances ("Kennengelernt"), the side panels beside
// the list (a friend's profile, requests, search, all acquaintances, blocked players) and
// the "Tester-Zentrale" link. The drawer of the second module moves the list into its
// first tab and reads the data through window.ZN_FR.
import { teile, A } from "../rahmen/teile.js";
import { aufruf, portal, antwortOk, fehlerText } from "../rahmen/bruecke.js";
import { esc, tx, tag, ms } from "../rahmen/formate.js";
import { abgemeldet, acpWeg } from "../rahmen/rahmen.js";
import { HERKUNFT } from "../rahmen/herkunft.js";
import { bildHtml, umriss, freundStatus, objekte, kennung, vorZeit } from "../rahmen/personen.js";

const F = {
  d: null, // friends record
  fehler: null, // "gedrosselt", "fehler" or "offline"
  bek: null, // acquaintances record
  figur: 0, // index of the character whose acquaintances are shown
  offlineAuf: false,
  panel: null,
  arg: null,
  meldung: "",
  frage: null, // pending question of the profile panel: "entfernen" or "blockieren"
  angefragt: new Map(), // id or ref -> the answer's status
  q: "",
  treffer: [],
  suchFehler: "",
  blockiert: null, // null while loading
  blockFehler: "",
  timer: null,
  badge: 0,
};
let suchUhr = null;
let testerBusy = false;

const $ = (sel) => document.querySelector(sel);
const an = () => A.acp === "an";
const schub = () => (typeof window !== "undefined" ? window.ZN_SCHUB : null);

// ---------------------------------------------------------------- data

function freundeRecord(d) {
  const ich = d.ich && typeof d.ich === "object" ? d.ich : {};
  const mitId = (l) => objekte(l).map((x) => ({ ...x, id: kennung(x.id) }));
  return {
    freunde: mitId(d.freunde).filter((f) => f.id),
    eingehend: mitId(d.eingehend).filter((f) => f.id),
    ausgehend: objekte(d.ausgehend).map((x) => ({ ...x, id: kennung(x.id), ref: kennung(x.ref) })),
    vorschlaege: mitId(d.vorschlaege).filter((f) => f.id),
    ich: { sichtbar: ich.sichtbar === "niemand" ? "niemand" : "freunde", anfragen: ich.anfragen === "niemand" ? "niemand" : "alle" },
  };
}

// A rejected call: "not_logged_in" signs the page out and drops the data.
function abgewiesen(err) {
  if (!abgemeldet(err)) return false;
  clearInterval(F.timer);
  F.timer = null;
  F.d = null;
  F.bek = null;
  return true;
}

export async function freundeLaden() {
  if (!an()) return;
  // An answer that comes after a sign-out belongs to the last player: it is dropped.
  const runde = A.runde;
  try {
    const a = await portal("GET", "/freunde");
    if (runde !== A.runde) return;
    if (antwortOk(a) && a.daten && typeof a.daten === "object") {
      F.d = freundeRecord(a.daten);
      F.fehler = null;
    } else F.fehler = a && a.status === 429 ? "gedrosselt" : "fehler";
  } catch (err) {
    if (runde !== A.runde) return;
    if (!abgewiesen(err)) F.fehler = fehlerText(err) === "gedrosselt" ? "gedrosselt" : "offline";
  }
  zeichnen();
  panelZeichnen();
  schub()?.frNeu?.();
}

async function puls() {
  const runde = A.runde;
  try {
    const a = await portal("POST", "/puls", {});
    if (runde !== A.runde || !antwortOk(a) || !a.daten) return;
    const d = a.daten;
    if (typeof d.anfragen === "number") badgeSetzen(d.anfragen);
    if (typeof d.chats === "number") schub()?.chatZahl?.(d.chats);
    if (typeof d.tickets === "number") teile.ticketsPuls?.(d.tickets);
  } catch (err) {
    if (runde === A.runde) abgewiesen(err);
  }
}

async function bekannteLaden() {
  if (!an()) return;
  const runde = A.runde;
  try {
    const a = await portal("GET", "/bekannte");
    if (runde !== A.runde) return;
    if (antwortOk(a) && a.daten && typeof a.daten === "object") {
      F.bek = objekte(a.daten.chars).map((c) => ({ name: c.name, bekannte: objekte(c.bekannte) }));
      const mit = F.bek.filter((c) => c.bekannte.length);
      if (F.figur >= mit.length) F.figur = 0;
    }
  } catch (err) {
    if (runde !== A.runde) return;
    abgewiesen(err);
  }
  bekannteZeichnen();
  if (F.panel === "bekannte") panelZeichnen();
}

// After every sign-in, sign-out and at start.
export function freundeStarten() {
  clearInterval(F.timer);
  F.timer = null;
  F.d = null;
  F.fehler = null;
  F.bek = null;
  F.angefragt.clear();
  panelZu();
  if (!an()) {
    testerPruefen();
    zeichnen();
    return;
  }
  puls().then(freundeLaden);
  bekannteLaden();
  testerPruefen();
  let tick = 0;
  F.timer = setInterval(() => {
    if (!an()) return;
    tick += 1;
    puls().then(freundeLaden);
    if (tick % 3 === 0) bekannteLaden();
    if (tick % 10 === 0) testerPruefen();
  }, 60000);
}

// ---------------------------------------------------------------- friend list

function badgeSetzen(n) {
  F.badge = Math.max(0, Number(n) || 0);
  const b = $(".fr-badge");
  if (!b) return;
  b.hidden = F.badge === 0;
  b.textContent = F.badge > 9 ? "9+" : String(F.badge);
}

function zeile(f) {
  const [text, klasse] = freundStatus(f);
  return (
    '<button class="fr-zeile" type="button" data-freund="' + esc(f.id) + '">' +
    bildHtml(f, umriss(f.status)) +
    '<span class="fr-text"><b>' + tx(f.name) + '</b><small class="' + klasse + '">' + tx(text) + "</small></span></button>"
  );
}

function gruppe(titel, liste) {
  return liste.length ? '<div class="fr-gruppe"><h3>' + esc(titel) + "</h3>" + liste.map(zeile).join("") + "</div>" : "";
}

export function zeichnen() {
  const liste = $(".freunde-liste");
  if (!liste) return;
  const knoepfe = $(".freunde-knoepfe");
  const zahl = $(".freunde-zahl");
  const leer = (t) => (liste.innerHTML = '<p class="leer">' + esc(t) + "</p>");
  if (!an()) {
    knoepfe.hidden = true;
    zahl.textContent = "";
    badgeSetzen(0);
    const weg = acpWeg();
    leer(
      weg === "laedt" ? "Freunde werden geladen …"
      : weg === "weg" ? "Freunde gerade nicht erreichbar – der Launcher versucht es weiter."
      : "Melde dich an, um deine Freunde zu sehen.",
    );
    bekannteZeichnen();
    return;
  }
  knoepfe.hidden = false;
  if (!F.d) {
    zahl.textContent = "";
    leer(F.fehler ? "Freunde gerade nicht erreichbar – nächster Versuch in einer Minute." : "Freunde werden geladen …");
    bekannteZeichnen();
    return;
  }
  const d = F.d;
  badgeSetzen(d.eingehend.length);
  const online = d.freunde.filter((f) => f.status !== "offline");
  zahl.textContent = d.freunde.length ? online.length + " / " + d.freunde.length + " online" : "";
  if (!d.freunde.length) {
    const v = d.vorschlaege.length;
    liste.innerHTML =
      '<p class="leer">Noch keine Freunde – füge jemanden hinzu, den du im Spiel kennengelernt hast. Mit <b>+</b> suchst du nach Leuten mit Launcher' +
      (v ? ", " + v + " Vorschl" + (v === 1 ? "ag wartet" : "äge warten") : "") + ".</p>";
  } else {
    const aus = d.freunde.filter((f) => f.status !== "spiel" && f.status !== "launcher");
    liste.innerHTML =
      gruppe("Im Spiel", d.freunde.filter((f) => f.status === "spiel")) +
      gruppe("Im Launcher", d.freunde.filter((f) => f.status === "launcher")) +
      (aus.length && F.offlineAuf ? gruppe("Offline", aus) : "") +
      (aus.length
        ? '<button class="fr-falten" type="button">' + (F.offlineAuf ? "Offline ausblenden ›" : aus.length + " offline anzeigen ›") + "</button>"
        : "");
  }
  bekannteZeichnen();
}

// ---------------------------------------------------------------- acquaintances

function mitBekannten() {
  return (F.bek || []).filter((c) => c.bekannte.length);
}

function bekannteSortiert(c) {
  const n = (b) => Number(new Date(b.zuletzt).getTime()) || Number(b.zuletzt) || 0;
  return [...c.bekannte].sort((a, b) => (!!b.online - !!a.online) || n(b) - n(a));
}

function bekannterZeile(b, i) {
  const teil1 = b.alias ? "" : String(b.titel || b.amt || "");
  const teil2 = [b.ort, b.seit ? tag(b.seit) : ""].filter((x) => x !== null && x !== undefined && x !== "").map(String).join(", ");
  let unter = [teil1, teil2].filter(Boolean).join(" · ");
  if (b.notiz) unter += (unter ? " · " : "") + "„" + String(b.notiz) + "“";
  const ref = kennung(b.ref);
  return (
    '<div class="bk-zeile">' + bildHtml(b, b.online ? " av-spiel" : "") +
    '<span class="fr-text"><b>' + tx(b.name) + (b.alias ? ' <i class="bk-tag">Deckname</i>' : "") + "</b>" +
    "<small>" + tx(unter) + "</small></span>" +
    (b.online ? '<i class="bk-punkt" title="online"></i>' : "") +
    (ref && !F.angefragt.has(ref) ? '<button class="bk-plus" type="button" data-ref="' + esc(ref) + '" data-nr="' + i + '" title="Freundschaft anfragen">+</button>' : "") +
    "</div>"
  );
}

function bekannteZeichnen() {
  const box = $(".bekannte");
  if (!box) return;
  const chars = mitBekannten();
  if (!an() || !chars.length) {
    box.hidden = true;
    box.innerHTML = "";
    return;
  }
  const c = chars[F.figur] || chars[0];
  const liste = bekannteSortiert(c);
  box.hidden = false;
  box.innerHTML =
    '<div class="bk-kopf"><h3>Kennengelernt</h3><button class="bk-figur" type="button"' + (chars.length > 1 ? "" : " disabled") + ">" +
    tx(c.name) + (chars.length > 1 ? " ›" : "") + "</button></div>" +
    liste.slice(0, 4).map(bekannterZeile).join("") +
    (liste.length > 4 ? '<button class="bk-alle" type="button">Alle ' + liste.length + " ansehen ›</button>" : "");
}

async function bekanntAnfragen(ref, name) {
  panelAuf("bekannte");
  await frAktion("/freunde/anfrage", { ref }, (d) => {
    F.angefragt.set(ref, d.status || "anfrage");
    for (const c of F.bek || []) for (const b of c.bekannte) if (kennung(b.ref) === ref) delete b.ref;
    F.meldung = d.status === "freunde" ? "Ihr seid jetzt Freunde." : "Anfrage an " + name + " ist raus.";
  });
  bekannteZeichnen();
}

// ---------------------------------------------------------------- actions

// A request; a good answer runs the follow-up, a refused one sets the message line.
// Then the friends are reloaded and the panel redrawn.
async function frAktion(pfad, koerper, folge) {
  F.meldung = "";
  try {
    const a = await portal("POST", pfad, koerper);
    if (antwortOk(a)) folge?.((a.daten && typeof a.daten === "object" && a.daten) || {});
    else {
      const f = a && a.daten && typeof a.daten.fehler === "string" && a.daten.fehler;
      F.meldung = a && a.status === 403 ? "Nimmt gerade keine Anfragen an." : a && a.status === 404 ? "Nutzt den Launcher nicht." : f || "Hat nicht geklappt.";
    }
  } catch (err) {
    if (abgewiesen(err)) return zeichnen();
    F.meldung = fehlerText(err) === "gedrosselt" ? "Kurz warten, dann erneut." : "Gerade offline.";
  }
  await freundeLaden();
  panelZeichnen();
}

// ---------------------------------------------------------------- panels

function panelAuf(name, arg = null) {
  F.panel = name;
  F.arg = arg;
  F.meldung = "";
  F.frage = null;
  if (name === "blockiert") blockierteLaden();
  panelZeichnen();
}

function panelZu() {
  F.panel = null;
  F.arg = null;
  F.frage = null;
  const p = $(".fr-panel");
  if (p) {
    p.hidden = true;
    p.innerHTML = "";
  }
}

const meldungHtml = () => (F.meldung ? '<p class="fr-meldung">' + tx(F.meldung) + "</p>" : "");
const kopf = (titel) => '<header class="fp-kopf"><h2>' + esc(titel) + '</h2><button class="fp-zu" type="button" aria-label="Schließen">✕</button></header>';

function personZeile(p, knopf, unter = "") {
  return (
    '<div class="fp-person">' + bildHtml(p) + '<span class="fr-text"><b>' + tx(p.name) + "</b>" +
    (unter ? "<small>" + unter + "</small>" : "") + "</span>" + knopf + "</div>"
  );
}

function anfragenKnopf(id) {
  const s = F.angefragt.get(id);
  if (s !== undefined) return '<span class="fp-fertig">' + (s === "freunde" ? "Jetzt Freunde" : "Angefragt") + "</span>";
  return '<button class="fp-knopf" type="button" data-tun="anfragen" data-id="' + esc(id) + '">Anfragen</button>';
}

function profilHtml() {
  const f = F.d && F.d.freunde.find((x) => x.id === F.arg);
  if (!f) return null;
  const [text, klasse] = freundStatus(f);
  let fuss = "";
  if (F.frage === "entfernen") {
    fuss = '<p class="fp-frage">' + tx(f.name) + ' wirklich entfernen?</p><div class="fp-knoepfe"><button class="fp-knopf warnung" type="button" data-tun="entfernen-ja">Ja</button><button class="fp-knopf" type="button" data-tun="frage-nein">Nein</button></div>';
  } else if (F.frage === "blockieren") {
    fuss = '<p class="fp-frage">' + tx(f.name) + ' blockieren? Ihr seid dann keine Freunde mehr, und keine Anfragen kommen mehr an.</p><div class="fp-knoepfe"><button class="fp-knopf warnung" type="button" data-tun="blockieren-ja">Blockieren</button><button class="fp-knopf" type="button" data-tun="frage-nein">Nein</button></div>';
  } else {
    fuss =
      '<div class="fp-knoepfe spalte"><button class="fp-knopf haupt" type="button" data-tun="schreiben">Nachricht schreiben</button>' +
      (HERKUNFT.discordWeb ? '<button class="fp-knopf" type="button" data-tun="discord">Im Discord</button>' : "") +
      '<div class="fp-knoepfe"><button class="fp-knopf" type="button" data-tun="entfernen">Entfernen</button><button class="fp-knopf warnung" type="button" data-tun="blockieren">Blockieren</button></div></div>';
  }
  return (
    kopf("Freund") +
    '<div class="fp-profil">' + bildHtml(f, " gross" + umriss(f.status)) + "<b>" + tx(f.name) + '</b><small class="' + klasse + '">' + tx(text) + "</small>" +
    (f.seit ? "<small>Freunde seit " + esc(new Date(ms(f.seit)).toLocaleDateString("de-DE", { day: "2-digit", month: "2-digit", year: "numeric" })) + "</small>" : "") + "</div>" +
    fuss + meldungHtml()
  );
}

function hinzuHtml() {
  const d = F.d || { vorschlaege: [] };
  const treffer = F.q.length >= 3
    ? (F.suchFehler ? '<p class="fr-meldung">' + esc(F.suchFehler) + "</p>" : "") +
      (F.treffer.length
        ? "<h3>Treffer</h3>" + F.treffer.map((p) => personZeile(p, anfragenKnopf(p.id))).join("")
        : F.suchFehler ? "" : '<p class="leer">Niemand gefunden. Gesucht wird nach Discord-Namen von Leuten mit Launcher.</p>')
    : "";
  const vorschlaege = d.vorschlaege.filter((v) => !F.angefragt.has(v.id)).slice(0, 6);
  return (
    kopf("Freund hinzufügen") +
    '<input class="fp-suche" type="search" maxlength="40" placeholder="Discord-Name (ab 3 Zeichen)" value="' + esc(F.q) + '">' +
    treffer +
    (vorschlaege.length
      ? "<h3>Vorschläge</h3>" + vorschlaege.map((v) => personZeile(v, anfragenKnopf(v.id), '<i class="bk-tag">' + (v.grund === "steam" ? "Steam-Freund" : "Deine Gruppe") + "</i>")).join("")
      : "") +
    meldungHtml() +
    '<p class="fp-hinweis">Gefunden wird nur, wer den Launcher nutzt und Anfragen annimmt. Erst mit „Annehmen“ seht ihr euch gegenseitig.</p>'
  );
}

function anfragenHtml() {
  const d = F.d || { eingehend: [], ausgehend: [] };
  const ein = d.eingehend
    .map((r) => {
      const k = r.kennt && typeof r.kennt === "object" ? r.kennt : null;
      const unter = k ? "kennt deine Figur " + tx(k.meinChar) + " als „" + tx(k.alsName) + "“" : tx(vorZeit(r.zeit));
      return personZeile(r, '<span class="fp-knoepfe"><button class="fp-knopf haupt" type="button" data-tun="annehmen" data-id="' + esc(r.id) + '">Annehmen</button><button class="fp-knopf" type="button" data-tun="ablehnen" data-id="' + esc(r.id) + '">Ablehnen</button></span>', unter);
    })
    .join("");
  const aus = d.ausgehend
    .map((r) =>
      personZeile(r, '<button class="fp-knopf" type="button" data-tun="zurueckziehen"' + (r.ref ? ' data-ref="' + esc(r.ref) + '"' : ' data-id="' + esc(r.id) + '"') + ">Zurückziehen</button>",
        (r.ueberFigur ? "über deine Figur · " : "") + tx(vorZeit(r.zeit))))
    .join("");
  return (
    kopf("Anfragen") +
    "<h3>An dich · " + d.eingehend.length + "</h3>" + (ein || '<p class="leer">Keine offenen Anfragen.</p>') +
    (aus ? "<h3>Von dir · wartet</h3>" + aus : "") +
    meldungHtml() +
    '<button class="fp-link" type="button" data-tun="blockierte">Blockierte verwalten ›</button>'
  );
}

function bekanntePanelHtml() {
  const c = mitBekannten()[F.figur];
  if (!c) return null;
  return (
    kopf("Kennengelernt") +
    '<p class="fp-hinweis">Wen ' + tx(c.name) + " kennt, so wie " + tx(c.name) + " sie kennt.</p>" +
    '<div class="fp-bekannte">' + bekannteSortiert(c).map(bekannterZeile).join("") + "</div>" + meldungHtml()
  );
}

function blockiertHtml() {
  let inhalt;
  if (F.blockiert === null) inhalt = '<p class="leer">Wird geladen …</p>';
  else {
    inhalt = F.blockiert.map((p) => personZeile(p, '<button class="fp-knopf" type="button" data-tun="entblocken" data-id="' + esc(p.id) + '">Entblocken</button>')).join("");
    if (!inhalt && !F.meldung && !F.blockFehler) inhalt = '<p class="leer">Niemand blockiert.</p>';
    if (F.blockFehler) inhalt += '<p class="fr-meldung">' + esc(F.blockFehler) + "</p>";
  }
  return kopf("Blockiert") + inhalt + meldungHtml();
}

function panelZeichnen() {
  const p = $(".fr-panel");
  if (!p || !F.panel) return;
  const html =
    F.panel === "profil" ? profilHtml()
    : F.panel === "hinzu" ? hinzuHtml()
    : F.panel === "anfragen" ? anfragenHtml()
    : F.panel === "bekannte" ? bekanntePanelHtml()
    : F.panel === "blockiert" ? blockiertHtml()
    : null;
  if (html === null) return panelZu();
  const suche = p.querySelector(".fp-suche");
  const fokus = suche && document.activeElement === suche;
  const [a, b] = fokus ? [suche.selectionStart, suche.selectionEnd] : [0, 0];
  p.dataset.panel = F.panel;
  p.innerHTML = html;
  p.hidden = false;
  if (fokus) {
    const neu = p.querySelector(".fp-suche");
    neu.focus();
    neu.setSelectionRange(a, b);
  }
}

async function blockierteLaden() {
  F.blockiert = null;
  F.blockFehler = "";
  try {
    const a = await portal("GET", "/freunde/blockiert");
    if (antwortOk(a) && a.daten) {
      const l = Array.isArray(a.daten.liste) ? a.daten.liste : a.daten.blockiert;
      F.blockiert = objekte(l).map((x) => ({ ...x, id: kennung(x.id) }));
    } else throw new Error("status");
  } catch (err) {
    if (abgewiesen(err)) return zeichnen();
    F.blockiert = [];
    F.blockFehler = "Liste gerade nicht erreichbar.";
  }
  if (F.panel === "blockiert") panelZeichnen();
}

function suchen(text) {
  F.q = text.trim();
  clearTimeout(suchUhr);
  if (F.q.length < 3) {
    F.treffer = [];
    F.suchFehler = "";
    return panelZeichnen();
  }
  const q = F.q;
  suchUhr = setTimeout(async () => {
    try {
      const a = await aufruf("sternwacht", { methode: "GET", pfad: "/freunde/suche", daten: null, q });
      if (q !== F.q) return;
      if (a && a.status === 200 && a.daten) {
        F.treffer = objekte(a.daten.treffer).map((x) => ({ ...x, id: kennung(x.id) })).filter((x) => x.id);
        F.suchFehler = "";
      } else {
        F.treffer = [];
        F.suchFehler = a && a.status === 429 ? "Zu viele Suchen – kurz warten." : "Suche gerade nicht möglich.";
      }
    } catch (err) {
      if (abgewiesen(err)) return zeichnen();
      F.treffer = [];
      F.suchFehler = fehlerText(err) === "gedrosselt" ? "Zu viele Suchen – kurz warten." : "Suche gerade nicht möglich – offline?";
    }
    if (F.panel === "hinzu") panelZeichnen();
  }, 400);
}

function panelKlick(e) {
  const k = e.target.closest("button");
  if (!k) return;
  if (k.classList.contains("fp-zu")) return panelZu();
  if (k.classList.contains("bk-plus")) return bekanntAnfragen(k.dataset.ref, nameZuRef(k.dataset.ref));
  const id = k.dataset.id;
  switch (k.dataset.tun) {
    case "schreiben": {
      const f = F.arg;
      panelZu();
      return schub()?.chat?.(f);
    }
    case "discord":
      return oeffnenOderFenster(HERKUNFT.discordWeb + "/users/" + encodeURIComponent(F.arg), false);
    case "entfernen":
    case "blockieren":
      F.frage = k.dataset.tun;
      return panelZeichnen();
    case "frage-nein":
      F.frage = null;
      return panelZeichnen();
    case "entfernen-ja":
    case "blockieren-ja": {
      const pfad = k.dataset.tun === "entfernen-ja" ? "/freunde/entfernen" : "/freunde/blockieren";
      F.frage = null;
      return frAktion(pfad, { id: F.arg }, () => panelZu());
    }
    case "anfragen":
      k.disabled = true;
      return frAktion("/freunde/anfrage", { id }, (d) => F.angefragt.set(id, d.status || "anfrage"));
    case "annehmen":
      return frAktion("/freunde/annehmen", { id });
    case "ablehnen":
      return frAktion("/freunde/ablehnen", { id });
    case "zurueckziehen":
      return frAktion("/freunde/ablehnen", k.dataset.ref ? { ref: k.dataset.ref } : { id });
    case "blockierte":
      return panelAuf("blockiert");
    case "entblocken":
      return frAktion("/freunde/entblocken", { id }, () => {
        F.blockiert = (F.blockiert || []).filter((p) => p.id !== id);
      });
  }
}

function nameZuRef(ref) {
  for (const c of F.bek || []) for (const b of c.bekannte) if (kennung(b.ref) === ref) return String(b.name ?? "");
  return "";
}

// ---------------------------------------------------------------- tester centre

async function testerPruefen() {
  const link = $(".tester-link");
  if (!link) return;
  if (!an()) {
    link.hidden = true;
    return;
  }
  const runde = A.runde;
  try {
    const a = await portal("GET", "/test/ich");
    if (runde === A.runde && a && a.status === 200 && a.daten) link.hidden = a.daten.tester !== true;
  } catch (err) {
    if (runde === A.runde) abgewiesen(err);
  }
}

function oeffnenOderFenster(url, fenster = true) {
  return aufruf("oeffnen", { url }).catch(() => {
    if (fenster) window.open(url, "_blank", "noopener");
  });
}

async function testerKlick(e) {
  e.preventDefault();
  e.stopPropagation();
  const link = e.currentTarget;
  if (testerBusy || !HERKUNFT.sternwacht) return;
  testerBusy = true;
  link.textContent = "Öffnet …";
  const seite = HERKUNFT.sternwacht + "/test";
  let url = seite;
  try {
    const a = await portal("POST", "/test/einlass", {});
    if (a && a.status === 200 && a.daten && typeof a.daten.url === "string" && a.daten.url.startsWith(seite + "#einlass=")) url = a.daten.url;
    else if (a && a.status === 403) link.hidden = true;
  } catch {
    // the plain page opens
  }
  await oeffnenOderFenster(url);
  setTimeout(() => {
    link.textContent = "Tester-Zentrale";
    testerBusy = false;
  }, 1500);
}

// ---------------------------------------------------------------- wiring

function einrichten() {
  // The list with its buttons may move into the drawer: its clicks are handled wherever it is.
  const block = $(".freunde-inhalt");
  if (!block) return;
  block.addEventListener("click", (e) => {
    const k = e.target.closest("button");
    if (!k) return;
    if (k.classList.contains("fr-zeile")) return panelAuf("profil", k.dataset.freund);
    if (k.classList.contains("fr-falten")) {
      F.offlineAuf = !F.offlineAuf;
      return zeichnen();
    }
    if (k.classList.contains("fr-plus")) return schub()?.hinzu ? schub().hinzu() : panelAuf("hinzu");
    if (k.classList.contains("fr-anfragen")) return schub()?.hinzu ? schub().hinzu() : panelAuf("anfragen");
    if (k.classList.contains("bk-figur")) {
      F.figur = (F.figur + 1) % Math.max(1, mitBekannten().length);
      return bekannteZeichnen();
    }
    if (k.classList.contains("bk-alle")) return panelAuf("bekannte");
    if (k.classList.contains("bk-plus")) return bekanntAnfragen(k.dataset.ref, nameZuRef(k.dataset.ref));
  });
  const panel = $(".fr-panel");
  panel.addEventListener("click", panelKlick);
  panel.addEventListener("input", (e) => {
    if (e.target.classList.contains("fp-suche")) suchen(e.target.value);
  });
  document.addEventListener("keydown", (e) => {
    if (e.key === "Escape" && F.panel) panelZu();
  });
  document.addEventListener("pointerdown", (e) => {
    if (!F.panel || !document.contains(e.target)) return;
    if (e.target.closest(".fr-panel, .spalte-rechts, .schub")) return;
    panelZu();
  });
  $(".tester-link")?.addEventListener("click", testerKlick);
}

teile.freundeStarten = freundeStarten;
teile.freundeLaden = freundeLaden;
teile.freundeZeichnen = () => {
  zeichnen();
  panelZeichnen();
};

if (typeof window !== "undefined") {
  window.ZN_FR = {
    d: () => F.d,
    laden: freundeLaden,
    blockierte: () => panelAuf("blockiert"),
    an,
  };
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", einrichten);
  else einrichten();
}
