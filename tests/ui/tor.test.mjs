// The login gate in headless Chromium through the bridge against the stand-in services:
// the start decision, the e-mail sign-in with two-factor and emergency codes, a new
// account from the first page to the launcher, the older Discord sign-in in the browser,
// the password reset, the browser waits and what the page shows of the services' texts.
import { test, before, after, afterEach } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { dienste, seiteOeffnen, browserBeenden, datenordner, sitzungAblegen, warten } from "./hilfe.mjs";

const KONTO = "/api/oeffentlich/konto";
const DEMO = { email: "demo@zenaris.test", passwort: "zenaris-demo-1" };

let d;
before(async () => {
  d = await dienste();
});
after(async () => {
  await browserBeenden();
  d?.beenden();
});
// Scripted answers that a test left unused must not reach the next one.
afterEach(async () => {
  await fetch(d.standin + "/_steuerung/zuruecksetzen", { method: "POST" });
});

// ---------------------------------------------------------------- helpers

const datei = (name) => path.join(datenordner(d.daten), name);
function dateienSetzen({ sitzung = false, konto = false } = {}) {
  fs.rmSync(datei("sitzung.txt"), { force: true });
  fs.rmSync(datei("konto.txt"), { force: true });
  if (sitzung) sitzungAblegen(d.daten);
  if (konto) fs.writeFileSync(datei("konto.txt"), "zk_" + "b".repeat(40), { mode: 0o600 });
}

async function steuern(regel) {
  const r = await fetch(d.standin + "/_steuerung", { method: "POST", body: JSON.stringify(regel) });
  assert.equal(r.status, 204);
}
const antwortSkripten = (pfad, status, koerper, anzahl = 1) => steuern({ pfad, status, koerper: JSON.stringify(koerper), anzahl });

async function protokoll(pfad) {
  return (await fetch(d.standin + "/_protokoll?pfad=" + encodeURIComponent(pfad))).json();
}
const koerperVon = async (pfad) => (await protokoll(pfad)).map((e) => JSON.parse(e.koerper || "{}"));

// Addresses the launcher gave to the system's opener.
const geoeffnet = () => (fs.existsSync(path.join(d.daten, "geoeffnet.txt")) ? fs.readFileSync(path.join(d.daten, "geoeffnet.txt"), "utf8").split("\n").filter(Boolean) : []);


// An address the opener got after `vorher` addresses, matching the pattern.
const neueAdresse = (vorher, muster) => warten("Adresse " + muster, () => geoeffnet().slice(vorher).find((a) => muster.test(a)));

// The browser of the player: approves what the launcher opened.
const bestaetigen = (pfad, felder) =>
  fetch(d.standin + pfad, { method: "POST", headers: { "Content-Type": "application/x-www-form-urlencoded" }, body: new URLSearchParams(felder) });

const oeffnen = (optionen = {}) => seiteOeffnen(d.ursprung, { reduzierteBewegung: true, groesse: { width: 720, height: 405 }, ...optionen });

const aktuell = (s) => s.seite.locator(".tor-seite:not(.geht)");
const aufSeite = (s, name, ms = 15000) => s.seite.waitForSelector('.tor-seite.kommt[data-seite="' + name + '"]:not(.geht)', { timeout: ms });
const fehlerText = (s) => aktuell(s).locator(".tor-fehler").textContent();
const markiert = (s) => aktuell(s).locator(".falsch").evaluateAll((l) => l.map((e) => e.dataset.feld));
const fuellen = async (s, werte) => {
  for (const [name, wert] of Object.entries(werte)) await aktuell(s).locator('input[name="' + name + '"]').fill(wert);
};
const ankreuzen = (s, name) => aktuell(s).locator('input[name="' + name + '"]').check();
const aktion = (s, name) => aktuell(s).locator('[data-aktion="' + name + '"]').click();
const schrittleiste = (s) =>
  s.seite.$$eval(".tor-schritt", (l) => l.map((e) => [e.querySelector("i").textContent, e.querySelector("span").textContent, e.classList[1]]));

// Pastes a text into a code box as the clipboard would.
// Pastes into box `nr`; gives what the boxes hold right after the paste (the page may
// have sent the code and moved on by the time a later read comes).
const einfuegen = (s, nr, text) =>
  aktuell(s).locator(".tor-code input").nth(nr).evaluate((el, t) => {
    const dt = new DataTransfer();
    dt.setData("text", t);
    el.dispatchEvent(new ClipboardEvent("paste", { clipboardData: dt, bubbles: true, cancelable: true }));
    return [...el.closest(".tor-code").querySelectorAll("input")].map((i) => i.value).join("");
  }, text);
const kaestenWerte = (s) => aktuell(s).locator(".tor-code input").evaluateAll((l) => l.map((i) => i.value).join(""));

// Every text the wait boxes show, in order; under reduced motion a "Verknüpft" may last
// only until the next page is drawn.
const warteTexte = (s) =>
  s.seite.evaluate(() => {
    window.__warten = [];
    new MutationObserver(() => {
      for (const el of document.querySelectorAll(".tor-warten-text")) {
        const t = el.textContent;
        if (t && window.__warten.at(-1) !== t) window.__warten.push(t);
      }
    }).observe(document.querySelector(".tor"), { subtree: true, childList: true, characterData: true });
  });
const warteTextGesehen = (s, text) => warten(text, () => s.seite.evaluate((t) => window.__warten.includes(t), text));

// Signs the demo account in while the service asks for a second factor.
async function zweiFaktorVerlangt(s) {
  await antwortSkripten(KONTO + "/anmelden", 200, { ok: true, zweiFaktor: true });
  await fuellen(s, { email: DEMO.email, passwort: DEMO.passwort });
  await aktion(s, "anmelden");
  await aufSeite(s, "zweifaktor");
}

let laufendeNr = 0;
const eindeutig = (vor) => vor + "_" + process.pid + "_" + ++laufendeNr;

// ---------------------------------------------------------------- start decision

test("Startentscheidung: ohne Sitzung, offene Pflicht, Pflicht-Fehler, Konto im Discord-Schritt", async () => {
  // Nobody signed in: the gate opens on the sign-in page and hides the launcher.
  dateienSetzen();
  let s = await oeffnen();
  try {
    await aufSeite(s, "anmelden");
    const z = await s.seite.evaluate(() => ({
      offen: document.getElementById("fenster").classList.contains("tor-offen"),
      links: getComputedStyle(document.querySelector(".spalte-links")).visibility,
      ansichten: getComputedStyle(document.querySelector(".ansichten")).visibility,
      leiste: document.querySelector(".tor-schritte").hidden,
      kopf: document.querySelector(".tor-seite .tor-kopf").textContent,
    }));
    assert.deepEqual(z, { offen: true, links: "hidden", ansichten: "hidden", leiste: true, kopf: "Willkommenzurück" });
  } finally {
    await s.schliessen();
  }

  // Signed in with an open duty: e-mail and password are set first, greeted by the Discord name.
  dateienSetzen({ sitzung: true });
  await antwortSkripten(KONTO + "/pflicht", 200, { ok: true, emailNoetig: true, datenschutz: { url: "https://zenaris.test/datenschutz-neu" } });
  s = await oeffnen();
  try {
    await aufSeite(s, "festlegen");
    assert.equal(await aktuell(s).locator(".tor-unter").textContent(), "Hallo Nova! Leg einmalig Name, E-Mail und Passwort fest. Danach meldest du dich damit an, Discord bleibt verknüpft.");
    assert.equal(await aktuell(s).locator('input[name="name"]').inputValue(), "Nova");
    assert.deepEqual(await schrittleiste(s), [["✓", "Discord", "erledigt"], ["2", "E-Mail", "jetzt"], ["3", "Code", "spaeter"], ["4", "Fertig", "spaeter"]]);
    // The privacy link opens the address the service named.
    await aktuell(s).locator("[data-extern]").click();
    await warten("oeffnen", () => s.aufrufe.find((a) => a.name === "oeffnen"));
    assert.deepEqual(s.aufrufeVon("oeffnen").map((a) => a.args.url), ["https://zenaris.test/datenschutz-neu"]);
  } finally {
    await s.schliessen();
  }

  // A failing duty check never locks anybody out.
  await antwortSkripten(KONTO + "/pflicht", 500, { ok: false });
  s = await oeffnen();
  try {
    await warten("pflicht gefragt", () => s.aufrufe.find((a) => a.name === "konto" && a.args.pfad === "/pflicht"));
    await warten("Profil geladen", async () => (await s.seite.locator(".profil-name").textContent()) === "Nova");
    assert.equal(await s.seite.evaluate(() => document.getElementById("fenster").classList.contains("tor-offen")), false);
    assert.equal(await s.seite.locator(".tor-seite").count(), 0);
  } finally {
    await s.schliessen();
  }

  // An account token whose account still lacks Discord opens on the Discord page; any
  // other step opens on the sign-in page.
  for (const [schritt, seite] of [["discord", "discord"], ["steam", "anmelden"]]) {
    dateienSetzen({ konto: true });
    await antwortSkripten(KONTO + "/ich", 200, { ok: true, konto: { schritt } });
    s = await oeffnen();
    try {
      await aufSeite(s, seite);
      if (seite === "discord") {
        assert.match(await aktuell(s).locator(".tor-unter").textContent(), /^Pflicht für ZENARIS/);
        assert.deepEqual((await schrittleiste(s)).map((x) => x[2]), ["erledigt", "erledigt", "jetzt", "spaeter", "spaeter"]);
        assert.equal(await aktuell(s).locator("[data-aktion]").first().getAttribute("data-aktion"), "discord-start");
      }
    } finally {
      await s.schliessen();
    }
  }
});

// ---------------------------------------------------------------- e-mail sign-in

test("E-Mail-Anmeldung: Prüfungen, falsches Passwort, 429, Erfolg und Einstieg in den Launcher", async () => {
  dateienSetzen();
  const s = await oeffnen();
  const antworten = [];
  s.seite.on("response", (r) => {
    if (r.url().endsWith("/invoke")) antworten.push(r.text().catch(() => ""));
  });
  try {
    await aufSeite(s, "anmelden");
    await aktion(s, "anmelden");
    assert.equal(await fehlerText(s), "Bitte eine gültige E-Mail-Adresse eingeben.");
    assert.deepEqual(await markiert(s), ["email"]);
    await fuellen(s, { email: DEMO.email });
    await aktion(s, "anmelden");
    assert.equal(await fehlerText(s), "Bitte dein Passwort eingeben.");
    assert.deepEqual(await markiert(s), ["passwort"]);

    // The service's own words; the password is cleared and marked.
    await fuellen(s, { passwort: "falsch-falsch" });
    await aktion(s, "anmelden");
    await warten("401", async () => (await fehlerText(s)) === "E-Mail oder Passwort stimmt nicht.");
    assert.equal(await aktuell(s).locator('input[name="passwort"]').inputValue(), "");
    assert.deepEqual(await markiert(s), ["passwort"]);

    await antwortSkripten(KONTO + "/anmelden", 429, { ok: false });
    await fuellen(s, { passwort: DEMO.passwort });
    await aktion(s, "anmelden");
    await warten("429", async () => (await fehlerText(s)) === "Zu viele Anfragen. Versuch es in 7 Sekunden noch einmal.");
    assert.deepEqual(await markiert(s), []);

    // Enter in a field presses the page's first button.
    await fuellen(s, { passwort: DEMO.passwort });
    await aktuell(s).locator('input[name="passwort"]').press("Enter");
    await aufSeite(s, "fertig");
    assert.equal(await aktuell(s).locator(".tor-unter").textContent(), "Schön, dass du wieder da bist.");
    const gesendet = (await koerperVon(KONTO + "/anmelden")).at(-1);
    assert.equal(gesendet.email, DEMO.email);
    assert.match(gesendet.geraet, /^Launcher · .+/);
    assert.ok(gesendet.geraet.length <= 60);
    // The tokens stay with the launcher: stored in files, in no answer the page got.
    const tokens = ["sitzung.txt", "konto.txt"].map((n) => fs.readFileSync(datei(n), "utf8").trim());
    assert.ok(tokens.every((t) => t.length >= 20));
    const gesehen = (await Promise.all(antworten)).join("\n");
    assert.match(gesehen, /"launcherToken":true/);
    for (const t of tokens) assert.ok(!gesehen.includes(t));

    await aktion(s, "einsteigen");
    await warten("Tor zu", () => s.seite.evaluate(() => !document.getElementById("fenster").classList.contains("tor-offen")));
    await warten("Profil", async () => (await s.seite.locator(".profil-name").textContent()) === "Nova");
    assert.equal(await s.seite.locator(".tor-seite").count(), 0);
    assert.equal(await s.seite.evaluate(() => getComputedStyle(document.querySelector(".spalte-links")).visibility), "visible");
    assert.equal(await s.seite.locator('.nav-knopf[aria-current="page"]').getAttribute("data-ziel"), "start");
  } finally {
    await s.schliessen();
  }
});

test("Zwei-Faktor: Einfügen füllt sechs Kästen und sendet einmal mit Passwort; ‹ Zurück löscht das Passwort", async () => {
  dateienSetzen();
  const s = await oeffnen();
  try {
    await aufSeite(s, "anmelden");
    await zweiFaktorVerlangt(s);
    assert.equal(await aktuell(s).locator(".tor-unter").textContent(), "Gib den 6-stelligen Code aus deiner Authenticator-App ein.");
    const vorher = (await protokoll(KONTO + "/anmelden")).length;
    assert.equal(await einfuegen(s, 2, " 1 2-3 4\t5 6 "), "123456");
    await aufSeite(s, "fertig");
    const neu = (await koerperVon(KONTO + "/anmelden")).slice(vorher);
    assert.equal(neu.length, 1);
    assert.deepEqual([neu[0].email, neu[0].passwort, neu[0].code], [DEMO.email, DEMO.passwort, "123456"]);

    // Back to the sign-in page clears the password that was kept for the code.
    await s.seite.evaluate(() => window.ZN_V2.tor("anmelden", "anmelden"));
    await aufSeite(s, "anmelden");
    await zweiFaktorVerlangt(s);
    await aktuell(s).locator('[data-geh="anmelden"]').click();
    await aufSeite(s, "anmelden");
    await s.seite.evaluate(() => window.ZN_V2.tor("zweifaktor", "anmelden"));
    await aufSeite(s, "zweifaktor");
    await aktuell(s).locator(".tor-code input").first().focus();
    await s.seite.keyboard.type("654321");
    await warten("Fehler", async () => (await fehlerText(s)) === "E-Mail oder Passwort stimmt nicht.");
    assert.equal((await koerperVon(KONTO + "/anmelden")).at(-1).passwort, "");
    // A refused code empties the boxes and puts the cursor into the first.
    assert.equal(await kaestenWerte(s), "");
    assert.equal(await s.seite.evaluate(() => document.activeElement === document.querySelector(".tor-seite:not(.geht) .tor-code input")), true);
  } finally {
    await s.schliessen();
  }
});

test("Notfallcode: Umschalten, Prüfung, Großschreibung", async () => {
  dateienSetzen();
  const s = await oeffnen();
  try {
    await aufSeite(s, "anmelden");
    await zweiFaktorVerlangt(s);
    await aktion(s, "notfall-umschalten");
    await warten("Notfallfeld", () => aktuell(s).locator('input[name="notfall"]').count());
    assert.equal(await aktuell(s).locator(".tor-unter").textContent(), "Gib einen deiner Notfallcodes ein (10 Zeichen). Jeder gilt nur einmal.");
    assert.equal(await aktuell(s).locator('[data-aktion="notfall-umschalten"]').textContent(), "App-Code verwenden");
    await fuellen(s, { notfall: "XYZ" });
    await aktion(s, "notfall");
    assert.equal(await fehlerText(s), "Ein Notfallcode hat 10 Zeichen (0–9, A–F).");
    assert.deepEqual(await markiert(s), ["notfall"]);
    await fuellen(s, { notfall: "a1b2c3d4e5" });
    await aktion(s, "notfall");
    await aufSeite(s, "fertig");
    const gesendet = (await koerperVon(KONTO + "/anmelden")).at(-1);
    assert.deepEqual([gesendet.code, gesendet.passwort], ["A1B2C3D4E5", DEMO.passwort]);
  } finally {
    await s.schliessen();
  }
});

// ---------------------------------------------------------------- new account

test("Neues Konto: Prüfungen der Reihe nach, Code, Discord und Steam im Browser, Einstieg", async () => {
  dateienSetzen();
  const name = eindeutig("Neu").slice(0, 24);
  const email = name.toLowerCase() + "@zenaris.test";
  const s = await oeffnen();
  try {
    await aufSeite(s, "anmelden");
    await aktuell(s).locator('[data-geh="registrieren"]').click();
    await aufSeite(s, "registrieren");
    assert.deepEqual((await schrittleiste(s)).map((x) => x[1]), ["Konto", "Code", "Discord", "Steam", "Fertig"]);

    const schritte = [
      [{ name: "ab" }, "Der Anzeigename braucht 3–24 Zeichen: Buchstaben ohne Umlaute, Ziffern, Punkt, Bindestrich oder Unterstrich, keine Leerzeichen.", "name"],
      [{ name, email: "kein-at.de" }, "Bitte eine gültige E-Mail-Adresse eingeben.", "email"],
      [{ email, passwort: "kurz" }, "Das Passwort braucht mindestens 10 Zeichen.", "passwort"],
      [{ passwort: "Abcdefgh1!" }, "ZENARIS ist erst ab 18 Jahren.", "volljaehrig"],
      ["volljaehrig", "Bitte bestätige, dass du die Datenschutzerklärung gelesen hast.", "datenschutz"],
    ];
    for (const [eingabe, text, feld] of schritte) {
      if (typeof eingabe === "string") await ankreuzen(s, eingabe);
      else await fuellen(s, eingabe);
      await aktion(s, "registrieren");
      assert.equal(await fehlerText(s), text);
      assert.deepEqual(await markiert(s), [feld]);
    }
    assert.deepEqual(await aktuell(s).locator(".tor-staerke").evaluate((e) => [e.dataset.stufe, e.dataset.farbe]), ["4", "gruen"]);
    await ankreuzen(s, "datenschutz");
    await aktion(s, "registrieren");

    await aufSeite(s, "code");
    assert.equal(await aktuell(s).locator(".tor-unter b").textContent(), email[0] + "•••" + name.toLowerCase().at(-1) + "@zenaris.test");
    // Locked with a remaining time; the count itself runs on a clock of its own below.
    const neuSenden = aktuell(s).locator('[data-aktion="code-neu"]');
    assert.match(await neuSenden.textContent(), /^Code neu senden \(\d+ s\)$/);
    assert.equal(await neuSenden.isDisabled(), true);
    assert.equal(await aktuell(s).locator('[data-geh]').getAttribute("data-geh"), "registrieren");

    // A wrong code shakes and empties the boxes; a pasted right one submits once.
    await aktuell(s).locator(".tor-code input").first().focus();
    await s.seite.keyboard.type("999999");
    await warten("falscher Code", async () => (await fehlerText(s)) === "Der Code stimmt nicht.");
    assert.equal(await kaestenWerte(s), "");
    const vorher = (await protokoll(KONTO + "/bestaetigen")).length;
    await einfuegen(s, 4, "Code: 12-34 56");
    await aufSeite(s, "discord");
    assert.equal((await protokoll(KONTO + "/bestaetigen")).length, vorher + 1);
    assert.deepEqual(await schrittleiste(s), [["✓", "Konto", "erledigt"], ["✓", "Code", "erledigt"], ["3", "Discord", "jetzt"], ["4", "Steam", "spaeter"], ["5", "Fertig", "spaeter"]]);
    assert.equal(await aktuell(s).locator(".tor-fuss span").first().textContent(), "Schritt 3 von 5");

    // Discord: the service's sign-in opens in the browser; approving it there goes on.
    await warteTexte(s);
    let n = geoeffnet().length;
    await aktion(s, "discord-start");
    const discord = await neueAdresse(n, /\/konto\/discord\?id=/);
    await warteTextGesehen(s, "Melde dich dort bei Discord an. Danach geht es hier von selbst weiter.");
    await bestaetigen("/konto/discord", { id: new URL(discord).searchParams.get("id") });
    await warteTextGesehen(s, "Discord verknüpft");
    await aufSeite(s, "steam");

    n = geoeffnet().length;
    await aktion(s, "steam-start");
    const steam = await neueAdresse(n, /\/launcher\/steam\?id=/);
    await bestaetigen("/launcher/steam", { id: new URL(steam).searchParams.get("id") });
    // The new account is a player of its own, with its own Steam.
    await warteTextGesehen(s, name + "_steam · Steam");
    await aufSeite(s, "fertig");
    assert.equal(await aktuell(s).locator(".tor-unter").textContent(), "Konto, Discord und Steam sind verknüpft. Als Nächstes: Bewerbung schreiben und die Spielinhalte laden.");
    assert.deepEqual((await schrittleiste(s)).map((x) => x[2]), ["erledigt", "erledigt", "erledigt", "erledigt", "jetzt"]);
    await aktion(s, "einsteigen");
    await warten("Tor zu", () => s.seite.evaluate(() => !document.getElementById("fenster").classList.contains("tor-offen")));
  } finally {
    await s.schliessen();
  }
});

// A page focuses its first empty field a moment after it appears; a player who already
// clicked into another field keeps typing there.
test("Verzögerter Fokus: erstes leeres Feld, aber nicht weg aus dem Feld des Spielers", async () => {
  dateienSetzen();
  // The page's timers run only when the test moves its clock: the focus comes after the
  // player's click however long that click took.
  const s = await oeffnen({ uhr: true });
  const nachDemFokus = () => s.seite.clock.runFor(700);
  const fokus = () => s.seite.evaluate(() => document.activeElement?.name ?? null);
  const werte = () => aktuell(s).locator("input:not([type=checkbox])").evaluateAll((l) => Object.fromEntries(l.map((i) => [i.name, i.value])));
  try {
    await aufSeite(s, "anmelden");
    await s.seite.evaluate(() => window.ZN_V2.tor("registrieren", "neu"));
    await aufSeite(s, "registrieren");
    await nachDemFokus();
    assert.equal(await fokus(), "name");

    await s.seite.evaluate(() => window.ZN_V2.tor("registrieren", "neu"));
    await aufSeite(s, "registrieren");
    await aktuell(s).locator('input[name="email"]').click();
    await nachDemFokus();
    await s.seite.keyboard.type("spieler@zenaris.test");
    assert.equal(await fokus(), "email");
    assert.deepEqual(await werte(), { name: "", email: "spieler@zenaris.test", passwort: "" });
  } finally {
    await s.schliessen();
  }
});

// ---------------------------------------------------------------- older Discord accounts

test("Ältere Discord-Anmeldung: Code im Browser bestätigen, dann E-Mail und Passwort festlegen", async () => {
  dateienSetzen();
  const s = await oeffnen();
  try {
    await aufSeite(s, "anmelden");
    await warteTexte(s);
    const n = geoeffnet().length;
    await aktion(s, "discord-alt");
    await aufSeite(s, "discord");
    assert.deepEqual((await schrittleiste(s)).map((x) => x[1]), ["Discord", "E-Mail", "Code", "Fertig"]);
    assert.equal(await aktuell(s).locator(".tor-fuss span").first().textContent(), "Bestehendes Konto");
    const adresse = await neueAdresse(n, /\/launcher\/anmelden\?code=[0-9a-f]{64}$/);
    const challenge = new URL(adresse).searchParams.get("code");
    await warten("Code im Launcher", async () => (await aktuell(s).locator(".tor-einmalcode").count()) > 0);
    assert.equal(await aktuell(s).locator(".tor-einmalcode").textContent(), challenge.slice(0, 6));
    assert.equal(await aktuell(s).locator('[data-aktion="discord-alt-start"]').textContent(), "Im Browser bestätigen …");

    await antwortSkripten(KONTO + "/pflicht", 200, { ok: true, emailNoetig: true, datenschutz: { url: "javascript:alert(1)" } });
    await bestaetigen("/launcher/anmelden", { code: challenge });
    await warteTextGesehen(s, "Nova · Discord");
    await aufSeite(s, "festlegen");
    assert.ok(fs.existsSync(datei("sitzung.txt")));
    // Only a web address replaces the privacy link.
    await aktuell(s).locator("[data-extern]").click();
    await warten("oeffnen", () => s.aufrufe.find((a) => a.name === "oeffnen"));
    assert.equal(s.aufrufeVon("oeffnen")[0].args.url, "https://zenaris.de/datenschutz");

    const email = eindeutig("alt").toLowerCase() + "@zenaris.test";
    await fuellen(s, { email, passwort: "Sternenlicht-42" });
    await ankreuzen(s, "volljaehrig");
    await ankreuzen(s, "datenschutz");
    await aktion(s, "festlegen");
    await aufSeite(s, "code");
    const festgelegt = (await protokoll(KONTO + "/festlegen")).at(-1);
    assert.match(festgelegt.kopf.authorization, /^Bearer /);
    assert.deepEqual(JSON.parse(festgelegt.koerper), { name: "Nova", email, passwort: "Sternenlicht-42", volljaehrig: true, datenschutz: true });
    assert.equal(await aktuell(s).locator("[data-geh]").getAttribute("data-geh"), "festlegen");

    // The account still lacks Steam: the bar grows a Steam step.
    await antwortSkripten(KONTO + "/bestaetigen", 200, { ok: true, konto: { schritt: "steam" } });
    await aktuell(s).locator(".tor-code input").first().focus();
    await s.seite.keyboard.type("123456");
    await aufSeite(s, "steam");
    assert.deepEqual(await schrittleiste(s), [["✓", "Discord", "erledigt"], ["✓", "E-Mail", "erledigt"], ["✓", "Code", "erledigt"], ["4", "Steam", "jetzt"], ["5", "Fertig", "spaeter"]]);
    assert.equal(await aktuell(s).locator(".tor-fuss span").first().textContent(), "Steam fehlt noch");
  } finally {
    await s.schliessen();
  }
});

test("Eine verlassene Browser-Wartezeit bleibt still, auch wenn sie danach scheitert", async () => {
  dateienSetzen();
  const s = await oeffnen();
  try {
    await aufSeite(s, "anmelden");
    await aktion(s, "discord-alt");
    await aufSeite(s, "discord");
    await warten("Code im Launcher", async () => (await aktuell(s).locator(".tor-einmalcode").count()) > 0);
    await s.seite.evaluate(() => window.ZN_V2.tor("anmelden", "anmelden"));
    await aufSeite(s, "anmelden");
    // A newer sign-in replaces the waiting one, whose wait then fails with "abgeloest".
    const ende = s.seite.waitForResponse((r) => r.url().endsWith("/invoke") && r.request().postDataJSON().name === "anmelden_warten");
    await s.seite.evaluate(() => window.__ZENARIS__.invoke("anmelden_start"));
    const antwort = await (await ende).json();
    assert.equal(antwort.fehler, "abgeloest");
    await s.seite.evaluate(() => new Promise((f) => setTimeout(f, 100)));
    assert.equal(await fehlerText(s), "");
    assert.equal(await s.seite.locator(".tor").getAttribute("data-seite"), "anmelden");
  } finally {
    await s.schliessen();
  }
});

// ---------------------------------------------------------------- password reset

test("Passwort vergessen: Code ohne Selbstversand, neues Passwort, Anmeldung führt zur Bestätigung", async () => {
  dateienSetzen();
  const email = eindeutig("vergessen").toLowerCase() + "@zenaris.test";
  const r = await fetch(d.standin + KONTO + "/registrieren", {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ name: eindeutig("V").slice(0, 24), email, passwort: "altes-passwort-1", volljaehrig: true, datenschutz: true }),
  });
  assert.equal(r.status, 200);
  const s = await oeffnen();
  try {
    await aufSeite(s, "anmelden");
    await aktuell(s).locator('[data-geh="vergessen"]').click();
    await aufSeite(s, "vergessen");
    await fuellen(s, { email: "nicht gültig" });
    await aktion(s, "vergessen");
    assert.equal(await fehlerText(s), "Bitte eine gültige E-Mail-Adresse eingeben.");
    await fuellen(s, { email });
    await aktion(s, "vergessen");
    await aufSeite(s, "zuruecksetzen");
    assert.match(await aktuell(s).locator(".tor-unter").textContent(), /^Code aus der E-Mail an v•••\d@zenaris\.test und dein neues Passwort\.$/);

    await aktion(s, "zuruecksetzen");
    assert.equal(await fehlerText(s), "Bitte den 6-stelligen Code aus der E-Mail eingeben.");
    const vorher = (await protokoll(KONTO + "/zuruecksetzen")).length;
    await aktuell(s).locator(".tor-code input").first().focus();
    await s.seite.keyboard.type("123456");
    await aktion(s, "zuruecksetzen");
    assert.equal(await fehlerText(s), "Das Passwort braucht mindestens 10 Zeichen.");
    assert.equal((await protokoll(KONTO + "/zuruecksetzen")).length, vorher, "sechs Ziffern senden hier nicht von selbst");
    await fuellen(s, { passwort: "neues-passwort-2" });
    await aktion(s, "zuruecksetzen");
    await aufSeite(s, "anmelden");
    await warten("grüne Zeile", async () => (await fehlerText(s)) === "Passwort geändert. Alle Geräte sind abgemeldet. Melde dich neu an.");
    assert.equal(await aktuell(s).locator(".tor-fehler").evaluate((e) => e.classList.contains("gut")), true);

    // The account was never confirmed: signing in asks for the code.
    await fuellen(s, { passwort: "neues-passwort-2" });
    await aktion(s, "anmelden");
    await aufSeite(s, "code");
  } finally {
    await s.schliessen();
  }
});

// ---------------------------------------------------------------- waits and texts

test("Discord-Verknüpfung: 409, 410 und abgelaufene Frist bringen den Knopf zurück", async () => {
  const faelle = [
    [{ status: 409, koerper: { ok: false } }, "Dieser Discord gehört schon zu einem anderen E-Mail-Konto."],
    [{ status: 410, koerper: { ok: false } }, "Die Zeit ist abgelaufen. Öffne Discord noch einmal."],
    [{ status: 500, koerper: { ok: false, fehler: "Discord ist gerade gestört." } }, "Discord ist gerade gestört."],
    [null, "Die Zeit ist abgelaufen. Öffne Discord noch einmal."],
  ];
  dateienSetzen({ konto: true });
  await antwortSkripten(KONTO + "/ich", 200, { ok: true, konto: { schritt: "discord" } });
  const s = await oeffnen();
  try {
    await aufSeite(s, "discord");
    for (const [status, text] of faelle) {
      await antwortSkripten(KONTO + "/discord_start", 200, { ok: true, url: d.standin + "/konto/discord?id=x", geheimnis: "g".repeat(64), gueltig: status ? 600 : 3 });
      if (status) await antwortSkripten(KONTO + "/discord_status", status.status, status.koerper);
      else await antwortSkripten(KONTO + "/discord_status", 202, { ok: true, wartet: true }, 10);
      await aktion(s, "discord-start");
      await warten(text, async () => (await fehlerText(s)) === text);
      const b = aktuell(s).locator('[data-aktion="discord-start"]');
      assert.equal(await b.textContent(), "Discord im Browser öffnen");
      assert.equal(await b.isVisible(), true);
      await warten("Knopf frei", async () => (await b.getAttribute("aria-busy")) === null);
    }
  } finally {
    await s.schliessen();
  }
});

test("Texte von Diensten erscheinen als Text; ein Name nur aus Emoji gibt keinen Vorschlag", async () => {
  dateienSetzen({ sitzung: true });
  await antwortSkripten(KONTO + "/pflicht", 200, { ok: true, bestaetigungNoetig: true });
  // The frame reads the profile too: the answer serves both.
  await antwortSkripten("/api/launcher/me", 200, { discord: { id: "1", name: "<b>🚀</b><img src=x onerror=\"window.__xss=1\">" }, steam: null }, 3);
  const s = await oeffnen();
  try {
    await aufSeite(s, "festlegen");
    const unter = aktuell(s).locator(".tor-unter");
    assert.equal(await unter.locator("b").textContent(), "<b>🚀</b><img src=x onerror=\"window.__xss=1\">");
    assert.equal(await unter.locator("img").count(), 0);
    assert.equal(await s.seite.evaluate(() => window.__xss), undefined);
  } finally {
    await s.schliessen();
  }
  await fetch(d.standin + "/_steuerung/zuruecksetzen", { method: "POST" });
  await antwortSkripten(KONTO + "/pflicht", 200, { ok: true, emailNoetig: true });
  await antwortSkripten("/api/launcher/me", 200, { discord: { id: "1", name: "🚀🌌" }, steam: null }, 3);
  const t = await oeffnen();
  try {
    await aufSeite(t, "festlegen");
    assert.equal(await aktuell(t).locator('input[name="name"]').inputValue(), "");
    assert.equal(await aktuell(t).locator(".tor-unter b").textContent(), "🚀🌌");
  } finally {
    await t.schliessen();
  }
});

test("Code neu senden: 60 Sekunden Sperre mit Restzeit, dann neuer Code und grüne Zeile", async () => {
  dateienSetzen();
  const s = await oeffnen({ uhr: true });
  try {
    await aufSeite(s, "anmelden");
    await s.seite.evaluate(() => window.ZN_V2.tor("code", "neu"));
    const b = aktuell(s).locator('[data-aktion="code-neu"]');
    assert.equal(await b.textContent(), "Code neu senden (60 s)");
    await s.seite.clock.runFor(18000);
    assert.equal(await b.textContent(), "Code neu senden (42 s)");
    assert.equal(await b.isDisabled(), true);
    await s.seite.clock.runFor(42500);
    assert.equal(await b.textContent(), "Code neu senden");
    assert.equal(await b.isDisabled(), false);
    const vorher = (await protokoll(KONTO + "/code_neu")).length;
    await b.click();
    assert.equal(await b.textContent(), "Code neu senden (60 s)");
    await warten("neuer Code", async () => (await protokoll(KONTO + "/code_neu")).length === vorher + 1);
    assert.deepEqual((await koerperVon(KONTO + "/code_neu")).at(-1), { email: "", zweck: "bestaetigen" });
    await warten("grüne Zeile", async () => (await fehlerText(s)) === "Wenn die Adresse stimmt, ist ein neuer Code unterwegs.");
  } finally {
    await s.schliessen();
  }
});
