// Start view: the account state every view reads (profile block, sign-in and
// sign-out, Steam link), the whitelist truth `stand` and the barrier of the
// play button, the play button with its click chain and launch sequence, the server
// status line, the news row and the news reader (shared with the update notice and the
// game-missing dialogs).
import { teile, A, SRV, teil, srvAnSetzen } from "../rahmen/teile.js";
import { aufruf, portal, fehlerMelden, fehlerText, imLauncher } from "../rahmen/bruecke.js";
import { esc, tx, obj, absatz, tag, zeit, ms, sicheresBild, htmlSetzen, textSetzen } from "../rahmen/formate.js";
import { ZUSTAND } from "../rahmen/zustand.js";
import { warte, fahren, zeigen, oeffnen, nachAnmeldung, abmeldungSetzen, skalaLesen, szeneSetzen, ichHolen } from "../rahmen/rahmen.js";
import { DISCORD, STATUS_DOKUMENT, STEAM_LADEN, linkZiel } from "../rahmen/adressen.js";

const $ = (sel) => document.querySelector(sel);
const fenster = () => document.getElementById("fenster");

// ---------------------------------------------------------------- whitelist truth

// One source saying unlocked is enough; a stale one never locks. Computed on every call.
export function stand() {
  const ich = obj(A.ich) || {};
  const wl = obj(teil("whitelistDaten"));
  const frei = ich.bereit === true || (!!wl && wl.rolle === true);
  const wlStand = wl ? obj(wl.stand) : null;
  const profilBew = obj(ich.bewerbung);
  const text = (w) => (typeof w === "string" && w ? w : "");
  let status;
  if (frei) status = "angenommen";
  else if (wlStand && text(wlStand.status) && wlStand.status !== "keine") status = wlStand.status;
  else if (profilBew && text(profilBew.status)) status = profilBew.status;
  else if (wlStand && text(wlStand.status)) status = wlStand.status;
  else status = "keine";
  const bewerbung = wlStand ? { ...(profilBew || {}), ...wlStand } : profilBew;
  const wlProfil = obj(ich.whitelist);
  const reason = wlProfil && typeof wlProfil.reason === "string" ? wlProfil.reason : null;
  return { frei, status, bewerbung, reason };
}

// ---------------------------------------------------------------- barrier

export const GRUND = {
  not_member: ["Discord beitreten", "Tritt dem ZENARIS-Discord bei, um gewhitelistet zu werden."],
  no_role: ["Bewerbung schreiben", "Du bist noch nicht freigeschaltet – schreib deine Bewerbung hier im Launcher."],
};

const steamDa = () => !!obj(A.ich && A.ich.steam);
const steamWartet = () => A.steamBis > Date.now() && A.steamUhr !== null;

function discordEinladung() {
  const links = obj(A.ich && A.ich.links);
  return (links && linkZiel(links.discord)) || DISCORD;
}
const discordOeffnen = () => {
  const url = discordEinladung();
  if (url) oeffnen(url);
};
const bewerbungZeigen = () => zeigen("bewerbung");

// Null when the play button may start the game, else {text, hinweis, tun, wartet}.
export function schranke() {
  if (A.acp === null || A.acp === "bald" || A.acp === "offline") return null;
  if (A.acp === "ab") {
    return { text: "Anmelden", hinweis: "Melde dich mit Discord an – danach verknüpfst du Steam.", tun: anmelden, wartet: false };
  }
  if (!steamDa()) {
    return steamWartet()
      ? { text: "Warte auf Steam …", hinweis: "Bestätige dein Steam-Konto im Browser.", tun: null, wartet: true }
      : { text: "Steam verknüpfen", hinweis: "Verknüpfe dein Steam-Konto – ohne Steam kein Spielen.", tun: steamVerknuepfen, wartet: false };
  }
  const st = stand();
  if (st.frei) return null;
  if (st.reason === "not_member") {
    return { text: GRUND.not_member[0], hinweis: GRUND.not_member[1], tun: discordOeffnen, wartet: false };
  }
  if (st.reason !== "no_role") return null;
  const bew = obj(st.bewerbung) || {};
  const status = typeof bew.status === "string" && bew.status ? bew.status : "keine";
  switch (status) {
    case "neu":
      return { text: "Bewerbung läuft", hinweis: "Deine Bewerbung ist eingereicht – das Team liest sie.", tun: bewerbungZeigen, wartet: false };
    case "abstimmung":
      return { text: "Bewerbung läuft", hinweis: "Das Team stimmt gerade über deine Bewerbung ab.", tun: bewerbungZeigen, wartet: false };
    case "gespraech":
      return {
        text: "Gespräch",
        hinweis: ms(bew.termin)
          ? "Dein Gespräch: " + zeit(bew.termin) + " – im ZENARIS-Discord"
          : "Ein Gespräch steht an – die Infos bekommst du im Discord.",
        tun: discordOeffnen,
        wartet: false,
      };
    case "angenommen":
      rolleAbwarten();
      return { text: "Rolle wird gesetzt …", hinweis: "Angenommen! Gleich bist du freigeschaltet.", tun: null, wartet: true };
    case "abgelehnt": {
      const ab = ms(bew.erneutAb);
      const vorher = ab > Date.now();
      const grund = typeof bew.grund === "string" && bew.grund.trim() ? "Abgelehnt: " + bew.grund : "Deine Bewerbung wurde abgelehnt.";
      return {
        text: vorher ? "Abgelehnt" : "Erneut bewerben",
        hinweis: grund + (vorher ? " · erneut ab " + tag(ab) : ""),
        tun: bewerbungZeigen,
        wartet: false,
      };
    }
    default:
      return { text: GRUND.no_role[0], hinweis: GRUND.no_role[1], tun: bewerbungZeigen, wartet: false };
  }
}

// ---------------------------------------------------------------- profile

const PROFIL_STATUS = { neu: "Bewerbung eingegangen", abstimmung: "Team stimmt ab", gespraech: "Gespräch geplant", angenommen: "Angenommen", abgelehnt: "Abgelehnt" };

function kuerzel(name) {
  const buchstaben = Array.from(String(name ?? "")).filter((z) => /\p{L}/u.test(z));
  return buchstaben.length ? buchstaben.slice(0, 2).join("").toUpperCase() : "?";
}

// The name starts at 22 px and shrinks while it overflows, down to 14 px; then it is cut.
// A name already fitted with the page's fonts loaded stays as it is.
function nameEinpassen(el, name) {
  if (el.dataset.eingepasst === name && el.textContent === name) return;
  el.dataset.eingepasst = document.fonts && document.fonts.status !== "loaded" ? "" : name;
  el.textContent = name;
  el.title = "";
  el.classList.remove("abgeschnitten");
  let groesse = 22;
  el.style.fontSize = groesse + "px";
  while (el.scrollWidth > el.clientWidth && groesse > 14) {
    groesse -= 1;
    el.style.fontSize = groesse + "px";
  }
  if (el.scrollWidth > el.clientWidth) {
    el.classList.add("abgeschnitten");
    el.title = name;
  }
}

export function profilZeigen() {
  const box = $(".profil");
  if (!box) return;
  const name = box.querySelector(".profil-name");
  const rolle = box.querySelector(".profil-rolle");
  const bild = box.querySelector(".profil-bild");
  const zeile = box.querySelector(".profil-status");
  const punkt = box.querySelector(".profil-punkt");
  const d = obj(A.ich && A.ich.discord);
  let farbe = "grau";
  let punktFarbe = "grau";
  if (A.acp === "an" && d) {
    const dname = typeof d.name === "string" ? d.name : String(d.name ?? "");
    const quelle = sicheresBild(d.avatar);
    htmlSetzen(bild, quelle ? '<img src="' + esc(quelle) + '" alt="">' : esc(kuerzel(dname)));
    nameEinpassen(name, dname);
    const steam = obj(A.ich.steam);
    textSetzen(rolle, steam ? "Steam · " + String(steam.name || steam.steamId64 || "") : "Steam nicht verknüpft");
    const st = stand();
    let wort;
    if (!steam) wort = "Steam fehlt";
    else if (st.frei) wort = "Whitelist bestätigt";
    else if (st.reason === "role_missing" || st.reason === "discord_error") wort = "Prüfung nicht möglich";
    else if (st.reason === "no_role" && PROFIL_STATUS[obj(st.bewerbung)?.status]) wort = PROFIL_STATUS[st.bewerbung.status];
    else wort = "Nicht gewhitelistet";
    // The colour goes with the word: without Steam nobody plays, also when whitelisted.
    farbe = !steam ? "gelb" : st.frei ? "gruen" : st.reason === "not_member" || st.reason === "no_role" ? "gelb" : "grau";
    punktFarbe = st.frei ? "gruen" : "gelb";
    htmlSetzen(zeile, '<span class="profil-wort">' + esc(wort) + '</span><button type="button" class="profil-knopf" data-profil="abmelden">Abmelden</button>');
  } else {
    textSetzen(bild, A.acp === null ? "…" : A.acp === "offline" ? "!" : "?");
    const [n, r, z, f] =
      A.acp === null ? ["Gast", "Konto wird geprüft …", "", "grau"]
      : A.acp === "bald" ? ["Gast", "Anmeldung", "Nicht erreichbar", "grau"]
      : A.acp === "offline" ? ["Verbindung", "Anmeldung nicht erreichbar", "Wir versuchen es weiter", "gelb"]
      : ["Gast", "Nicht angemeldet", null, "blau"];
    nameEinpassen(name, n);
    textSetzen(rolle, r);
    farbe = f;
    htmlSetzen(zeile, z === null
      ? '<button type="button" class="profil-knopf" data-profil="anmelden">Mit Discord anmelden</button>'
      : '<span class="profil-wort">' + esc(z) + "</span>");
  }
  if (box.dataset.farbe !== farbe) box.dataset.farbe = farbe;
  if (punkt.dataset.farbe !== punktFarbe) punkt.dataset.farbe = punktFarbe;
}

// Role wait: once at a time, every 5 s for at most 5 minutes while the application is
// accepted and the role is not set yet.
let rolleUhr = null;
function rolleAbwarten() {
  if (rolleUhr !== null || !imLauncher()) return;
  const ende = Date.now() + 5 * 60000;
  const schritt = async () => {
    const ich = await ichHolen(true);
    const bew = obj(stand().bewerbung);
    if (!ich || ich.bereit === true || !bew || bew.status !== "angenommen" || Date.now() >= ende) {
      rolleUhr = null;
      spielZustand();
      return;
    }
    rolleUhr = setTimeout(schritt, 5000);
  };
  rolleUhr = setTimeout(schritt, 5000);
}

// ---------------------------------------------------------------- sign-in, sign-out, Steam

let anmeldungLaeuft = false;

export async function anmelden() {
  if (anmeldungLaeuft) return;
  const hinweis = $(".spiel-hinweis");
  let code;
  try {
    const a = await aufruf("anmelden_start");
    code = obj(a) ? String(a.code ?? "") : String(a ?? "");
  } catch {
    hinweisSetzen("Anmeldung konnte nicht starten – bitte erneut.", true);
    return;
  }
  anmeldungLaeuft = true;
  knopfText("Warte auf Anmeldung …");
  spielKnopf().classList.add("wartet");
  hinweis.innerHTML = "Bestätigungscode <b class=\"anmeldecode\">" + esc(code.slice(0, 6)) + "</b> – im Browser mit Discord anmelden und denselben Code bestätigen";
  hinweis.classList.add("hinweis");
  try {
    await aufruf("anmelden_warten");
    anmeldungLaeuft = false;
    await ichHolen(false);
    nachAnmeldung();
    return;
  } catch (err) {
    anmeldungLaeuft = false;
    const w = fehlerText(err);
    spielKnopf().classList.remove("wartet");
    if (w === "abgeloest") {
      hinweisSetzen("", false);
      return;
    }
    knopfText("Anmelden");
    if (w === "zeitlimit" || w === "abgelaufen") hinweisSetzen("Anmeldung abgelaufen oder abgebrochen – bitte erneut versuchen.", true);
    else {
      hinweisSetzen("Anmeldung nicht geklappt – bitte erneut versuchen.", true);
      fehlerMelden("login", "anmelden", err);
    }
  }
}

export async function abmelden() {
  await aufruf("abmelden").catch(() => {});
  abmeldungSetzen();
}

export async function steamVerknuepfen() {
  try {
    await aufruf("steam_verknuepfen");
  } catch {
    hinweisSetzen("Steam-Verknüpfung konnte nicht starten – bitte erneut.", true);
    return;
  }
  clearTimeout(A.steamUhr);
  A.steamBis = Date.now() + 15 * 60000;
  const schritt = async () => {
    await ichHolen(true);
    if (steamDa() || A.acp !== "an" || Date.now() >= A.steamBis) {
      A.steamUhr = null;
      A.steamBis = 0;
      spielZustand();
      // The account view shows the link and the characters that came with it at once.
      if (steamDa()) teil("kontoLaden");
      return;
    }
    A.steamUhr = setTimeout(schritt, 3000);
  };
  A.steamUhr = setTimeout(schritt, 3000);
  spielZustand();
}

// ---------------------------------------------------------------- play button

const spielKnopf = () => document.getElementById("spielen");
const knopfText = (text) => {
  const t = spielKnopf()?.querySelector(".spielknopf-text");
  if (t) textSetzen(t, text);
};

function hinweisSetzen(text, markiert) {
  const h = $(".spiel-hinweis");
  if (!h) return;
  textSetzen(h, text);
  h.classList.toggle("hinweis", !!markiert);
}

const dl = () => (obj(window.ZN_DL) || typeof window.ZN_DL === "function" ? window.ZN_DL : null);
const dlFrage = (name) => {
  const d = dl();
  try {
    return d && typeof d[name] === "function" ? d[name]() : undefined;
  } catch {
    return undefined;
  }
};

let sprungNr = 0;
let sprungZustand = 0;

export function spielZustand() {
  const knopf = spielKnopf();
  if (!knopf || sprungZustand > 0 || anmeldungLaeuft) return;
  const s = schranke();
  knopfText(s ? s.text : "Spielen");
  knopf.classList.toggle("schranke", !!s);
  knopf.classList.toggle("wartet", !!(s && s.wartet));
  let text = s ? s.hinweis : "Alles aktuell · Bereit";
  const st = A.ich ? stand() : { reason: null };
  if (!s && (st.reason === "role_missing" || st.reason === "discord_error")) text = "Whitelist-Prüfung gerade nicht möglich – du kannst trotzdem spielen";
  if (!s && A.acp === "offline") text = "Anmeldung gerade nicht erreichbar – wir versuchen es weiter";
  if (!s && A.acp === "bald") text = "Anmeldung gerade nicht erreichbar";
  const dlHinweis = dlFrage("hinweis");
  if (!s && typeof dlHinweis === "string" && dlHinweis) text = dlHinweis;
  if (s && dlFrage("fertig") === true && s.hinweis) text = s.hinweis + " · Das Spiel ist schon geladen.";
  if (!s && SRV.an === false) text = "Server gerade offline oder im Neustart – nanos kannst du trotzdem starten";
  hinweisSetzen(text, !!s || text.includes("nicht") || text.includes("offline"));
}

// Installed game list: null unknown (the check failed), else the installs.
export const NANOS = { liste: null, prueft: false };

export async function nanosPruefen() {
  NANOS.prueft = true;
  try {
    const l = await aufruf("nanos_pruefen");
    NANOS.liste = Array.isArray(l) ? l : null;
  } catch {
    NANOS.liste = null;
  } finally {
    NANOS.prueft = false;
  }
  return NANOS.liste;
}

// The barrier handler: runs before the download card's handler and the launch sequence.
async function schrankenKlick(e) {
  if (dlFrage("aktiv") === true) return;
  const s = schranke();
  if (!s && imLauncher() && Array.isArray(NANOS.liste) && NANOS.liste.length === 0 && !NANOS.prueft) {
    e.stopImmediatePropagation();
    e.preventDefault();
    const liste = await nanosPruefen();
    if (Array.isArray(liste) && liste.length > 0) {
      spielKnopf().click();
      return;
    }
    await spielstartMelden();
    try {
      await aufruf("spielen", { ziel: SRV.connect || null });
    } catch (err) {
      nanosFehlt(fehlerText(err) === "kein_steam" ? "steam" : "playtest");
    }
    return;
  }
  if (!s) return;
  e.stopImmediatePropagation();
  e.preventDefault();
  if (!s.wartet && typeof s.tun === "function") s.tun();
}

const ZIELE = ["Veyra Prime", "Korvath", "Aurelion", "Sernis IV"];

function zeilenSetzen(zustand) {
  for (const z of document.querySelectorAll(".pruefzeile")) {
    z.classList.remove("aktiv", "fertig");
    if (zustand) z.classList.add(zustand);
  }
}

// The launch sequence: four states on the frame; a run that is no longer the newest stops.
async function sprung() {
  if (sprungZustand > 0) return;
  const nr = ++sprungNr;
  const f = fenster();
  const weiter = () => nr === sprungNr;
  sprungZustand = 1;
  f.classList.add("sprung-1");
  knopfText("Verbinde");
  const konto = document.querySelector('.pruefzeile[data-zeile="konto"] span');
  if (konto) konto.textContent = A.acp === "an" ? (A.ich && A.ich.bereit ? "Whitelist bestätigt" : "Angemeldet") : "Nicht angemeldet";
  for (const z of document.querySelectorAll(".pruefzeile")) {
    z.classList.add("aktiv");
    await warte(260);
    if (!weiter()) return;
    z.classList.remove("aktiv");
    z.classList.add("fertig");
    await warte(120);
    if (!weiter()) return;
  }
  await warte(200);
  if (!weiter()) return;
  sprungZustand = 2;
  f.classList.add("sprung-2");
  fahren({ push: 0.62, burst: 1, exposure: 1.2, corona: 1.3, duality: 0.8 }, 1300);
  await warte(1300);
  if (!weiter()) return;
  sprungZustand = 3;
  f.classList.add("sprung-3");
  const ziel = $(".sprung-ziel");
  if (ziel) ziel.textContent = ZIELE[nr % ZIELE.length];
  fahren({ burst: 0, warp: 1, speed: 1.7, push: 0.55, exposure: 1 }, 1600);
  await warte(1600);
  if (!weiter()) return;
  await warte(1100);
  if (!weiter()) return;
  sprungZustand = 4;
  f.classList.add("sprung-4");
  fahren({ fade: 1 }, 700);
  setTimeout(() => {
    if (weiter() && sprungZustand === 4) zurueck();
  }, 6000);
  await spielstartMelden();
  try {
    await aufruf("spielen", { ziel: SRV.connect || null });
  } catch (err) {
    const w = fehlerText(err);
    await new Promise((r) => setTimeout(r, 600));
    if (w === "kein_nanos") nanosFehlt("playtest");
    else if (w === "kein_steam") nanosFehlt("steam");
    else {
      nanosFehlt("start");
      fehlerMelden("spiel", "steam", err);
    }
  }
}

// Back to the launcher: cancels the running sequence and brings the start view back.
export function zurueck() {
  if (sprungZustand === 0) return;
  sprungNr += 1;
  sprungZustand = 0;
  fenster().classList.remove("sprung-1", "sprung-2", "sprung-3", "sprung-4");
  knopfText("Spielen");
  zeilenSetzen(null);
  const konto = document.querySelector('.pruefzeile[data-zeile="konto"] span');
  if (konto) konto.textContent = "Konto";
  szeneSetzen({ warp: 0, burst: 0, fade: 0.9, push: 0.5 });
  fahren(ZUSTAND.start, 1600);
  spielZustand();
}

// POST /spielstart, at most 3 s; any failure is ignored.
export async function spielstartMelden() {
  await Promise.race([portal("POST", "/spielstart", {}).catch(() => {}), new Promise((r) => setTimeout(r, 3000))]);
}

// ---------------------------------------------------------------- magnetic lean

function magnet() {
  const zone = $(".spielbereich");
  const knopf = spielKnopf();
  if (!zone || !knopf) return;
  zone.addEventListener("pointermove", (e) => {
    const r = knopf.getBoundingClientRect();
    const k = skalaLesen();
    const dx = Math.max(-10, Math.min(10, ((e.clientX - (r.left + r.width / 2)) / k) * 0.14));
    const dy = Math.max(-8, Math.min(8, ((e.clientY - (r.top + r.height / 2)) / k) * 0.22));
    knopf.style.setProperty("--lehne-x", dx.toFixed(2) + "px");
    knopf.style.setProperty("--lehne-y", dy.toFixed(2) + "px");
  });
  zone.addEventListener("pointerleave", () => {
    knopf.style.removeProperty("--lehne-x");
    knopf.style.removeProperty("--lehne-y");
  });
}

// ---------------------------------------------------------------- server status

let onlineZeit = -Infinity;
teile.onlineZahlenDa = () => {
  onlineZeit = Date.now();
};

export function spielerText(z) {
  if (!z || z.online !== true) return "";
  const zahl = (w) => (Number.isFinite(Number(w)) ? Math.trunc(Number(w)) : 0);
  const max = z.max === undefined || z.max === null ? null : zahl(z.max);
  let t = max !== null && max < 500 ? zahl(z.players) + " / " + max + " online" : zahl(z.players) + " online";
  const an = zahl(z.connecting);
  if (an > 0) t += " · " + an + " im Anflug";
  return t;
}

function statusZeile(text, klasse) {
  const feld = $(".server-status");
  if (!feld) return;
  feld.classList.remove("wartet", "an", "aus");
  feld.classList.add(klasse);
  feld.querySelector(".status-text").textContent = text;
}
function pruefzeile(name, text) {
  const z = document.querySelector('.pruefzeile[data-zeile="' + name + '"] span');
  if (z) z.textContent = text;
}

export async function statusHolen() {
  let dokument;
  try {
    if (imLauncher()) dokument = await aufruf("status");
    else {
      if (!STATUS_DOKUMENT) throw new Error("keine Adresse");
      const r = await fetch(STATUS_DOKUMENT, { cache: "no-store" });
      if (!r.ok) throw new Error("Status " + r.status);
      dokument = await r.json();
    }
  } catch {
    dokument = undefined;
  }
  const z = obj(obj(dokument) && dokument.zenaris);
  if (!z) {
    if (imLauncher() && Date.now() - onlineZeit < 90000) return;
    statusZeile("Status nicht erreichbar", "wartet");
    pruefzeile("server", "Serverstatus unbekannt");
    teil("statusFehlt");
    return;
  }
  if (typeof z.connect === "string") SRV.connect = z.connect;
  const text = spielerText(z);
  teil("statusDokument", dokument);
  if (imLauncher() && Date.now() - onlineZeit < 90000) return;
  const an = text !== "";
  if (SRV.an !== an) {
    srvAnSetzen(an);
    teil("serverGeaendert", an);
    spielZustand();
  }
  statusZeile(text || "Server offline", an ? "an" : "aus");
  pruefzeile("server", "Server · " + (text || "Server offline"));
}

// ---------------------------------------------------------------- news

const NEWS_BILDER = ["a/stadt-planet-1200.webp", "a/neu-nebel-900.webp", "a/wueste-planet-1200.webp", "a/rep-kuppel-900.webp"];
const NEWS_ARTEN = { update: ["Update", "gelb"], event: ["Event", "blau"], patch: ["Patch", "violett"] };
const art = (a) => NEWS_ARTEN[a] || ["Info", "rot"];

let newsListe = [];

export function newsZeigen(liste) {
  const reihe = $(".newsreihe");
  if (!reihe) return;
  newsListe = Array.isArray(liste) ? liste.filter((n) => obj(n)).slice(0, 4) : [];
  reihe.hidden = newsListe.length === 0;
  reihe.innerHTML = newsListe
    .map((n, i) => {
      const [wort, farbe] = art(n.art);
      const bild = sicheresBild(n.bild) || NEWS_BILDER[i];
      return (
        '<article class="newskarte karte" data-nr="' + i + '" tabindex="0" role="button">' +
        '<img class="news-bild" src="' + esc(bild) + '" alt="" loading="lazy">' +
        '<div class="news-text"><span class="news-art news-' + farbe + '">' + esc(wort) + "</span>" +
        '<h3 class="news-titel">' + tx(n.titel) + "</h3>" +
        '<span class="news-datum">' + (ms(n.datum) ? esc(tag(n.datum)) : "") + "</span></div></article>"
      );
    })
    .join("");
}

const DATUM_LANG = new Intl.DateTimeFormat("de-DE", { day: "numeric", month: "long", year: "numeric" });
const punkteListe = (punkte) =>
  Array.isArray(punkte) && punkte.length
    ? '<ul class="leser-punkte">' + punkte.filter((p) => typeof p === "string" || typeof p === "number").map((p) => "<li>" + tx(p) + "</li>").join("") + "</ul>"
    : "";

// The overlay over the frame: news items, the update notice and the game-missing dialogs.
export function leserOeffnen({ bild = "", marke = "", farbe = "rot", datum = "", titel = "", html = "", art: artName = "" }) {
  const leser = $(".leser");
  if (!leser) return;
  leser.dataset.art = artName;
  leser.querySelector(".leser-box").innerHTML =
    '<button type="button" class="leser-zu" aria-label="Schließen" title="Schließen">✕</button>' +
    (bild ? '<img class="leser-bild" src="' + esc(bild) + '" alt="">' : "") +
    '<div class="leser-inhalt"><div class="leser-kopf"><span class="news-art news-' + esc(farbe) + '">' + esc(marke) + "</span>" +
    (datum ? '<span class="leser-datum">' + esc(datum) + "</span>" : "") + "</div>" +
    '<h2 class="leser-titel">' + esc(titel) + "</h2>" + html + "</div>";
  leser.hidden = false;
  requestAnimationFrame(() => leser.classList.add("offen"));
}

export function leserZu() {
  const leser = $(".leser");
  if (!leser || leser.hidden) return;
  leser.classList.remove("offen");
  leser.hidden = true;
  leser.querySelector(".leser-box").replaceChildren();
}

export function newsOeffnen(nr) {
  const n = newsListe[nr];
  if (!n) return;
  const [wort, farbe] = art(n.art);
  const datum = ms(n.datum) ? DATUM_LANG.format(new Date(ms(n.datum))) : "";
  const autor = typeof n.autor === "string" && n.autor ? n.autor : "";
  leserOeffnen({
    bild: sicheresBild(n.bild),
    marke: wort + (n.version !== undefined && n.version !== null && n.version !== "" ? " " + String(n.version) : ""),
    farbe,
    datum: datum + (autor ? (datum ? " · " : "") + autor : ""),
    titel: String(n.titel ?? ""),
    html:
      (n.teaser ? '<p class="leser-teaser">' + absatz(n.teaser) + "</p>" : "") +
      (n.text ? '<p class="leser-text">' + absatz(n.text) + "</p>" : "") +
      punkteListe(n.punkte),
    art: "news",
  });
}

// ---------------------------------------------------------------- game-missing dialogs

const DIALOGE = {
  playtest: {
    titel: "nanos world Playtest fehlt",
    text: "ZENARIS läuft auf dem <b>nanos world™ Playtest</b>. In deinen Steam-Bibliotheken ist er nicht installiert.",
    punkte: [
      "Hast du schon Zugang: <b>„Playtest installieren“</b> – Steam lädt ihn herunter.",
      "Noch kein Zugang: Steam-Seite von nanos world öffnen und <b>„Zugang anfordern“</b> klicken.",
      "Danach hier auf <b>Spielen</b> – der Launcher findet den Playtest von selbst.",
    ],
    knoepfe: [["installieren", "Playtest installieren"], ["store", "Zugang anfordern"], ["pruefen", "Erneut prüfen"]],
  },
  steam: {
    titel: "Steam nicht gefunden",
    text: "ZENARIS startet über <b>Steam</b> (nanos world™ Playtest). Auf diesem PC hat der Launcher keine Steam-Installation gefunden.",
    punkte: [
      "Steam installieren und mit deinem Konto anmelden.",
      "In Steam den <b>nanos world™ Playtest</b> installieren (Zugang auf der Steam-Seite von nanos world).",
      "Danach hier auf <b>Spielen</b>",
    ],
    knoepfe: [["steam", "Steam herunterladen"], ["pruefen", "Erneut prüfen"]],
  },
  start: {
    titel: "Steam hat nicht reagiert",
    text: "Der Launcher hat den Spielstart an Steam übergeben, aber Windows konnte Steam nicht öffnen.",
    punkte: [
      "Steam starten und anmelden, dann hier erneut auf <b>Spielen</b>",
      "Hilft das nicht: Steam neu installieren, damit Windows die Steam-Links wieder kennt.",
    ],
    knoepfe: [],
  },
};

export function nanosFehlt(name) {
  const d = DIALOGE[name] || DIALOGE.start;
  leserOeffnen({
    marke: "Spielstart",
    farbe: "gelb",
    titel: d.titel,
    html:
      '<p class="leser-text">' + d.text + "</p>" +
      '<ul class="leser-punkte">' + d.punkte.map((p) => "<li>" + p + "</li>").join("") + "</ul>" +
      (d.knoepfe.length
        ? '<div class="leser-knoepfe">' + d.knoepfe.map(([a, t]) => '<button type="button" class="leser-knopf" data-nanos="' + a + '">' + esc(t) + "</button>").join("") + "</div>"
        : "") +
      '<p class="leser-ergebnis"></p>',
    art: "nanos-" + (DIALOGE[name] ? name : "start"),
  });
}

async function dialogKnopf(aktion) {
  if (aktion === "installieren") return aufruf("nanos_installieren").catch(() => {});
  if (aktion === "store") return aufruf("nanos_store").catch(() => {});
  if (aktion === "steam") return STEAM_LADEN ? oeffnen(STEAM_LADEN) : undefined;
  if (aktion !== "pruefen") return;
  const liste = (await nanosPruefen()) || [];
  const feld = $(".leser-ergebnis");
  if (!feld) return;
  const erstes = obj(liste[0]);
  if (erstes) feld.textContent = "Gefunden: " + String(erstes.name ?? "") + ". Du kannst jetzt spielen.";
  else if ($(".leser").dataset.art === "nanos-steam") feld.textContent = "Noch keine Steam-Installation mit nanos world gefunden.";
  else feld.textContent = "Noch nichts gefunden. Ist der Playtest in Steam fertig installiert?";
}

// ---------------------------------------------------------------- wiring

function verdrahten() {
  const knopf = spielKnopf();
  if (knopf) {
    knopf.addEventListener("click", schrankenKlick, true);
    knopf.addEventListener("click", () => sprung());
  }
  for (const sel of [".sprung-zurueck", ".sprung-abbrechen"]) {
    const b = $(sel);
    if (b) b.addEventListener("click", () => zurueck());
  }
  $(".profil")?.addEventListener("click", (e) => {
    const b = e.target.closest("[data-profil]");
    if (!b) return;
    if (b.dataset.profil === "anmelden") anmelden();
    else abmelden();
  });
  const reihe = $(".newsreihe");
  reihe?.addEventListener("click", (e) => {
    const karte = e.target.closest(".newskarte");
    if (karte) newsOeffnen(Number(karte.dataset.nr));
  });
  reihe?.addEventListener("keydown", (e) => {
    const karte = e.target.closest(".newskarte");
    if (karte && (e.key === "Enter" || e.key === " ")) {
      e.preventDefault();
      newsOeffnen(Number(karte.dataset.nr));
    }
  });
  const leser = $(".leser");
  leser?.addEventListener("click", (e) => {
    if (e.target === leser || e.target.closest(".leser-zu")) return leserZu();
    const b = e.target.closest("[data-nanos]");
    if (b) dialogKnopf(b.dataset.nanos);
  });
  document.addEventListener("keydown", (e) => {
    if (e.key === "Escape" && leser && !leser.hidden) leserZu();
  });
  // The play button follows the frame's state classes (not during the launch sequence).
  const f = fenster();
  if (f && typeof MutationObserver === "function") {
    let vorher = f.className;
    new MutationObserver(() => {
      if (f.className === vorher) return;
      vorher = f.className;
      if (sprungZustand === 0) spielZustand();
    }).observe(f, { attributes: true, attributeFilter: ["class"] });
  }
  magnet();
}

Object.assign(teile, {
  stand,
  schranke,
  spielZustand,
  profilZeigen,
  statusHolen,
  newsZeigen,
  newsOeffnen,
  newsDa: () => newsListe.length > 0,
  anmelden,
  abmelden,
  steamVerknuepfen,
  spielstartMelden,
  nanosFehlt,
  nanosPruefen,
  leserOeffnen,
  leserZu,
  startLaeuft: () => sprungZustand > 0,
  startVerdrahten: verdrahten,
});
