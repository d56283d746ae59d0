// The coin button in the left column, below the profile: the coin icon, the balance and
// the coin name. Hidden until its first count; a click opens the top-up view through its
// navigation button. After entry it counts up from what it shows to the balance; a guest
// has no balance: at the switch to signed out it hides, a later sign-in counts anew.
import { esc } from "../rahmen/formate.js";

const DAUER = 1200;
const ZAHL = new Intl.NumberFormat("de-DE");

let knopf = null;
let zahlEl = null;
let gezeigt = 0;
let lauf = 0;
let ruhig = false;
let aufruf = null;
// Rises at every switch to signed out: a balance asked for before it is dropped.
let runde = 0;

function bauen(fenster) {
  const profil = fenster.querySelector(".spalte-links .profil");
  if (!profil) return;
  knopf = document.createElement("button");
  knopf.type = "button";
  knopf.className = "muenzknopf";
  knopf.hidden = true;
  knopf.setAttribute("aria-label", "Zenit aufladen");
  knopf.innerHTML =
    '<img class="mk-icon" src="a/icons/muenze-128.webp" alt=""><b class="mk-zahl">' + esc(ZAHL.format(0)) +
    '</b><span class="mk-name">Zenit</span><span class="mk-plus" aria-hidden="true">+</span>';
  zahlEl = knopf.querySelector(".mk-zahl");
  profil.after(knopf);
  knopf.addEventListener("click", () => fenster.querySelector('.nav-knopf[data-ziel="aufladen"]')?.click());
}

// Counts from the shown number to `ziel` with an ease-out curve, then shines.
export function muenzenZaehlen(ziel) {
  const n = Number(ziel);
  if (!knopf || !Number.isFinite(n)) return;
  knopf.hidden = false;
  const nr = ++lauf;
  const von = gezeigt;
  const setzen = (wert) => {
    gezeigt = wert;
    zahlEl.textContent = ZAHL.format(wert);
  };
  const glanz = () => {
    knopf.classList.remove("glanz");
    void knopf.offsetWidth;
    knopf.classList.add("glanz");
  };
  if (ruhig) {
    setzen(Math.round(n));
    glanz();
    return;
  }
  const beginn = performance.now();
  const schritt = (jetzt) => {
    if (nr !== lauf) return;
    const t = Math.min(1, Math.max(0, (jetzt - beginn) / DAUER));
    const e = 1 - Math.pow(1 - t, 3);
    setzen(Math.round(von + (n - von) * e));
    if (t < 1) requestAnimationFrame(schritt);
    else glanz();
  };
  requestAnimationFrame(schritt);
}

// Asks the portal for the balance and counts to it; a failure keeps what is shown.
export async function muenzenLaden() {
  const r = runde;
  try {
    const a = await aufruf("sternwacht", { methode: "GET", pfad: "/muenzen", daten: null });
    if (r === runde && a && a.daten && a.daten.stand !== undefined && a.daten.stand !== null) muenzenZaehlen(a.daten.stand);
  } catch {
    // the coin button keeps its value
  }
}

function verbergen() {
  runde += 1;
  lauf += 1;
  gezeigt = 0;
  if (!knopf) return;
  knopf.hidden = true;
  knopf.classList.remove("glanz");
  zahlEl.textContent = ZAHL.format(0);
}

export function muenzknopfBauen(kontext, haken) {
  ruhig = !!kontext.ruhig;
  aufruf = kontext.aufruf;
  bauen(kontext.fenster);
  haken.muenzenLaden = muenzenLaden;
  // The top-up view tells the new balance once coins arrived.
  document.addEventListener("zn-muenzen", (e) => {
    if (knopf && !knopf.hidden) muenzenZaehlen(e.detail);
  });
  document.addEventListener("zn-konto", (e) => (e.detail ? muenzenLaden() : verbergen()));
}
