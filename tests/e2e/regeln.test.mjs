// The rule book in the real window: the demo build (the real page) signed in with a
// stored session, the stand-in services on 127.0.0.1:47810 as scripts/run starts them.
// The player opens "Regelwerk" from the navigation: the stand-in's rule book stands there
// with its paragraph list, the first paragraph's heading and its bulleted list; choosing
// § 2 shows its heading, its numbered list and its note; § 6's link "Regelwerk im Web"
// opens the stand-in's page in the browser. The page in the window is read through the
// accessibility interface (tests/e2e/hilfe.mjs).
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { warten, fensterUmgebung, bildAbwarten, gross, texte, knopf, klickenAuf } from "./hilfe.mjs";
import { sitzungAblegen } from "../ui/hilfe.mjs";

const build = resolve(process.env.ZN_DEMO_BUILD || "build/demo");
const artefakte = resolve("test-artefakte");
mkdirSync(artefakte, { recursive: true });

// A signed-in player (the demo player Nova).
const umgebung = fensterUmgebung("regeln", {}, { zugang: true });
sitzungAblegen(umgebung.daten);

const dienst = "http://127.0.0.1:47810";
const protokoll = async (pfad) => (await fetch(dienst + "/_protokoll?pfad=" + encodeURIComponent(pfad))).json();

const KOPF = "ZENARIS-Regelwerk · gilt auch im Spiel · Fassung 01.11.2026";
const PARAGRAFEN = ["§1Grundsätze", "§2Rollenspiel", "§3Konflikte und Kampf", "§4Figuren und Tod", "§5Republik und Orden", "§6Support und Discord"];
const UEBER1 = "§ 1 · Grundsätze";
const LISTE1 = [
  "Wir spielen miteinander, nicht gegeneinander.",
  "Out-of-Character-Streit gehört in ein Ticket, nicht in die Szene.",
  "Diskriminierung jeder Art führt zum sofortigen Ausschluss.",
];
const UEBER2 = "§ 2 · Rollenspiel";

// The visible list items of a tree, without the marker the accessibility interface may put
// in front ("•", "1.").
const punkte = (baum) =>
  baum.filter((e) => e.sichtbar && e.rolle === "list item").map((e) => gross(e.text).replace(/^(?:[•◦▪‣·]|\d+\.)\s*/u, ""));
// A paragraph button by its label, with or without space after "§" and number.
const ohneRaum = (t) => gross(t).replace(/\s+/g, "");
const paragrafKnopf = (baum, name) => baum.find((e) => e.rolle === "push button" && e.sichtbar && ohneRaum(e.name) === ohneRaum(name));

test("Fenster: das Regelwerk aus der Navigation, mit seinen Paragrafen, Listen, dem Hinweis und dem Link ins Web", async () => {
  await umgebung.standin(build);
  const { kind, haupt } = await umgebung.launcher(build);
  const lesen = () => umgebung.lesen(kind.pid);
  let baum = [];
  const festhalten = (e) => {
    writeFileSync(join(artefakte, "regelwerk-baum.json"), JSON.stringify(baum, null, 1));
    throw e;
  };

  // The page has asked for the rule book; the window shows the start view, where none of
  // the rule book's texts stands.
  await warten("Regelwerk geholt", async () => (await protokoll("/api/oeffentlich/launcher/regeln")).length > 0, 60000);
  const nav = await warten("Navigation", () => knopf((baum = lesen()), "Regelwerk"), 60000).catch(festhalten);
  for (const t of [KOPF, UEBER1, ...LISTE1]) assert.ok(!texte(baum).includes(gross(t)), "schon vor dem Öffnen: " + t);
  assert.deepEqual(punkte(baum).filter((t) => LISTE1.map(gross).includes(t)), []);

  // The navigation opens the view: the rule book's head line, the paragraph list, § 1's
  // heading and its list.
  assert.ok(umgebung.druecken(kind.pid, nav));
  await warten("Regelwerk im Fenster", () => texte((baum = lesen())).includes(gross(UEBER1)) && baum, 60000).catch(festhalten);
  const liste1 = await warten("§ 1 mit Liste", () => {
    baum = lesen();
    return LISTE1.every((t) => punkte(baum).includes(gross(t))) && baum;
  }, 30000).catch(festhalten);
  assert.ok(texte(liste1).some((t) => t === gross(KOPF)), "Kopfzeile");
  for (const p of PARAGRAFEN) assert.ok(paragrafKnopf(liste1, p), "Paragraf " + p);
  assert.deepEqual(punkte(liste1).filter((t) => LISTE1.map(gross).includes(t)), LISTE1.map(gross));

  // § 2 from the paragraph list: its heading in place of the first one, its numbered list
  // and its note; § 1's heading and list are gone.
  assert.ok(umgebung.druecken(kind.pid, paragrafKnopf(liste1, PARAGRAFEN[1])));
  const zwei = await warten("§ 2 im Fenster", () => {
    baum = lesen();
    return texte(baum).includes(gross(UEBER2)) && texte(baum).some((t) => t.startsWith(gross("Gut zu wissen"))) && baum;
  }, 60000).catch(festhalten);
  assert.ok(!texte(zwei).includes(gross(UEBER1)), "die Überschrift von § 1 steht noch da");
  for (const t of LISTE1) assert.ok(!punkte(zwei).includes(gross(t)), "die Liste von § 1 steht noch da: " + t);
  assert.equal(punkte(zwei).length, 4, JSON.stringify(punkte(zwei)));

  // The picture once the window has painted § 2's heading, its list and its note.
  const gemalt = zwei.filter((e) => e.sichtbar && (gross(e.text) === gross(UEBER2) || e.rolle === "list item" || gross(e.text).startsWith(gross("Gut zu wissen"))));
  await bildAbwarten(haupt, join(artefakte, "regelwerk.png"), gemalt);

  // § 6 links the rule book on the web: the demo opens the stand-in's own page.
  assert.ok(umgebung.druecken(kind.pid, paragrafKnopf(zwei, PARAGRAFEN[5])));
  const link = await warten("Link im Fenster", () => {
    baum = lesen();
    return baum.find((e) => e.rolle === "link" && e.sichtbar && gross(e.name) === gross("Regelwerk im Web"));
  }, 60000).catch(festhalten);
  const vorher = umgebung.geoeffnet().length;
  klickenAuf(link);
  const [adresse] = await warten("geöffnet", () => umgebung.geoeffnet().length > vorher && umgebung.geoeffnet().slice(vorher), 30000);
  assert.equal(adresse, dienst + "/regelwerk");
  const seite = await fetch(adresse);
  assert.equal(seite.status, 200);
  assert.match(await seite.text(), /<h1>Regelwerk<\/h1>/);
});
