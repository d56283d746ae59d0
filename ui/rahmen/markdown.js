// The small Markdown dialect of the game and the staff pages, as safe HTML: every piece of
// text is escaped first and marked up afterwards, so no markup typed by a player reaches
// the page, and links are made only for https addresses with a host.
//   md(text)          blocks: paragraphs, headings "#".."###", lists, quotes, rules
//   zeile(text)       one line: inline code, bare addresses, emphasis
//   auszeichnen(text) emphasis on text that is already escaped
import { esc } from "./formate.js";

export function linkOk(adresse) {
  try {
    const u = new URL(adresse);
    return u.protocol === "https:" && u.host !== "";
  } catch {
    return false;
  }
}

// Tags this module writes itself; escaped text holds no "<", so these are the only ones.
const TAG = /<(\/?)(b|i|u|s|span)\b[^>]*>/g;

// True when the tags inside x open and close in order, so that wrapping x keeps the
// markup well nested.
function ausgeglichen(x) {
  const offen = [];
  for (const [, zu, name] of x.matchAll(TAG)) {
    if (!zu) offen.push(name);
    else if (offen.pop() !== name) return false;
  }
  return offen.length === 0;
}

const WORT = "[\\p{L}\\p{N}_]";
const REGELN = [
  [/\*\*\*([^*\n]+)\*\*\*/g, (x) => "<b><i>" + x + "</i></b>"],
  [/\*\*([^\n]+?)\*\*/g, (x) => "<b>" + x + "</b>"],
  [/__([^_\n]+)__/g, (x) => "<u>" + x + "</u>"],
  [/~~([^~\n]+)~~/g, (x) => "<s>" + x + "</s>"],
  [new RegExp("(?<![*\\p{L}\\p{N}_])\\*([^*\\s][^*\\n]*?)\\*(?!" + WORT + ")", "gu"), (x) => "<i>" + x + "</i>"],
];
const FARBE = /\{(rot|blau|violett|gelb|gruen)\}([^{}\n]+)\{\/\1\}/g;

export function auszeichnen(text) {
  let t = String(text ?? "");
  for (const [muster, huelle] of REGELN) {
    t = t.replace(muster, (ganz, x) => (ausgeglichen(x) ? huelle(x) : ganz));
  }
  return t.replace(FARBE, (ganz, farbe, x) =>
    ausgeglichen(x) ? '<span class="md-f md-' + farbe + '">' + x + "</span>" : ganz,
  );
}

const TEXT = (t) => auszeichnen(esc(t));
const STUECK = /`([^`\n]+)`|(https?:\/\/[^\s<>"'`]+)/gi;
const SCHWANZ = /[.,;:!?)\]]+$/;

export function zeile(text) {
  const t = String(text ?? "");
  let aus = "";
  let bis = 0;
  for (const m of t.matchAll(STUECK)) {
    aus += TEXT(t.slice(bis, m.index));
    bis = m.index + m[0].length;
    if (m[1] !== undefined) {
      aus += "<code>" + esc(m[1]) + "</code>";
      continue;
    }
    const schwanz = (m[2].match(SCHWANZ) || [""])[0];
    const adresse = m[2].slice(0, m[2].length - schwanz.length);
    if (adresse && linkOk(adresse)) {
      aus += '<a href="' + esc(adresse) + '" target="_blank" rel="noopener noreferrer">' + esc(adresse) + "</a>";
    } else {
      aus += TEXT(adresse);
    }
    aus += TEXT(schwanz);
  }
  return aus + TEXT(t.slice(bis));
}

const LINIE = /^[ \t]*(?:-{3,}|\*{3,}|_{3,})[ \t]*$/;
const KOPF = /^(#{1,3})[ \t]+(\S.*)$/;
const ZITAT = /^> ?(.*)$/;
const PUNKT = /^[ \t]*[-*•][ \t]+(\S.*)$/;
const NUMMER = /^[ \t]*\d+[.)][ \t]+(\S.*)$/;
const LEER = /^[ \t]*$/;

export function md(text) {
  const zeilen = String(text ?? "").replace(/\r/g, "").split("\n");
  const aus = [];
  let absatz = [];
  let liste = null; // { art: "ul" | "ol", punkte: [] }
  let zitat = [];

  const absatzZu = () => {
    if (absatz.length) aus.push("<p>" + absatz.map(zeile).join("<br>") + "</p>");
    absatz = [];
  };
  const listeZu = () => {
    if (liste) aus.push("<" + liste.art + ">" + liste.punkte.map((p) => "<li>" + zeile(p) + "</li>").join("") + "</" + liste.art + ">");
    liste = null;
  };
  const zitatZu = () => {
    if (zitat.length) aus.push("<blockquote>" + zitat.map(zeile).join("<br>") + "</blockquote>");
    zitat = [];
  };
  const allesZu = () => {
    absatzZu();
    listeZu();
    zitatZu();
  };

  for (const z of zeilen) {
    let m;
    if (LINIE.test(z)) {
      allesZu();
      aus.push("<hr>");
    } else if ((m = KOPF.exec(z))) {
      allesZu();
      const n = m[1].length;
      aus.push("<h" + (3 + n) + ' class="md-h' + n + '">' + zeile(m[2]) + "</h" + (3 + n) + ">");
    } else if ((m = ZITAT.exec(z))) {
      absatzZu();
      listeZu();
      zitat.push(m[1]);
    } else if ((m = PUNKT.exec(z) || NUMMER.exec(z))) {
      absatzZu();
      zitatZu();
      const art = /^[ \t]*\d/.test(z) ? "ol" : "ul";
      if (!liste || liste.art !== art) {
        listeZu();
        liste = { art, punkte: [] };
      }
      liste.punkte.push(m[1]);
    } else if (LEER.test(z)) {
      allesZu();
    } else {
      listeZu();
      zitatZu();
      absatz.push(z);
    }
  }
  allesZu();
  return aus.join("");
}
