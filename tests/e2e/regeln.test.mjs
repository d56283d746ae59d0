// The rule book in the real window: the demo build (the real page) signed in with a
// stored session, the stand-in services on 127.0.0.1:47810 as scripts/run starts them.
// The player opens "Regelwerk" from the navigation: the stand-in's rule book stands there
// with its paragraph list, the first paragraph's heading and its bulleted list; choosing
// § 2 shows its heading, its numbered list and its note. What the window shows is read
// from its pixels against the same page in headless Chromium (tests/e2e/hilfe.mjs).
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import { warten, fensterUmgebung, bildSichern, fensterGrau, seiteGrau, kastenVon, mitte, schriftAehnlichkeit, fensterVergleichen,
  klickenBisGezeigt, GLEICHE_SCHRIFT } from "./hilfe.mjs";
import { dienste, seiteOeffnen, sitzungAblegen } from "../ui/hilfe.mjs";

const build = resolve(process.env.ZN_DEMO_BUILD || "build/demo");
const artefakte = resolve("test-artefakte");
mkdirSync(artefakte, { recursive: true });

// A signed-in player (the demo player Nova).
const umgebung = fensterUmgebung("regeln");
sitzungAblegen(umgebung.daten);

const dienst = "http://127.0.0.1:47810";
const protokoll = async (pfad) => (await fetch(dienst + "/_protokoll?pfad=" + encodeURIComponent(pfad))).json();
// The same page at the window's size in headless Chromium, through the bridge and its own
// stand-in: where the controls and text boxes lie, what they say, and the grey pictures
// of § 1 and § 2.
async function messen(breite, hoehe) {
  const d = await dienste({ angemeldet: true });
  umgebung.gemessen.push(d);
  const s = await seiteOeffnen(d.ursprung, { groesse: { width: breite, height: hoehe }, reduzierteBewegung: true });
  const { seite } = s;
  try {
    await seite.waitForFunction(() => !document.getElementById("fenster").classList.contains("tor-offen"));
    const nav = seite.locator('.nav-knopf[data-ziel="regeln"]');
    const k = { nav: await kastenVon(nav) };
    await nav.click();
    await seite.locator(".regeln-text .regeln-ueber").waitFor({ state: "visible" });
    await seite.waitForFunction(() => document.fonts.status === "loaded");

    // The rule book as the stand-in serves it.
    assert.equal(await seite.textContent(".regeln-kopfzeile"), "ZENARIS-Regelwerk · gilt auch im Spiel · Fassung 01.11.2026");
    assert.deepEqual(await seite.locator(".regeln-knopf").evaluateAll((l) => l.map((b) => b.textContent)), [
      "§1Grundsätze", "§2Rollenspiel", "§3Konflikte und Kampf", "§4Figuren und Tod", "§5Republik und Orden", "§6Support und Discord",
    ]);
    assert.equal(await seite.textContent(".regeln-ueber"), "§ 1 · Grundsätze");
    assert.deepEqual(await seite.locator(".regeln-text ul.regel-liste li").allTextContents(), [
      "Wir spielen miteinander, nicht gegeneinander.",
      "Out-of-Character-Streit gehört in ein Ticket, nicht in die Szene.",
      "Diskriminierung jeder Art führt zum sofortigen Ausschluss.",
    ]);
    k.liste = await kastenVon(seite.locator(".regeln-liste"));
    k.ueber = await kastenVon(seite.locator(".regeln-ueber"));
    k.ul = await kastenVon(seite.locator(".regeln-text ul.regel-liste"));
    k.p2 = await kastenVon(seite.locator('.regeln-knopf[data-nr="1"]'));
    const bild1 = await seiteGrau(seite);

    await seite.click('.regeln-knopf[data-nr="1"]');
    await seite.waitForFunction(() => document.querySelector(".regeln-ueber")?.textContent === "§ 2 · Rollenspiel");
    assert.equal(await seite.locator(".regeln-text ol.regel-liste li").count(), 4);
    assert.equal(await seite.textContent(".regeln-text .regel-hinweis b"), "Gut zu wissen");
    k.ueber2 = await kastenVon(seite.locator(".regeln-ueber"));
    k.ol = await kastenVon(seite.locator(".regeln-text ol.regel-liste"));
    k.hinweis = await kastenVon(seite.locator(".regeln-text .regel-hinweis"));
    const bild2 = await seiteGrau(seite);
    return { k, bild1, bild2 };
  } finally {
    await s.schliessen();
  }
}

test("Fenster: das Regelwerk aus der Navigation, mit seinen Paragrafen, Listen und dem Hinweis", async () => {
  await umgebung.standin(build);
  const { haupt, breite, hoehe } = await umgebung.launcher(build);
  const { k, bild1, bild2 } = await messen(breite, hoehe);

  // The page has asked for the rule book; the window shows the start view, where none of
  // the rule book's boxes holds its text.
  await warten("Regelwerk geholt", async () => (await protokoll("/api/oeffentlich/launcher/regeln")).length > 0, 60000);
  const vorher = fensterVergleichen(haupt, bild1, { liste: k.liste, ueber: k.ueber, ul: k.ul });
  for (const [name, w] of Object.entries(vorher)) assert.ok(w < GLEICHE_SCHRIFT, name + " schon vor dem Öffnen: " + w);

  // The navigation opens the view: the paragraph list, § 1's heading and its list.
  await klickenBisGezeigt("Regelwerk im Fenster", haupt, mitte(k.nav), bild1, { liste: k.liste, ueber: k.ueber, ul: k.ul });

  // § 2 from the paragraph list: its heading in place of the first one, its numbered list
  // and its note.
  await klickenBisGezeigt("§ 2 im Fenster", haupt, mitte(k.p2), bild2, { ueber: k.ueber2, ol: k.ol, hinweis: k.hinweis });
  const jetzt = fensterGrau(haupt);
  // The measure tells the two headings apart: § 1's is gone.
  assert.ok(schriftAehnlichkeit(bild2, bild1, k.ueber) < GLEICHE_SCHRIFT);
  assert.ok(schriftAehnlichkeit(jetzt, bild1, k.ueber) < GLEICHE_SCHRIFT, "die Überschrift von § 1 steht noch da");
  assert.ok(schriftAehnlichkeit(jetzt, bild1, k.ul) < GLEICHE_SCHRIFT, "die Liste von § 1 steht noch da");

  bildSichern(haupt, join(artefakte, "regelwerk.png"));
});
