// The login gate: the overlay on the left through which a player signs in, creates an
// account, confirms the e-mail address, links Discord and Steam, sets e-mail and password
// for an older Discord-only account, resets a forgotten password and enters the launcher.
// Every account call goes through the command `konto`; tokens never reach the page.
import { esc } from "../rahmen/formate.js";
import { fehlerText } from "../rahmen/bruecke.js";
import { DATENSCHUTZ } from "../rahmen/adressen.js";
import * as R from "./regeln.js";

// Background of the gate and the changes of each page.
const TOR = { cx: 0.7, cy: 0.44, radius: 0.3, push: 0.08, burst: 0, warp: 0, duality: 0.5, corona: 1.1, flare: 28, exposure: 0.95, fade: 0, speed: 0.9 };
const SEITEN_ZUSTAND = {
  anmelden: {},
  zweifaktor: { duality: 0.2, flare: 60 },
  registrieren: { duality: 0.85, flare: 12, corona: 1.2 },
  code: { corona: 1.3, flare: 80, push: 0.14 },
  discord: { duality: 0, flare: 150, exposure: 0.9 },
  steam: { duality: 0.3, flare: 200, exposure: 0.9 },
  festlegen: { duality: 0.7, flare: 330 },
  vergessen: { exposure: 0.75, corona: 0.8, flare: 250 },
  zuruecksetzen: { exposure: 0.8, corona: 0.9, flare: 270 },
  fertig: { corona: 1.4, burst: 0.25, exposure: 1.1 },
};
const EMAIL_FALSCH = "Bitte eine gültige E-Mail-Adresse eingeben.";
const PASSWORT_KURZ = "Das Passwort braucht mindestens 10 Zeichen.";

const KLEINER_KOPF = new Set(["registrieren", "festlegen", "zuruecksetzen"]);

// Gate state, in memory only.
const Z = {
  fluss: null,
  schritt: null,
  email: "",
  name: "",
  pw: "",
  kontoSchritt: "",
  notfall: false,
  datenschutz: DATENSCHUTZ,
  discordName: "",
};
let wartenId = 0;
let torZeit = 0;

let k = null; // the frame's context
let haken = {}; // entry hooks of the module's other parts
let tor = null;
let buehne = null;
let schritte = null;
let geraetVersprechen = null;

const pause = (ms) => new Promise((f) => setTimeout(f, k.ruhig ? 0 : ms));
const schlafen = (ms) => new Promise((f) => setTimeout(f, ms));
const hakenRufen = (name, ...a) => (typeof haken[name] === "function" ? haken[name](...a) : undefined);

const torOffen = () => !!k && k.fenster.classList.contains("tor-offen");

// ---------------------------------------------------------------- calls

// An account call; a rejected call becomes an answer with status 0 and a sentence.
async function konto(methode, pfad, daten) {
  try {
    const a = await k.aufruf("konto", { methode, pfad, daten: daten === undefined ? null : daten });
    if (a && typeof a === "object") return a;
  } catch (err) {
    return { status: 0, daten: { fehler: R.verbindungsFehler(fehlerText(err)) } };
  }
  return { status: 0, daten: { fehler: R.ALLGEMEIN } };
}

async function jaNein(befehl) {
  try {
    return (await k.aufruf(befehl)) === true;
  } catch {
    return false;
  }
}

async function ichLesen(pruefen) {
  try {
    const ich = await k.aufruf("ich", { pruefen });
    return ich && typeof ich === "object" ? ich : null;
  } catch {
    return null;
  }
}

function geraet() {
  if (!geraetVersprechen) {
    geraetVersprechen = k.aufruf("system_info").then(R.geraetName, () => "Launcher · Windows");
  }
  return geraetVersprechen;
}

function pflichtOffen(antwort) {
  const d = antwort && antwort.daten;
  return antwort && antwort.status === 200 && !!d && (d.emailNoetig === true || d.bestaetigungNoetig === true);
}

// The service may name its own privacy page: a web address only (it goes to `oeffnen`,
// which knows the allowed hosts, or to a new browser window).
function datenschutzUebernehmen(daten) {
  const url = daten && daten.datenschutz && daten.datenschutz.url;
  if (typeof url !== "string") return;
  try {
    const protokoll = new URL(url).protocol;
    if (protokoll === "https:" || protokoll === "http:") Z.datenschutz = url;
  } catch {
    // not an address: the default stays
  }
}

// ---------------------------------------------------------------- markup of the pages

function feld(name, beschriftung, { typ = "text", wert = "", platzhalter = "", max = 0, auto = "off", staerke = false } = {}) {
  const passwort = typ === "password";
  return (
    '<label class="tor-feld" data-feld="' + name + '"><span class="tor-feld-name">' + esc(beschriftung) + "</span>" +
    '<span class="tor-eingabe"><input name="' + name + '" type="' + typ + '" value="' + esc(wert) + '"' +
    ' placeholder="' + esc(platzhalter) + '" autocomplete="' + auto + '" spellcheck="false"' +
    (max ? ' maxlength="' + max + '"' : "") + ">" +
    (passwort ? '<button type="button" class="tor-zeigen" data-zeigen>Zeigen</button>' : "") + "</span>" +
    (staerke ? '<span class="tor-staerke" data-stufe="0"><i></i><i></i><i></i><i></i></span>' : "") +
    "</label>"
  );
}

function kasten(name, html) {
  return '<label class="tor-kasten" data-feld="' + name + '"><input type="checkbox" name="' + name + '"><span>' + html + "</span></label>";
}

const codeKaesten = () =>
  '<div class="tor-code" role="group" aria-label="Code">' +
  Array.from({ length: 6 }, (_, i) => '<input inputmode="numeric" autocomplete="one-time-code" aria-label="Ziffer ' + (i + 1) + '">').join("") +
  "</div>";

const knopf = (aktion, text, art = "haupt") =>
  '<button type="button" class="tor-knopf ' + art + '" data-aktion="' + aktion + '">' + esc(text) + "</button>";

const gehe = (ziel, text) => '<button type="button" class="tor-link" data-geh="' + ziel + '">' + esc(text) + "</button>";

const warteBox = '<div class="tor-warten" hidden><b class="tor-warten-kopf"></b><span class="tor-warten-text"></span></div>';

function kontoFelder(wie) {
  return (
    feld("name", "Anzeigename · 3–24 Zeichen, ohne Leerzeichen", { wert: wie.name, platzhalter: R.BEISPIEL_NAME, max: 24, auto: "username" }) +
    feld("email", "E-Mail", { typ: "email", wert: Z.email, platzhalter: R.BEISPIEL_EMAIL, auto: "email" }) +
    feld("passwort", "Passwort", {
      typ: "password",
      platzhalter: Z.email ? "dasselbe Passwort wie eben" : "mindestens 10 Zeichen",
      auto: "new-password",
      staerke: true,
    }) +
    kasten("volljaehrig", "Ich bin mindestens 18 Jahre alt.") +
    kasten("datenschutz", 'Ich habe die <a href="#" class="tor-extern" data-extern="datenschutz">Datenschutzerklärung</a> gelesen.')
  );
}

// Heading, sub-line, content and footer of each page.
const SEITEN = {
  anmelden: () => ({
    kopf: ["Willkommen", "zurück"],
    unter: "Melde dich mit deinem ZENARIS-Konto an.",
    inhalt:
      feld("email", "E-Mail", { typ: "email", wert: Z.email, platzhalter: R.BEISPIEL_EMAIL, auto: "email" }) +
      feld("passwort", "Passwort", { typ: "password", auto: "current-password" }) +
      '<div class="tor-zeile-rechts">' + gehe("vergessen", "Passwort vergessen?") + "</div>" +
      knopf("anmelden", "Anmelden") +
      '<div class="tor-oder"><span>oder</span></div>' +
      knopf("discord-alt", "Mit Discord anmelden", "discord"),
    fuss: "<span>Neu bei ZENARIS?</span>" + gehe("registrieren", "Konto erstellen ›"),
  }),
  zweifaktor: () => ({
    kopf: ["Zwei-", "Faktor"],
    unter: Z.notfall
      ? "Gib einen deiner Notfallcodes ein (10 Zeichen). Jeder gilt nur einmal."
      : "Gib den 6-stelligen Code aus deiner Authenticator-App ein.",
    inhalt: Z.notfall
      ? feld("notfall", "Notfallcode", { platzhalter: R.BEISPIEL_NOTFALLCODE, max: 10 }) + knopf("notfall", "Anmelden")
      : codeKaesten(),
    fuss: gehe("anmelden", "‹ Zurück") + knopf("notfall-umschalten", Z.notfall ? "App-Code verwenden" : "Notfallcode verwenden", "link"),
  }),
  registrieren: () => ({
    kopf: ["Konto", "erstellen"],
    unter: "Ein Konto für alles. Danach verknüpfst du Discord und Steam.",
    inhalt: kontoFelder({ name: Z.name }) + knopf("registrieren", "Konto erstellen"),
    fuss: "<span>Schon dabei?</span>" + gehe("anmelden", "Anmelden ›"),
  }),
  code: () => ({
    kopf: ["Code", "bestätigen"],
    unter: "Wir haben dir einen Code an <b>" + esc(R.maskiert(Z.email)) + "</b> geschickt. Er gilt 15 Minuten.",
    inhalt: codeKaesten(),
    fuss: gehe(Z.fluss === "alt" ? "festlegen" : "registrieren", "‹ E-Mail ändern") + knopf("code-neu", "Code neu senden", "link"),
  }),
  discord: () => ({
    kopf: ["Discord", "verknüpfen"],
    unter:
      Z.fluss === "alt"
        ? "Melde dich im Browser mit Discord an, wie bisher. Danach geht es hier von selbst weiter."
        : "Pflicht für ZENARIS: Whitelist, Tickets und Rollen laufen über unseren Discord. Melde dich im Browser bei Discord an. Danach geht es hier von selbst weiter.",
    inhalt:
      '<ul class="tor-punkte"><li><b>Whitelist</b> – deine Bewerbung und Freischaltung hängen am Discord-Konto.</li>' +
      "<li><b>Tickets und Team</b> – Antworten kommen auch im Discord an.</li></ul>" +
      warteBox +
      knopf(Z.fluss === "alt" ? "discord-alt-start" : "discord-start", "Discord im Browser öffnen", "discord"),
    fuss: "<span>" + (Z.fluss === "alt" ? "Bestehendes Konto" : "Schritt 3 von 5") + '</span><span class="tor-pflicht">Pflicht</span>',
  }),
  steam: () => ({
    kopf: ["Steam", "verknüpfen"],
    unter: "nanos world läuft über Steam. Ohne verknüpftes Steam-Konto lässt dich der Server nicht rein.",
    inhalt: warteBox + knopf("steam-start", "Steam im Browser öffnen", "steam"),
    fuss: "<span>" + (Z.fluss === "alt" ? "Steam fehlt noch" : "Schritt 4 von 5") + '</span><span class="tor-pflicht">Pflicht</span>',
  }),
  festlegen: () => ({
    kopf: ["Ein Konto", "für alles"],
    unter:
      "Hallo" + (Z.discordName ? " <b>" + esc(Z.discordName) + "</b>" : "") +
      "! Leg einmalig Name, E-Mail und Passwort fest. Danach meldest du dich damit an, Discord bleibt verknüpft.",
    inhalt: kontoFelder({ name: Z.name || R.namensvorschlag(Z.discordName) }) + knopf("festlegen", "Weiter"),
    fuss: "<span>Pflicht für alle bestehenden Konten</span>",
  }),
  vergessen: () => ({
    kopf: ["Passwort", "vergessen"],
    unter: "Kein Problem. Wir schicken dir einen Code an deine E-Mail-Adresse.",
    inhalt: feld("email", "E-Mail", { typ: "email", wert: Z.email, platzhalter: R.BEISPIEL_EMAIL, auto: "email" }) + knopf("vergessen", "Code senden"),
    fuss: gehe("anmelden", "‹ Zurück zur Anmeldung"),
  }),
  zuruecksetzen: () => ({
    kopf: ["Neues", "Passwort"],
    unter: "Code aus der E-Mail an <b>" + esc(R.maskiert(Z.email)) + "</b> und dein neues Passwort.",
    inhalt:
      codeKaesten() +
      feld("passwort", "Neues Passwort", { typ: "password", platzhalter: "mindestens 10 Zeichen", auto: "new-password", staerke: true }) +
      knopf("zuruecksetzen", "Passwort speichern"),
    fuss: gehe("anmelden", "‹ Abbrechen") + "<span>Alle Geräte werden abgemeldet</span>",
  }),
  fertig: () => ({
    kopf: ["Alles", "bereit"],
    unter:
      Z.fluss === "neu"
        ? "Konto, Discord und Steam sind verknüpft. Als Nächstes: Bewerbung schreiben und die Spielinhalte laden."
        : Z.fluss === "alt"
          ? "Ab jetzt meldest du dich mit E-Mail und Passwort an. Discord und Steam bleiben verknüpft."
          : "Schön, dass du wieder da bist.",
    inhalt: '<div class="tor-haken" aria-hidden="true"><svg viewBox="0 0 24 24"><path d="M9.2 16.6 4.8 12.2l-1.6 1.6 6 6L21 8l-1.6-1.6z"/></svg></div>' + knopf("einsteigen", "Zum Launcher"),
    fuss: "",
  }),
};

function seiteBauen(name) {
  const s = SEITEN[name]();
  const el = document.createElement("div");
  el.className = "tor-seite" + (KLEINER_KOPF.has(name) ? " klein" : "");
  el.dataset.seite = name;
  el.innerHTML =
    '<h1 class="tor-kopf"><span>' + esc(s.kopf[0]) + '</span><span class="gold">' + esc(s.kopf[1]) + "</span></h1>" +
    '<p class="tor-unter">' + s.unter + "</p>" +
    '<div class="tor-inhalt">' + s.inhalt + "</div>" +
    '<p class="tor-fehler" role="alert"></p>' +
    (s.fuss ? '<div class="tor-fuss">' + s.fuss + "</div>" : "");
  return el;
}

// ---------------------------------------------------------------- step bar

function schrittListe() {
  if (Z.fluss === "neu") return [["Konto", "registrieren"], ["Code", "code"], ["Discord", "discord"], ["Steam", "steam"], ["Fertig", "fertig"]];
  if (Z.fluss === "alt") {
    return Z.kontoSchritt === "steam"
      ? [["Discord", "discord"], ["E-Mail", "festlegen"], ["Code", "code"], ["Steam", "steam"], ["Fertig", "fertig"]]
      : [["Discord", "discord"], ["E-Mail", "festlegen"], ["Code", "code"], ["Fertig", "fertig"]];
  }
  return [];
}

function schritteZeichnen() {
  const liste = schrittListe();
  const jetzt = Math.max(0, liste.findIndex(([, seite]) => seite === Z.schritt));
  schritte.innerHTML = liste
    .map(([text], i) => {
      const art = i < jetzt ? "erledigt" : i === jetzt ? "jetzt" : "spaeter";
      return (
        (i > 0 ? '<b class="tor-verbinder' + (i <= jetzt ? " voll" : "") + '"></b>' : "") +
        '<li class="tor-schritt ' + art + '"' + (art === "jetzt" ? ' aria-current="step"' : "") + "><i>" +
        (art === "erledigt" ? "✓" : String(i + 1)) + "</i><span>" + esc(text) + "</span></li>"
      );
    })
    .join("");
  schritte.hidden = liste.length === 0;
}

// ---------------------------------------------------------------- pages

const aktuelleSeite = () => (buehne ? buehne.querySelector(".tor-seite:not(.geht)") : null);

// Shows a page: flow rules, a new wait number, the step bar, the old page out and the new
// one in, the wipe unless quiet, the background, and the delayed focus (unless the player
// is already in the page).
function geh(name, { still = false } = {}) {
  if (name === "registrieren") Z.fluss = "neu";
  else if (name === "anmelden") {
    Z.fluss = "anmelden";
    Z.notfall = false;
    Z.pw = "";
  } else if (name === "vergessen") Z.fluss = "vergessen";
  wartenId += 1;
  Z.schritt = name;
  tor.dataset.seite = name;
  schritteZeichnen();

  for (const alt of buehne.querySelectorAll(".tor-seite:not(.geht)")) {
    alt.classList.remove("kommt");
    alt.classList.add("geht");
    alt.inert = true;
    if (k.ruhig) alt.remove();
    else setTimeout(() => alt.remove(), 520);
  }
  const el = seiteBauen(name);
  Array.from(el.children).forEach((c, i) => (c.style.transitionDelay = k.ruhig ? "0ms" : 80 + i * 60 + "ms"));
  buehne.appendChild(el);
  void el.offsetWidth;
  el.classList.add("kommt");
  if (name === "code") sperreStarten(el);

  if (!still && !k.ruhig && k.wisch) {
    k.wisch.classList.remove("laeuft");
    void k.wisch.offsetWidth;
    k.wisch.classList.add("laeuft");
  }
  k.fahren({ ...TOR, ...SEITEN_ZUSTAND[name] }, 1300);

  const zeit = ++torZeit;
  setTimeout(() => {
    if (zeit !== torZeit || !el.isConnected) return;
    // A player who already clicked into the page keeps typing where they are.
    if (el.contains(document.activeElement)) return;
    const leer = Array.from(el.querySelectorAll("input")).find((i) => i.type !== "checkbox" && i.value === "");
    if (leer) leer.focus();
  }, 650);
  return el;
}

// Opens the gate on a page and flow, over everything else.
export function torAuf(seite, fluss) {
  if (!tor || !SEITEN[seite]) return;
  k.fenster.classList.remove("tor-geht");
  k.fenster.classList.add("tor-offen");
  const popover = k.fenster.querySelector("#einstellungen");
  if (popover) popover.hidden = true;
  const zahnrad = k.fenster.querySelector("#knopf-einstellungen");
  if (zahnrad) zahnrad.setAttribute("aria-expanded", "false");
  hakenRufen("freundeZu");
  hakenRufen("glockeZu");
  Z.fluss = fluss || null;
  geh(seite, { still: true });
}

// ---------------------------------------------------------------- messages and fields

function meldung(seite, text, { felder = [], gut = false } = {}) {
  if (!seite || !seite.isConnected) return;
  for (const f of seite.querySelectorAll(".falsch")) f.classList.remove("falsch");
  for (const name of felder) seite.querySelector('[data-feld="' + name + '"]')?.classList.add("falsch");
  const zeile = seite.querySelector(".tor-fehler");
  zeile.textContent = text;
  zeile.classList.toggle("gut", gut);
  zeile.classList.remove("wackelt");
  void zeile.offsetWidth;
  zeile.classList.add("wackelt");
}

const eingabe = (seite, name) => seite.querySelector('input[name="' + name + '"]');
const wert = (seite, name) => {
  const i = eingabe(seite, name);
  return i ? (i.type === "checkbox" ? i.checked : i.value) : "";
};
const kaesten = (seite) => Array.from(seite.querySelectorAll(".tor-code input"));
const codeVon = (seite) => kaesten(seite).map((i) => i.value).join("");

function knopfZurueck(b, text) {
  b.textContent = text;
  b.hidden = false;
}

function warten(seite, kopf, text, { fertig = false } = {}) {
  const box = seite.querySelector(".tor-warten");
  if (!box) return;
  box.hidden = false;
  box.classList.toggle("verknuepft", fertig);
  box.querySelector(".tor-warten-kopf").textContent = kopf;
  const zeile = box.querySelector(".tor-warten-text");
  if (typeof text === "string") zeile.textContent = text;
  else zeile.innerHTML = text.html;
}

function wartenZu(seite) {
  const box = seite.querySelector(".tor-warten");
  if (box) box.hidden = true;
}

// ---------------------------------------------------------------- going on

// The page after a good sign-in or confirmation answer.
function weiterNach(antwort) {
  const d = (antwort && antwort.daten) || {};
  if (d.schritt === "bestaetigen") {
    Z.pw = "";
    return geh("code");
  }
  if (d.zweiFaktor === true) return geh("zweifaktor");
  Z.pw = "";
  Z.kontoSchritt = (d.konto && typeof d.konto.schritt === "string" && d.konto.schritt) || "fertig";
  return geh(Z.kontoSchritt === "discord" ? "discord" : Z.kontoSchritt === "steam" ? "steam" : "fertig");
}

// ---------------------------------------------------------------- code boxes

let sperreUhr = null;

// "Code neu senden" waits 60 s after each code; the countdown ends with the button.
function sperreStarten(seite) {
  const b = seite.querySelector('[data-aktion="code-neu"]');
  if (!b) return;
  const bis = Date.now() + 60000;
  clearInterval(sperreUhr);
  const zeichnen = () => {
    if (!b.isConnected) {
      clearInterval(sperreUhr);
      return;
    }
    const rest = Math.ceil((bis - Date.now()) / 1000);
    b.disabled = rest > 0;
    b.textContent = rest > 0 ? "Code neu senden (" + rest + " s)" : "Code neu senden";
    if (rest <= 0) clearInterval(sperreUhr);
  };
  zeichnen();
  sperreUhr = setInterval(zeichnen, 500);
}

async function codeFertig(seite) {
  const box = seite.querySelector(".tor-code");
  const code = codeVon(seite);
  if (!box || box.dataset.prueft || !R.codeGueltig(code)) return;
  box.dataset.prueft = "1";
  const nr = wartenId;
  const a =
    Z.schritt === "zweifaktor"
      ? await konto("POST", "/anmelden", { email: Z.email, passwort: Z.pw, code, geraet: await geraet() })
      : await konto("POST", "/bestaetigen", { email: Z.email, code, geraet: await geraet() });
  if (nr !== wartenId) return;
  if (!R.gut(a)) {
    delete box.dataset.prueft;
    box.classList.remove("wackelt");
    void box.offsetWidth;
    box.classList.add("wackelt");
    for (const i of kaesten(seite)) i.value = "";
    kaesten(seite)[0].focus();
    meldung(seite, R.antwortFehler(a));
    return;
  }
  box.classList.add("gut");
  await pause(700);
  if (nr === wartenId) weiterNach(a);
}

const codeSendetSelbst = () => Z.schritt === "code" || Z.schritt === "zweifaktor";

function codeEingabe(e) {
  const liste = kaesten(aktuelleSeite());
  const i = liste.indexOf(e.target);
  const ziffern = e.target.value.replace(/[^0-9]/g, "");
  e.target.value = ziffern.slice(-1);
  if (e.target.value && i < liste.length - 1) liste[i + 1].focus();
  if (codeSendetSelbst() && liste.every((x) => x.value !== "")) codeFertig(aktuelleSeite());
}

function codeTaste(e) {
  const liste = kaesten(aktuelleSeite());
  const i = liste.indexOf(e.target);
  if (e.key === "Backspace" && e.target.value === "" && i > 0) {
    e.preventDefault();
    liste[i - 1].value = "";
    liste[i - 1].focus();
  }
}

function codeEinfuegen(e) {
  const ziffern = R.ziffernAus(e.clipboardData ? e.clipboardData.getData("text") : "");
  e.preventDefault();
  if (ziffern.length === 0) return;
  const liste = kaesten(aktuelleSeite());
  liste.forEach((x, i) => (x.value = ziffern[i] ?? ""));
  liste[Math.min(ziffern.length, liste.length - 1)].focus();
  if (codeSendetSelbst() && ziffern.length === 6) codeFertig(aktuelleSeite());
}

// ---------------------------------------------------------------- actions

async function anmelden(seite) {
  const email = String(wert(seite, "email")).trim();
  const pw = String(wert(seite, "passwort"));
  if (!R.emailGueltig(email)) return meldung(seite, EMAIL_FALSCH, { felder: ["email"] });
  if (pw === "") return meldung(seite, "Bitte dein Passwort eingeben.", { felder: ["passwort"] });
  Z.email = email;
  Z.pw = pw;
  Z.fluss = "anmelden";
  const nr = wartenId;
  const a = await konto("POST", "/anmelden", { email, passwort: pw, geraet: await geraet() });
  if (nr !== wartenId) return;
  const d = (a.daten && typeof a.daten === "object" && a.daten) || {};
  if (d.zweiFaktor === true || d.schritt === "bestaetigen" || R.gut(a)) return weiterNach(a);
  Z.pw = "";
  eingabe(seite, "passwort").value = "";
  meldung(seite, R.antwortFehler(a), { felder: a.status === 401 ? ["passwort"] : [] });
}

// The account fields of registrieren and festlegen, checked in order; null when one fails.
function kontoFelderPruefen(seite) {
  const name = String(wert(seite, "name")).trim();
  if (!R.nameGueltig(name)) {
    meldung(seite, "Der Anzeigename braucht 3–24 Zeichen: Buchstaben ohne Umlaute, Ziffern, Punkt, Bindestrich oder Unterstrich, keine Leerzeichen.", { felder: ["name"] });
    return null;
  }
  Z.name = name;
  const email = String(wert(seite, "email")).trim();
  if (!R.emailGueltig(email)) {
    meldung(seite, EMAIL_FALSCH, { felder: ["email"] });
    return null;
  }
  const passwort = String(wert(seite, "passwort"));
  if (passwort.length < 10) {
    meldung(seite, PASSWORT_KURZ, { felder: ["passwort"] });
    return null;
  }
  if (!wert(seite, "volljaehrig")) {
    meldung(seite, "ZENARIS ist erst ab 18 Jahren.", { felder: ["volljaehrig"] });
    return null;
  }
  if (!wert(seite, "datenschutz")) {
    meldung(seite, "Bitte bestätige, dass du die Datenschutzerklärung gelesen hast.", { felder: ["datenschutz"] });
    return null;
  }
  return { name, email, passwort, volljaehrig: true, datenschutz: true };
}

// registrieren and festlegen: the same fields to their own path, then the code page.
async function kontoSenden(seite, pfad) {
  const daten = kontoFelderPruefen(seite);
  if (!daten) return;
  const nr = wartenId;
  const a = await konto("POST", pfad, daten);
  if (nr !== wartenId) return;
  if (!R.gut(a)) return meldung(seite, R.antwortFehler(a), { felder: a.status === 409 ? ["name"] : [] });
  Z.email = daten.email;
  geh("code");
}

async function vergessen(seite) {
  const email = String(wert(seite, "email")).trim();
  if (!R.emailGueltig(email)) return meldung(seite, EMAIL_FALSCH, { felder: ["email"] });
  const nr = wartenId;
  const a = await konto("POST", "/vergessen", { email });
  if (nr !== wartenId) return;
  if (a.status === 429 || a.status === 0) return meldung(seite, R.antwortFehler(a));
  Z.email = email;
  geh("zuruecksetzen");
}

async function zuruecksetzen(seite) {
  const code = codeVon(seite);
  if (!R.codeGueltig(code)) return meldung(seite, "Bitte den 6-stelligen Code aus der E-Mail eingeben.");
  const passwort = String(wert(seite, "passwort"));
  if (passwort.length < 10) return meldung(seite, PASSWORT_KURZ, { felder: ["passwort"] });
  const nr = wartenId;
  const a = await konto("POST", "/zuruecksetzen", { email: Z.email, code, passwort });
  if (nr !== wartenId) return;
  if (!R.gut(a)) return meldung(seite, R.antwortFehler(a));
  const neu = geh("anmelden");
  const danach = wartenId;
  await pause(700);
  if (danach === wartenId) meldung(neu, "Passwort geändert. Alle Geräte sind abgemeldet. Melde dich neu an.", { gut: true });
}

async function notfall(seite) {
  const code = String(wert(seite, "notfall")).trim().toUpperCase();
  if (!R.notfallGueltig(code)) return meldung(seite, "Ein Notfallcode hat 10 Zeichen (0–9, A–F).", { felder: ["notfall"] });
  const nr = wartenId;
  const a = await konto("POST", "/anmelden", { email: Z.email, passwort: Z.pw, code, geraet: await geraet() });
  if (nr !== wartenId) return;
  if (!R.gut(a)) return meldung(seite, R.antwortFehler(a), { felder: ["notfall"] });
  weiterNach(a);
}

async function codeNeu(seite, b) {
  sperreStarten(seite);
  await konto("POST", "/code_neu", { email: Z.email, zweck: "bestaetigen" });
  if (b.isConnected) meldung(seite, "Wenn die Adresse stimmt, ist ein neuer Code unterwegs.", { gut: true });
}

async function discordAlt() {
  Z.fluss = "alt";
  Z.name = "";
  Z.discordName = "";
  const seite = geh("discord");
  const nr = wartenId;
  await pause(700);
  if (nr !== wartenId) return;
  seite.querySelector('[data-aktion="discord-alt-start"]')?.click();
}

// The older sign-in of a Discord account: the acp's one-time code in the browser.
async function discordAltStart(seite, b) {
  const nr = ++wartenId;
  b.textContent = "Im Browser bestätigen …";
  let code;
  try {
    code = await k.aufruf("anmelden_start");
  } catch {
    if (nr !== wartenId) return;
    knopfZurueck(b, "Discord im Browser öffnen");
    return meldung(seite, "Die Anmeldung konnte nicht starten. Versuch es noch einmal.");
  }
  if (nr !== wartenId) return;
  warten(seite, "Warte auf den Browser …", { html: "Bestätige dort denselben Code: <b class=\"tor-einmalcode\">" + esc(String(code)) + "</b>" });
  try {
    await k.aufruf("anmelden_warten");
  } catch (err) {
    if (nr !== wartenId) return;
    const w = fehlerText(err);
    wartenZu(seite);
    knopfZurueck(b, "Discord im Browser öffnen");
    return meldung(
      seite,
      w === "zeitlimit" || w === "abgelaufen"
        ? "Die Anmeldung ist abgelaufen. Versuch es noch einmal."
        : "Die Anmeldung hat nicht geklappt. Versuch es noch einmal.",
    );
  }
  if (nr !== wartenId) return;
  const ich = await ichLesen(false);
  if (nr !== wartenId) return;
  const name = ich && ich.discord && typeof ich.discord.name === "string" ? ich.discord.name : "";
  Z.discordName = name;
  warten(seite, "Verknüpft", name ? name + " · Discord" : "Discord", { fertig: true });
  b.hidden = true;
  await pause(900);
  if (nr !== wartenId) return;
  const pflicht = await konto("GET", "/pflicht");
  if (nr !== wartenId) return;
  if (pflichtOffen(pflicht)) {
    datenschutzUebernehmen(pflicht.daten);
    geh("festlegen");
  } else {
    Z.fluss = "anmelden";
    geh("fertig");
  }
}

// Discord link of a new account: the account service's Discord sign-in, polled every 2 s.
async function discordStart(seite, b) {
  const nr = ++wartenId;
  b.textContent = "Im Browser anmelden …";
  const a = await konto("POST", "/discord_start");
  if (nr !== wartenId) return;
  if (!R.gut(a)) {
    knopfZurueck(b, "Discord im Browser öffnen");
    return meldung(seite, R.antwortFehler(a));
  }
  warten(seite, "Warte auf den Browser …", "Melde dich dort bei Discord an. Danach geht es hier von selbst weiter.");
  const gueltig = Number.isFinite(a.daten.gueltig) && a.daten.gueltig > 0 ? a.daten.gueltig : 600;
  const ende = Date.now() + gueltig * 1000;
  while (Date.now() < ende) {
    await schlafen(2000);
    if (nr !== wartenId) return;
    const st = await konto("POST", "/discord_status");
    if (nr !== wartenId) return;
    if (st.status === 202 || st.status === 0) continue;
    if (st.status === 200) {
      warten(seite, "Verknüpft", "Discord verknüpft", { fertig: true });
      b.hidden = true;
      await pause(1000);
      if (nr === wartenId) weiterNach(st);
      return;
    }
    wartenZu(seite);
    knopfZurueck(b, "Discord im Browser öffnen");
    return meldung(
      seite,
      st.status === 409
        ? "Dieser Discord gehört schon zu einem anderen E-Mail-Konto."
        : st.status === 410
          ? "Die Zeit ist abgelaufen. Öffne Discord noch einmal."
          : R.antwortFehler(st),
    );
  }
  if (nr !== wartenId) return;
  wartenZu(seite);
  knopfZurueck(b, "Discord im Browser öffnen");
  meldung(seite, "Die Zeit ist abgelaufen. Öffne Discord noch einmal.");
}

// Steam link: the acp's Steam page in the browser, the profile asked every 3 s.
async function steamStart(seite, b) {
  const nr = ++wartenId;
  b.textContent = "Im Browser bestätigen …";
  try {
    await k.aufruf("steam_verknuepfen");
  } catch {
    if (nr !== wartenId) return;
    knopfZurueck(b, "Steam im Browser öffnen");
    return meldung(seite, "Die Steam-Verknüpfung konnte nicht starten. Versuch es noch einmal.");
  }
  if (nr !== wartenId) return;
  warten(seite, "Warte auf den Browser …", "Melde dich bei Steam an und bestätige ZENARIS.");
  const ende = Date.now() + 15 * 60000;
  while (Date.now() < ende) {
    await schlafen(3000);
    if (nr !== wartenId) return;
    const ich = await ichLesen(true);
    if (nr !== wartenId) return;
    const steam = ich && ich.steam && typeof ich.steam === "object" ? ich.steam : null;
    if (steam) {
      warten(seite, "Verknüpft", String(steam.name || steam.steamId64 || "") + " · Steam", { fertig: true });
      b.hidden = true;
      await pause(1000);
      if (nr === wartenId) geh("fertig");
      return;
    }
  }
  if (nr !== wartenId) return;
  wartenZu(seite);
  knopfZurueck(b, "Steam im Browser öffnen");
  meldung(seite, "Die Zeit ist abgelaufen. Öffne Steam noch einmal.");
}

// Entry into the launcher: the gate leaves, the background travels to the start view.
export async function einsteigen() {
  if (!torOffen()) return;
  const f = k.fenster;
  f.classList.add("tor-geht");
  await k.fahren({ ...TOR, push: 0.5, warp: 0.75, speed: 2.6, burst: 0.35, exposure: 1.15 }, 1000);
  f.classList.remove("tor-offen", "tor-geht");
  buehne.replaceChildren();
  schritte.replaceChildren();
  tor.dataset.seite = "";
  torZeit += 1;
  wartenId += 1;
  Z.schritt = null;
  Z.pw = "";
  f.classList.add("intro");
  if (k.szene) k.szene.set({ warp: 0, burst: 0, fade: 0.6, push: 0.55 });
  requestAnimationFrame(() =>
    requestAnimationFrame(() => {
      f.classList.remove("intro");
      k.fahren(k.ZUSTAND.start, 2000);
    }),
  );
  if (k.aktuell() !== "start") f.querySelector('.nav-knopf[data-ziel="start"]')?.click();
  await k.ichHolen(false);
  k.nachAnmeldung();
  await nachEinstieg();
}

// What the module's other parts do once the player is in.
async function nachEinstieg() {
  hakenRufen("freundeNachEinstieg");
  hakenRufen("glockeNachEinstieg");
  await hakenRufen("muenzenLaden");
  await hakenRufen("vorabStatus");
}

const AKTIONEN = {
  anmelden: (s) => anmelden(s),
  "discord-alt": () => discordAlt(),
  "discord-alt-start": (s, b) => discordAltStart(s, b),
  registrieren: (s) => kontoSenden(s, "/registrieren"),
  "discord-start": (s, b) => discordStart(s, b),
  "steam-start": (s, b) => steamStart(s, b),
  festlegen: (s) => kontoSenden(s, "/festlegen"),
  vergessen: (s) => vergessen(s),
  zuruecksetzen: (s) => zuruecksetzen(s),
  "notfall-umschalten": () => {
    Z.notfall = !Z.notfall;
    geh("zweifaktor", { still: true });
  },
  notfall: (s) => notfall(s),
  "code-neu": (s, b) => codeNeu(s, b),
  einsteigen: () => einsteigen(),
};

// One run per button at a time: a busy button ignores further presses.
async function aktionAusfuehren(b) {
  const seite = b.closest(".tor-seite");
  const aktion = AKTIONEN[b.dataset.aktion];
  if (!aktion || !seite || b.dataset.laeuft || b.disabled) return;
  b.dataset.laeuft = "1";
  b.setAttribute("aria-busy", "true");
  try {
    await aktion(seite, b);
  } finally {
    delete b.dataset.laeuft;
    b.removeAttribute("aria-busy");
  }
}

function datenschutzOeffnen() {
  const url = Z.datenschutz;
  if (!url) return;
  k.aufruf("oeffnen", { url }).catch(() => window.open(url, "_blank", "noopener,noreferrer"));
}

function ereignisse() {
  tor.addEventListener("click", (e) => {
    const ziel = e.target;
    const extern = ziel.closest("[data-extern]");
    if (extern) {
      e.preventDefault();
      return datenschutzOeffnen();
    }
    const zeigen = ziel.closest("[data-zeigen]");
    if (zeigen) {
      const i = zeigen.parentElement.querySelector("input");
      const offen = i.type === "password";
      i.type = offen ? "text" : "password";
      zeigen.textContent = offen ? "Verbergen" : "Zeigen";
      return;
    }
    const gehZiel = ziel.closest("[data-geh]");
    if (gehZiel && !gehZiel.closest(".geht")) return geh(gehZiel.dataset.geh);
    const b = ziel.closest("[data-aktion]");
    if (b && !b.closest(".geht")) aktionAusfuehren(b);
  });
  tor.addEventListener("input", (e) => {
    if (e.target.closest(".tor-code")) return codeEingabe(e);
    const staerke = e.target.closest(".tor-feld")?.querySelector(".tor-staerke");
    if (staerke) {
      const stufe = R.staerke(e.target.value);
      staerke.dataset.stufe = String(stufe);
      staerke.dataset.farbe = R.STAERKE_FARBE[stufe];
    }
  });
  tor.addEventListener("keydown", (e) => {
    if (e.target.tagName !== "INPUT") return;
    if (e.target.closest(".tor-code")) {
      if (e.key !== "Enter") return codeTaste(e);
      if (codeSendetSelbst()) {
        e.preventDefault();
        return codeFertig(aktuelleSeite());
      }
    }
    if (e.key !== "Enter" || e.isComposing) return;
    const erster = e.target.closest(".tor-seite")?.querySelector("[data-aktion]");
    if (erster) {
      e.preventDefault();
      erster.click();
    }
  });
  tor.addEventListener("paste", (e) => {
    if (e.target.closest && e.target.closest(".tor-code")) codeEinfuegen(e);
  });
}

// ---------------------------------------------------------------- start

// Builds the gate into the window (closed) and remembers the hooks of the other parts.
export function torBauen(kontext, hakenVonAnderen = {}) {
  k = kontext;
  haken = hakenVonAnderen;
  k.ZUSTAND.tor = { ...TOR };
  tor = document.createElement("section");
  tor.className = "tor";
  tor.setAttribute("aria-label", "Anmeldung");
  tor.innerHTML =
    '<div class="tor-flaeche"><ol class="tor-schritte" hidden></ol><div class="tor-buehne"></div></div>' +
    '<div class="tor-beiseite"><img class="tor-wortmarke" src="a/wordmark-816.webp" alt="ZENARIS">' +
    '<p class="tor-satz">Ein Konto für Launcher und Spiel.</p>' +
    '<p class="tor-zeile">Sci-Fi-Roleplay in einer Galaxie im Schatten, auf nanos world. Ab 18 Jahren.</p></div>';
  schritte = tor.querySelector(".tor-schritte");
  buehne = tor.querySelector(".tor-buehne");
  const titel = k.fenster.querySelector(".titelleiste");
  k.fenster.insertBefore(tor, titel);
  ereignisse();
}

// Who may in: a session without an open duty enters, everyone else sees the gate.
// Resolves once that is decided (the gate is open, or the player enters); `danach`
// settles when what follows the entry is done.
export async function startEntscheidung() {
  const hinein = await torEntscheiden();
  return { danach: hinein ? pause(600).then(nachEinstieg) : Promise.resolve() };
}

// True when the player enters; otherwise the gate is open.
async function torEntscheiden() {
  if (!(await jaNein("angemeldet"))) {
    if (await jaNein("konto_da")) {
      const ich = await konto("GET", "/ich");
      if (R.gut(ich) && ich.daten.konto && ich.daten.konto.schritt === "discord") {
        Z.kontoSchritt = "discord";
        torAuf("discord", "neu");
        return false;
      }
    }
    torAuf("anmelden", "anmelden");
    return false;
  }
  const pflicht = await konto("GET", "/pflicht");
  if (pflichtOffen(pflicht)) {
    datenschutzUebernehmen(pflicht.daten);
    const ich = await ichLesen(false);
    Z.discordName = ich && ich.discord && typeof ich.discord.name === "string" ? ich.discord.name : "";
    torAuf("festlegen", "alt");
    return false;
  }
  return true;
}
