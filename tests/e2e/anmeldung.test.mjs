// The demo's sign-in in the real window: the demo build (the real page) with the stand-in
// services on 127.0.0.1:47810 as scripts/run starts them. A click on "Mit Discord
// anmelden" opens the stand-in's sign-in page in the (recorded) browser; approving the
// code there signs the launcher in. The Discord player then sets e-mail and password
// once, confirms the mailed code and links Steam in the browser, and the gate ends on
// its last page. What the window's page has focused is read through the accessibility
// interface: the keys are typed once the field they belong to has the focus.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, existsSync, statSync } from "node:fs";
import { join, resolve } from "node:path";
import { createHash } from "node:crypto";
import { schlafen, warten, fensterUmgebung, fensterLeser, heisst, ausfuehren, bildSichern } from "./hilfe.mjs";
import { dienste, seiteOeffnen } from "../ui/hilfe.mjs";

const build = resolve(process.env.ZN_DEMO_BUILD || "build/demo");
const artefakte = resolve("test-artefakte");
mkdirSync(artefakte, { recursive: true });

// The launcher's home with the recording opener, on a session bus of its own.
const u = fensterUmgebung("anmeldung", {}, { zugang: true });
const { datenordner, gemessen, geoeffnet } = u;

const dienstUrsprung = "http://127.0.0.1:47810";
const protokoll = async (pfad) => (await fetch(dienstUrsprung + "/_protokoll?pfad=" + encodeURIComponent(pfad))).json();
const formular = (url, koerper) =>
  fetch(url, { method: "POST", headers: { "Content-Type": "application/x-www-form-urlencoded" }, body: koerper });
const anmeldeCode = /\/launcher\/anmelden\?code=([0-9a-f]{64})$/;
const seite = (name) => '#fenster .tor[data-seite="' + name + '"] .tor-seite:not(.geht) ';
const ZIELE = {
  discord: seite("anmelden") + 'button[data-aktion="discord-alt"]',
  steam: seite("steam") + 'button[data-aktion="steam-start"]',
};
const EMAIL = "nova@zenaris.test";
const PASSWORT = "sternenstaub-42";

// Where the gate's controls lie in a page of that size: the same page and the same steps
// in headless Chromium through the bridge, without the entrance transitions (their end
// is the same place). Answers the centre of each control of ZIELE.
async function messen(breite, hoehe) {
  const d = await dienste();
  gemessen.push(d);
  const s = await seiteOeffnen(d.ursprung, { groesse: { width: breite, height: hoehe }, reduzierteBewegung: true });
  const punkte = {};
  const mitte = async (name) => {
    const ziel = s.seite.locator(ZIELE[name]);
    await ziel.waitFor({ state: "visible", timeout: 30000 });
    const k = await ziel.boundingBox();
    punkte[name] = { x: Math.round(k.x + k.width / 2), y: Math.round(k.y + k.height / 2) };
    return ziel;
  };
  await (await mitte("discord")).click();
  const oeffner = join(d.daten, "geoeffnet.txt");
  const code = await warten("Anmeldeseite (Messung)", () =>
    existsSync(oeffner) && readFileSync(oeffner, "utf8").match(/code=([0-9a-f]{64})/)?.[1]);
  assert.equal((await formular(d.standin + "/launcher/anmelden", "code=" + code)).status, 200);
  await s.seite.fill(seite("festlegen") + 'input[name="email"]', EMAIL);
  await s.seite.fill(seite("festlegen") + 'input[name="passwort"]', PASSWORT);
  await s.seite.check(seite("festlegen") + '[data-feld="volljaehrig"] input');
  await s.seite.check(seite("festlegen") + '[data-feld="datenschutz"] input');
  await s.seite.click(seite("festlegen") + 'button[data-aktion="festlegen"]');
  await s.seite.locator(seite("code") + ".tor-code input").first().click({ timeout: 30000 });
  await s.seite.keyboard.type("123456");
  await mitte("steam");
  await s.schliessen();
  return punkte;
}

// Clicks a point of the real window until the recording opener got an address that
// matches; a click before the control is in place is repeated.
async function klickenBisGeoeffnet(id, punkt, muster, vorher) {
  return warten("Adresse im Browser: " + muster, async () => {
    ausfuehren("xdotool", ["mousemove", "--window", String(id), String(punkt.x), String(punkt.y), "click", "1"]);
    for (let i = 0; i < 30; i++) {
      const neu = geoeffnet().slice(vorher).find((a) => muster.test(a));
      if (neu) return neu;
      await schlafen(100);
    }
    return null;
  }, 90000);
}
// Typed keys get a pause each: a busy web view lost the last key of a fast burst.
const tippen = (art, ...args) => ausfuehren("xdotool", art === "type" ? ["type", "--delay", "60", ...args] : [art, ...args]);
// The requests the stand-in received on a path with that method (and that bearer token,
// when given); null while there are none. The log lists a request when it arrives and
// adds its body once its route has read it: `mitKoerper` waits for the body too.
async function angekommen(pfad, methode, token, { mitKoerper = false } = {}) {
  const liste = (await protokoll(pfad)).filter(
    (e) => e.methode === methode && (token === undefined || e.kopf.authorization === "Bearer " + token) &&
      (!mitKoerper || typeof e.koerper === "string"));
  return liste.length ? liste : null;
}

test("Demo: Anmeldung mit Discord im Browser, E-Mail festlegen, Steam verknüpfen", async () => {
  await u.standin(build);
  const { kind, haupt, breite, hoehe } = await u.launcher(build);
  const punkte = await messen(breite, hoehe);
  const fensterSeite = fensterLeser(u, kind.pid, haupt, "anmeldung");
  // Waits until the field with this label has the keyboard focus in the window's page.
  const fokusAbwarten = (beschriftung) =>
    fensterSeite.fokusAbwarten("Fokus im Feld " + beschriftung, (e) => e.rolle === "entry" && heisst(e, beschriftung));

  // The page loads in the window and the gate opens by itself (nobody is signed in).
  await warten("Seite im Fenster", async () => (await protokoll("/api/launcher/news")).length > 0);
  const adresse = await klickenBisGeoeffnet(haupt, punkte.discord, anmeldeCode, 0);
  assert.match(adresse, /^http:\/\/127\.0\.0\.1:47810\/launcher\/anmelden\?code=[0-9a-f]{64}$/);
  const code = adresse.match(anmeldeCode)[1];
  assert.deepEqual(geoeffnet().filter((a) => anmeldeCode.test(a)), [adresse], "genau eine Anmeldung gestartet");

  // The player approves the code in the browser.
  assert.equal((await formular(dienstUrsprung + "/launcher/anmelden", "code=" + code)).status, 200);

  // The launcher collects the session and keeps it to itself.
  const sitzungDatei = join(datenordner, "sitzung.txt");
  await warten("sitzung.txt", () => existsSync(sitzungDatei));
  assert.equal(statSync(sitzungDatei).mode & 0o777, 0o600);
  const sitzung = readFileSync(sitzungDatei, "utf8").trim();
  assert.match(sitzung, /^[A-Za-z0-9_-]{30,80}$/);

  // The poll sent the secret of this code; then the gate read the profile and the
  // account duties with the new session.
  const polls = await protokoll("/api/launcher/anmeldung");
  assert.ok(polls.length >= 1);
  const geheimnis = JSON.parse(polls.at(-1).koerper).geheimnis;
  assert.equal(createHash("sha256").update(geheimnis).digest("hex"), code);
  await warten("Profil mit der Sitzung", () => angekommen("/api/launcher/me", "GET", sitzung));
  await warten("Kontopflichten mit der Sitzung", () => angekommen("/api/oeffentlich/konto/pflicht", "GET", sitzung));

  // The player sets e-mail and password once (the gate focuses the empty e-mail field;
  // Enter in a field presses the page's button), then enters the mailed code.
  await fokusAbwarten("E-Mail");
  tippen("type", EMAIL);
  tippen("key", "Tab");
  tippen("type", PASSWORT);
  // The two boxes are ticked through the accessibility interface: a click at their place
  // could come while the page's items still move in.
  const kaesten = fensterSeite.baum().filter((e) => e.rolle === "check box" && e.sichtbar);
  assert.equal(kaesten.length, 2, JSON.stringify(kaesten));
  for (const k of kaesten) assert.ok(u.druecken(kind.pid, k), "Kasten " + k.name);
  tippen("key", "Return");
  const [festlegen] = await warten("E-Mail festgelegt", () => angekommen("/api/oeffentlich/konto/festlegen", "POST", sitzung, { mitKoerper: true }));
  assert.deepEqual(
    (({ name, email, passwort, volljaehrig, datenschutz }) => ({ name, email, passwort, volljaehrig, datenschutz }))(
      JSON.parse(festlegen.koerper)),
    { name: "Nova", email: EMAIL, passwort: PASSWORT, volljaehrig: true, datenschutz: true });
  // The code page focuses its first box.
  await fokusAbwarten("Ziffer 1");
  tippen("type", "123456");
  const [bestaetigen] = await warten("Code bestätigt", () => angekommen("/api/oeffentlich/konto/bestaetigen", "POST", undefined, { mitKoerper: true }));
  assert.equal(JSON.parse(bestaetigen.koerper).code, "123456");
  // The confirmation signs in by e-mail: the account token and a new session, both private.
  const kontoDatei = join(datenordner, "konto.txt");
  await warten("konto.txt", () => existsSync(kontoDatei));
  assert.equal(statSync(kontoDatei).mode & 0o777, 0o600);
  const kontotoken = readFileSync(kontoDatei, "utf8").trim();
  const neueSitzung = await warten("neue Sitzung", () => {
    const t = readFileSync(sitzungDatei, "utf8").trim();
    return t !== sitzung && t;
  });

  // Steam is not linked yet: the gate asks for it, the player approves in the browser.
  const vorher = geoeffnet().length;
  const steam = await klickenBisGeoeffnet(haupt, punkte.steam, /^http:\/\/127\.0\.0\.1:47810\/launcher\/steam$/, vorher);
  assert.equal((await angekommen("/api/launcher/steam", "POST", neueSitzung))?.length, 1);
  assert.equal((await formular(steam, "")).status, 200);
  await warten("Steam geprüft", () => angekommen("/api/launcher/pruefen", "POST", neueSitzung));
  const ich = await fetch(dienstUrsprung + "/api/oeffentlich/konto/ich", { headers: { Authorization: "Bearer " + kontotoken } });
  assert.equal((await ich.json()).konto.schritt, "fertig");

  // No token and no secret reaches the launcher's log.
  const logDatei = join(datenordner, "launcher.log");
  const log = existsSync(logDatei) ? readFileSync(logDatei, "utf8") : "";
  for (const [was, geheim] of Object.entries({ sitzung, neueSitzung, kontotoken, geheimnis })) {
    assert.ok(!log.includes(geheim), was + " im Log");
  }

  // A picture of the window on the gate's last page.
  await schlafen(2500);
  bildSichern(haupt, join(artefakte, "anmeldung-fenster.png"));
});
