// The background scene in the real window, where WebGL is drawn in software (Mesa's
// llvmpipe under Xvfb): the scene is far too slow for the machine, lowers its resolution
// and freezes; the window then stands still, and a click on a navigation entry shows its
// view. The demo build (the real page), signed in with a stored session.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { warten, schlafen, fensterUmgebung, bildSichern, ausfuehren, knopf, klicken, texte, gross, punktMessen } from "./hilfe.mjs";
import { sitzungAblegen } from "../ui/hilfe.mjs";

const build = resolve(process.env.ZN_DEMO_BUILD || "build/demo");
const artefakte = resolve("test-artefakte");
mkdirSync(artefakte, { recursive: true });

const umgebung = fensterUmgebung("szene", {}, { zugang: true });
sitzungAblegen(umgebung.daten);

// The band above the disc, where only the scene draws (its corona and stars move while
// it runs).
const band = (g) => `${Math.round(g.breite * 0.3)}x${Math.round(g.hoehe * 0.1)}+${Math.round(g.breite * 0.35)}+${Math.round(g.hoehe * 0.08)}`;

// How many pixels of the band differ between two pictures of the window.
function unterschied(a, b, g) {
  const r = ausfuehren("compare", ["-metric", "AE", "-extract", band(g), a, b, "null:"], { encoding: "utf8" });
  const n = Number(String(r.stderr).trim().split(/\s/)[0]);
  if (!Number.isFinite(n)) throw new Error("compare: " + r.stderr);
  return n;
}

// Whether the band shows the scene: not one flat colour (the curtain before the page has
// come up is flat).
function gemalt(datei, g) {
  const r = ausfuehren("convert", [datei, "-crop", band(g), "+repage", "-format", "%[fx:standard_deviation]", "info:"], { encoding: "utf8" });
  const s = Number(String(r.stdout).trim());
  if (!Number.isFinite(s)) throw new Error("convert: " + r.stderr);
  return s > 0.02;
}

test("Zu langsam gezeichnet friert die Szene ein; ein Klick in der Navigation zeigt danach seine Ansicht", async () => {
  await umgebung.standin(build);
  const { kind, haupt, breite, hoehe } = await umgebung.launcher(build);
  const g = { breite, hoehe };
  assert.ok(breite > 0 && hoehe > 0);
  const a = join(umgebung.tmp, "a.png");
  const b = join(umgebung.tmp, "b.png");

  await warten("Navigation", () => knopf(umgebung.lesen(kind.pid), "Regelwerk"), 90000);
  // Frozen: the band shows the scene and stays the same over 3 s.
  await warten("eingefrorene Szene", async () => {
    bildSichern(haupt, a);
    await schlafen(3000);
    bildSichern(haupt, b);
    return gemalt(a, g) && gemalt(b, g) && unterschied(a, b, g) === 0;
  }, 120000);
  bildSichern(haupt, join(artefakte, "szene-eingefroren.png"));

  klicken(haupt, await punktMessen(umgebung, breite, hoehe, '.nav-knopf[data-ziel="regeln"]'));
  let baum = [];
  await warten("Regelwerk gezeigt", () => texte((baum = umgebung.lesen(kind.pid))).includes(gross("§ 1 · Grundsätze")), 30000)
    .catch((e) => {
      writeFileSync(join(artefakte, "szene-baum.json"), JSON.stringify(baum, null, 1));
      bildSichern(haupt, join(artefakte, "szene-fehler.png"));
      throw e;
    });
  // The picture once the views' change (half a second) has settled.
  await schlafen(1500);
  bildSichern(haupt, join(artefakte, "szene-regelwerk.png"));
});
