// The launcher's own update: when to check, voluntary or mandatory, when installing is
// safe, the dialog with its download progress, install and restart, and the notice
// after the restart. The shell's updater does the download, the signature check and the
// install.
import { teile, teil } from "../rahmen/teile.js";
import { aufruf, fehlerMelden, fehlerText, schnittstelle } from "../rahmen/bruecke.js";
import { esc } from "../rahmen/formate.js";
import { lsLesen, lsSchreiben } from "../rahmen/speicher.js";
import { INSTALLER_SEITE } from "../rahmen/adressen.js";
import { textUngesendet } from "../rahmen/ungesendet.js";
import { drossel } from "../rahmen/stille.js";

const SPAETER = "zenaris-update-spaeter";
const FERTIG = "zenaris-update-fertig";

const $ = (sel) => document.querySelector(sel);
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

let updLaeuft = false;
let updLetzte = -Infinity;
let nochmalUhr = null;
let offen = null; // {update, pflicht, laufend, vorgemerkt, punkte}

// Versions compare by their first three parts, each read from its leading digits.
export function versionTeile(v) {
  return String(v ?? "")
    .split(/[.+-]/)
    .slice(0, 3)
    .map((t) => {
      const m = /^\d+/.exec(t);
      return m ? parseInt(m[0], 10) : 0;
    });
}

export function istUnter(a, b) {
  const x = versionTeile(a);
  const y = versionTeile(b);
  for (let i = 0; i < 3; i += 1) {
    const p = x[i] ?? 0;
    const q = y[i] ?? 0;
    if (p !== q) return p < q;
  }
  return false;
}

function rohLesen(update) {
  const r = update && update.rawJson;
  if (r && typeof r === "object") return r;
  if (typeof r === "string") {
    try {
      const j = JSON.parse(r);
      return j && typeof j === "object" ? j : {};
    } catch {
      return {};
    }
  }
  return {};
}

export function istPflicht(update) {
  const roh = rohLesen(update);
  if (roh.pflicht === true) return true;
  return typeof roh.min_version === "string" && istUnter(update.currentVersion || "0.0.0", roh.min_version);
}

// The notes as a list: split at line breaks, list marks removed, empty lines dropped.
export function punkteAus(notizen) {
  return String(notizen ?? "")
    .split(/\r?\n/)
    .map((z) => z.replace(/^\s*[-*•]\s*/, "").trim())
    .filter(Boolean);
}

// MB of 2^20 bytes, one decimal, decimal comma.
export function mb(bytes) {
  return (Math.max(0, Number(bytes) || 0) / 1048576).toFixed(1).replace(".", ",") + " MB";
}

// The plain sentence of a failed download or install.
export function klartext(fehler) {
  const t = fehlerText(fehler).toLowerCase();
  const hat = (...w) => w.some((x) => t.includes(x));
  if (hat("timed out", "timeout", "dns", "connect", "network", "error sending request", "tcp", "tls", "certificate")) {
    return "Keine Verbindung zum Update-Server. Prüf dein Internet und versuch es noch einmal.";
  }
  if (hat("signature", "signatur", "minisign")) return "Die Update-Datei kam beschädigt an. Lade sie noch einmal.";
  if (hat("os error 112", "not enough space", "disk full", "speicherplatz")) return "Auf dem Laufwerk ist zu wenig Platz frei.";
  if (/os error 5(?!\d)/.test(t) || hat("access is denied", "permission", "zugriff")) {
    return "Windows hat die Installation blockiert. Starte den Launcher neu oder lade den Installer von " + INSTALLER_SEITE + ".";
  }
  return "Versuch es noch einmal oder lade den Installer von " + INSTALLER_SEITE + ".";
}

function launcherZeile(text) {
  const z = document.querySelector('.pruefzeile[data-zeile="launcher"] span');
  if (z) z.textContent = text;
}

// ---------------------------------------------------------------- safety

async function sicher() {
  const dl = window.ZN_DL;
  try {
    if (dl && typeof dl.aktiv === "function" && dl.aktiv() === true && !(typeof dl.wartet === "function" && dl.wartet() === true)) return false;
  } catch {
    // a broken download card says nothing
  }
  if (textUngesendet()) return false;
  try {
    return (await aufruf("nanos_offen")) !== true;
  } catch {
    return true;
  }
}

// ---------------------------------------------------------------- checks

const updater = () => {
  const s = schnittstelle();
  return s && s.updater && typeof s.updater.check === "function" ? s.updater : null;
};

export async function pruefen(laufend = false) {
  const u = updater();
  if (!u || updLaeuft) return;
  updLetzte = Date.now();
  let update;
  try {
    update = await u.check();
  } catch {
    launcherZeile("Update-Prüfung nicht möglich");
    return;
  }
  if (!update) {
    lsSchreiben(SPAETER, null);
    launcherZeile("Launcher aktuell");
    return;
  }
  launcherZeile("Update " + String(update.version));
  const pflicht = istPflicht(update);
  const gemerkt = lsLesen(SPAETER);
  const vorgemerkt = !!gemerkt && typeof gemerkt === "object" && gemerkt.version === update.version;
  if (laufend && !pflicht) return;
  if (laufend) {
    if (!(await sicher())) {
      clearTimeout(nochmalUhr);
      nochmalUhr = setTimeout(() => {
        nochmalUhr = null;
        pruefen(true);
      }, 60000);
      return;
    }
    if (updLaeuft) return;
  }
  updLaeuft = true;
  dialogOeffnen({ update, pflicht, laufend, vorgemerkt, punkte: punkteAus(update.body) });
}

// ---------------------------------------------------------------- dialog

function dialogOeffnen(o) {
  offen = o;
  const d = $(".upd");
  const kopf = o.pflicht && o.laufend ? "Pflicht-Update – Launcher startet neu"
    : o.pflicht ? "Pflicht-Update · wird installiert"
    : o.vorgemerkt ? "Vorgemerktes Update"
    : "Update verfügbar";
  d.querySelector(".upd-kopf").textContent = kopf;
  d.querySelector(".upd-version").textContent = "Version " + String(o.update.version);
  d.querySelector(".upd-punkte").innerHTML = o.punkte.slice(0, 6).map((p) => "<li>" + esc(p) + "</li>").join("");
  d.classList.remove("fehler", "wahl", "laedt", "bestimmt");
  balken(null);
  d.querySelector(".upd-menge").textContent = "";
  d.hidden = false;
  void d.offsetWidth;
  d.classList.add("offen");
  if (o.pflicht || o.vorgemerkt) {
    status(o.laufend ? "Pflicht-Update – Launcher startet neu. Gleich wieder da." : "Wird gleich geladen …");
    d.classList.add("laedt");
    pause(o.laufend ? 3500 : 1500).then(() => {
      if (offen === o) laden();
    });
  } else {
    d.classList.add("wahl");
    status(o.punkte.length ? "Was neu ist, steht oben." : "");
    setTimeout(() => {
      if (offen === o && d.classList.contains("wahl")) d.querySelector('[data-upd="jetzt"]').focus();
    }, 480);
  }
}

function status(text) {
  $(".upd-status").textContent = text;
}

// Null: indeterminate; a number: per cent.
function balken(prozent) {
  const d = $(".upd");
  d.classList.toggle("bestimmt", prozent !== null);
  d.querySelector(".upd-fuellung").style.width = prozent === null ? "" : prozent + "%";
  d.querySelector(".upd-balken").setAttribute("aria-valuenow", prozent === null ? "" : String(prozent));
}

function schliessen() {
  const d = $(".upd");
  offen = null;
  d.classList.remove("offen");
  setTimeout(() => {
    if (offen) return;
    d.hidden = true;
    d.classList.remove("fehler", "wahl", "laedt", "bestimmt");
  }, 450);
  updLaeuft = false;
}

async function laden() {
  const o = offen;
  if (!o) return;
  const d = $(".upd");
  d.classList.remove("fehler", "wahl");
  d.classList.add("laedt");
  status("Wird geladen …");
  d.querySelector(".upd-menge").textContent = "";
  balken(null);
  let gesamt = 0;
  let geladen = 0;
  // Every chunk counts; in still mode the bar and the figure show it at most once a second.
  const stand = drossel(() => {
    if (gesamt) {
      balken(Math.min(100, Math.round((geladen / gesamt) * 1000) / 10));
      d.querySelector(".upd-menge").textContent = mb(geladen) + " / " + mb(gesamt);
    } else d.querySelector(".upd-menge").textContent = mb(geladen);
  });
  try {
    try {
      await o.update.download((ereignis) => {
        const daten = (ereignis && ereignis.data) || {};
        if (ereignis && ereignis.event === "Started") {
          gesamt = Number(daten.contentLength) > 0 ? Number(daten.contentLength) : 0;
          if (gesamt) balken(0);
        } else if (ereignis && ereignis.event === "Progress") {
          geladen += Number(daten.chunkLength) > 0 ? Number(daten.chunkLength) : 0;
          stand.bald();
        }
      });
    } finally {
      stand.nachholen();
    }
    balken(100);
    status("Wird installiert – der Launcher startet gleich neu");
    lsSchreiben(SPAETER, null);
    let von = "";
    try {
      von = String((await schnittstelle().getVersion()) ?? "");
    } catch {
      von = "";
    }
    lsSchreiben(FERTIG, { von, auf: String(o.update.version), punkte: o.punkte, zeit: Date.now() });
    await pause(1800);
    await o.update.install();
    status("Startet neu …");
    await schnittstelle().relaunch();
  } catch (err) {
    lsSchreiben(FERTIG, null);
    d.classList.remove("laedt");
    d.classList.add("fehler");
    status("Update fehlgeschlagen. " + klartext(err));
    fehlerMelden("update", "download", err);
  }
}

// ---------------------------------------------------------------- after the restart

export async function hinweisNachNeustart() {
  const s = schnittstelle();
  if (!s) return;
  const fertig = lsLesen(FERTIG);
  if (!fertig) return;
  let version = "";
  try {
    version = String((await s.getVersion()) ?? "");
  } catch {
    version = "";
  }
  lsSchreiben(FERTIG, null);
  if (!fertig || typeof fertig !== "object" || !version || version !== fertig.auf) return;
  const punkte = Array.isArray(fertig.punkte) ? fertig.punkte.filter((p) => typeof p === "string") : [];
  await pause(900);
  const h = $(".upd-hinweis");
  h.querySelector(".upd-hinweis-version").textContent = version;
  h.hidden = false;
  void h.offsetWidth;
  h.classList.add("offen");
  h.onclick = () => {
    hinweisWeg(h, 0);
    teil("leserOeffnen", {
      marke: "Launcher " + version,
      farbe: "gelb",
      titel: "Was ist neu",
      html: '<ul class="leser-punkte">' + punkte.map((p) => "<li>" + esc(p) + "</li>").join("") + "</ul>",
      art: "update",
    });
  };
  setTimeout(() => hinweisWeg(h, 600), 14000);
}

function hinweisWeg(h, nach) {
  if (h.hidden) return;
  h.classList.remove("offen");
  h.onclick = null;
  // A click takes it away at once; the timer lets it fade first.
  if (nach > 0) setTimeout(() => (h.hidden = true), nach);
  else h.hidden = true;
}

// ---------------------------------------------------------------- wiring

function verdrahten() {
  const d = $(".upd");
  if (!d) return;
  d.addEventListener("click", (e) => {
    const b = e.target.closest("[data-upd]");
    if (!b || !offen) return;
    const was = b.dataset.upd;
    if (was === "jetzt" || was === "nochmal") laden();
    else if (was === "spaeter") {
      lsSchreiben(SPAETER, { version: offen.update.version });
      schliessen();
    } else if (was === "zu") schliessen();
  });
  if (!updater()) return;
  updLetzte = Date.now();
  setInterval(() => pruefen(true), 30 * 60000);
  const fokus = () => {
    if (document.hidden) return;
    if (Date.now() - updLetzte > 5 * 60000) pruefen(true);
  };
  addEventListener("focus", fokus);
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "visible") fokus();
  });
}

Object.assign(teile, {
  updatePruefen: () => pruefen(false),
  updateHinweis: hinweisNachNeustart,
  updateVerdrahten: verdrahten,
  updateLaeuft: () => updLaeuft,
});
