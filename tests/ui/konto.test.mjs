// The account view in headless Chromium through the bridge against the stand-in: its
// states, the links strip, the settings fold with its requests, the character gallery
// and the panel of values, and hostile names shown literally.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { dienste, seiteOeffnen, browserBeenden, warten, aufrufAbwarten, sitzungAblegen, sichtbarkeitSetzen, ARTEFAKTE } from "./hilfe.mjs";

const SITZUNG = "st" + "a".repeat(46);
const CHARAKTERE = "/api/oeffentlich/launcher/charaktere";
const EINSTELLUNGEN = "/api/oeffentlich/launcher/freunde/einstellungen";

let d;
before(async () => {
  d = await dienste({ angemeldet: true });
});
after(async () => {
  await browserBeenden();
  d?.beenden();
});

const post = (pfad, koerper) =>
  fetch(d.standin + pfad, { method: "POST", body: koerper === undefined ? "" : JSON.stringify(koerper) });
const steuern = (regel) => post("/_steuerung", regel);
// A fresh stand-in state and the stored session back (a test may have lost it).
const zuruecksetzen = async () => {
  await post("/_steuerung/zuruecksetzen");
  sitzungAblegen(d.daten);
};
// The player approves the Steam link in the browser.
const steamVerknuepfen = () =>
  fetch(d.standin + "/launcher/steam", { method: "POST", headers: { "Content-Type": "application/x-www-form-urlencoded" }, body: "id=" });
const protokoll = async (pfad) => (await fetch(d.standin + "/_protokoll?pfad=" + encodeURIComponent(pfad))).json();

async function oeffnen(optionen = {}) {
  return seiteOeffnen(d.ursprung, {
    reduzierteBewegung: true,
    ...optionen,
    danach: (seite) => seite.evaluate(() => document.querySelector('.nav-knopf[data-ziel="konto"]').click()),
  });
}
const zustand = (s) => s.seite.evaluate(() => document.getElementById("konto-inhalt").dataset.zustand);
// The view's text as written (the styles set some of it in capitals), blocks separated.
const inhalt = (s) =>
  s.seite.evaluate(() => {
    const texte = [];
    const gehen = (n) => {
      if (n.nodeType === 3) texte.push(n.textContent);
      else for (const k of n.childNodes) gehen(k);
    };
    gehen(document.getElementById("konto-inhalt"));
    return texte.map((t) => t.trim()).filter(Boolean).join(" ");
  });
const anGezeigt = (s, text) =>
  warten("Konto zeigt: " + text, async () => (await inhalt(s)).includes(text), 20000);

test("Steam im Browser verknüpft: die offene Kontoansicht zeigt Steam und die Charaktere ohne Ansichtswechsel", async () => {
  await zuruecksetzen();
  const s = await oeffnen();
  try {
    await anGezeigt(s, "Verknüpfe Steam, dann erscheinen hier deine Charaktere.");
    await s.seite.click('#konto-inhalt button[data-aktion="steam"]');
    await aufrufAbwarten(s.aufrufe, "steam_verknuepfen");
    await steamVerknuepfen();
    // The profile block learns it first; the open view follows without a click.
    await warten("Profil mit Steam", () => s.seite.evaluate(() => /Steam · /.test(document.querySelector(".profil")?.textContent || "")), 20000);
    await anGezeigt(s, "Deine Charaktere · 13");
    assert.doesNotMatch(await inhalt(s), /nicht verknüpft/);
    assert.equal(await s.seite.$$eval(".kc", (l) => l.length), 13);
    assert.equal(await s.seite.evaluate(() => document.querySelector('.nav-knopf[aria-current="page"]').dataset.ziel), "konto");
  } finally {
    await s.schliessen();
  }
});

test("Eine ältere Profilantwort, die nach der Steam-Verknüpfung ankommt, nimmt sie nicht zurück", async () => {
  await zuruecksetzen();
  const PRUEFEN = "/api/launcher/pruefen";
  const s = await oeffnen();
  try {
    await anGezeigt(s, "Verknüpfe Steam, dann erscheinen hier deine Charaktere.");
    // A reload of the profile asked before the link answers only after the Steam wait
    // has seen it: the service's answer of that moment, late.
    const alt = await s.seite.evaluate(() => window.__ZENARIS__.invoke("ich", { pruefen: true }));
    assert.equal(alt.steam ?? null, null);
    assert.equal((await steuern({ pfad: PRUEFEN, status: 200, koerper: JSON.stringify(alt), verzoegerung_ms: 8000 })).status, 204);
    const vorher = (await protokoll(PRUEFEN)).length;
    await warten("Nachfrage beim Zurückkommen", async () => {
      await sichtbarkeitSetzen(s.seite, "hidden");
      await sichtbarkeitSetzen(s.seite, "visible");
      return (await protokoll(PRUEFEN)).length > vorher;
    }, 20000);

    await s.seite.click('#konto-inhalt button[data-aktion="steam"]');
    await aufrufAbwarten(s.aufrufe, "steam_verknuepfen");
    await steamVerknuepfen();
    await anGezeigt(s, "Deine Charaktere · 13");
    await warten("alle Profilantworten da", () => s.aufrufeVon("ich").every((a) => a.beantwortet), 30000);
    assert.doesNotMatch(await inhalt(s), /nicht verknüpft/);
    assert.match(await s.seite.evaluate(() => document.querySelector(".profil").textContent), /Steam · /);
  } finally {
    await s.schliessen();
  }
});

test("Zustände: lädt, Anmeldung weg mit erneutem Versuch, ohne Steam, ohne Charaktere, Dienst weg, abgemeldet", async () => {
  await zuruecksetzen();
  // The profile answers late: while the sign-in state is being found the view says so.
  // The page's profile questions are held until the view has been read.
  let freigeben;
  const frei = new Promise((r) => (freigeben = r));
  const profilHalten = (seite) =>
    seite.route("**/invoke", async (route) => {
      if (route.request().postDataJSON()?.name === "ich") await frei;
      await route.continue().catch(() => {});
    });
  let s = await oeffnen({ nichtWarten: true, vorher: profilHalten });
  try {
    await warten("Ansicht gezeichnet", async () => (await zustand(s)) !== undefined);
    await aufrufAbwarten(s.aufrufe, "ich", 1, 20000);
    assert.equal(await zustand(s), "laedt");
    assert.equal(await inhalt(s), "Konto wird geladen …");
    freigeben();
    // Then the strip: Nova without Steam.
    await anGezeigt(s, "Verknüpfe Steam, dann erscheinen hier deine Charaktere.");
    assert.equal(await zustand(s), "an");
    assert.match(await inhalt(s), /^Discord Nova Steam nicht verknüpft Verknüpfen Whitelist freigeschaltet Einstellungen ▾ Abmelden /);
    assert.equal(await s.seite.$eval(".kl-wert.gruen", (e) => e.textContent), "freigeschaltet");
  } finally {
    await s.schliessen();
  }

  // The sign-in service is away and no profile is known: the retry button tries again.
  await steuern({ pfad: "/api/launcher/me", status: 503, anzahl: 1000 });
  s = await oeffnen();
  try {
    await anGezeigt(s, "Gerade nicht erreichbar");
    assert.equal(await zustand(s), "weg");
    assert.match(await inhalt(s), /Die Anmeldung ist gerade nicht erreichbar\. Der Launcher versucht es von selbst weiter\./);
    await zuruecksetzen();
    await steamVerknuepfen();
    await s.seite.click('#konto-inhalt button[data-aktion="wiederholen"]');
    await anGezeigt(s, "Deine Charaktere · 13");
  } finally {
    await s.schliessen();
  }

  // A player without characters, and one without Steam.
  for (const [spieler, satz] of [
    ["1003", "Du hast noch keinen Charakter. Den erstellst du im Spiel."],
    ["2001", "Verknüpfe Steam, dann erscheinen hier deine Charaktere."],
  ]) {
    await post("/_spieler", { sitzung: SITZUNG, spieler });
    s = await oeffnen();
    try {
      await anGezeigt(s, satz);
      assert.equal(await s.seite.$$eval(".kc", (l) => l.length), 0);
    } finally {
      await s.schliessen();
    }
  }
  await post("/_spieler", { sitzung: SITZUNG, spieler: "1000" });

  // The character service fails: the strip stays, the sentence shows; reopening loads
  // again. A rejected session signs the page out.
  s = await oeffnen();
  try {
    await anGezeigt(s, "Deine Charaktere · 13");
    // The sign-in and the opening of the view may each have loaded the characters; the
    // failure is meant for the reload, not for a load still under way.
    await warten("Charaktere geladen", () =>
      s.aufrufeVon("sternwacht").every((a) => a.args.pfad !== "/charaktere" || a.beantwortet));
    await steuern({ pfad: CHARAKTERE, status: 500, koerper: '{"ok":false}' });
    await s.seite.evaluate(() => document.querySelector('.nav-knopf[data-ziel="start"]').click());
    await s.seite.evaluate(() => document.querySelector('.nav-knopf[data-ziel="konto"]').click());
    await anGezeigt(s, "Charaktere gerade nicht erreichbar.");
    assert.equal(await s.seite.$$eval(".konto-leiste", (l) => l.length), 1);
    assert.equal(await s.seite.$$eval(".kc", (l) => l.length), 0);
    await steuern({ pfad: CHARAKTERE, status: 401, koerper: '{"ok":false}' });
    await s.seite.evaluate(() => document.querySelector('.nav-knopf[data-ziel="start"]').click());
    await s.seite.evaluate(() => document.querySelector('.nav-knopf[data-ziel="konto"]').click());
    await anGezeigt(s, "Nicht angemeldet");
    assert.equal(await zustand(s), "ab");
    assert.equal(await inhalt(s), "Nicht angemeldet Melde dich mit Discord an. Danach siehst du hier deine Verknüpfungen und Charaktere. Anmelden");
    assert.equal(await s.seite.$eval(".profil-name", (e) => e.textContent), "Gast");
  } finally {
    await s.schliessen();
  }
});

test("Galerie: dreizehn Spezies, Seiten in ihren Farben, Panel mit allen Werten, Schließen bleibt", async () => {
  await zuruecksetzen();
  await steamVerknuepfen();
  const s = await oeffnen({ groesse: { width: 1440, height: 810 } });
  try {
    await anGezeigt(s, "Deine Charaktere · 13");
    await warten("Porträts geladen", () =>
      s.seite.$$eval(".kc img.kc-bild", (l) => l.length === 13 && l.every((i) => i.complete && i.naturalWidth > 0)));
    const karten = await s.seite.$$eval(".kc", (l) =>
      l.map((k) => ({
        bild: k.querySelector("img.kc-bild")?.getAttribute("src") ?? null,
        geladen: k.querySelector("img.kc-bild")?.naturalWidth > 0,
        farbe: [...k.classList].find((c) => c.startsWith("seite-")),
        rand: getComputedStyle(k).getPropertyValue("--seite").trim(),
        stufe: k.querySelector(".kc-raute").textContent,
        name: k.querySelector(".kc-name").textContent,
        unten: k.querySelector(".kc-seite").textContent,
        gewaehlt: k.classList.contains("gewaehlt"),
      })),
    );
    assert.equal(karten.length, 13);
    const spezies = karten.map((k) => k.bild.match(/^a\/spezies\/([a-z]+)\.webp$/)[1]).sort();
    const { SPEZIES } = await import("../../ui/spezies.js");
    assert.deepEqual(spezies, [...SPEZIES].sort(), "jede Spezies einmal");
    const seiten = Object.fromEntries(karten.map((k) => [k.name, [k.farbe, k.unten]]));
    assert.deepEqual(seiten["Kira Vance"], ["seite-blau", "Online"]);
    assert.deepEqual(seiten["Thar Veskhal"], ["seite-rot", "Orden"]);
    assert.deepEqual(seiten["Sela Morn"], ["seite-gelb", "Neutral"]);
    assert.deepEqual(seiten["Grumsch"], ["seite-blau", "Republik"]);
    // The three sides have three different frame colours.
    const rand = (name) => karten.find((k) => k.name === name).rand;
    assert.equal(new Set([rand("Grumsch"), rand("Thar Veskhal"), rand("Sela Morn")]).size, 3, JSON.stringify(karten.map((k) => [k.name, k.rand])));
    assert.deepEqual(karten.map((k) => k.gewaehlt).indexOf(true), 0, "die erste ist gewählt");
    assert.equal(karten[0].stufe, "14");

    const werte = () =>
      s.seite.$eval(".konto-panel", (p) => ({
        titel: p.querySelector(".kp-titel").textContent,
        unter: p.querySelector(".kp-unter").textContent,
        zustand: p.querySelector(".kp-zustand").textContent,
        zeilen: [...p.querySelectorAll(".kp-wert, .kp-liste")].map((z) =>
          [...z.querySelectorAll("span, b")].filter((e) => !e.querySelector("span, b")).map((e) => e.textContent.trim()).filter(Boolean).join(" ")),
        balken: p.querySelector(".kp-balken i")?.style.width ?? null,
        bild: p.querySelector("img.kc-bild")?.getAttribute("src") ?? null,
      }));
    const kira = await werte();
    assert.equal(kira.titel, "Kira Vance");
    assert.equal(kira.unter, "Pilotin · Republik · Mensch");
    assert.equal(kira.zustand, "Online · Hafen von Aurel");
    assert.equal(kira.bild, "a/spezies/mensch.webp");
    assert.equal(kira.balken, "64%");
    assert.match(kira.zeilen[1], /^Spielzeit 213 h seit \d\d\.\d\d\.\d{4}$/);
    assert.deepEqual([kira.zeilen[0], ...kira.zeilen.slice(2)], [
      "Stufe 14 3.200 / 5.000 bis Stufe 15",
      "Credits 18.450 Bank 120.000",
      "Beruf Händlerin",
      "Titel Sternenläuferin",
      "Fraktion Hafengilde Kapitänin · +2 weitere",
      "Meisterschaft 23 Fertigkeiten gelernt",
      "Begleiter R4-K",
      "Schiffe Nachtfalke",
      "Reittiere keine",
    ]);

    // The top level, an offline character seen minutes and hours ago, several of each list.
    const waehlen = (name) => s.seite.click('.kc:has(.kc-name:text-is("' + name + '"))');
    await waehlen("Thar Veskhal");
    const thar = await werte();
    assert.equal(thar.zeilen[0], "Stufe 60 Höchststufe");
    assert.equal(thar.balken, null);
    assert.match(thar.zustand, /^zuletzt \d\d\.\d\d\.$/);
    assert.equal(thar.zeilen[4], "Titel Flammenhüter");
    assert.equal(thar.zeilen[5], "Fraktion Schwarzer Kreis Großmeister");
    assert.deepEqual(thar.zeilen.slice(-3), ["Begleiter keine", "Schiffe Aschenkrone Glutspur", "Reittiere Skarn"]);
    assert.equal(await s.seite.$$eval(".kc.gewaehlt", (l) => l.map((k) => k.querySelector(".kc-name").textContent).join()), "Thar Veskhal");
    await waehlen("Sela Morn");
    const sela = await werte();
    assert.equal(sela.zustand, "zuletzt vor 40 min");
    assert.deepEqual([sela.zeilen[4], sela.zeilen[5], sela.zeilen[6]], ["Titel –", "Fraktion –", "Meisterschaft 11 Fertigkeiten gelernt"]);
    await waehlen("Ykra");
    assert.equal((await werte()).zustand, "zuletzt vor 5 h");

    // Keeping the gallery's scroll position across a redraw.
    await s.seite.$eval(".konto-galerie", (g) => (g.scrollTop = 120));
    const oben = await s.seite.$eval(".konto-galerie", (g) => g.scrollTop);
    assert.ok(oben > 0);
    await s.seite.evaluate(() => document.querySelector('.kc[data-nr="12"]').click());
    assert.equal(await s.seite.$eval(".kp-titel", (t) => t.textContent), "Korr Zeth");
    assert.equal(await s.seite.$eval(".konto-galerie", (g) => g.scrollTop), oben);

    fs.mkdirSync(ARTEFAKTE, { recursive: true });
    await s.seite.screenshot({ path: path.join(ARTEFAKTE, "konto-galerie.png") });

    // Closing the panel leaves no character selected, also after the view loads again.
    await s.seite.click(".kp-zu");
    assert.equal(await s.seite.$$eval(".konto-panel, .kc.gewaehlt", (l) => l.length), 0);
    const vorher = (await protokoll(CHARAKTERE)).length;
    await s.seite.evaluate(() => document.querySelector('.nav-knopf[data-ziel="start"]').click());
    await s.seite.evaluate(() => document.querySelector('.nav-knopf[data-ziel="konto"]').click());
    await warten("neu geladen", async () => (await protokoll(CHARAKTERE)).length > vorher);
    await anGezeigt(s, "Deine Charaktere · 13");
    assert.equal(await s.seite.$$eval(".konto-panel, .kc.gewaehlt", (l) => l.length), 0);
  } finally {
    await s.schliessen();
  }
});

test("Feindliche und fehlende Werte erscheinen wörtlich, fremde Spezies ohne Bild, fremde Seite grau", async () => {
  await zuruecksetzen();
  const boese = '<img src=x onerror="window.__boese=1">&amp;"';
  const liste = [
    { name: boese, klasse: "<b>Klasse</b>", seite: "piraten", spezies: "../../x", speziesName: "<i>Art</i>", stufe: "7",
      ep: { hat: 9000, noetig: 100 }, gruppen: [{ name: "<script>1</script>", rang: "&lt;" }, null, { name: "B" }],
      begleiter: ["<u>Drohne</u>", null], schiffe: "kein Feld", tiere: [], credits: 1e21, online: false, zuletzt: "quatsch" },
    { name: "Nur ein Name" },
    "kein Charakter",
    null,
  ];
  await steuern({ pfad: CHARAKTERE, status: 200, koerper: JSON.stringify({ ok: true, steamVerknuepft: true, liste }), anzahl: 100 });
  // A profile not on the Discord yet, whose Steam has only its id.
  const profil = { discord: { name: "<b>Nova</b>", avatar: null }, steam: { name: null, steamId64: "76561198000000042" },
    bereit: false, whitelist: { reason: "not_member" }, bewerbung: null };
  await steuern({ pfad: "/api/launcher/me", status: 200, koerper: JSON.stringify(profil), anzahl: 100 });
  // The application service says the same: no role, not a member.
  await post("/_steuerung/bewerbung", { status: "keine", rolle: false, mitglied: false });
  const s = await oeffnen();
  try {
    await anGezeigt(s, "Deine Charaktere · 2");
    assert.match(await inhalt(s), /^Discord <b>Nova<\/b> Steam 76561198000000042 Whitelist nicht auf dem Discord Einstellungen/);
    const k = await s.seite.$eval(".kc", (k) => ({
      name: k.querySelector(".kc-name").textContent,
      klasse: k.querySelector(".kc-klasse").textContent,
      unten: k.querySelector(".kc-seite").textContent,
      bild: k.querySelectorAll("img").length,
      farbe: [...k.classList].find((c) => c.startsWith("seite-")),
      stufe: k.querySelector(".kc-raute").textContent,
    }));
    assert.deepEqual(k, { name: boese, klasse: "<b>Klasse</b>", unten: "", bild: 0, farbe: "seite-grau", stufe: "–" });
    const p = await s.seite.$eval(".konto-panel", (p) => ({
      unter: p.querySelector(".kp-unter").textContent,
      zustand: p.querySelector(".kp-zustand").textContent,
      fraktion: [...p.querySelectorAll(".kp-wert")[5].children].map((e) => e.textContent).join(" "),
      chips: [...p.querySelectorAll(".kp-chip")].map((c) => c.textContent),
      balken: p.querySelector(".kp-balken i")?.style.width,
      bilder: p.querySelectorAll("img").length,
    }));
    assert.equal(p.unter, "<b>Klasse</b> · <i>Art</i>");
    assert.equal(p.fraktion, "Fraktion <script>1</script> &lt; · +1 weitere");
    assert.deepEqual(p.chips, ["<u>Drohne</u>"]);
    assert.equal(p.balken, "100%", "der Balken ist höchstens voll");
    assert.equal(p.bilder, 0);
    assert.equal(await s.seite.evaluate(() => window.__boese), undefined);
    assert.equal(await s.seite.$$eval("#konto-inhalt script, #konto-inhalt b:not(.kl-wert):not(.kc-name):not(.kp-haupt)", (l) => l.length), 0);
    // The bare character still draws with its dashes.
    await s.seite.click('.kc[data-nr="1"]');
    assert.match(await inhalt(s), /Stufe – Höchststufe Spielzeit – h Credits 0 Bank 0 Beruf – Titel – Fraktion – Meisterschaft 0 Fertigkeiten gelernt Begleiter keine Schiffe keine Reittiere keine/);
  } finally {
    await s.schliessen();
  }
});

test("Einstellungen: Berichte, Sichtbarkeit und Anfragen mit Erfolg und Fehlern, Blockierte über ZN_FR", async () => {
  await zuruecksetzen();
  const s = await oeffnen({
    vorher: (seite) =>
      seite.addInitScript(() => {
        // The friends part of the page is the real one; its "blocked" panel is counted.
        window.__blockiert = 0;
        let fr;
        Object.defineProperty(window, "ZN_FR", {
          configurable: true,
          get: () => fr,
          set: (w) => {
            fr = { ...w, blockierte: () => ((window.__blockiert += 1), w.blockierte()) };
          },
        });
      }),
  });
  const gewaehlt = () => s.seite.$$eval('.kf-wahl[aria-pressed="true"]', (l) => l.map((b) => b.textContent));
  const meldung = () => s.seite.$eval(".konto-meldung", (m) => (m.hidden ? "" : m.textContent));
  try {
    await anGezeigt(s, "Einstellungen ▾");
    assert.equal(await s.seite.$$eval(".konto-falte", (l) => l.length), 0);
    await s.seite.click('button[data-aktion="falten"]');
    assert.match(await s.seite.$eval('button[data-aktion="falten"]', (b) => b.textContent), /▴$/);
    await aufrufAbwarten(s.aufrufe, "berichte_an");
    assert.match(await inhalt(s),
      /Berichte Start- und Fehlerberichte senden Anonym, ohne Namen und Pfade\. Freunde sichtbar unsichtbar Unsichtbar: Für alle Freunde bist du offline\. Einen Ort sehen Freunde nie\. Anfragen annehmen keine Blockierte ›/);
    assert.deepEqual(await gewaehlt(), ["sichtbar", "annehmen"]);

    // The report switch.
    await s.seite.click('input[data-feld="berichte"]');
    await aufrufAbwarten(s.aufrufe, "berichte_einstellen");
    assert.deepEqual(s.aufrufeVon("berichte_einstellen")[0].args, { an: false });

    // Invisible: both values go, the friends data takes them over.
    await s.seite.click('.kf-wahl[data-wert="niemand"][data-gruppe="sichtbar"]');
    await warten("unsichtbar gewählt", async () => (await gewaehlt()).includes("unsichtbar"));
    const [erste] = await protokoll(EINSTELLUNGEN);
    assert.deepEqual(JSON.parse(erste.koerper), { sichtbar: "niemand", anfragen: "alle" });
    assert.deepEqual(await s.seite.evaluate(() => window.ZN_FR.d().ich), { sichtbar: "niemand", anfragen: "alle" });
    assert.equal(await meldung(), "");

    // A refused answer, then no answer at all: the old choice stays marked with its message.
    const faelle = [
      [{ status: 500, koerper: '{"ok":false,"fehler":"kaputt"}' }, "Einstellung nicht gespeichert – bitte erneut."],
      [{ status: 200, koerper: '{"ok":false}' }, "Einstellung nicht gespeichert – bitte erneut."],
      [{ ohne_antwort: true }, "Gerade offline – Einstellung nicht gespeichert."],
    ];
    for (const [regel, satz] of faelle) {
      await steuern({ pfad: EINSTELLUNGEN, ...regel });
      const n = (await protokoll(EINSTELLUNGEN)).length;
      await s.seite.click('.kf-wahl[data-wert="niemand"][data-gruppe="anfragen"]');
      await warten("Meldung " + satz, async () => (await meldung()) === satz);
      assert.deepEqual(await gewaehlt(), ["unsichtbar", "annehmen"]);
      // The request went out with both values (a dropped one may be logged without its body).
      const neu = await warten("Anfrage", async () => {
        const l = (await protokoll(EINSTELLUNGEN)).slice(n);
        return l.length && l;
      });
      for (const e of neu.filter((e) => typeof e.koerper === "string")) {
        assert.deepEqual(JSON.parse(e.koerper), { sichtbar: "niemand", anfragen: "niemand" });
      }
    }
    // And it works again; the message goes.
    await s.seite.click('.kf-wahl[data-wert="niemand"][data-gruppe="anfragen"]');
    await warten("keine gewählt", async () => (await gewaehlt()).includes("keine"));
    assert.equal(await meldung(), "");

    await s.seite.click('button[data-aktion="blockierte"]');
    assert.equal(await s.seite.evaluate(() => window.__blockiert), 1);

    // Signing out from the strip.
    await s.seite.click('button[data-aktion="abmelden"]');
    await aufrufAbwarten(s.aufrufe, "abmelden");
    await anGezeigt(s, "Nicht angemeldet");
  } finally {
    await s.schliessen();
  }
});
