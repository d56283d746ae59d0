// Rule book: loaded from the portal's public "/regeln", kept on this computer by version
// in `zenaris-regeln`, drawn as a paragraph list with a text pane. The blocks of a
// paragraph are drawn by one renderer that also fills the rule-book box of the
// application view.
import { teile } from "../rahmen/teile.js";
import { portal, antwortOk } from "../rahmen/bruecke.js";
import { esc, tx, absatz, ms, scrollHalten } from "../rahmen/formate.js";
import { linkZiel } from "../rahmen/adressen.js";
import { lsLesen, lsSchreiben } from "../rahmen/speicher.js";

const SCHLUESSEL = "zenaris-regeln";

let regelwerk = null;
let gewaehlt = 0;

const liste = (wert) => (Array.isArray(wert) ? wert.filter((x) => x && typeof x === "object") : []);
const paragrafen = () => liste(regelwerk && regelwerk.paragrafen);

function linkHtml(link) {
  const text = link.text !== undefined && link.text !== null && link.text !== "" ? link.text : link.url;
  const url = linkZiel(link.url);
  // Only addresses the page may offer become links; anything else stays visible as text.
  return url
    ? '<a class="regel-link" href="' + esc(url) + '" target="_blank" rel="noopener noreferrer">' + tx(text) + "</a>"
    : '<span class="regel-link aus">' + tx(text) + "</span>";
}

// The blocks of one paragraph: lists, notes and paragraphs with their links; every text
// escaped, its line breaks kept.
export function bloeckeHtml(bloecke) {
  return liste(bloecke)
    .map((b) => {
      if (b.art === "liste") {
        const tag = b.geordnet === true ? "ol" : "ul";
        const punkte = Array.isArray(b.punkte) ? b.punkte : [];
        if (punkte.length === 0) return "";
        return "<" + tag + ' class="regel-liste">' + punkte.map((p) => "<li>" + absatz(p) + "</li>").join("") + "</" + tag + ">";
      }
      if (b.art === "hinweis") {
        return (
          '<div class="regel-hinweis">' +
          (b.titel !== undefined && b.titel !== null && b.titel !== "" ? "<b>" + absatz(b.titel) + "</b>" : "") +
          (b.text !== undefined && b.text !== null ? "<p>" + absatz(b.text) + "</p>" : "") +
          "</div>"
        );
      }
      const links = liste(b.links);
      return (
        '<p class="regel-absatz">' + absatz(b.text) + "</p>" +
        (links.length ? '<p class="regel-links">' + links.map(linkHtml).join("") + "</p>" : "")
      );
    })
    .join("");
}

// The whole rule book for the application view's box: every paragraph as a heading of its
// number and title, with its blocks. "" while no rule book is there.
export function regelwerkHtml() {
  return paragrafen()
    .map((p) => '<h4 class="regel-kopf">' + tx(p.nr) + " " + tx(p.titel) + "</h4>" + bloeckeHtml(p.bloecke))
    .join("");
}

// The rule book's date as a German short date; a text that is no date stays as it is.
function fassung(stand) {
  const t = ms(stand);
  if (!t) return tx(stand);
  return esc(new Date(t).toLocaleDateString("de-DE", { day: "2-digit", month: "2-digit", year: "numeric" }));
}

const kopfEl = () => document.querySelector(".regeln-kopfzeile");
const inhaltEl = () => document.getElementById("regeln-inhalt");

function zeichnen() {
  const box = inhaltEl();
  const ps = paragrafen();
  if (!box || ps.length === 0) return;
  if (gewaehlt >= ps.length) gewaehlt = 0;
  const titel = regelwerk.titel !== undefined && regelwerk.titel !== null && regelwerk.titel !== "" ? regelwerk.titel : "Regelwerk";
  kopfEl().innerHTML = tx(titel) + " · gilt auch im Spiel · Fassung " + fassung(regelwerk.stand);
  const p = ps[gewaehlt];
  scrollHalten(box, [".regeln-liste"], () => {
    box.innerHTML =
      '<div class="regeln">' +
      '<nav class="regeln-liste" aria-label="Paragrafen">' +
      ps
        .map(
          (q, i) =>
            '<button type="button" class="regeln-knopf" data-nr="' + i + '"' + (i === gewaehlt ? ' aria-current="true"' : "") + ">" +
            '<span class="regeln-nr">' + tx(String(q.nr ?? "").replace(/\s+/g, "")) + "</span>" +
            '<span class="regeln-titel">' + tx(q.titel) + "</span></button>",
        )
        .join("") +
      "</nav>" +
      '<article class="regeln-text">' +
      '<h2 class="regeln-ueber">' + tx(p.nr) + " · " + tx(p.titel) + "</h2>" +
      bloeckeHtml(p.bloecke) +
      "</article></div>";
  });
  for (const kasten of document.querySelectorAll(".regelbox")) kasten.innerHTML = regelwerkHtml();
  teile.regelwerkDa?.();
}

function nehmen(daten) {
  regelwerk = daten;
  zeichnen();
}

teile.regelnDa = () => paragrafen().length > 0;
teile.regelwerkHtml = () => regelwerkHtml();
teile.regelwerkStand = () => (regelwerk ? fassung(regelwerk.stand) : "");

teile.regelnLaden = async () => {
  const gespeichert = lsLesen(SCHLUESSEL);
  if (!regelwerk && gespeichert && typeof gespeichert === "object" && Array.isArray(gespeichert.paragrafen)) nehmen(gespeichert);
  try {
    const a = await portal("GET", "/regeln");
    const d = a && a.daten;
    if (!antwortOk(a) || !d || typeof d !== "object" || !Array.isArray(d.paragrafen)) return;
    if (regelwerk && regelwerk.version === d.version) return;
    lsSchreiben(SCHLUESSEL, d);
    nehmen(d);
  } catch {
    const box = inhaltEl();
    if (!regelwerk && box) box.innerHTML = '<p class="leer regeln-fehler">Regelwerk gerade nicht erreichbar.</p>';
  }
};

function bauen() {
  const box = inhaltEl();
  if (!box) return;
  box.innerHTML = '<p class="leer">Regelwerk wird geladen …</p>';
  box.addEventListener("click", (e) => {
    const k = e.target.closest(".regeln-knopf");
    if (!k) return;
    const nr = Number(k.dataset.nr);
    const anders = nr !== gewaehlt;
    gewaehlt = nr;
    zeichnen();
    if (anders) {
      const text = box.querySelector(".regeln-text");
      if (text) text.scrollTop = 0;
    }
  });
}

bauen();
