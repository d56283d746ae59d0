// The page's local storage: every value is JSON.
export const SPEICHER_SCHLUESSEL = [
  "zenaris-update-spaeter", "zenaris-update-fertig", "zenaris-bewerbung-entwurf",
  "bw.punktGesehen", "bw.verlaufGesehen", "bw.vorab", "zenaris-regeln", "zenaris-hinweise",
  "zenaris-abs-gesendet", "zenaris-abs-gesehen", "zn-glocke-gelesen",
];

export function lsLesen(schluessel) {
  try {
    const text = localStorage.getItem(schluessel);
    return text === null ? null : JSON.parse(text);
  } catch {
    return null;
  }
}

export function lsSchreiben(schluessel, wert) {
  try {
    if (wert === null || wert === undefined) localStorage.removeItem(schluessel);
    else localStorage.setItem(schluessel, JSON.stringify(wert));
  } catch {
    // full or forbidden storage: the page keeps working without it
  }
}
