// The friends chip in the title bar, the friends drawer with its tabs "Freunde", "Chats"
// and "Hinzufügen" (one-to-one chats, live through the chat long poll) and the bell with
// its notifications. The friends data and the friend list belong to the page's friends
// part (window.ZN_FR); the drawer moves that list into its first tab. Published:
// window.ZN_SCHUB.
import { esc, tx, tag, uhrzeit } from "../rahmen/formate.js";
import { fehlerText } from "../rahmen/bruecke.js";
import { lsLesen, lsSchreiben } from "../rahmen/speicher.js";
import { bildHtml, umriss, objekte, kennung } from "../rahmen/personen.js";
import { eckeHolen } from "./ecke.js";

const GELESEN = "zn-glocke-gelesen";

let k = null; // the frame's context
let schub = null;
let chip = null;
let glocke = null;
let glockenFeld = null;

const S = { offen: false, reiter: "freunde", glockeOffen: false };
const C = { liste: [], ungelesen: 0, offen: null, faden: [], mehr: false, seit: null, laeuft: false, fehler: "", laedtAelter: false };
const N = { q: "", treffer: [], fehler: "", uhr: null, angefragt: new Map(), meldung: "" };
let meldungen = [];
let gelesen = new Set();
let fadenNr = 0;
// Rises at every switch to signed out: an answer to a question of an earlier round
// belongs to the last player and is dropped.
let runde = 0;

const $ = (sel, wurzel = document) => wurzel.querySelector(sel);
const schlafen = (ms) => new Promise((f) => setTimeout(f, ms));
const fr = () => window.ZN_FR || null;
const an = () => !!fr() && fr().an() === true;
const frD = () => (an() && fr().d()) || null;

function stern(methode, pfad, daten = null, q) {
  const argumente = { methode, pfad, daten };
  if (q !== undefined) argumente.q = q;
  return k.aufruf("sternwacht", argumente);
}

const fehlerVon = (a) => (a && a.daten && typeof a.daten.fehler === "string" && a.daten.fehler) || "";

// ---------------------------------------------------------------- times

// Milliseconds of a time from the network: under 10^12 seconds, a text a date, else 0.
function msVon(wert) {
  if (typeof wert === "number" && Number.isFinite(wert)) return wert < 1e12 ? wert * 1000 : wert;
  if (typeof wert === "string" && wert) {
    const t = Date.parse(wert);
    return Number.isFinite(t) ? t : 0;
  }
  return 0;
}

function relativ(wert) {
  const t = msVon(wert);
  if (!t) return "";
  const s = Math.max(0, Date.now() - t) / 1000;
  if (s < 60) return "gerade";
  if (s < 3600) return "vor " + Math.floor(s / 60) + " min";
  if (s < 86400) return "vor " + Math.round(s / 3600) + " h";
  return tag(t);
}

function nachrichtZeit(wert) {
  const t = msVon(wert);
  if (!t) return "";
  return new Date(t).toDateString() === new Date().toDateString() ? uhrzeit(t) : relativ(t);
}

// ---------------------------------------------------------------- friends and counters

function freund(id) {
  const d = frD();
  return (d && d.freunde.find((f) => f.id === id)) || null;
}

function zaehler() {
  const d = frD();
  const anfragen = d ? d.eingehend.length : 0;
  const punkt = (name, n) => {
    const p = $('.schub-reiter [data-reiter="' + name + '"] .schub-punkt', schub);
    if (!p) return;
    p.hidden = n <= 0;
    p.textContent = n > 0 ? String(n > 9 ? "9+" : n) : "";
  };
  punkt("chats", C.ungelesen);
  punkt("hinzu", anfragen);
  const summe = C.ungelesen + anfragen;
  const z = $(".schub-zahl", chip);
  z.hidden = summe <= 0;
  z.textContent = summe > 9 ? "9+" : String(summe);
}

function chipZeichnen(liste) {
  const online = liste.filter((f) => f.status !== "offline");
  $(".chip-stapel", chip).innerHTML = online.slice(0, 3).map((f) => bildHtml(f, " klein" + umriss(f.status))).join("");
  $(".chip-text", chip).innerHTML = online.length ? "<b>" + online.length + "</b> online" : "Freunde";
  chip.hidden = false;
}

async function chipLaden() {
  const r = runde;
  let liste = [];
  try {
    const a = await stern("GET", "/freunde");
    if (a && a.status === 200 && a.daten) liste = objekte(a.daten.freunde).map((f) => ({ ...f, id: kennung(f.id) }));
  } catch {
    // the chip shows all the same
  }
  if (r !== runde) return;
  chipZeichnen(liste);
  await chatsStand();
  warteSchleife();
}

// The chat list with the counters and the bell; the long poll goes on from its newest
// message (a session whose list has not come yet has no such message: `seit` is null).
async function chatsStand() {
  if (await chatsLaden()) {
    C.seit = C.seit ?? 0;
    for (const c of C.liste) if (c.letzte && Number(c.letzte.id) > C.seit) C.seit = Number(c.letzte.id);
  }
  zaehler();
  glockeBauen();
}

// Answers whether the list came (false also for an answer of an earlier round).
async function chatsLaden() {
  const r = runde;
  try {
    const a = await stern("GET", "/chats");
    if (r !== runde) return false;
    if (a && a.status === 200 && a.daten) {
      C.liste = objekte(a.daten.chats)
        .map((c) => ({ ...c, mit: kennung(c.mit), ungelesen: Math.max(0, Number(c.ungelesen) || 0), letzte: c.letzte && typeof c.letzte === "object" ? c.letzte : null }))
        .filter((c) => c.mit);
      if (typeof a.daten.ungelesen === "number") C.ungelesen = Math.max(0, a.daten.ungelesen);
      C.fehler = "";
      return true;
    }
    C.fehler = "Chats gerade nicht erreichbar.";
  } catch {
    if (r === runde) C.fehler = "Chats gerade nicht erreichbar.";
  }
  return false;
}

// ---------------------------------------------------------------- drawer

function schubAuf(reiter = "freunde") {
  glockeZu();
  S.offen = true;
  schub.classList.add("offen");
  schub.setAttribute("aria-hidden", "false");
  k.fenster.classList.add("schub-offen");
  reiterWahl(reiter, true);
}

function schubZu() {
  if (!S.offen) return;
  S.offen = false;
  schub.classList.remove("offen");
  schub.setAttribute("aria-hidden", "true");
  k.fenster.classList.remove("schub-offen");
  C.offen = null;
  if (S.reiter === "chats") listeZeichnen();
}

function reiterWahl(name, oeffnen = false) {
  if (S.reiter === "chats" && name !== "chats") C.offen = null;
  S.reiter = name;
  for (const b of schub.querySelectorAll(".schub-reiter button")) b.classList.toggle("aktiv", b.dataset.reiter === name);
  for (const t of schub.querySelectorAll(".schub-tab")) t.hidden = t.dataset.tab !== name;
  const aktiv = $('.schub-reiter [data-reiter="' + name + '"]', schub);
  const strich = $(".schub-strich", schub);
  if (aktiv && strich) {
    strich.style.transform = "translateX(" + aktiv.offsetLeft + "px)";
    strich.style.width = aktiv.offsetWidth + "px";
  }
  if (name === "chats" && !C.offen) listeZeichnen();
  if (name === "hinzu") hinzuZeichnen();
  if (oeffnen && name === "chats" && C.offen) fadenZeichnen();
}

const chatTab = () => $('.schub-tab[data-tab="chats"]', schub);

// ---------------------------------------------------------------- chat list

function listeZeichnen() {
  if (!schub || C.offen) return;
  const tab = chatTab();
  const freunde = frD() ? frD().freunde : [];
  if (!freunde.length && !C.liste.length) {
    tab.innerHTML =
      '<div class="chat-leer"><b>Noch keine Freunde</b><p>Füge jemanden hinzu, den du im Spiel kennengelernt hast – dann könnt ihr hier schreiben.</p>' +
      '<button class="schub-link" type="button" data-tun="zu-hinzu">Freund hinzufügen ›</button></div>' +
      (C.fehler ? '<p class="schub-fehler">' + esc(C.fehler) + "</p>" : "");
    return;
  }
  const mitChat = new Set(C.liste.map((c) => c.mit));
  const chats = C.liste
    .map((c) => {
      const f = freund(c.mit);
      const l = c.letzte;
      const vorschau = !l ? "" : l.weg ? "<i>entfernt</i>" : (l.von_mir ? "Du: " : "") + tx(l.text);
      return (
        '<button class="chat-zeile' + (c.ungelesen > 0 ? " neu" : "") + '" type="button" data-chat="' + esc(c.mit) + '">' +
        bildHtml(c, umriss(f && f.status)) +
        '<span class="fr-text"><b>' + tx(c.name) + "</b><small>" + vorschau + "</small></span>" +
        '<span class="chat-zeit">' + esc(l ? nachrichtZeit(l.zeit) : "") + "</span>" +
        (c.ungelesen > 0 ? '<i class="chat-ungelesen">' + c.ungelesen + "</i>" : "") + "</button>"
      );
    })
    .join("");
  const weitere = freunde
    .filter((f) => !mitChat.has(f.id))
    .map((f) =>
      '<button class="chat-zeile" type="button" data-chat="' + esc(f.id) + '">' + bildHtml(f, umriss(f.status)) +
      '<span class="fr-text"><b>' + tx(f.name) + "</b><small>Noch nichts geschrieben</small></span></button>")
    .join("");
  tab.innerHTML =
    '<div class="chat-liste">' + chats +
    (weitere ? "<h3>" + (C.liste.length ? "Weitere Freunde" : "Schreib einem Freund") + "</h3>" + weitere : "") + "</div>" +
    (C.fehler ? '<p class="schub-fehler">' + esc(C.fehler) + "</p>" : "");
}

// ---------------------------------------------------------------- thread

function partner(id) {
  const f = freund(id);
  const c = C.liste.find((x) => x.mit === id);
  return f || c ? { ...(c || {}), ...(f || {}), id } : null;
}

function fadenAuf(id) {
  const p = partner(id);
  if (!p) return;
  C.offen = id;
  C.faden = [];
  C.mehr = false;
  C.laedtAelter = false;
  fadenZeichnen(true);
  const nr = ++fadenNr;
  setTimeout(() => {
    if (nr === fadenNr && C.offen === id) $("#v2-nachricht")?.focus();
  }, 200);
  fadenLaden(false);
}

function statusZeile(p) {
  if (p.status === "spiel") return [p.char ? "Spielt " + p.char : "Im Spiel", "st-spiel"];
  if (p.status === "launcher") return ["Im Launcher", "st-launcher"];
  return ["Offline", "st-aus"];
}

function blaseHtml(m) {
  return (
    '<div class="blase' + (m.von_mir ? " meine" : "") + '" data-id="' + esc(String(m.id)) + '">' +
    (m.weg ? "<i>Nachricht entfernt</i>" : '<span class="blase-text">' + tx(m.text) + "</span>") +
    '<span class="blase-fuss"><time>' + esc(nachrichtZeit(m.zeit)) + "</time>" +
    (!m.von_mir && !m.weg
      ? m.gemeldet
        ? '<button class="melden" type="button" disabled>Gemeldet</button>'
        : '<button class="melden" type="button" data-melden="' + esc(String(m.id)) + '" title="Diese Nachricht dem Team melden">Melden</button>'
      : "") +
    "</span></div>"
  );
}

function blasenHtml(laden) {
  if (laden) return '<p class="faden-hinweis">Wird geladen …</p>';
  return (
    (C.mehr ? '<button class="schub-link aelter" type="button" data-tun="aelter">Ältere Nachrichten ›</button>' : "") +
    (C.faden.length ? C.faden.map(blaseHtml).join("") : '<p class="faden-hinweis">Noch keine Nachrichten. Schreib die erste.</p>')
  );
}

// The whole thread (head, bubbles, footer, input); only when it opens.
function fadenZeichnen(laden = false) {
  const p = partner(C.offen);
  if (!p) return;
  const [text, klasse] = statusZeile(p);
  chatTab().innerHTML =
    '<div class="faden">' +
    '<header class="faden-kopf"><button class="faden-zurueck" type="button" data-tun="zurueck" aria-label="Zurück">‹</button>' +
    bildHtml(p, umriss(p.status)) + '<span class="fr-text"><b>' + tx(p.name) + '</b><small class="' + klasse + '">' + tx(text) + "</small></span></header>" +
    '<div class="faden-blasen">' + blasenHtml(laden) + "</div>" +
    '<div class="faden-fuss"></div>' +
    '<form class="faden-eingabe"><input id="v2-nachricht" type="text" maxlength="1000" autocomplete="off" placeholder="' + esc("Nachricht an " + String(p.name ?? "")) + '">' +
    '<button class="faden-senden" type="submit" aria-label="Senden">➤</button></form></div>';
  if (!laden) unten();
}

function blasenNeu() {
  const box = $(".faden-blasen", schub);
  if (box) box.innerHTML = blasenHtml(false);
}

const unten = () => {
  const box = $(".faden-blasen", schub);
  if (box) box.scrollTop = box.scrollHeight;
};

function fuss(html) {
  const f = $(".faden-fuss", schub);
  if (f) f.innerHTML = html;
}

function nachrichtLesen(n) {
  const id = Number(n.id);
  if (!Number.isFinite(id)) return null;
  return { id, mit: kennung(n.mit), von_mir: n.von_mir === true, text: String(n.text ?? ""), zeit: n.zeit, weg: n.weg === true };
}

async function fadenLaden(aelter) {
  const id = C.offen;
  if (!id) return;
  if (aelter) {
    if (C.laedtAelter || !C.mehr || !C.faden.length) return;
    C.laedtAelter = true;
  }
  const r = runde;
  let a = null;
  try {
    a = await stern("GET", "/chat", null, "mit=" + id + (aelter ? "&vor=" + C.faden[0].id : ""));
  } catch {
    a = null;
  }
  if (C.offen !== id || r !== runde) return;
  if (aelter) C.laedtAelter = false;
  if (!a || a.status !== 200 || !a.daten) {
    if (!aelter) {
      const box = $(".faden-blasen", schub);
      if (box) box.innerHTML = '<p class="faden-hinweis">' + (a && a.status === 403 ? "Ihr seid keine Freunde mehr – der Verlauf ist geschlossen." : "Verlauf gerade nicht erreichbar.") + "</p>";
    }
    return;
  }
  const neu = objekte(a.daten.nachrichten).map(nachrichtLesen).filter(Boolean);
  C.mehr = a.daten.mehr === true;
  const box = $(".faden-blasen", schub);
  if (aelter) {
    const vorher = box ? box.scrollHeight - box.scrollTop : 0;
    const da = new Set(C.faden.map((m) => m.id));
    C.faden = [...neu.filter((m) => !da.has(m.id)), ...C.faden];
    blasenNeu();
    if (box) box.scrollTop = box.scrollHeight - vorher;
  } else {
    C.faden = neu;
    blasenNeu();
    unten();
    chatGelesen(id);
  }
}

async function chatGelesen(mit, immer = false) {
  const c = C.liste.find((x) => x.mit === mit);
  if (c && c.ungelesen === 0 && !immer) return;
  const r = runde;
  try {
    const a = await stern("POST", "/chat/gelesen", { mit });
    if (r !== runde) return;
    if (a && a.daten && typeof a.daten.ungelesen === "number") C.ungelesen = Math.max(0, a.daten.ungelesen);
  } catch {
    // ignored
  }
  if (r !== runde) return;
  if (c) c.ungelesen = 0;
  zaehler();
  glockeBauen();
}

async function senden() {
  const feld = $("#v2-nachricht");
  if (!feld || !C.offen) return;
  const text = feld.value.trim();
  if (!text) return;
  const mit = C.offen;
  feld.disabled = true;
  fuss("");
  let zeile = "";
  const r = runde;
  try {
    const a = await stern("POST", "/chat/senden", { mit, text });
    if (r !== runde) return;
    const n = a && a.status === 200 && a.daten && a.daten.nachricht && typeof a.daten.nachricht === "object" ? nachrichtLesen(a.daten.nachricht) : null;
    if (n) {
      feld.value = "";
      nachrichtDazu({ ...n, mit: n.mit || mit, von_mir: true });
    } else if (a && a.status === 429) zeile = fehlerVon(a) || "Zu schnell – kurz warten.";
    else if (a && a.status === 403) zeile = "Ihr seid keine Freunde mehr.";
    else zeile = fehlerVon(a) || "Nicht gesendet.";
  } catch (err) {
    if (r !== runde) return;
    zeile = fehlerText(err) === "gedrosselt" ? "Zu schnell – kurz warten." : "Gerade nicht erreichbar – nicht gesendet.";
  }
  if (zeile) fuss('<p class="schub-fehler">' + tx(zeile) + "</p>");
  feld.disabled = false;
  feld.focus();
}

async function melden(id) {
  fuss('<p class="faden-hinweis">Wird gemeldet …</p>');
  let zeile;
  try {
    const a = await stern("POST", "/chat/melden", { id });
    if (a && a.status === 200) {
      zeile = "Gemeldet. Das Team kümmert sich – du findest die Meldung unter Tickets.";
      const m = C.faden.find((x) => x.id === id);
      if (m) m.gemeldet = true;
      const b = $('.blase[data-id="' + id + '"] .melden', schub);
      if (b) {
        b.disabled = true;
        b.removeAttribute("data-melden");
        b.textContent = "Gemeldet";
      }
    } else zeile = fehlerVon(a) || "Meldung hat nicht geklappt.";
  } catch {
    zeile = "Gerade nicht erreichbar.";
  }
  fuss('<p class="faden-meldung">' + tx(zeile) + "</p>");
}

// A sent or received message: the chat moves to the front, the open thread shows it,
// unread counts rise unless the player is looking at it.
function nachrichtDazu(roh) {
  const n = roh && typeof roh === "object" && "von_mir" in roh && typeof roh.id === "number" ? roh : nachrichtLesen(roh || {});
  if (!n || !n.mit) return;
  if (C.seit !== null) C.seit = Math.max(C.seit, n.id);
  let chat = C.liste.find((c) => c.mit === n.mit);
  if (chat) C.liste = C.liste.filter((c) => c !== chat);
  else {
    const f = freund(n.mit);
    chat = { mit: n.mit, name: f ? f.name : "Freund", avatar: f ? f.avatar : null, ungelesen: 0, letzte: null };
  }
  C.liste.unshift(chat);
  chat.letzte = { id: n.id, von_mir: n.von_mir, text: n.text, zeit: n.zeit, weg: n.weg };
  if (C.offen === n.mit && !C.faden.some((m) => m.id === n.id)) {
    const box = $(".faden-blasen", schub);
    const nah = box && box.scrollHeight - box.scrollTop - box.clientHeight < 80;
    C.faden.push(n);
    if (C.faden.length === 1 || !box) blasenNeu();
    else box.insertAdjacentHTML("beforeend", blaseHtml(n));
    if (nah || n.von_mir) unten();
  }
  if (!n.von_mir) {
    if (S.offen && S.reiter === "chats" && C.offen === n.mit && !document.hidden) chatGelesen(n.mit, true);
    else {
      chat.ungelesen += 1;
      C.ungelesen += 1;
    }
  }
  if (S.reiter === "chats" && !C.offen) listeZeichnen();
  zaehler();
  glockeBauen();
}

// The long poll: one at a time, forever; idles in 5 s steps while hidden or signed out.
async function warteSchleife() {
  if (C.laeuft) return;
  C.laeuft = true;
  let pause = 0;
  for (;;) {
    if (pause) await schlafen(pause);
    if (document.hidden || !fr() || !an()) {
      pause = 5000;
      continue;
    }
    // Without the chat list of this session (it failed, or a sign-out came) the list
    // comes first: the poll asks for what came after its newest message.
    if (C.seit === null) {
      await chatsStand();
      if (S.reiter === "chats" && !C.offen) listeZeichnen();
      pause = C.seit === null ? 10000 : 0;
      continue;
    }
    const r = runde;
    try {
      const a = await stern("GET", "/chat/warten", null, "seit=" + C.seit);
      if (r !== runde) {
        pause = 0;
        continue;
      }
      if (a && a.status === 200 && a.daten) {
        for (const roh of objekte(a.daten.neu)) {
          const n = nachrichtLesen(roh);
          if (n && !(C.offen === n.mit && C.faden.some((m) => m.id === n.id))) nachrichtDazu(n);
        }
        if (a.daten.tickets && typeof window.ZN_TK_LIVE === "function") {
          window.ZN_TK_LIVE(a.daten.tickets);
          setTimeout(glockeBauen, 2500);
        }
        pause = 0;
      } else pause = a && a.status === 429 ? 30000 : 10000;
    } catch (err) {
      const w = fehlerText(err);
      pause = r !== runde ? 0 : w === "gedrosselt" || w === "not_logged_in" ? 30000 : 10000;
    }
  }
}

// ---------------------------------------------------------------- add tab

function hinzuZeichnen() {
  const tab = $('.schub-tab[data-tab="hinzu"]', schub);
  if (!tab) return;
  const d = frD() || { eingehend: [], ausgehend: [], vorschlaege: [] };
  const suche = $("#fr-q", tab);
  const fokus = suche && document.activeElement === suche;
  const [a, b] = fokus ? [suche.selectionStart, suche.selectionEnd] : [0, 0];
  const person = (p, knopf, unter) =>
    '<div class="neu-zeile" data-id="' + esc(p.id || "") + '">' + bildHtml(p) + '<span class="fr-text"><b>' + tx(p.name) + "</b>" +
    (unter ? "<small>" + unter + "</small>" : "") + "</span>" + knopf + "</div>";
  const anfragenKnopf = (id) => {
    const s = N.angefragt.get(id);
    if (s !== undefined) return '<span class="fp-fertig">' + (s === "freunde" ? "Jetzt Freunde" : "Angefragt") + "</span>";
    return '<button class="fp-knopf" type="button" data-tun="anfragen" data-id="' + esc(id) + '">Anfragen</button>';
  };
  const ein = d.eingehend
    .map((r) => {
      const kn = r.kennt && typeof r.kennt === "object" ? r.kennt : null;
      return person(r,
        '<span class="neu-rund"><button class="rund ja" type="button" data-tun="annehmen" data-id="' + esc(r.id) + '" title="Annehmen" aria-label="Annehmen">✓</button>' +
        '<button class="rund nein" type="button" data-tun="ablehnen" data-id="' + esc(r.id) + '" title="Ablehnen" aria-label="Ablehnen">✕</button></span>',
        kn ? "kennt deine Figur " + tx(kn.meinChar) + " als „" + tx(kn.alsName) + "“" : "möchte dich als Freund hinzufügen");
    })
    .join("");
  let treffer = "";
  if (N.q.length >= 3) {
    treffer =
      (N.fehler ? '<p class="schub-fehler">' + esc(N.fehler) + "</p>" : "") +
      (N.treffer.length
        ? '<div class="neu-treffer">' + N.treffer.map((p) => person(p, anfragenKnopf(p.id))).join("") + "</div>"
        : N.fehler ? "" : '<p class="leer">Niemand gefunden. Gesucht wird nach Discord-Namen von Leuten, die den Launcher nutzen.</p>');
  }
  const vorschlaege = d.vorschlaege.filter((v) => !N.angefragt.has(v.id)).slice(0, 6);
  const aus = d.ausgehend
    .map((r) =>
      person(r, '<button class="fp-knopf" type="button" data-tun="zurueckziehen"' + (r.ref ? ' data-ref="' + esc(r.ref) + '"' : ' data-id="' + esc(r.id) + '"') + ">Zurückziehen</button>",
        r.ueberFigur ? "über deine Figur" : ""))
    .join("");
  tab.innerHTML =
    (ein ? "<h3>Anfragen für dich</h3>" + ein : "") +
    "<h3>Jemanden suchen</h3>" +
    '<input id="fr-q" class="fp-suche" type="search" maxlength="40" autocomplete="off" placeholder="Discord-Name (ab 3 Zeichen)" value="' + esc(N.q) + '">' +
    treffer +
    (vorschlaege.length
      ? "<h3>Vorschläge</h3>" + vorschlaege.map((v) => person(v, anfragenKnopf(v.id), v.grund === "steam" ? "Steam-Freund" : "Aus deiner Gruppe im Spiel")).join("")
      : "") +
    (aus ? "<h3>Von dir · wartet</h3>" + aus : "") +
    (N.meldung ? '<p class="schub-fehler">' + tx(N.meldung) + "</p>" : "") +
    '<p class="fp-hinweis">Tipp: Wen du im Spiel kennengelernt hast, fragst du im Reiter „Freunde“ unter „Kennengelernt“ mit <b>+</b> an. Erst wenn beide zustimmen, seht ihr euch und könnt schreiben.</p>' +
    '<button class="schub-link" type="button" data-tun="blockierte">Blockierte verwalten ›</button>';
  if (fokus || N.fokus) {
    const neu = $("#fr-q", tab);
    neu.focus();
    neu.setSelectionRange(fokus ? a : neu.value.length, fokus ? b : neu.value.length);
    N.fokus = false;
  }
}

async function neuAktion(pfad, koerper, folge) {
  N.meldung = "";
  const r = runde;
  try {
    const a = await stern("POST", pfad, koerper);
    if (r !== runde) return;
    if (a && a.status === 200 && !(a.daten && a.daten.ok === false)) folge?.((a.daten && typeof a.daten === "object" && a.daten) || {});
    else {
      N.meldung =
        a && a.status === 403 ? "Diese Person nimmt gerade keine Anfragen an."
        : a && a.status === 404 ? "Diese Person nutzt den Launcher noch nicht."
        : fehlerVon(a) || "Hat nicht geklappt.";
    }
  } catch (err) {
    if (r !== runde) return;
    N.meldung = fehlerText(err) === "gedrosselt" ? "Kurz warten, dann noch einmal." : "Gerade nicht erreichbar.";
  }
  if (fr()) await fr().laden();
  hinzuZeichnen();
  zaehler();
}

function suchen(text) {
  N.q = text.trim();
  clearTimeout(N.uhr);
  if (N.q.length < 3) {
    N.treffer = [];
    N.fehler = "";
    return hinzuZeichnen();
  }
  const q = N.q;
  const r = runde;
  N.uhr = setTimeout(async () => {
    try {
      const a = await stern("GET", "/freunde/suche", null, q);
      if (q !== N.q || r !== runde) return;
      if (a && a.status === 200 && a.daten) {
        N.treffer = objekte(a.daten.treffer).map((p) => ({ ...p, id: kennung(p.id) })).filter((p) => p.id);
        N.fehler = "";
      } else N.fehler = a && a.status === 429 ? "Zu viele Suchen – kurz warten." : "Suche gerade nicht möglich.";
    } catch (err) {
      if (r !== runde) return;
      N.treffer = [];
      N.fehler = fehlerText(err) === "gedrosselt" ? "Zu viele Suchen – kurz warten." : "Suche gerade nicht möglich.";
    }
    N.fokus = true;
    if (S.reiter === "hinzu") hinzuZeichnen();
  }, 400);
}

// ---------------------------------------------------------------- bell

function gelesenLaden() {
  const l = lsLesen(GELESEN);
  gelesen = new Set(Array.isArray(l) ? l.filter((x) => typeof x === "string") : []);
}

function gelesenMerken(ids) {
  for (const id of ids) {
    gelesen.delete(id);
    gelesen.add(id);
  }
  lsSchreiben(GELESEN, [...gelesen].slice(-300));
}

function glDaten() {
  try {
    const g = typeof window.ZN_GL === "function" ? window.ZN_GL() : null;
    if (g && typeof g === "object") return g;
  } catch {
    // the data of the tickets part is missing
  }
  return { acp: an() ? "an" : "ab", ich: null, tickets: [], ticketsNeu: 0, freunde: frD() };
}

// The first `n` characters of a text, with "…" where it was cut.
function anfang(text, n = 90) {
  const zeichen = [...String(text ?? "")];
  return zeichen.length > n ? zeichen.slice(0, n).join("") + "…" : zeichen.join("");
}

function meldungenBauen() {
  const g = glDaten();
  if (g.acp !== "an") return [];
  const liste = [];
  const tickets = objekte(g.tickets);
  for (const t of tickets.filter((x) => x.ungelesen)) {
    const team = objekte(t.verlauf).filter((e) => e.art === "team").sort((a, b) => msVon(b.zeit) - msVon(a.zeit))[0];
    const zeit = team ? team.zeit : t.aktualisiert || t.erstellt;
    liste.push({
      id: "ticket:" + t.id + ":" + msVon(zeit), farbe: "gelb", icon: "✉", titel: "Antwort im Ticket",
      text: "„" + String(t.titel ?? "") + "“" + (team ? " – " + String(team.name || "Team") + ": " + anfang(team.text) : ""),
      zeit: msVon(zeit), ziel: "tickets",
    });
  }
  const neu = Number(g.ticketsNeu) || 0;
  if (!tickets.some((x) => x.ungelesen) && neu > 0) {
    liste.push({ id: "ticket:puls:" + neu, farbe: "gelb", icon: "✉", titel: neu === 1 ? "Neue Antwort im Ticket" : neu + " neue Antworten", text: "Das Team hat dir geantwortet.", zeit: 0, ziel: "tickets", immer: true });
  }
  const d = g.freunde && Array.isArray(g.freunde.eingehend) ? g.freunde : frD();
  for (const r of objekte(d && d.eingehend)) {
    liste.push({ id: "freund:" + kennung(r.id), farbe: "blau", icon: "+", titel: "Freundschaftsanfrage", text: String(r.name || "Jemand") + " möchte dich als Freund hinzufügen.", zeit: msVon(r.zeit), ziel: "freunde" });
  }
  for (const c of C.liste.filter((x) => x.ungelesen > 0 && x.letzte)) {
    const l = c.letzte;
    liste.push({
      id: "chat:" + c.mit + ":" + (l.id ?? l.zeit), farbe: "violett", icon: "✎",
      titel: c.ungelesen === 1 ? "Neue Nachricht" : c.ungelesen + " neue Nachrichten",
      text: String(c.name ?? "") + ": " + anfang(l.weg ? "" : l.text), zeit: msVon(l.zeit), ziel: "chat:" + c.mit, immer: true,
    });
  }
  const ich = g.ich && typeof g.ich === "object" ? g.ich : null;
  if (ich && ich.bewerbung && ich.bewerbung.status === "angenommen") {
    liste.push({ id: "bewerbung:angenommen", farbe: "gruen", icon: "★", titel: "Bewerbung angenommen", text: "Willkommen bei ZENARIS! Lade jetzt die Spielinhalte vorab, dann geht es ohne Warten los.", zeit: 0, ziel: "start" });
  }
  for (const m of liste) m.neu = !!m.immer || !gelesen.has(m.id);
  return liste.sort((a, b) => (b.neu - a.neu) || b.zeit - a.zeit);
}

function glockeBauen() {
  if (!glocke) return;
  meldungen = meldungenBauen();
  const n = meldungen.filter((m) => m.neu).length;
  const z = $(".glocke-zahl", glocke);
  z.hidden = n === 0;
  z.textContent = String(n);
  if (S.glockeOffen) glockeZeichnen();
}

function glockeZeichnen() {
  const neu = meldungen.some((m) => m.neu);
  glockenFeld.innerHTML =
    '<header class="glocke-kopf"><h2>Benachrichtigungen</h2>' +
    (neu ? '<button class="schub-link" type="button" data-tun="alle-gelesen">Alle gelesen</button>' : '<span class="glocke-still">Alles gelesen</span>') + "</header>" +
    (meldungen.length
      ? meldungen
          .map((m, i) =>
            '<button class="glocke-item ' + m.farbe + (m.neu ? " neu" : "") + '" type="button" data-nr="' + i + '"><i class="glocke-icon" aria-hidden="true">' + m.icon + "</i>" +
            '<span class="fr-text"><b>' + tx(m.titel) + "</b><small>" + tx(m.text) + "</small></span><time>" + esc(relativ(m.zeit)) + "</time></button>")
          .join("")
      : '<p class="leer">Keine Benachrichtigungen. Antworten auf Tickets und Freundschaftsanfragen erscheinen hier.</p>');
}

function glockeAuf() {
  schubZu();
  S.glockeOffen = true;
  meldungen = meldungenBauen();
  glockeZeichnen();
  glockenFeld.hidden = false;
  glocke.setAttribute("aria-expanded", "true");
}

function glockeZu() {
  if (!glockenFeld || !S.glockeOffen) return;
  S.glockeOffen = false;
  glockenFeld.hidden = true;
  glocke.setAttribute("aria-expanded", "false");
}

function meldungKlick(m) {
  gelesenMerken([m.id]);
  glockeZu();
  glockeBauen();
  if (m.ziel.startsWith("chat:")) return schubChat(m.ziel.slice(5));
  if (m.ziel === "freunde") return schubAuf("hinzu");
  $('.nav-knopf[data-ziel="' + m.ziel + '"]', k.fenster)?.click();
  if (m.ziel === "tickets") setTimeout(() => window.ZN_TK?.modus?.("liste"), 50);
}

// ---------------------------------------------------------------- sign-out

// At the switch to signed out the last player's chats, requests and notices go: the
// chip stays, empty; the drawer's tabs and the bell's panel, shown or not, are drawn
// again without the player.
function abmeldungFolgen() {
  runde += 1;
  fadenNr += 1;
  clearTimeout(N.uhr);
  Object.assign(C, { liste: [], ungelesen: 0, offen: null, faden: [], mehr: false, seit: null, fehler: "", laedtAelter: false });
  Object.assign(N, { q: "", treffer: [], fehler: "", uhr: null, meldung: "", fokus: false });
  N.angefragt.clear();
  if (!chip.hidden) chipZeichnen([]);
  zaehler();
  listeZeichnen();
  hinzuZeichnen();
  glockeBauen();
  glockeZeichnen();
}

// ---------------------------------------------------------------- building

function schubChat(id) {
  const kid = kennung(id);
  if (!kid) return;
  schubAuf("chats");
  fadenAuf(kid);
}

function klicks() {
  chip.addEventListener("click", () => (S.offen ? schubZu() : schubAuf("freunde")));
  glocke.addEventListener("click", () => (S.glockeOffen ? glockeZu() : glockeAuf()));
  schub.addEventListener("click", (e) => {
    const b = e.target.closest("button");
    if (!b || !schub.contains(b)) return;
    if (b.classList.contains("schub-zu")) return schubZu();
    if (b.dataset.reiter) return reiterWahl(b.dataset.reiter);
    if (b.dataset.chat) return fadenAuf(b.dataset.chat);
    if (b.dataset.melden) {
      const id = Number(b.dataset.melden);
      return fuss(
        '<p class="faden-meldung">Diese Nachricht dem Team melden? Das Team sieht sie mit den Nachrichten davor.</p>' +
        '<span class="fp-knoepfe"><button class="fp-knopf warnung" type="button" data-tun="melden-ja" data-id="' + id + '">Melden</button>' +
        '<button class="fp-knopf" type="button" data-tun="melden-nein">Abbrechen</button></span>');
    }
    const id = b.dataset.id;
    switch (b.dataset.tun) {
      case "zu-hinzu":
        return reiterWahl("hinzu");
      case "zurueck":
        C.offen = null;
        listeZeichnen();
        return chatsLaden().then(listeZeichnen);
      case "aelter":
        return fadenLaden(true);
      case "melden-ja":
        return melden(Number(id));
      case "melden-nein":
        return fuss("");
      case "annehmen":
      case "ablehnen":
        b.closest(".neu-zeile")?.classList.add("geht");
        return neuAktion(b.dataset.tun === "annehmen" ? "/freunde/annehmen" : "/freunde/ablehnen", { id });
      case "anfragen":
        b.disabled = true;
        return neuAktion("/freunde/anfrage", { id }, (d) => N.angefragt.set(id, d.status || "anfrage"));
      case "zurueckziehen":
        return neuAktion("/freunde/ablehnen", b.dataset.ref ? { ref: b.dataset.ref } : { id });
      case "blockierte":
        return fr()?.blockierte?.();
    }
  });
  schub.addEventListener("submit", (e) => {
    e.preventDefault();
    senden();
  });
  schub.addEventListener("input", (e) => {
    if (e.target.id === "fr-q") suchen(e.target.value);
  });
  schub.addEventListener(
    "scroll",
    (e) => {
      if (e.target.classList && e.target.classList.contains("faden-blasen") && e.target.scrollTop < 40 && C.mehr && !C.laedtAelter) fadenLaden(true);
    },
    true,
  );
  glockenFeld.addEventListener("click", (e) => {
    const b = e.target.closest("button");
    if (!b) return;
    if (b.dataset.tun === "alle-gelesen") {
      gelesenMerken(meldungen.map((m) => m.id));
      return glockeBauen();
    }
    const m = meldungen[Number(b.dataset.nr)];
    if (m) meldungKlick(m);
  });
  document.addEventListener("pointerdown", (e) => {
    if (!document.contains(e.target)) return;
    if (S.offen && !e.target.closest(".schub, .chip, .fr-panel")) schubZu();
    if (S.glockeOffen && !e.target.closest(".glocke-feld, .glocke")) glockeZu();
  });
}

// Mounts chip, drawer and bell; the friend list moves into the drawer's first tab.
export function schubBauen(kontext, haken) {
  k = kontext;
  gelesenLaden();
  const knoepfe = $(".titel-knoepfe", k.fenster);
  chip = document.createElement("button");
  chip.className = "chip";
  chip.type = "button";
  chip.hidden = true;
  chip.title = "Freunde";
  chip.innerHTML = '<span class="chip-stapel"></span><span class="chip-text">Freunde</span><i class="schub-zahl" hidden></i>';
  knoepfe.parentNode.insertBefore(chip, knoepfe);

  glocke = document.createElement("button");
  glocke.className = "ecke-knopf glocke";
  glocke.type = "button";
  glocke.title = "Benachrichtigungen";
  glocke.setAttribute("aria-label", "Benachrichtigungen");
  glocke.setAttribute("aria-expanded", "false");
  glocke.innerHTML =
    '<svg viewBox="0 0 24 24" aria-hidden="true"><path d="M12 22a2.5 2.5 0 0 0 2.45-2h-4.9A2.5 2.5 0 0 0 12 22Zm7-6V11a7 7 0 0 0-5.5-6.84V3.5a1.5 1.5 0 0 0-3 0v.66A7 7 0 0 0 5 11v5l-2 2v1h18v-1Z"/></svg><i class="glocke-zahl" hidden></i>';
  eckeHolen(k.fenster)?.prepend(glocke);
  glockenFeld = document.createElement("section");
  glockenFeld.className = "glocke-feld";
  glockenFeld.hidden = true;
  glockenFeld.setAttribute("aria-label", "Benachrichtigungen");
  k.fenster.appendChild(glockenFeld);

  schub = document.createElement("aside");
  schub.className = "schub";
  schub.setAttribute("aria-hidden", "true");
  schub.setAttribute("aria-label", "Freunde");
  schub.innerHTML =
    '<header class="schub-kopf"><h2>Freunde</h2><button class="schub-zu" type="button" aria-label="Schließen">✕</button></header>' +
    '<nav class="schub-reiter"><button type="button" data-reiter="freunde">Freunde</button>' +
    '<button type="button" data-reiter="chats">Chats<i class="schub-punkt" hidden></i></button>' +
    '<button type="button" data-reiter="hinzu">Hinzufügen<i class="schub-punkt" hidden></i></button><span class="schub-strich"></span></nav>' +
    '<div class="schub-tab" data-tab="freunde"></div><div class="schub-tab" data-tab="chats" hidden></div><div class="schub-tab" data-tab="hinzu" hidden></div>';
  k.fenster.appendChild(schub);
  const liste = $(".freunde-inhalt", k.fenster);
  if (liste) $('.schub-tab[data-tab="freunde"]', schub).appendChild(liste);
  k.fenster.classList.add("schub-da");
  klicks();
  reiterWahl("freunde");
  document.addEventListener("zn-konto", (e) => {
    if (!e.detail) abmeldungFolgen();
  });

  window.ZN_SCHUB = {
    frNeu() {
      // The chip follows the friends data once it has been loaded.
      if (!chip.hidden && frD()) chipZeichnen(frD().freunde);
      zaehler();
      if (S.reiter === "hinzu" && document.activeElement?.id !== "fr-q") hinzuZeichnen();
      if (S.reiter === "chats" && !C.offen) listeZeichnen();
      glockeBauen();
    },
    async chatZahl(n) {
      if (typeof n !== "number" || n === C.ungelesen) return;
      await chatsLaden();
      if (S.reiter === "chats" && !C.offen) listeZeichnen();
      zaehler();
      glockeBauen();
    },
    chat: schubChat,
    hinzu: () => schubAuf("hinzu"),
    liste: () => C.liste,
  };
  haken.freundeOeffnen = () => schubAuf("freunde");
  haken.glockeOeffnen = glockeAuf;
  haken.freundeZu = schubZu;
  haken.glockeZu = glockeZu;
  haken.freundeNachEinstieg = () => {
    chipLaden().catch(() => {});
  };
  haken.glockeNachEinstieg = () => {
    glockeBauen();
    glocke.classList.remove("kommt");
    void glocke.offsetWidth;
    glocke.classList.add("kommt");
  };
  setInterval(glockeBauen, 20000);
}
