// Two players on the stand-in services: Kira in the real window (the demo build, signed
// in with a stored session bound to her), Tamsin through the portal routes driven by
// this test with her own session. Tamsin asks Kira for friendship, Kira accepts in her
// drawer, Kira writes in the chat and Tamsin's long poll gets it, Tamsin answers and
// Kira's open thread shows it and marks it read. Each step waits for what the window shows
// (read through the accessibility interface) before the next click or key.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import { schlafen, warten, fensterUmgebung, fensterLeser, heisst, bildSichern, ausfuehren, gross } from "./hilfe.mjs";
import { dienste, seiteOeffnen } from "../ui/hilfe.mjs";

const build = resolve(process.env.ZN_DEMO_BUILD || "build/demo");
const artefakte = resolve("test-artefakte");
mkdirSync(artefakte, { recursive: true });

const umgebung = fensterUmgebung("freunde", {}, { zugang: true });

const KIRA = { id: "7101", name: "Kira", sitzung: "st" + "k".repeat(46) };
const TAMSIN = { id: "7102", name: "Tamsin", sitzung: "st" + "t".repeat(46) };
const L = "/api/oeffentlich/launcher";

// Both players on a stand-in: names, sessions, and Tamsin's request to Kira.
async function spielerAnlegen(ursprung, { kiraSitzung = KIRA.sitzung } = {}) {
  const post = (pfad, k) => fetch(ursprung + pfad, { method: "POST", body: JSON.stringify(k) });
  for (const p of [KIRA, TAMSIN]) await post("/_steuerung/spieler", { id: p.id, name: p.name, status: "launcher" });
  await post("/_spieler", { sitzung: kiraSitzung, spieler: KIRA.id });
  await post("/_spieler", { sitzung: TAMSIN.sitzung, spieler: TAMSIN.id });
  const r = await fetch(ursprung + L + "/freunde/anfrage", {
    method: "POST",
    headers: { Authorization: "Bearer " + TAMSIN.sitzung, "Content-Type": "application/json" },
    body: JSON.stringify({ id: KIRA.id }),
  });
  assert.deepEqual(await r.json(), { ok: true, status: "gesendet" });
}

// Where the drawer's controls lie in a page of that size: the same page and the same
// steps in headless Chromium through the bridge, with the same two players.
async function messen(breite, hoehe) {
  const d = await dienste({ angemeldet: true });
  umgebung.gemessen.push(d);
  await spielerAnlegen(d.standin, { kiraSitzung: "st" + "a".repeat(46) });
  const s = await seiteOeffnen(d.ursprung, { groesse: { width: breite, height: hoehe }, reduzierteBewegung: true });
  const punkte = {};
  const mitte = async (name, sel) => {
    const ziel = s.seite.locator(sel).first();
    await ziel.waitFor({ state: "visible", timeout: 30000 });
    const k = await ziel.boundingBox();
    punkte[name] = { x: Math.round(k.x + k.width / 2), y: Math.round(k.y + k.height / 2) };
    await ziel.click();
  };
  await mitte("chip", ".chip:not([hidden])");
  await mitte("hinzu", '.schub-reiter [data-reiter="hinzu"]');
  await mitte("annehmen", '.neu-zeile[data-id="' + TAMSIN.id + '"] [data-tun="annehmen"]');
  await s.seite.waitForSelector('.fr-zeile[data-freund="' + TAMSIN.id + '"]', { state: "attached" });
  await mitte("chats", '.schub-reiter [data-reiter="chats"]');
  await mitte("tamsin", '[data-chat="' + TAMSIN.id + '"]');
  await s.schliessen();
  return punkte;
}

const protokoll = async (pfad) => (await fetch("http://127.0.0.1:47810/_protokoll?pfad=" + encodeURIComponent(L + pfad))).json();
// Requests of a player on a path whose body has arrived.
const vonSpieler = async (p, pfad) =>
  (await protokoll(pfad)).filter((e) => e.kopf.authorization === "Bearer " + p.sitzung && typeof e.koerper === "string");
const alsTamsin = async (methode, pfad, koerper) => {
  const r = await fetch("http://127.0.0.1:47810" + L + pfad, {
    method: methode,
    headers: { Authorization: "Bearer " + TAMSIN.sitzung, "Content-Type": "application/json" },
    body: methode === "POST" ? JSON.stringify(koerper || {}) : undefined,
  });
  return r.json();
};
// The pointer rests on the spot before it clicks: a click that arrives with the motion
// that brought it there can be lost under Xvfb.
const klick = (id, p) =>
  ausfuehren("xdotool", ["mousemove", "--window", String(id), String(p.x), String(p.y), "sleep", "0.4", "click", "1", "sleep", "0.2"]);
const bild = (id, name) => bildSichern(id, join(artefakte, name));

test("Zwei Spieler: Anfrage, Annehmen in der Schublade, Chat in beide Richtungen", async () => {
  await umgebung.standin(build);
  await spielerAnlegen("http://127.0.0.1:47810");
  umgebung.sitzung(KIRA.sitzung);
  const { kind, haupt, breite, hoehe } = await umgebung.launcher(build);
  const punkte = await messen(breite, hoehe);
  const { fokusAbwarten, klickenBis } = fensterLeser(umgebung, kind.pid, haupt, "freunde");

  // Kira's page is in: her chip loaded her friends and her long poll waits.
  await warten("Kiras Warten", async () => (await protokoll("/chat/warten")).some((e) => e.kopf.authorization === "Bearer " + KIRA.sitzung), 60000);

  // Kira opens her drawer on the add tab and accepts Tamsin (the first click on an empty
  // spot gives the window the focus).
  klick(haupt, { x: 760, y: 420 });
  const annehmen = (e) => e.rolle === "push button" && heisst(e, "Annehmen");
  await klickenBis("Schublade", punkte.chip, (e) => e.rolle === "push button" && heisst(e, "Hinzufügen"));
  await klickenBis("Anfrage von Tamsin", punkte.hinzu, annehmen);
  bild(haupt, "freunde-schublade.png");
  await warten("angenommen", async () => {
    if ((await vonSpieler(KIRA, "/freunde/annehmen")).length) return true;
    klick(haupt, punkte.annehmen);
    return warten("Annahme gesendet", async () => (await vonSpieler(KIRA, "/freunde/annehmen")).length > 0, 5000).catch(() => false);
  }, 60000);
  const [annahme] = await vonSpieler(KIRA, "/freunde/annehmen");
  assert.deepEqual(JSON.parse(annahme.koerper), { id: TAMSIN.id });
  const beiTamsin = await alsTamsin("GET", "/freunde");
  assert.deepEqual(beiTamsin.freunde.map((f) => [f.id, f.name]), [[KIRA.id, KIRA.name]]);
  assert.deepEqual(beiTamsin.ausgehend, []);

  // Kira writes to Tamsin: the chats tab, Tamsin's row, the message field has the focus.
  const seit = (await alsTamsin("GET", "/chats")).chats.length;
  assert.equal(seit, 0);
  const fadenGeladen = async () => (await protokoll("/chat")).some((e) => e.kopf.authorization === "Bearer " + KIRA.sitzung && e.query.mit === TAMSIN.id);
  await klickenBis("Chats", punkte.chats, (e) => heisst(e, "Tamsin"));
  await warten("Faden geladen", async () => {
    if (await fadenGeladen()) return true;
    klick(haupt, punkte.tamsin);
    return warten("Faden gefragt", fadenGeladen, 5000).catch(() => false);
  }, 60000);
  // The thread puts the cursor into its message field.
  await fokusAbwarten("Nachrichtenfeld", (e) => e.rolle === "entry" && gross(e.name).includes(gross("Tamsin")));
  const text = "Hallo Tamsin, treffen wir uns am Hafen?";
  ausfuehren("xdotool", ["type", "--window", String(haupt), "--delay", "30", text]);
  ausfuehren("xdotool", ["key", "--window", String(haupt), "Return"]);
  const [gesendet] = await warten("gesendet", async () => {
    const l = await vonSpieler(KIRA, "/chat/senden");
    return l.length && l;
  }, 20000);
  assert.deepEqual(JSON.parse(gesendet.koerper), { mit: TAMSIN.id, text });
  // Tamsin's own long poll brings it.
  const angekommen = await alsTamsin("GET", "/chat/warten?seit=0");
  assert.deepEqual(angekommen.neu.map((n) => [n.mit, n.von_mir, n.text]), [[KIRA.id, false, text]]);

  // Tamsin answers; Kira's open thread takes it from her long poll and marks it read.
  const gelesenVorher = (await vonSpieler(KIRA, "/chat/gelesen")).length;
  const antwort = await alsTamsin("POST", "/chat/senden", { mit: KIRA.id, text: "Gern! Ich bringe die Sternkarten <mit>." });
  assert.equal(antwort.ok, true);
  await warten("bei Kira gelesen", async () => {
    const l = await vonSpieler(KIRA, "/chat/gelesen");
    return l.length > gelesenVorher && l.slice(gelesenVorher).some((e) => JSON.parse(e.koerper).mit === TAMSIN.id);
  }, 40000);
  const chats = await alsTamsin("GET", "/chats");
  assert.equal(chats.chats[0].letzte.text, "Gern! Ich bringe die Sternkarten <mit>.");
  await schlafen(1500);
  bild(haupt, "freunde-chat.png");
});
