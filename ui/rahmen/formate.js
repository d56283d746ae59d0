// Escaping and German formats for every view. Every text from a command or the network
// passes through esc/tx before it enters markup; attributes are always double-quoted.

const ENTITAETEN = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;" };

export function esc(text) {
  return String(text).replace(/[&<>"]/g, (z) => ENTITAETEN[z]);
}

export function tx(wert) {
  return wert === null || wert === undefined ? "" : esc(String(wert));
}

// A plain object from an answer, or null for anything else (arrays included).
export const obj = (w) => (w && typeof w === "object" && !Array.isArray(w) ? w : null);

export function absatz(wert) {
  return tx(wert).replace(/\r?\n/g, "<br>");
}

// An address from the network may become a link only when it is https.
export function sichereUrl(adresse) {
  if (typeof adresse !== "string") return "";
  try {
    const u = new URL(adresse);
    return u.protocol === "https:" ? u.href : "";
  } catch {
    return "";
  }
}

// A picture source from the network: https, or a data: picture of a raster type.
export function sicheresBild(adresse) {
  if (typeof adresse !== "string" || adresse === "") return "";
  if (/^data:image\/(png|jpe?g|webp|gif)[;,]/i.test(adresse)) return adresse;
  return sichereUrl(adresse);
}

export const WOCHE = ["So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"];

const zwei = (n) => String(n).padStart(2, "0");

// A number stays, a text is read as a date, anything else is 0.
export function ms(wert) {
  if (typeof wert === "number" && Number.isFinite(wert)) return wert;
  if (typeof wert === "string" && wert !== "") {
    const t = Date.parse(wert);
    return Number.isFinite(t) ? t : 0;
  }
  return 0;
}

export function tag(wert) {
  const d = new Date(ms(wert));
  return zwei(d.getDate()) + "." + zwei(d.getMonth() + 1) + ".";
}

export function uhrzeit(wert) {
  const d = new Date(ms(wert));
  return zwei(d.getHours()) + ":" + zwei(d.getMinutes());
}

export function zeit(wert) {
  return tag(wert) + " " + uhrzeit(wert);
}

const ZAHL = new Intl.NumberFormat("de-DE");

export function zahl(wert) {
  const n = Number(wert);
  return ZAHL.format(Number.isFinite(n) ? n : 0);
}

// Relative age in German ("gerade eben", "vor 5 Min.", "vor 3 Std.", "vor 2 Tagen", else the date).
export function wann(wert, jetzt = Date.now()) {
  const t = ms(wert);
  if (!t) return "";
  const s = Math.max(0, Math.round((jetzt - t) / 1000));
  if (s < 60) return "gerade eben";
  if (s < 3600) return "vor " + Math.floor(s / 60) + " Min.";
  if (s < 86400) return "vor " + Math.floor(s / 3600) + " Std.";
  const tage = Math.floor(s / 86400);
  if (tage === 1) return "gestern";
  if (tage < 7) return "vor " + tage + " Tagen";
  return tag(t);
}

// Keeps the scroll positions of every element of the given classes across a redraw.
export function scrollHalten(box, klassen, neuZeichnen) {
  const vorher = klassen.map((k) =>
    Array.from(box.querySelectorAll(k), (el) => [el.scrollTop, el.scrollLeft]),
  );
  neuZeichnen();
  const da = {};
  klassen.forEach((k, i) => {
    const els = box.querySelectorAll(k);
    vorher[i].forEach(([oben, links], n) => {
      if (els[n]) {
        els[n].scrollTop = oben;
        els[n].scrollLeft = links;
      }
    });
    da[k] = vorher[i].length > 0;
  });
  return da;
}

// Writes an element's markup or text only when it shows something else: a write of the
// same content still repaints the window, and polls write the same over and over.
export function htmlSetzen(el, html) {
  if (el.innerHTML !== html) el.innerHTML = html;
}

export function textSetzen(el, text) {
  if (el.textContent !== text) el.textContent = text;
}
