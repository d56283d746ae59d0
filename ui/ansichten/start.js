// Start view: profile block, server status line and the news row. The play button and
// the launch sequence build on these.
import { teile, A, SRV } from "../rahmen/teile.js";
import { esc, tx, tag, sicheresBild } from "../rahmen/formate.js";

const NEWS_BILDER = ["a/stadt-planet-1200.webp", "a/neu-nebel-900.webp", "a/wueste-planet-1200.webp", "a/rep-kuppel-900.webp"];
const NEWS_ARTEN = { update: ["Update", "gelb"], event: ["Event", "blau"], patch: ["Patch", "violett"] };

let newsListe = [];

teile.newsDa = () => newsListe.length > 0;

teile.newsZeigen = (liste) => {
  const reihe = document.querySelector(".newsreihe");
  if (!reihe) return;
  newsListe = Array.isArray(liste) ? liste.filter((n) => n && typeof n === "object").slice(0, 4) : [];
  reihe.hidden = newsListe.length === 0;
  reihe.innerHTML = newsListe
    .map((n, i) => {
      const [wort, farbe] = NEWS_ARTEN[n.art] || ["Info", "rot"];
      const bild = sicheresBild(n.bild) || NEWS_BILDER[i];
      return (
        '<article class="newskarte karte" data-nr="' + i + '">' +
        '<img class="news-bild" src="' + esc(bild) + '" alt="" loading="lazy">' +
        '<div class="news-text"><span class="news-art news-' + farbe + '">' + esc(wort) + "</span>" +
        '<h3 class="news-titel">' + tx(n.titel) + "</h3>" +
        '<span class="news-datum">' + (n.datum ? esc(tag(n.datum)) : "") + "</span></div></article>"
      );
    })
    .join("");
};

teile.profilZeigen = () => {
  const name = document.querySelector(".profil-name");
  const rolle = document.querySelector(".profil-rolle");
  const bild = document.querySelector(".profil-bild");
  if (!name) return;
  const d = A.ich && A.ich.discord;
  if (A.acp === "an" && d) {
    name.textContent = String(d.name ?? "");
    rolle.textContent = A.ich.bereit ? "Freigeschaltet" : "Angemeldet";
    const quelle = sicheresBild(d.avatar);
    bild.innerHTML = quelle ? '<img src="' + esc(quelle) + '" alt="">' : esc(String(d.name ?? "?").slice(0, 1));
  } else {
    name.textContent = "Gast";
    rolle.textContent =
      A.acp === null ? "Konto wird geprüft …" :
      A.acp === "ab" ? "Nicht angemeldet" :
      A.acp === "bald" ? "Anmeldung startet bald" : "Anmeldung nicht erreichbar";
    bild.textContent = A.acp === null ? "…" : "?";
  }
};

teile.statusZeigen = (s) => {
  const feld = document.querySelector(".server-status");
  if (!feld) return;
  const z = s && s.zenaris;
  feld.classList.remove("wartet", "an", "aus");
  if (z && z.online) {
    feld.classList.add("an");
    feld.querySelector(".status-text").textContent =
      "Online · " + Number(z.players || 0) + " / " + Number(z.max || 0) + " Spieler";
  } else {
    feld.classList.add("aus");
    feld.querySelector(".status-text").textContent = SRV.an === false && s ? "Server offline" : "Server nicht erreichbar";
  }
};
