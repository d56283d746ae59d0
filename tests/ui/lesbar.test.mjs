// What a player sees at the design size (1440 × 810), in headless Chromium through the
// bridge and the stand-in: every view, the friends drawer, the bell panel, the settings
// popover in both places and the download card in its states, with long German texts.
// In each, no text is cut off without "…", none breaks onto a second line where the page
// lays out one, and none lies under another element. The screenshots land in
// test-artefakte/ as lesbar-<scene>.png.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { dienste, seiteOeffnen, browserBeenden, warten, ARTEFAKTE } from "./hilfe.mjs";

const NOVA = "1000";
const LANG_CHAT =
  "Ich habe ihn dir zurückgegeben, als wir uns am Hafen von Velkor getroffen haben – erinnerst du dich nicht mehr daran?";
const LANG_TICKET =
  "Wir haben uns deinen Fall noch einmal genau angesehen: Die Gutschrift der Handelskammer ist inzwischen auf deinem Konto angekommen.";
const LANGER_NAME = "Kommandantin Seraphine Aurelion-Varesh";
const LANGE_DATEI = "zenaris-schiffe/Schiffe/Kreuzer/Republik_Kreuzer_Hangar_Innenraum_Beleuchtung_Nachtschicht.uasset";

// Texts the page lays out on one line: these may not wrap, whatever their length.
const EINZEILIG = [
  "button", "h1", "h2", ".nav-knopf", ".fuss-link", ".profil-wort", ".profil-rolle", ".chip-text",
  ".dl-karte-titel", ".dl-karte-prozent", ".dl-karte-zeile", ".spiel-hinweis", ".am-noch", ".am-menge", ".glocke-kopf",
  ".server-status", ".status-text", ".news-art", ".news-datum",
].join(", ");

// Layers that open over the page on purpose: what lies under one is not seen, and is not
// checked; their own texts are.
const UEBER = ".schub, .popover, .glocke-feld, .fr-panel, .leser, .upd";

// Runs in the page: every text node a player can see below #fenster, checked for the
// three faults. Each finding names the fault, the text and where it is.
function befunde({ einzeilig, ueber }) {
  const fenster = document.getElementById("fenster");
  const funde = [];
  const wo = (e) => {
    const teile = [];
    for (let x = e; x && x !== fenster && teile.length < 4; x = x.parentElement) {
      teile.unshift(x.tagName.toLowerCase() + (x.classList.length ? "." + [...x.classList].join(".") : ""));
    }
    return teile.join(" > ");
  };
  const sichtbar = (e) => {
    for (let x = e; x; x = x.parentElement) {
      const s = getComputedStyle(x);
      if (s.display === "none" || s.visibility === "hidden" || Number(s.opacity) < 0.05) return false;
    }
    return true;
  };
  const deckt = (e) => {
    if (["IMG", "CANVAS", "VIDEO", "svg"].includes(e.tagName)) return true;
    const s = getComputedStyle(e);
    if (s.backgroundImage !== "none") return true;
    const m = /rgba?\(([^)]+)\)/.exec(s.backgroundColor);
    if (!m) return false;
    const teile = m[1].split(",").map(Number);
    return teile.length < 4 || teile[3] >= 0.5;
  };
  const gehen = document.createTreeWalker(fenster, NodeFilter.SHOW_TEXT, {
    acceptNode: (n) => (n.nodeValue.trim() ? NodeFilter.FILTER_ACCEPT : NodeFilter.FILTER_REJECT),
  });
  for (let n = gehen.nextNode(); n; n = gehen.nextNode()) {
    const e = n.parentElement;
    if (!e || !sichtbar(e) || e.closest("option, script, style")) continue;
    const bereich = document.createRange();
    bereich.selectNodeContents(n);
    const rechtecke = [...bereich.getClientRects()].filter((r) => r.width > 0.5 && r.height > 0.5);
    if (!rechtecke.length) continue;
    const text = n.nodeValue.trim().replace(/\s+/g, " ");
    const kurz = text.length > 60 ? text.slice(0, 60) + "…" : text;

    // The visible part: the text's boxes, narrowed by every clipping ancestor in turn. A
    // scrolling box narrows them too (the rest is reached by scrolling); a box that clips
    // without scrolling may cut the text only where it draws "…" itself.
    const zeilenHoehe = rechtecke[0].height;
    const leer = (r) => r.r - r.l <= 1 || r.u - r.o <= 1;
    let teile = rechtecke.map((r) => ({ l: r.left, o: r.top, r: r.right, u: r.bottom }));
    let geschnitten = null;
    for (let x = e; x && x !== document.body; x = x.parentElement) {
      const s = getComputedStyle(x);
      const ox = s.overflowX, oy = s.overflowY;
      if (ox === "visible" && oy === "visible") continue;
      const b = x.getBoundingClientRect();
      const k = { l: b.left + x.clientLeft, o: b.top + x.clientTop, r: b.left + x.clientLeft + x.clientWidth, u: b.top + x.clientTop + x.clientHeight };
      const rollt = (o) => o === "auto" || o === "scroll";
      const rand = Math.max(2, zeilenHoehe * 0.25);
      const quer = teile.some((r) => !leer(r) && (r.l < k.l - 1 || r.r > k.r + 1));
      const hoch = teile.some((r) => !leer(r) && (r.o < k.o - rand || r.u > k.u + rand));
      if (!geschnitten && quer && !rollt(ox) && s.textOverflow !== "ellipsis") geschnitten = "waagrecht in " + (wo(x) || "#fenster");
      else if (!geschnitten && hoch && !rollt(oy)) geschnitten = "senkrecht in " + (wo(x) || "#fenster");
      teile = teile.map((r) => ({ l: Math.max(r.l, k.l), o: Math.max(r.o, k.o), r: Math.min(r.r, k.r), u: Math.min(r.u, k.u) }));
    }
    const imBild = teile
      .map((r) => ({ l: Math.max(r.l, 0), o: Math.max(r.o, 0), r: Math.min(r.r, innerWidth), u: Math.min(r.u, innerHeight) }))
      .filter((r) => !leer(r));
    if (!imBild.length) continue; // scrolled away or outside the frame: not on screen

    // Three points on each line (inset from the ends): nothing opaque above the text.
    let unterLage = false;
    let verdeckt = null;
    for (const r of imBild) {
      const y = (r.o + r.u) / 2;
      const punkte = [r.l + Math.min(3, (r.r - r.l) / 2), (r.l + r.r) / 2, r.r - Math.min(3, (r.r - r.l) / 2)];
      const oben = new Set();
      for (const x of punkte) {
        const stapel = document.elementsFromPoint(x, y);
        const i = stapel.findIndex((z) => z === e || z.contains(e) || e.contains(z));
        if (i < 0) continue;
        for (const z of stapel.slice(0, i)) {
          const lage = z.closest(ueber);
          if (lage && !lage.contains(e)) unterLage = true;
          else if (deckt(z)) oben.add(wo(z));
        }
      }
      if (oben.size && !verdeckt) verdeckt = [...oben].join(" | ");
    }
    if (unterLage) continue; // under an open drawer or panel: out of sight
    if (verdeckt) funde.push({ art: "verdeckt", text: kurz, wo: wo(e), von: verdeckt });
    if (geschnitten) funde.push({ art: "abgeschnitten ohne …", text: kurz, wo: wo(e), in: geschnitten });

    // Lines: one per distinct top of the text's boxes.
    const zeilen = new Set(rechtecke.map((r) => Math.round(r.top / 4))).size;
    const einzeln = e.matches(einzeilig) || (getComputedStyle(e).display === "inline" && e.parentElement.matches(einzeilig));
    if (zeilen > 1 && (text.length <= 24 || einzeln)) funde.push({ art: "umgebrochen", text: kurz, wo: wo(e), zeilen });
  }
  return funde;
}

let d;
let s;
let ziel;

const steuern = async (pfad, koerper) => {
  const a = await fetch(d.standin + pfad, { method: "POST", body: JSON.stringify(koerper), signal: AbortSignal.timeout(10000) });
  assert.ok(a.ok, pfad + " antwortet " + a.status);
  return a;
};
const aufrufen = async (name, args) => {
  const a = await fetch(d.ursprung + "/invoke", { method: "POST", body: JSON.stringify({ name, args }), signal: AbortSignal.timeout(30000) });
  return a.json();
};
const ereignis = async (nutzlast) => {
  const a = await fetch(d.ursprung + "/_ereignis", { method: "POST", body: JSON.stringify({ name: "vorab", nutzlast }), signal: AbortSignal.timeout(10000) });
  assert.equal(a.status, 200);
};

// One scene: the findings must be empty; the screenshot is kept either way.
async function pruefen(name) {
  // Transitions are off (reduced motion); one frame lets the last layout settle.
  await s.seite.evaluate(() => new Promise((f) => requestAnimationFrame(() => requestAnimationFrame(f))));
  fs.mkdirSync(ARTEFAKTE, { recursive: true });
  await s.seite.screenshot({ path: path.join(ARTEFAKTE, "lesbar-" + name + ".png") });
  const funde = await s.seite.evaluate(befunde, { einzeilig: EINZEILIG, ueber: UEBER });
  assert.deepEqual(funde, [], name + ": " + JSON.stringify(funde, null, 1));
}

const zeigen = async (ziel, fertig) => {
  await s.seite.click('.nav-knopf[data-ziel="' + ziel + '"]');
  await s.seite.waitForSelector('.ansicht[data-ansicht="' + ziel + '"]:not([hidden])', { timeout: 10000 });
  await warten("Ansicht " + ziel, () => s.seite.evaluate(fertig), 30000);
};

// A progress record with every field at rest.
const RUHE = {
  phase: "pruefen", geladen: 0, gesamt: 0, tempo: 0, dateien_fertig: 0, dateien_gesamt: 0, geprueft: 0,
  zu_pruefen: 0, bytes_geprueft: 0, bytes_zu_pruefen: 0, gesperrt: 0, tempo_dateien: 0, liste_fertig: 0,
  liste_gesamt: 0, liste_bytes: 0, vorhanden_fertig: 0, vorhanden_gesamt: 0, vorhanden_dateien: 0,
  datei: "", pack: "", text: "",
};

before(async () => {
  d = await dienste({ angemeldet: true });
  // Nova, whitelisted, without Steam, with a long name; a friend with a long name writes a
  // long message, the team answers a ticket at length.
  await steuern("/_profil", { zustand: "frei", steam: null });
  await steuern("/_steuerung/chat", { von: "1001", an: NOVA, text: LANG_CHAT });
  await steuern("/_steuerung/ticket", { id: "dc-4109", text: LANG_TICKET, name: LANGER_NAME, rang: "Community-Managerin" });
  // Content that a first run installs; a changed set later makes it an update.
  ziel = fs.mkdtempSync(path.join(os.tmpdir(), "zn-lesbar-ziel-"));
  fs.mkdirSync(path.join(ziel, "Server"));
  await steuern("/_steuerung/vorab", { plan: { saat: 5, packs: [{ name: "zenaris-schiffe", groessen: [300_000, 200_000] }] }, tempo: 0 });
  assert.equal((await aufrufen("vorab_ort", { ort: path.join(ziel, "Server", "Assets") })).ok, true);
  assert.equal((await aufrufen("vorab_start", { tief: false })).ok, true);
  await warten("erster Lauf fertig", async () => {
    const a = await aufrufen("vorab_stand", {});
    return a.ok && a.wert && a.wert.laeuft === false && a.wert.packs_fehlen === 0;
  }, 60000);
  // The next set changes the pack: an update, loaded slowly enough to be looked at, and
  // still loading when the tests pause it, however long they take (20 MB at 20 kB/s take
  // longer than a test file may run).
  await steuern("/_steuerung/vorab", { plan: { saat: 6, packs: [{ name: "zenaris-schiffe", groessen: [12_000_000, 8_000_000] }] }, tempo: 20_000 });
  s = await seiteOeffnen(d.ursprung, { reduzierteBewegung: true, groesse: { width: 1440, height: 810 } });
  await s.seite.waitForFunction(() => document.fonts.status === "loaded", null, { timeout: 20000 });
});

after(async () => {
  await s?.schliessen();
  await browserBeenden();
  d?.beenden();
  if (ziel) fs.rmSync(ziel, { recursive: true, force: true });
});

test("Start ohne Steam, mit dem Update der Spielinhalte in der Karte", async () => {
  const karte = () => s.seite.evaluate(() => {
    const k = document.querySelector(".dl-karte");
    return k.hidden ? null : { titel: k.querySelector(".dl-karte-titel").textContent, prozent: k.querySelector(".dl-karte-prozent").textContent };
  });
  // The update starts by itself and loads.
  await warten("Update lädt", async () => (await karte())?.titel === "Spielinhalte werden aktualisiert", 60000);
  await warten("Profil ohne Steam", () => s.seite.evaluate(() => document.querySelector(".profil-wort")?.textContent === "Steam fehlt"));
  // The word's colour is the yellow of a missing piece, not the green of the OK states.
  const farbe = await s.seite.evaluate(() => getComputedStyle(document.querySelector(".profil-wort")).color);
  assert.equal(farbe, "rgb(255, 211, 90)");
  await warten("Nachrichten geladen", () => s.seite.evaluate(() => document.querySelectorAll(".newsreihe .newskarte").length > 0), 30000);
  await pruefen("start-update");
});

test("Download-Karte: pausiert, Dateien prüfen mit langem Dateinamen, Laden", async () => {
  // In a run the play button pauses it.
  await s.seite.click("#spielen");
  await warten("pausiert", () => s.seite.evaluate(() => document.querySelector(".dl-karte-titel").textContent === "Download pausiert"), 30000);
  await pruefen("karte-pause");
  const pruef = { ...RUHE, zu_pruefen: 12_480, bytes_zu_pruefen: 9_600_000_000, geprueft: 3_117, bytes_geprueft: 2_150_000_000, tempo_dateien: 104.6, datei: LANGE_DATEI };
  await warten("prüft", async () => {
    await ereignis(pruef);
    return s.seite.evaluate(() => document.querySelector(".dl-karte-titel").textContent === "Dateien prüfen");
  }, 30000);
  await pruefen("karte-pruefen");
  await ereignis({ ...pruef, phase: "laden", gesamt: 48_000_000_000, geladen: 10_700_000_000, tempo: 38_500_000, dateien_gesamt: 13_120 });
  await warten("lädt", () => s.seite.evaluate(() => /^Lädt 22 %$/.test(document.querySelector(".dl-gesicht").textContent)), 30000);
  await pruefen("karte-laden");
});

test("Glocke in der linken Spalte: Panel mit langen Einträgen, die mit … enden", async () => {
  // The corner of the left column holds the bell, then the gear; the title bar has neither bell.
  const ecke = await s.seite.evaluate(() => {
    const e = document.querySelector(".spalte-links .spalte-ecke");
    return e && [...e.children].map((k) => k.getAttribute("aria-label"));
  });
  assert.deepEqual(ecke, ["Benachrichtigungen", "Einstellungen der Spielinhalte"]);
  assert.equal(await s.seite.locator(".titelleiste .glocke").count(), 0);
  await warten("Glocke zählt", () => s.seite.evaluate(() => !document.querySelector(".glocke-zahl").hidden), 30000);
  await s.seite.click(".spalte-ecke .glocke");
  const feld = await s.seite.locator(".glocke-feld").boundingBox();
  assert.deepEqual([feld.x, feld.y], [286, 52], "das Panel steht neben der linken Spalte");
  const chat = await warten("Chat-Eintrag", () => s.seite.evaluate((anfang) =>
    [...document.querySelectorAll(".glocke-item.violett small")].map((e) => e.textContent).find((t) => t.includes(anfang)), LANG_CHAT.slice(0, 30)), 30000);
  assert.equal(chat.slice(chat.indexOf(": ") + 2), [...LANG_CHAT].slice(0, 90).join("") + "…");
  const ticket = await s.seite.evaluate(() => [...document.querySelectorAll(".glocke-item.gelb small")].map((e) => e.textContent));
  assert.ok(ticket.some((t) => t.endsWith(": " + [...LANG_TICKET].slice(0, 90).join("") + "…")), JSON.stringify(ticket));
  await pruefen("glocke");
  await s.seite.click(".spalte-ecke .glocke");
  assert.equal(await s.seite.locator(".glocke-feld").isVisible(), false);
});

test("Einstellungen: neben der linken Spalte über das Zahnrad der Ecke, sonst unter der Titelleiste", async () => {
  const rad = ".spalte-ecke .ecke-zahnrad";
  await s.seite.click(".spalte-ecke .glocke");
  await s.seite.click(rad);
  assert.equal(await s.seite.locator(".glocke-feld").isVisible(), false, "das Zahnrad schließt die Glocke: beide stehen am selben Platz");
  const links = await s.seite.locator("#einstellungen").boundingBox();
  assert.deepEqual([links.x, links.y], [286, 52]);
  assert.equal(await s.seite.getAttribute(rad, "aria-expanded"), "true");
  assert.equal(await s.seite.getAttribute("#knopf-einstellungen", "aria-expanded"), "false");
  // The drop-downs draw their own dark face with light text: the web view's own face is
  // light, and the light text on it could not be read.
  const wahlen = await s.seite.$$eval("#einstellungen select", (l) => l.map((w) => {
    const st = getComputedStyle(w);
    const hell = (farbe) => {
      const [r, g, b] = farbe.match(/[\d.]+/g).slice(0, 3).map((x) => {
        const c = Number(x) / 255;
        return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
      });
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const [a, b] = [hell(st.color), hell(st.backgroundColor)].sort((x, y) => y - x);
    return { wert: w.selectedOptions[0].textContent, flaeche: st.appearance, kontrast: Math.round(((a + 0.05) / (b + 0.05)) * 10) / 10 };
  }));
  assert.deepEqual(wahlen.map((w) => [w.wert, w.flaeche]), [["12", "none"], ["unbegrenzt", "none"]]);
  for (const w of wahlen) assert.ok(w.kontrast >= 7, w.wert + ": Kontrast " + w.kontrast);
  await pruefen("einstellungen-links");
  // The title bar's gear shows it in its usual place; the corner's gear closes it.
  await s.seite.click("#knopf-einstellungen");
  const oben = await s.seite.locator("#einstellungen").boundingBox();
  assert.ok(oben.x > 1000, "unter den Knöpfen der Titelleiste: " + oben.x);
  assert.equal(await s.seite.getAttribute(rad, "aria-expanded"), "false");
  assert.equal(await s.seite.getAttribute("#knopf-einstellungen", "aria-expanded"), "true");
  await pruefen("einstellungen-titel");
  await s.seite.click(rad);
  assert.deepEqual(Object.values(await s.seite.locator("#einstellungen").boundingBox()).slice(0, 2), [286, 52]);
  await s.seite.click(rad);
  assert.equal(await s.seite.locator("#einstellungen").isVisible(), false);
  assert.equal(await s.seite.getAttribute(rad, "aria-expanded"), "false");
});

test("Freunde-Schublade: Freunde, Chats, Hinzufügen", async () => {
  await s.seite.click(".chip");
  for (const reiter of ["freunde", "chats", "hinzu"]) {
    await s.seite.click('.schub-reiter [data-reiter="' + reiter + '"]');
    await warten("Reiter " + reiter, () => s.seite.evaluate((r) => {
      const t = document.querySelector('.schub-tab[data-tab="' + r + '"]');
      return !t.hidden && !/wird geladen|werden geladen/i.test(t.textContent) && t.textContent.trim().length > 0;
    }, reiter), 30000);
    await pruefen("schub-" + reiter);
  }
  await s.seite.click(".schub-zu");
});

// Each view, once what it loads is there (no "wird geladen" left in it).
const ANSICHTEN = [
  "bewerbung", "tickets", "regeln", "konto", "leistung", "lore", "server", "aufladen",
];
for (const name of ANSICHTEN) {
  test("Ansicht " + name, async () => {
    await zeigen(name, () => {
      const a = document.querySelector(".ansicht:not([hidden])");
      return a && !/(wird|werden) (geladen|geprüft)|Wird geprüft/i.test(a.textContent) && a.textContent.trim().length > 40;
    });
    await pruefen("ansicht-" + name);
  });
}

test("Start ohne Steam und ohne Download: der Satz unter dem Knopf ganz zu sehen", async () => {
  // Back to Steam for the folder: no Steam library here, so no pre-download, normal play.
  await s.seite.click(".spalte-ecke .ecke-zahnrad");
  await s.seite.click('.dl-einst [data-dl="ort-auto"]');
  await s.seite.click(".spalte-ecke .ecke-zahnrad");
  await warten("Karte weg", () => s.seite.evaluate(() => document.querySelector(".dl-karte").hidden && !window.ZN_DL.aktiv()), 30000);
  await zeigen("start", () => document.querySelector(".spiel-hinweis").offsetParent !== null);
  const satz = await s.seite.textContent(".spiel-hinweis");
  assert.equal(satz, "Verknüpfe dein Steam-Konto – ohne Steam kein Spielen.");
  await pruefen("start-ohne-steam");
});
