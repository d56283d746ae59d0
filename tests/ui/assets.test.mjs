// Every file of the asset table loads through the bridge; pictures are real pictures;
// the three font families are in use.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { dienste, seiteOeffnen, browserBeenden, UI_ORDNER } from "./hilfe.mjs";

let d;
let s;
before(async () => {
  d = await dienste();
  s = await seiteOeffnen(d.ursprung, { reduzierteBewegung: true });
});
after(async () => {
  await s?.schliessen();
  await browserBeenden();
  d?.beenden();
});

function schluessel(ordner, basis = "") {
  return fs.readdirSync(ordner, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? schluessel(path.join(ordner, e.name), basis + "/" + e.name) : [basis + "/" + e.name]);
}

test("Die Seite lädt ohne fehlende Dateien", () => {
  assert.deepEqual(s.fehlend, []);
  assert.deepEqual(s.konsole.filter((k) => k.typ === "error" || k.typ === "pageerror"), []);
});

test("Jeder Schlüssel der Tabelle wird ausgeliefert, jedes Bild ist ein echtes Bild", async () => {
  const liste = schluessel(UI_ORDNER).sort();
  assert.equal(liste.length, 38);
  const ergebnisse = await s.seite.evaluate(async (keys) => {
    const aus = [];
    for (const k of keys) {
      const r = await fetch(k);
      const eintrag = { k, status: r.status, typ: r.headers.get("content-type"), laenge: (await r.clone().arrayBuffer()).byteLength };
      if (k.endsWith(".webp")) {
        const bild = await createImageBitmap(await r.blob());
        const c = new OffscreenCanvas(48, 48);
        const g = c.getContext("2d");
        g.drawImage(bild, 0, 0, 48, 48);
        const px = g.getImageData(0, 0, 48, 48).data;
        const farben = new Set();
        let summe = 0, quadrate = 0, n = 0;
        for (let i = 0; i < px.length; i += 4) {
          if (px[i + 3] < 16) continue;
          const l = 0.2126 * px[i] + 0.7152 * px[i + 1] + 0.0722 * px[i + 2];
          summe += l; quadrate += l * l; n++;
          farben.add((px[i] >> 3) + "," + (px[i + 1] >> 3) + "," + (px[i + 2] >> 3));
        }
        const mittel = summe / Math.max(1, n);
        eintrag.bild = { b: bild.width, h: bild.height, streuung: Math.sqrt(quadrate / Math.max(1, n) - mittel * mittel), farben: farben.size, deckend: n };
      }
      aus.push(eintrag);
    }
    return aus;
  }, liste);
  const TYPEN = { ".html": "text/html", ".js": "javascript", ".css": "text/css", ".woff2": "font/woff2", ".webp": "image/webp", ".txt": "text/plain" };
  for (const e of ergebnisse) {
    assert.equal(e.status, 200, e.k);
    assert.ok(e.typ.includes(TYPEN[path.extname(e.k)]), e.k + " " + e.typ);
    if (e.bild) {
      assert.ok(e.bild.b >= 128 && e.bild.h >= 100, e.k + " groß genug");
      assert.ok(e.laenge > 4000, e.k + " mehr als eine Fläche");
      assert.ok(e.bild.streuung > 12 && e.bild.farben > 60, e.k + " hat Inhalt: " + JSON.stringify(e.bild));
    }
  }
  const lizenzen = ergebnisse.filter((e) => e.k.endsWith(".txt"));
  assert.equal(lizenzen.length, 3);
  for (const l of lizenzen) assert.ok(l.laenge > 4000);
  const spezies = ergebnisse.filter((e) => e.k.startsWith("/a/spezies/")).map((e) => path.basename(e.k, ".webp"));
  const { SPEZIES } = await import("../../ui/spezies.js");
  assert.deepEqual(spezies.sort(), [...SPEZIES].sort());
});

test("Die drei Schriftfamilien sind geladen", async () => {
  const familien = await s.seite.evaluate(async () => {
    for (const f of ["400 16px Saira", "italic 400 16px Saira", "500 16px Rajdhani", "600 16px Rajdhani", "700 16px Rajdhani", "700 16px Cinzel"]) {
      await document.fonts.load(f);
    }
    await document.fonts.ready;
    return [...document.fonts].filter((f) => f.status === "loaded").map((f) => f.family.replace(/"/g, "") + " " + f.weight + " " + f.style).sort();
  });
  assert.deepEqual(familien, [
    "Cinzel 700 normal", "Rajdhani 500 normal", "Rajdhani 600 normal", "Rajdhani 700 normal",
    "Saira 100 900 italic", "Saira 100 900 normal",
  ]);
});
