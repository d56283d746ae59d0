// A screenshot of the start frame from headless Chromium, kept as a test artefact.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { dienste, seiteOeffnen, browserBeenden, ARTEFAKTE } from "./hilfe.mjs";

test("Startrahmen als Bildschirmfoto", async () => {
  const d = await dienste({ angemeldet: true });
  const s = await seiteOeffnen(d.ursprung, { groesse: { width: 1440, height: 810 } });
  try {
    await s.seite.waitForFunction(() => document.fonts.status === "loaded");
    await s.seite.waitForFunction(() => document.querySelector(".hintergrund").classList.contains("is-live"));
    // the intro's columns and ships have moved in
    await s.seite.waitForFunction(() =>
      [".spalte-links", ".spalte-rechts", ".schiff-links", ".schiff-rechts"].every((k) => getComputedStyle(document.querySelector(k)).opacity === "1"),
      null, { timeout: 20000 });
    fs.mkdirSync(ARTEFAKTE, { recursive: true });
    const datei = path.join(ARTEFAKTE, "start-headless.png");
    const bild = await s.seite.screenshot({ path: datei });
    assert.ok(bild.length > 100000, "ein Bild mit Inhalt, nicht eine leere Fläche");
    const sichtbar = await s.seite.evaluate(() => {
      const r = (sel) => document.querySelector(sel).getBoundingClientRect();
      return { wort: r(".start-wortmarke").width, links: r(".spalte-links").width, rechts: r(".spalte-rechts").width };
    });
    assert.ok(sichtbar.wort > 300 && sichtbar.links === 280 && sichtbar.rechts === 300);
    assert.deepEqual(s.fehlend, []);
  } finally {
    await s.schliessen();
    await browserBeenden();
    d.beenden();
  }
});
