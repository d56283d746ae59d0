// The page frame: scaling, title bar, navigation between views with the background
// travel, settings popover, refresh timers and the hand-over to "a/zn-v2.js".
import { aufruf, portal, antwortOk, fehlerMelden, fehlerText, imLauncher, schnittstelle } from "./bruecke.js";
import { ZUSTAND, NAVIGATION } from "./zustand.js";
import { A, SRV, teile, lader, teil, srvAnSetzen } from "./teile.js";
import { esc, obj } from "./formate.js";
import { DISCORD, STARTSEITE } from "./adressen.js";
import { stillSetzen, stillBeiEingefroren } from "./stille.js";

export const BREITE = 1440;
export const HOEHE = 810;

// Read once at load: every animated wait takes 0 ms and the background is set, not driven.
export const ruhig = typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches;

export function warte(ms) {
  return new Promise((fertig) => setTimeout(fertig, ruhig ? 0 : ms));
}

const $ = (sel, wurzel = document) => wurzel.querySelector(sel);

let fenster = null;
let szene = null;
let aktuell = "start";

export const aktuelleAnsicht = () => aktuell;

// The frame's scale factor k (1 before the first scaling).
export const skalaLesen = () => Number(fenster && fenster.dataset.skala) || 1;

// Sets background values at once (nothing without a scene).
export function szeneSetzen(werte) {
  if (szene) szene.set(werte);
}

// ---------------------------------------------------------------- scaling

export function skalieren() {
  const rand = imLauncher() ? 0 : 24;
  const k = Math.min((innerWidth - rand) / BREITE, (innerHeight - rand) / HOEHE, 1.4);
  const faktor = Math.max(0.2, k).toFixed(4);
  fenster.style.setProperty("--skala", faktor);
  fenster.dataset.skala = faktor;
}

// ---------------------------------------------------------------- background

let fahrtNr = 0;

function ease(t) {
  return t < 0.5 ? 4 * t * t * t : 1 - Math.pow(-2 * t + 2, 3) / 2;
}

// Drives the background from its current values to the target over the duration; a newer
// drive takes over and the older one resolves. A still scene (still mode, or frozen as too
// slow for this machine) draws one picture of the target, and the drive takes its time
// as the page's steps expect.
export function fahren(ziel, dauer = 1100) {
  const nr = ++fahrtNr;
  if (!szene) return Promise.resolve();
  if (ruhig) {
    szene.set(ziel);
    return Promise.resolve();
  }
  if (szene.isStatic) {
    szene.set(ziel);
    return warte(dauer);
  }
  const start = szene.get();
  const schluessel = Object.keys(ziel).filter((k) => k in start && Number.isFinite(ziel[k]));
  const beginn = performance.now();
  return new Promise((fertig) => {
    const schritt = (jetzt) => {
      if (nr !== fahrtNr || !szene) return fertig();
      if (szene.isStatic) {
        // frozen during the drive: the target at once, the rest of the time waited out
        szene.set(ziel);
        return warte(dauer - (jetzt - beginn)).then(fertig);
      }
      const t = Math.min(1, Math.max(0, (jetzt - beginn) / Math.max(1, dauer)));
      const e = ease(t);
      const werte = {};
      for (const k of schluessel) werte[k] = start[k] + (ziel[k] - start[k]) * e;
      szene.set(werte);
      if (t >= 1) fertig();
      else requestAnimationFrame(schritt);
    };
    requestAnimationFrame(schritt);
  });
}

// ---------------------------------------------------------------- navigation

function ansichtEl(name) {
  return fenster.querySelector('.ansicht[data-ansicht="' + name + '"]');
}

function stufen(el) {
  return Array.from(el.querySelectorAll(":scope > *"));
}

function zeigerSetzen(knopf) {
  const zeiger = $(".nav-zeiger", fenster);
  if (!zeiger || !knopf) return;
  zeiger.style.transform = "translateY(" + knopf.offsetTop + "px)";
  zeiger.style.height = knopf.offsetHeight + "px";
}

// Shows a view: pointer, leave and enter of the items, wipe light, columns and background.
export function zeigen(name) {
  if (name === aktuell || !ZUSTAND[name] || teil("startLaeuft")) return;
  if (name === "bewerbung") teil("bewerbungPunktGesehen");
  const alt = aktuell;
  const altEl = ansichtEl(alt);
  const neuEl = ansichtEl(name);
  aktuell = name;

  for (const k of fenster.querySelectorAll(".nav-knopf")) {
    if (k.dataset.ziel === name) k.setAttribute("aria-current", "page");
    else k.removeAttribute("aria-current");
  }
  zeigerSetzen(fenster.querySelector('.nav-knopf[data-ziel="' + name + '"]'));

  if (altEl) {
    stufen(altEl).forEach((s, i) => (s.style.transitionDelay = ruhig ? "0ms" : i * 25 + "ms"));
    altEl.classList.remove("kommt");
    altEl.classList.add("geht");
    warte(520).then(() => {
      if (aktuell === alt) return;
      altEl.hidden = true;
      altEl.classList.remove("geht");
    });
  }
  if (neuEl) {
    warte(160).then(() => {
      if (aktuell !== name) return;
      neuEl.classList.remove("geht", "kommt");
      stufen(neuEl).forEach((s, i) => (s.style.transitionDelay = ruhig ? "0ms" : 180 + i * 70 + "ms"));
      neuEl.hidden = false;
      void neuEl.offsetWidth;
      neuEl.classList.add("kommt");
    });
  }

  const wisch = $(".wisch", fenster);
  if (wisch && !ruhig) {
    wisch.classList.remove("laeuft");
    void wisch.offsetWidth;
    wisch.classList.add("laeuft");
  }

  fenster.classList.toggle("abseits", name !== "start");
  fenster.dataset.ansicht = name;
  return fahren(ZUSTAND[name], 1300);
}

function navigationBauen() {
  const nav = $(".navigation", fenster);
  nav.innerHTML =
    '<span class="nav-zeiger" aria-hidden="true"></span>' +
    NAVIGATION.map(
      ([ziel, text, punkt]) =>
        '<button class="nav-knopf" type="button" data-ziel="' + esc(ziel) + '"' +
        (ziel === "start" ? ' aria-current="page"' : "") + ">" +
        (ziel === "aufladen" ? '<img class="nav-muenze" src="a/icons/muenze-128.webp" alt="">' : '<span class="nav-raute" aria-hidden="true"></span>') +
        '<span class="nav-text">' + esc(text) + "</span>" +
        (punkt ? '<i class="nav-punkt" data-punkt="' + esc(ziel) + '" hidden></i>' : "") +
        "</button>",
    ).join("");
  nav.addEventListener("click", (e) => {
    const knopf = e.target.closest(".nav-knopf");
    if (!knopf) return;
    const ziel = knopf.dataset.ziel;
    if (ziel === aktuell || teil("startLaeuft")) return;
    zeigen(ziel);
    const laden = lader[ziel];
    if (typeof laden === "function") Promise.resolve().then(laden).catch((err) => fehlerMelden("ui", "laden", err));
  });
  zeigerSetzen(nav.querySelector('[aria-current="page"]'));
  zeigerNachfuehren(nav);
}

// The pointer is placed from the buttons' layout. Whatever changes that layout after the
// first placement (a style sheet or font that arrives later, a column that grows) moves
// it back onto the current button at once, without the sliding transition.
function zeigerNachfuehren(nav) {
  const zeiger = $(".nav-zeiger", nav);
  const nachziehen = () => {
    const knopf = nav.querySelector('.nav-knopf[aria-current="page"]');
    if (!knopf) return;
    const y = "translateY(" + knopf.offsetTop + "px)";
    const h = knopf.offsetHeight + "px";
    if (zeiger.style.transform === y && zeiger.style.height === h) return;
    zeiger.style.transition = "none";
    zeiger.style.transform = y;
    zeiger.style.height = h;
    void zeiger.offsetWidth;
    zeiger.style.transition = "";
  };
  if (typeof ResizeObserver === "function") {
    const beobachter = new ResizeObserver(nachziehen);
    beobachter.observe(nav);
    for (const k of nav.querySelectorAll(".nav-knopf")) beobachter.observe(k);
  }
  if (document.fonts && document.fonts.ready) document.fonts.ready.then(nachziehen, () => {});
  addEventListener("load", nachziehen);
}

// A navigation dot: shown or hidden, with an optional count.
export function punktSetzen(ziel, an, zahl) {
  const p = fenster && fenster.querySelector('.nav-punkt[data-punkt="' + ziel + '"]');
  if (!p) return;
  p.hidden = !an;
  p.textContent = an && zahl ? String(zahl) : "";
}

// ---------------------------------------------------------------- title bar

function titelleiste() {
  const s = schnittstelle();
  $("#knopf-minimieren", fenster).addEventListener("click", () => s && s.minimize().catch(() => {}));
  $("#knopf-schliessen", fenster).addEventListener("click", () => s && s.close().catch(() => {}));
  const version = $(".version-text", fenster);
  if (s && typeof s.getVersion === "function") {
    s.getVersion().then(
      (v) => (version.textContent = "Launcher v" + String(v)),
      () => {},
    );
  }
}

// ---------------------------------------------------------------- links

// Inside the launcher every http link goes through oeffnen (which decides whether it may
// open); no other link navigates the window.
// The frame's own links get their addresses from the build's configuration.
function adressenSetzen() {
  const adressen = { discord: DISCORD, webseite: STARTSEITE };
  for (const a of fenster.querySelectorAll("a[data-adresse]")) {
    const url = adressen[a.dataset.adresse] || "";
    if (url) a.setAttribute("href", url);
    else a.hidden = true;
  }
}

function linksAbfangen() {
  const abfangen = (e) => {
    const a = e.target.closest && e.target.closest("a[href]");
    if (!a || !imLauncher()) return;
    const href = a.getAttribute("href") || "";
    if (href.startsWith("#")) return;
    e.preventDefault();
    if (/^http/i.test(href)) oeffnen(href);
  };
  // A middle click would ask for a window of its own: it goes the same way.
  document.addEventListener("click", abfangen, true);
  document.addEventListener("auxclick", abfangen, true);
}

export function oeffnen(url) {
  return aufruf("oeffnen", { url }).catch(() => {});
}

// ---------------------------------------------------------------- popover

function einstellungen() {
  const gear = $("#knopf-einstellungen", fenster);
  const feld = $("#einstellungen", fenster);
  const schalter = $("#berichte-schalter", fenster);
  gear.addEventListener("click", (e) => {
    e.stopPropagation();
    const auf = feld.hidden;
    feld.hidden = !auf;
    gear.setAttribute("aria-expanded", String(auf));
    if (auf && imLauncher()) {
      aufruf("berichte_an").then(
        (an) => (schalter.checked = an !== false),
        () => {},
      );
    }
  });
  schalter.addEventListener("change", () => {
    aufruf("berichte_einstellen", { an: schalter.checked }).catch(() => {});
  });
  document.addEventListener("click", (e) => {
    if (!feld.hidden && !feld.contains(e.target) && !gear.contains(e.target)) {
      feld.hidden = true;
      gear.setAttribute("aria-expanded", "false");
    }
  });
}

// ---------------------------------------------------------------- pointer effects

function zeigerEffekte() {
  addEventListener(
    "pointermove",
    (e) => {
      const px = ((e.clientX / Math.max(1, innerWidth)) * 2 - 1).toFixed(3);
      const py = ((e.clientY / Math.max(1, innerHeight)) * 2 - 1).toFixed(3);
      fenster.style.setProperty("--px", px);
      fenster.style.setProperty("--py", py);
    },
    { passive: true },
  );
  fenster.addEventListener(
    "pointermove",
    (e) => {
      const karte = e.target.closest && e.target.closest(".karte");
      if (!karte) return;
      const r = karte.getBoundingClientRect();
      const x = (e.clientX - r.left) / Math.max(1, r.width);
      const y = (e.clientY - r.top) / Math.max(1, r.height);
      karte.style.setProperty("--dreh-y", ((x - 0.5) * 14).toFixed(2) + "deg");
      karte.style.setProperty("--dreh-x", ((0.5 - y) * 12).toFixed(2) + "deg");
      karte.style.setProperty("--licht-x", (x * 100).toFixed(1) + "%");
      karte.style.setProperty("--licht-y", (y * 100).toFixed(1) + "%");
      karte.classList.add("geneigt");
    },
    { passive: true },
  );
  fenster.addEventListener(
    "pointerout",
    (e) => {
      const karte = e.target.closest && e.target.closest(".karte");
      if (!karte || karte.contains(e.relatedTarget)) return;
      karte.classList.remove("geneigt");
      for (const v of ["--dreh-x", "--dreh-y", "--licht-x", "--licht-y"]) karte.style.removeProperty(v);
    },
    { passive: true },
  );
}

// ---------------------------------------------------------------- account helpers

// True when the error says the session is gone; then the page is signed out.
export function abgemeldet(fehler) {
  if (fehlerText(fehler) !== "not_logged_in") return false;
  abmeldungSetzen();
  return true;
}

// The page is signed out (sign-out, a session found gone). At the switch from another
// state everything of the last player goes: the round ends, so that answers still on
// their way for that player are dropped, the parts that keep records of the player drop
// them ("zn-konto" with false), and every view draws its signed-out state.
export function abmeldungSetzen() {
  const wechsel = A.acp !== "ab";
  A.ich = null;
  A.acp = "ab";
  teil("profilZeigen");
  teil("spielZustand");
  if (!wechsel) return;
  A.runde += 1;
  kontoMelden(false);
  nachAnmeldung();
}

// Tells the parts that keep records of the player about a change of account: false at
// the switch to signed out, true after a sign-in that followed one.
function kontoMelden(an) {
  document.dispatchEvent(new CustomEvent("zn-konto", { detail: an }));
}

export function acpWeg() {
  if (A.acp === null) return "laedt";
  return A.acp === "offline" || A.acp === "bald" ? "weg" : "";
}

// Reload of everything personal after sign-in or sign-out. The first sign-in of the page
// life loads the rest at the entry (the login gate's); one after a sign-out reloads it here.
export function nachAnmeldung() {
  if (A.acp === "an" && A.runde > 0) kontoMelden(true);
  teil("ticketsLaden");
  teil("bewerbungLaden");
  teil("kontoLaden");
  teil("freundeStarten");
  if (A.acp !== "an") {
    teil(
      "ticketsLeer",
      acpWeg() === "weg"
        ? "Tickets gerade nicht erreichbar – wir versuchen es gleich wieder."
        : "Melde dich an, um deine Tickets zu sehen.",
    );
    punktSetzen("bewerbung", false);
    punktSetzen("tickets", false);
  }
}

// Profile reload: answers the profile or null. Reloads come from several places (the
// periodic one, coming back to the window, the Steam and role waits). Only one question
// is out at a time, and every call made meanwhile is served by one further question
// asked after it: answers are taken in the order the service gave them, so that an older
// profile cannot take back what a newer one showed, and a caller always gets the profile
// as it stood after its call.
let ichLaeuft = null;
let ichDanach = null;

export function ichHolen(pruefen = false) {
  if (ichLaeuft) {
    if (!ichDanach) {
      const danach = { pruefen: false };
      const weiter = () => {
        ichDanach = null;
        return ichHolen(danach.pruefen);
      };
      danach.versprechen = ichLaeuft.then(weiter, weiter);
      ichDanach = danach;
    }
    ichDanach.pruefen = ichDanach.pruefen || !!pruefen;
    return ichDanach.versprechen;
  }
  ichLaeuft = ichFragen(!!pruefen).finally(() => {
    ichLaeuft = null;
  });
  return ichLaeuft;
}

async function ichFragen(pruefen) {
  try {
    const ich = await aufruf("ich", { pruefen });
    if (obj(ich) && obj(ich.discord)) {
      A.ich = ich;
      A.acp = "an";
    } else {
      A.acp = A.ich ? "an" : "offline";
    }
  } catch (err) {
    const w = fehlerText(err);
    if (abgemeldet(err)) return A.ich;
    if (w === "nicht_bereit") A.acp = "bald";
    else A.acp = A.ich ? "an" : "offline";
  }
  teil("profilZeigen");
  teil("spielZustand");
  return A.ich;
}

async function angemeldetEntscheiden() {
  let an = false;
  try {
    an = (await aufruf("angemeldet")) === true;
  } catch {
    an = false;
  }
  if (an) await ichHolen(false);
  else {
    A.acp = "ab";
    teil("profilZeigen");
    teil("spielZustand");
  }
}

async function acpStart() {
  try {
    const antwort = await aufruf("news");
    teil("newsZeigen", antwort && Array.isArray(antwort.news) ? antwort.news : []);
  } catch {
    teil("newsZeigen", null);
  }
  teil("regelnLaden");
  teil("terminLaden");
  teil("onlineLaden");
  await angemeldetEntscheiden();
  nachAnmeldung();
}

let letzteWiederholung = -Infinity;

// Retry of the acp service while it is unreachable; from a button without the 20 s limit.
export async function acpWiederholen(vonKnopf = false) {
  if (!imLauncher() || acpWeg() !== "weg") return;
  const jetzt = Date.now();
  if (!vonKnopf && jetzt - letzteWiederholung < 20000) return;
  letzteWiederholung = jetzt;
  const vorher = A.acp;
  if (!teil("newsDa")) {
    aufruf("news").then(
      (a) => teil("newsZeigen", a && Array.isArray(a.news) ? a.news : []),
      () => {},
    );
  }
  if (!teil("regelnDa")) teil("regelnLaden");
  await angemeldetEntscheiden();
  if (A.acp !== vorher && (A.acp === "an" || A.acp === "ab")) nachAnmeldung();
  else if (vonKnopf) {
    teil("bewerbungZeichnen");
    teil("kontoZeichnen");
    teil("freundeZeichnen");
  }
}

function stand() {
  return teil("stand") || { frei: !!(A.ich && A.ich.bereit) };
}

let letzterStand = -Infinity;
let standLaeufe = 0;

// Live refresh of the whitelist state.
export async function standAuffrischen(sofort = false) {
  if (A.acp !== "an") return;
  const jetzt = Date.now();
  if (!sofort && jetzt - letzterStand < 5000) return;
  letzterStand = jetzt;
  standLaeufe += 1;
  try {
    const antwort = await portal("GET", "/whitelist");
    if (antwort && antwort.status === 200 && !(antwort.daten && antwort.daten.ok === false)) {
      const geaendert = teil("whitelistUebernehmen", antwort.daten);
      if (geaendert && !teil("bewerbungSchreibt")) teil("bewerbungZeichnen");
    }
  } catch (err) {
    if (abgemeldet(err)) return;
  }
  const widerspruch = stand().frei && !(A.ich && A.ich.bereit);
  if (widerspruch || sofort) await ichHolen(true);
  else if (standLaeufe % 2 === 0) await ichHolen(false);
}

export async function statusHolen() {
  if (typeof teile.statusHolen === "function") return teile.statusHolen();
  if (!imLauncher()) return;
  try {
    const s = await aufruf("status");
    const z = s && s.zenaris;
    srvAnSetzen(!!(z && z.online));
    if (z && typeof z.connect === "string") SRV.connect = z.connect;
    teil("statusZeigen", s);
  } catch {
    srvAnSetzen(false);
    teil("statusZeigen", null);
  }
}

function nanosPruefen() {
  if (typeof teile.nanosPruefen === "function") return teile.nanosPruefen();
  return aufruf("nanos_pruefen").then(
    (liste) => teil("nanosZeigen", liste),
    () => teil("nanosZeigen", null),
  );
}

let letztesZurueck = -Infinity;

// Focus or visibility came back: refresh everything at most once per 4 s.
export function beimZurueckkommen() {
  if (!imLauncher()) return;
  const jetzt = Date.now();
  if (jetzt - letztesZurueck < 4000) return;
  letztesZurueck = jetzt;
  standAuffrischen(true);
  teil("onlineLaden");
  statusHolen();
  acpWiederholen(false);
  nanosPruefen();
  if (A.acp === "an") teil("freundeLaden");
  if (aktuell === "tickets") teil("ticketsLaden");
}

function timer() {
  setInterval(statusHolen, 30000);
  setInterval(() => acpWiederholen(false), 30000);
  let ticks = 0;
  setInterval(() => {
    if (document.hidden) return;
    ticks += 1;
    if (stand().frei && ticks % 10 !== 0) return;
    standAuffrischen(false);
  }, 30000);
  addEventListener("focus", beimZurueckkommen);
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "visible") beimZurueckkommen();
  });
}

// ---------------------------------------------------------------- errors

function fehlerFangen() {
  addEventListener("error", (e) => fehlerMelden("ui", "error", e.error || e.message));
  addEventListener("unhandledrejection", (e) => fehlerMelden("ui", "promise", e.reason));
}

// ---------------------------------------------------------------- scene and intro

async function szeneStarten(wirt) {
  try {
    const modul = await import("./a/zn-zenaris.js");
    return modul.createZenaris(wirt, {
      state: { ...modul.PRESETS.hero, cy: 0.36, radius: 0.24 },
      fit: false,
    });
  } catch (err) {
    console.warn("[zn/zenaris]", err);
    return null;
  }
}

// The intro's first step: the scene starts dark while the page decides what to show.
function introVorbereiten() {
  if (szene && !ruhig) szene.set({ fade: 0.95, push: 0.7, exposure: 0.6 });
}

// Once the login gate has decided: the curtain lifts. When the gate is open it drives the
// background itself and hides the frame; otherwise the intro moves everything in.
let eingelassen = false;
function eingang() {
  if (eingelassen) return;
  eingelassen = true;
  const torOffen = fenster.classList.contains("tor-offen");
  fenster.classList.remove("vorhang");
  if (torOffen) return;
  if (ruhig) {
    fenster.classList.remove("intro");
    if (szene) szene.set(ZUSTAND.start);
    return;
  }
  requestAnimationFrame(() =>
    requestAnimationFrame(() => {
      if (fenster.classList.contains("tor-offen")) return;
      fenster.classList.remove("intro");
      fahren(ZUSTAND.start, 2400);
    }),
  );
}

// ---------------------------------------------------------------- start

export async function rahmenStarten() {
  fenster = document.getElementById("fenster");
  document.documentElement.classList.toggle("im-launcher", imLauncher());
  document.documentElement.classList.toggle("ruhig", ruhig);
  stillSetzen(ruhig);
  fehlerFangen();
  skalieren();
  addEventListener("resize", skalieren);
  titelleiste();
  navigationBauen();
  adressenSetzen();
  linksAbfangen();
  einstellungen();
  zeigerEffekte();
  teil("startVerdrahten");
  teil("updateVerdrahten");

  szene = await szeneStarten(fenster.querySelector(".hintergrund"));
  stillBeiEingefroren(fenster.querySelector(".hintergrund"));
  introVorbereiten();

  if (imLauncher()) {
    statusHolen();
    timer();
    setTimeout(() => teil("updatePruefen"), 1800);
    setTimeout(() => teil("updateHinweis"), 2500);
    nanosPruefen();
    teil("ticketsUebersicht");
    acpStart().catch((err) => fehlerMelden("ui", "acp", err));
    setTimeout(() => aufruf("bericht_start", { sprache: navigator.language || "" }).catch(() => {}), 4000);
  } else {
    teil("profilZeigen");
    teil("spielZustand");
    teil("newsZeigen", null);
    statusHolen();
  }

  const kontext = {
    fenster,
    szene,
    fahren,
    ZUSTAND,
    zeigen,
    aktuell: aktuelleAnsicht,
    wisch: fenster.querySelector(".wisch"),
    spielen: fenster.querySelector("#spielen"),
    ruhig,
    aufruf,
    ichHolen,
    nachAnmeldung,
    spielZustand: () => teil("spielZustand"),
    schranke: () => teil("schranke") ?? null,
  };
  let entscheidung;
  try {
    const v2 = await import("./a/zn-v2.js");
    entscheidung = v2.v2Start(kontext);
  } catch (err) {
    console.error("[v2]", err);
  }
  // The gate's decision waits for the account service; a service that does not answer
  // at all holds the frame back for a few seconds at most.
  let grenze;
  await Promise.race([
    Promise.resolve(entscheidung).catch((err) => console.error("[v2]", err)),
    new Promise((r) => (grenze = setTimeout(r, 8000))),
  ]);
  clearTimeout(grenze);
  eingang();
  fenster.dataset.bereit = "1";
}

export { antwortOk };
