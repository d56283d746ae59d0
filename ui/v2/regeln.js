// The account service's rules that the login gate checks before it sends anything, and
// the small text helpers of the gate. Pure functions: no page, no commands.

export const BEISPIEL_EMAIL = "du@beispiel.de";
export const BEISPIEL_NAME = "Sternwanderer";
export const BEISPIEL_NOTFALLCODE = "3F9A0C7B21";

export const ALLGEMEIN = "Das hat nicht geklappt. Versuch es gleich noch einmal.";
export const OFFLINE = "Keine Verbindung zum Server. Prüf dein Internet und versuch es noch einmal.";
export const NICHT_BEREIT = "Die Anmeldung mit E-Mail ist noch nicht freigeschaltet. Melde dich bis dahin mit Discord an.";

export const nameGueltig = (name) => /^[A-Za-z0-9._-]{3,24}$/.test(String(name));

// Exactly one at sign, no white space, ending in a dot and at least two letters.
export const emailGueltig = (email) => /^[^@\s]+@[^@\s]+\.[a-z]{2,}$/i.test(String(email));

export const codeGueltig = (code) => /^[0-9]{6}$/.test(String(code));

export const notfallGueltig = (code) => /^[0-9A-F]{10}$/.test(String(code));

// A display name proposed from a Discord name; "" when fewer than three characters remain.
export function namensvorschlag(discordName) {
  const name = String(discordName ?? "")
    .normalize("NFKD")
    .replace(/[\u0300-\u036f]/g, "")
    .replace(/ß/g, "ss")
    .replace(/\s+/g, "_")
    .replace(/[^A-Za-z0-9._-]/g, "")
    .slice(0, 24);
  return name.length >= 3 ? name : "";
}

// Password strength in bars, 0 to 4.
export function staerke(passwort) {
  const p = String(passwort ?? "");
  if (p === "") return 0;
  let punkte = 0;
  if (p.length >= 10) punkte += 1;
  if (/[A-ZÄÖÜ]/.test(p) && /[a-zäöüß]/.test(p)) punkte += 1;
  if (/[0-9]/.test(p)) punkte += 1;
  if (/[^A-Za-z0-9_\s]/.test(p) || p.length >= 16) punkte += 1;
  return Math.max(1, punkte);
}

export const STAERKE_FARBE = ["", "rot", "gelb", "blau", "gruen"];

// "n•••e@beispiel.de": first and last character of the local part, the domain.
export function maskiert(email) {
  const adresse = emailGueltig(email) ? String(email) : BEISPIEL_EMAIL;
  const at = adresse.indexOf("@");
  const lokal = adresse.slice(0, at);
  return lokal[0] + "•••" + lokal[lokal.length - 1] + adresse.slice(at);
}

// The digits of a pasted text, at most six.
export const ziffernAus = (text) => (String(text ?? "").match(/[0-9]/g) || []).slice(0, 6);

// "Launcher · " and the system's name, at most 60 characters.
export function geraetName(info) {
  const os = info && typeof info.os === "string" && info.os !== "" ? info.os : "Windows";
  return ("Launcher · " + os).slice(0, 60);
}

// The sentence for a failed account call, by its error word.
export function verbindungsFehler(wort) {
  if (wort === "offline") return OFFLINE;
  if (wort === "nicht_bereit") return NICHT_BEREIT;
  return ALLGEMEIN;
}

// An answer is good with status 200, a body, and `ok` not false.
export const gut = (antwort) =>
  !!antwort && antwort.status === 200 && !!antwort.daten && typeof antwort.daten === "object" && antwort.daten.ok !== false;

// The sentence for a refused answer: the service's own words when it gave some.
export function antwortFehler(antwort) {
  const d = antwort && antwort.daten && typeof antwort.daten === "object" ? antwort.daten : {};
  const eigene = typeof d.fehler === "string" && d.fehler !== "" ? d.fehler : "";
  if (antwort && antwort.status === 429) {
    const s = Number.isFinite(antwort.warten) ? antwort.warten : 60;
    return eigene || "Zu viele Anfragen. Versuch es in " + s + " Sekunden noch einmal.";
  }
  return eigene || ALLGEMEIN;
}
