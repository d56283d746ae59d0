// The page frame in headless Chromium through the bridge against the stand-in services.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { dienste, seiteOeffnen, browserBeenden, sichtbarkeitSetzen, aufrufAbwarten, warten } from "./hilfe.mjs";

let d;
before(async () => {
  d = await dienste({ angemeldet: true });
});
after(async () => {
  await browserBeenden();
  d?.beenden();
});

test("Skalierung bei drei Fenstergrößen, zentriert ohne Rand im Launcher", async () => {
  const s = await seiteOeffnen(d.ursprung, { reduzierteBewegung: true });
  try {
    const faelle = [
      [{ width: 1024, height: 576 }, "0.7111"],
      [{ width: 2880, height: 1620 }, "1.4000"],
      [{ width: 200, height: 120 }, "0.2000"],
      [{ width: 1440, height: 810 }, "1.0000"],
    ];
    for (const [groesse, skala] of faelle) {
      await s.seite.setViewportSize(groesse);
      await s.seite.waitForFunction((k) => document.getElementById("fenster").dataset.skala === k, skala);
      const r = await s.seite.evaluate(() => {
        const b = document.getElementById("fenster").getBoundingClientRect();
        return { mx: b.left + b.width / 2, my: b.top + b.height / 2, b: b.width, radius: getComputedStyle(document.getElementById("fenster")).borderRadius };
      });
      assert.ok(Math.abs(r.mx - groesse.width / 2) < 1 && Math.abs(r.my - groesse.height / 2) < 1, "zentriert");
      assert.ok(Math.abs(r.b - 1440 * Number(skala)) < 1);
      assert.equal(r.radius, "0px");
    }
  } finally {
    await s.schliessen();
  }
});

test("Navigation: Zeiten, Punkte, rechte Spalte nur auf Start, aktuelle Ansicht bleibt", async () => {
  // The paused clock draws the scene in every step; its pixels are not looked at here.
  const s = await seiteOeffnen(d.ursprung, { uhr: true, groesse: { width: 480, height: 270 }, pixeldichte: 0.25 });
  const { seite } = s;
  const zustand = () =>
    seite.evaluate(() => {
      const sicht = (n) => !document.querySelector('.ansicht[data-ansicht="' + n + '"]').hidden;
      const f = document.getElementById("fenster");
      return {
        start: sicht("start"),
        tickets: sicht("tickets"),
        abseits: f.classList.contains("abseits"),
        rechts: getComputedStyle(document.querySelector(".spalte-rechts")).pointerEvents,
        news: getComputedStyle(document.querySelector(".newsreihe")).pointerEvents,
        aktuell: document.querySelector('.nav-knopf[aria-current="page"]').dataset.ziel,
      };
    });
  try {
    const knoepfe = await seite.$$eval(".nav-knopf", (l) => l.map((k) => [k.dataset.ziel, k.textContent.trim(), !!k.querySelector(".nav-punkt")]));
    assert.deepEqual(knoepfe, [
      ["start", "Start", false], ["bewerbung", "Bewerbung", true], ["tickets", "Tickets", true],
      ["regeln", "Regelwerk", false], ["konto", "Konto", false], ["leistung", "Leistung", true],
      ["lore", "Lore", false], ["server", "Server", false], ["aufladen", "Aufladen", false],
    ]);
    assert.equal(await seite.$eval('.nav-knopf[data-ziel="aufladen"] img', (i) => i.getAttribute("src")), "a/icons/muenze-128.webp");

    await seite.clock.runFor(100); // the intro's two animation frames
    let z = await zustand();
    assert.deepEqual([z.start, z.tickets, z.abseits, z.rechts, z.aktuell], [true, false, false, "auto", "start"]);

    await seite.click('.nav-knopf[data-ziel="tickets"]');
    z = await zustand();
    assert.equal(z.aktuell, "tickets");
    assert.equal(z.abseits, true);
    assert.equal(z.rechts, "none");
    assert.equal(z.news, "none");
    assert.equal(z.tickets, false, "die neue Ansicht kommt erst nach 160 ms");
    await seite.clock.runFor(150);
    assert.equal((await zustand()).tickets, false);
    await seite.clock.runFor(20);
    z = await zustand();
    assert.equal(z.tickets, true);
    assert.equal(z.start, true, "die alte Ansicht geht noch hinaus");
    await seite.clock.runFor(340);
    assert.equal((await zustand()).start, true);
    await seite.clock.runFor(20);
    assert.equal((await zustand()).start, false, "nach 520 ms ist die alte Ansicht verborgen");

    // the current view's button does nothing
    const vorher = await seite.evaluate(() => document.querySelector('.ansicht[data-ansicht="tickets"]').className);
    await seite.click('.nav-knopf[data-ziel="tickets"]');
    await seite.clock.runFor(600);
    assert.equal(await seite.evaluate(() => document.querySelector('.ansicht[data-ansicht="tickets"]').className), vorher);
    assert.equal((await zustand()).tickets, true);

    await seite.click('.nav-knopf[data-ziel="start"]');
    await seite.clock.runFor(600);
    z = await zustand();
    assert.deepEqual([z.start, z.tickets, z.abseits, z.rechts, z.aktuell], [true, false, false, "auto", "start"]);
  } finally {
    await s.schliessen();
  }
});

test("Unter reduzierter Bewegung wechselt die Ansicht ohne Wartezeit", async () => {
  const s = await seiteOeffnen(d.ursprung, { reduzierteBewegung: true, uhr: true });
  try {
    await s.seite.click('.nav-knopf[data-ziel="lore"]');
    await s.seite.clock.runFor(1);
    const sicht = await s.seite.evaluate(() => [
      !document.querySelector('.ansicht[data-ansicht="lore"]').hidden,
      document.querySelector('.ansicht[data-ansicht="start"]').hidden,
    ]);
    assert.deepEqual(sicht, [true, true]);
  } finally {
    await s.schliessen();
  }
});

test("fehlerMelden: ein Bericht je Schlüssel, keiner für Rauschen", async () => {
  const s = await seiteOeffnen(d.ursprung, { reduzierteBewegung: true });
  try {
    await s.seite.evaluate(() => {
      const werfen = (f) => setTimeout(() => { throw f; });
      werfen(new Error("Karte kaputt"));
      werfen(new Error("Karte kaputt"));
      werfen(new Error("ResizeObserver loop completed with undelivered notifications."));
      werfen("Script error.");
      Promise.reject("not_logged_in");
      Promise.reject(new Error("sternwacht: gedrosselt"));
      Promise.reject(new Error("Liste leer"));
      Promise.reject(new Error("Liste leer"));
      werfen(new Error("x".repeat(3000)));
      setTimeout(() => { throw new Error("Ende"); }, 50);
    });
    await aufrufAbwarten(s.aufrufe, "bericht_fehler", 4);
    await s.seite.waitForTimeout(300);
    const berichte = s.aufrufeVon("bericht_fehler").map((a) => [a.args.phase, a.args.typ, a.args.nachricht]);
    assert.deepEqual(berichte.sort(), [
      ["ui", "error", "Ende"],
      ["ui", "error", "Karte kaputt"],
      ["ui", "error", "x".repeat(2000)],
      ["ui", "promise", "Liste leer"],
    ]);
    const einer = s.aufrufeVon("bericht_fehler")[0].args;
    assert.equal(typeof einer.stack, "string");
    assert.ok(einer.stack.length > 0 && einer.stack.length <= 16000);
    assert.ok(typeof einer.sprache === "string" && einer.sprache.length > 0);
  } finally {
    await s.schliessen();
  }
});

test("Einstellungen: der Schalter ruft berichte_einstellen, das Öffnen fragt berichte_an", async () => {
  const s = await seiteOeffnen(d.ursprung, { reduzierteBewegung: true });
  const { seite } = s;
  try {
    assert.equal(await seite.getAttribute("#knopf-einstellungen", "aria-label"), "Launcher-Einstellungen");
    assert.equal(await seite.getAttribute("#knopf-einstellungen", "title"), "Einstellungen");
    assert.equal(await seite.isVisible("#einstellungen"), false);
    await seite.click("#knopf-einstellungen");
    assert.equal(await seite.isVisible("#einstellungen"), true);
    assert.equal(await seite.textContent("#einstellungen .popover-kopf"), "Einstellungen");
    await aufrufAbwarten(s.aufrufe, "berichte_an", 1);
    assert.equal(await seite.isChecked("#berichte-schalter"), true);
    await seite.click("#berichte-schalter");
    await aufrufAbwarten(s.aufrufe, "berichte_einstellen", 1);
    assert.deepEqual(s.aufrufeVon("berichte_einstellen")[0].args, { an: false });
    // a click outside closes it; opening again asks again
    await seite.click(".start-wortmarke");
    assert.equal(await seite.isVisible("#einstellungen"), false);
    await seite.click("#knopf-einstellungen");
    await aufrufAbwarten(s.aufrufe, "berichte_an", 2);
    await seite.click("#berichte-schalter");
    await aufrufAbwarten(s.aufrufe, "berichte_einstellen", 2);
    assert.deepEqual(s.aufrufeVon("berichte_einstellen")[1].args, { an: true });
  } finally {
    await s.schliessen();
  }
});

test("Zurückkommen frischt höchstens alle 4 s auf; bericht_start nach 4 s", async () => {
  const s = await seiteOeffnen(d.ursprung, { uhr: true, reduzierteBewegung: true });
  const { seite } = s;
  try {
    await aufrufAbwarten(s.aufrufe, "status", 1);
    await aufrufAbwarten(s.aufrufe, "nanos_pruefen", 1);
    assert.equal(s.aufrufeVon("bericht_start").length, 0);
    await seite.clock.runFor(3900);
    await seite.waitForTimeout(100);
    assert.equal(s.aufrufeVon("bericht_start").length, 0);
    await seite.clock.runFor(200);
    await aufrufAbwarten(s.aufrufe, "bericht_start", 1);
    assert.equal(typeof s.aufrufeVon("bericht_start")[0].args.sprache, "string");

    const status = () => s.aufrufeVon("status").length;
    const n0 = status();
    await sichtbarkeitSetzen(seite, "hidden");
    await sichtbarkeitSetzen(seite, "visible");
    await aufrufAbwarten(s.aufrufe, "status", n0 + 1);
    await seite.evaluate(() => window.dispatchEvent(new Event("focus")));
    await seite.clock.runFor(3000);
    await seite.evaluate(() => window.dispatchEvent(new Event("focus")));
    await seite.waitForTimeout(200);
    assert.equal(status(), n0 + 1, "ein zweites Zurückkommen innerhalb von 4 s frischt nicht auf");
    await seite.clock.runFor(1100);
    await seite.evaluate(() => window.dispatchEvent(new Event("focus")));
    await aufrufAbwarten(s.aufrufe, "status", n0 + 2);
    // The same refresh asks for the installed game right after the status.
    await aufrufAbwarten(s.aufrufe, "nanos_pruefen", 3);
    assert.equal(s.aufrufeVon("nanos_pruefen").length, 3);
  } finally {
    await s.schliessen();
  }
});

test("Titelleiste: Zugbereich ohne Knöpfe, Minimieren und Schließen, Versionszeile", async () => {
  const s = await seiteOeffnen(d.ursprung, { reduzierteBewegung: true });
  const { seite } = s;
  try {
    const zug = await seite.$$eval("[data-zn-drag-region]", (l) => l.map((e) => e.className));
    assert.deepEqual(zug, ["titel-zug", "titel-wortmarke", "titel-wort", "titel-frei"]);
    assert.equal(await seite.$$eval(".titel-knoepfe button", (l) => l.filter((b) => b.closest("[data-zn-drag-region]")).length), 0);
    assert.equal(await seite.getAttribute("#knopf-minimieren", "aria-label"), "Minimieren");
    assert.equal(await seite.getAttribute("#knopf-schliessen", "aria-label"), "Schließen");
    await seite.waitForFunction(() => document.querySelector(".version-text").textContent === "Launcher v0.8.13");
    await seite.click("#knopf-minimieren");
    await seite.click("#knopf-schliessen");
    await warten("Fensteraktionen", () => s.fenster.length >= 2, 10000);
    assert.deepEqual(s.fenster, ["minimize", "close"]);
  } finally {
    await s.schliessen();
  }
});

test("Links gehen im Launcher nur über oeffnen; das Fenster bleibt auf der Seite", async () => {
  const s = await seiteOeffnen(d.ursprung, { reduzierteBewegung: true });
  const { seite } = s;
  try {
    const adresse = seite.url();
    await seite.click(".discordkarte");
    await aufrufAbwarten(s.aufrufe, "oeffnen", 1);
    assert.deepEqual(s.aufrufeVon("oeffnen")[0].args, { url: "https://discord.gg/zenaris" });
    // The web site's front page with its slash: the launcher refuses the bare origin.
    await seite.click('.fuss-link[href="https://zenaris.de/"]', { button: "middle" });
    await aufrufAbwarten(s.aufrufe, "oeffnen", 2);
    assert.deepEqual(s.aufrufeVon("oeffnen")[1].args, { url: "https://zenaris.de/" });
    assert.equal(seite.url(), adresse);
    assert.equal(s.seite.context().pages().length, 1);
  } finally {
    await s.schliessen();
  }
});

test("Scheitert zn-v2.js, meldet die Konsole [v2] und der Rest der Seite arbeitet", async () => {
  const s = await seiteOeffnen(d.ursprung, {
    reduzierteBewegung: true,
    vorher: (seite) => seite.route("**/a/zn-v2.js", (r) => r.fulfill({ status: 404, body: "weg" })),
  });
  try {
    assert.ok(s.konsole.some((k) => k.typ === "error" && k.text.startsWith("[v2]")));
    assert.equal(await s.seite.evaluate(() => document.getElementById("fenster").classList.contains("v2-bereit")), false);
    await s.seite.click('.nav-knopf[data-ziel="konto"]');
    await s.seite.waitForFunction(() => !document.querySelector('.ansicht[data-ansicht="konto"]').hidden);
    await s.seite.click("#knopf-einstellungen");
    assert.equal(await s.seite.isVisible("#einstellungen"), true);
  } finally {
    await s.schliessen();
  }
});

test("Mit zn-v2.js startet der zweite Teil ohne Fehler", async () => {
  const s = await seiteOeffnen(d.ursprung, { reduzierteBewegung: true });
  try {
    assert.equal(await s.seite.evaluate(() => document.getElementById("fenster").classList.contains("v2-bereit")), true);
    assert.ok(!s.konsole.some((k) => k.text.startsWith("[v2]")));
  } finally {
    await s.schliessen();
  }
});

test("v2Start bekommt den Kontext des Rahmens genau einmal", async () => {
  const s = await seiteOeffnen(d.ursprung, {
    reduzierteBewegung: true,
    vorher: (seite) =>
      seite.route("**/a/zn-v2.js", (r) =>
        r.fulfill({
          contentType: "text/javascript",
          body: "export function v2Start(k) { window.__v2 = (window.__v2 || 0) + 1; window.__v2Kontext = Object.keys(k).sort(); window.__v2Ansicht = k.aktuell(); window.__v2Spielen = k.spielen && k.spielen.id; }",
        }),
      ),
  });
  try {
    const r = await s.seite.evaluate(() => [window.__v2, window.__v2Kontext, window.__v2Ansicht, window.__v2Spielen]);
    assert.deepEqual(r, [
      1,
      ["aktuell", "aufruf", "fahren", "fenster", "ichHolen", "nachAnmeldung", "ruhig", "schranke", "spielZustand", "spielen", "szene", "wisch", "zeigen", "ZUSTAND"].sort(),
      "start",
      "spielen",
    ]);
  } finally {
    await s.schliessen();
  }
});
