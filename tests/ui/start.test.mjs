// The start view in headless Chromium through the bridge against the stand-in: the
// barrier and profile of every whitelist state, the status line, the news row and
// reader, the click chain with the game missing and the launch sequence, and the gate's
// first page over a hidden frame.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { dienste, seiteOeffnen, browserBeenden, warten, aufrufAbwarten } from "./hilfe.mjs";

let d;
let ohneSteam;
const steamOrdner = fs.mkdtempSync(path.join(process.env.TMPDIR || "/tmp", "zn-steam-"));
before(async () => {
  // A home without Steam: every game start fails with "kein_steam".
  ohneSteam = { HOME: steamOrdner, XDG_DATA_HOME: path.join(steamOrdner, "leer") };
  d = await dienste({ angemeldet: true, umgebung: ohneSteam });
});
after(async () => {
  await browserBeenden();
  d?.beenden();
  fs.rmSync(steamOrdner, { recursive: true, force: true });
});

const post = (ursprung, pfad, daten) =>
  fetch(ursprung + pfad, { method: "POST", body: JSON.stringify(daten) }).then((r) => {
    assert.ok(r.status < 300, pfad + " " + r.status);
  });
const profil = (daten) => post(d.standin, "/_profil", daten);
const zuruecksetzen = (standin = d.standin) => fetch(standin + "/_steuerung/zuruecksetzen", { method: "POST" });
const steam = { name: "nova_rp", steamId64: "76561198000000042" };

// The play zone and the profile block as a player sees them.
function ansicht(seite) {
  return seite.evaluate(() => {
    const t = (sel) => document.querySelector(sel)?.textContent ?? null;
    const k = document.getElementById("spielen");
    return {
      knopf: t(".spielknopf-text"),
      schranke: k.classList.contains("schranke"),
      wartet: k.classList.contains("wartet"),
      unter: t(".spiel-hinweis"),
      markiert: document.querySelector(".spiel-hinweis").classList.contains("hinweis"),
      name: t(".profil-name"),
      rolle: t(".profil-rolle"),
      wort: t(".profil-wort"),
      farbe: document.querySelector(".profil").dataset.farbe,
      punkt: document.querySelector(".profil-punkt").dataset.farbe,
      abmelden: !!document.querySelector('[data-profil="abmelden"]'),
    };
  });
}

async function offen(optionen = {}, dienst = d) {
  return seiteOeffnen(dienst.ursprung, {
    reduzierteBewegung: true,
    groesse: { width: 1440, height: 810 },
    ...optionen,
    danach: (seite) => warten("Profil geladen", () => seite.evaluate(() => document.querySelector(".profil-rolle").textContent !== "Konto wird geprüft …")),
  });
}

const zwei = (n) => String(n).padStart(2, "0");
const tagMonat = (ms) => {
  const x = new Date(ms);
  return zwei(x.getDate()) + "." + zwei(x.getMonth() + 1) + ".";
};

test("Schranke und Profil in jedem Whitelist-Zustand, mit dem, was ein Klick tut", async () => {
  const termin = Date.parse("2027-01-08T19:30:00");
  const spaeter = Date.now() + 10 * 86400000;
  const faelle = [
    {
      name: "freigeschaltet",
      profil: { zustand: "frei", steam },
      erwartet: { knopf: "Spielen", schranke: false, wartet: false, unter: "Alles aktuell · Bereit", markiert: false, wort: "Whitelist bestätigt", farbe: "gruen", punkt: "gruen", rolle: "Steam · nova_rp" },
    },
    {
      name: "ohne Steam",
      profil: { zustand: "frei", steam: null },
      erwartet: { knopf: "Steam verknüpfen", schranke: true, unter: "Verknüpfe dein Steam-Konto – ohne Steam kein Spielen.", markiert: true, wort: "Steam fehlt", farbe: "gelb", punkt: "gruen", rolle: "Steam nicht verknüpft" },
      klick: async (s) => {
        await aufrufAbwarten(s.aufrufe, "steam_verknuepfen");
        await warten("Steam-Wartezeit", async () => (await ansicht(s.seite)).knopf === "Warte auf Steam …");
        const a = await ansicht(s.seite);
        assert.equal(a.wartet, true);
        assert.equal(a.unter, "Bestätige dein Steam-Konto im Browser.");
      },
    },
    {
      name: "kein Mitglied",
      profil: { zustand: "kein_mitglied", steam, links: { discord: "https://discord.gg/zenaris-test" } },
      erwartet: { knopf: "Discord beitreten", schranke: true, unter: "Tritt dem ZENARIS-Discord bei, um gewhitelistet zu werden.", wort: "Nicht gewhitelistet", farbe: "gelb", punkt: "gelb" },
      klick: async (s) => {
        await aufrufAbwarten(s.aufrufe, "oeffnen");
        assert.deepEqual(s.aufrufeVon("oeffnen").at(-1).args, { url: "https://discord.gg/zenaris-test" });
      },
    },
    {
      name: "keine Bewerbung",
      profil: { zustand: "keine_bewerbung", steam },
      erwartet: { knopf: "Bewerbung schreiben", unter: "Du bist noch nicht freigeschaltet – schreib deine Bewerbung hier im Launcher.", wort: "Nicht gewhitelistet", farbe: "gelb" },
      klick: async (s) => {
        await warten("Bewerbungsansicht", () => s.seite.evaluate(() => document.querySelector('.nav-knopf[aria-current="page"]').dataset.ziel === "bewerbung"));
      },
    },
    {
      name: "Bewerbung neu",
      profil: { zustand: "neu", steam },
      erwartet: { knopf: "Bewerbung läuft", unter: "Deine Bewerbung ist eingereicht – das Team liest sie.", wort: "Bewerbung eingegangen", farbe: "gelb" },
    },
    {
      name: "Abstimmung",
      profil: { zustand: "abstimmung", steam },
      erwartet: { knopf: "Bewerbung läuft", unter: "Das Team stimmt gerade über deine Bewerbung ab.", wort: "Team stimmt ab" },
    },
    {
      name: "Gespräch mit Termin",
      profil: { zustand: "neu", steam, bewerbung: { status: "gespraech", termin } },
      erwartet: { knopf: "Gespräch", unter: "Dein Gespräch: " + tagMonat(termin) + " 19:30 – im ZENARIS-Discord", wort: "Gespräch geplant" },
    },
    {
      name: "Gespräch ohne Termin",
      profil: { zustand: "neu", steam, bewerbung: { status: "gespraech" } },
      erwartet: { knopf: "Gespräch", unter: "Ein Gespräch steht an – die Infos bekommst du im Discord." },
    },
    {
      name: "abgelehnt, Sperrfrist läuft",
      profil: { zustand: "neu", steam, bewerbung: { status: "abgelehnt", grund: "Zu kurz <b>bitte</b>", erneutAb: spaeter } },
      erwartet: { knopf: "Abgelehnt", unter: "Abgelehnt: Zu kurz <b>bitte</b> · erneut ab " + tagMonat(spaeter), wort: "Abgelehnt" },
    },
    {
      name: "abgelehnt, Sperrfrist vorbei, ohne Grund",
      profil: { zustand: "neu", steam, bewerbung: { status: "abgelehnt", erneutAb: Date.now() - 1000 } },
      erwartet: { knopf: "Erneut bewerben", unter: "Deine Bewerbung wurde abgelehnt." },
    },
    {
      name: "Prüfung nicht möglich",
      profil: { zustand: "pruefung_aus", steam },
      erwartet: { knopf: "Spielen", schranke: false, unter: "Whitelist-Prüfung gerade nicht möglich – du kannst trotzdem spielen", markiert: true, wort: "Prüfung nicht möglich", farbe: "grau", punkt: "gelb" },
    },
  ];
  for (const f of faelle) {
    await zuruecksetzen();
    await profil(f.profil);
    const s = await offen();
    try {
      const a = await ansicht(s.seite);
      for (const [k, v] of Object.entries(f.erwartet)) assert.deepEqual(a[k], v, f.name + ": " + k);
      assert.equal(a.name, "Nova", f.name);
      assert.equal(a.abmelden, true, f.name);
      // Hostile text stays text.
      assert.equal(await s.seite.locator(".spiel-hinweis b").count(), 0, f.name);
      if (f.klick) {
        await s.seite.click("#spielen");
        await f.klick(s);
      }
    } finally {
      await s.schliessen();
    }
  }
});

test("Angenommen: der Knopf wartet, bis die Rolle gesetzt ist", async () => {
  await zuruecksetzen();
  await profil({ zustand: "angenommen", steam });
  const s = await offen();
  try {
    let a = await ansicht(s.seite);
    assert.deepEqual([a.knopf, a.wartet, a.unter, a.wort], ["Rolle wird gesetzt …", true, "Angenommen! Gleich bist du freigeschaltet.", "Angenommen"]);
    const vorher = s.aufrufeVon("ich").length;
    await s.seite.click("#spielen", { force: true });
    assert.equal(s.aufrufeVon("spielen").length, 0);
    await profil({ zustand: "frei" });
    await warten("Rolle gesetzt", async () => (await ansicht(s.seite)).knopf === "Spielen", 20000);
    assert.ok(s.aufrufeVon("ich").slice(vorher).every((x) => x.args.pruefen === true));
    a = await ansicht(s.seite);
    assert.deepEqual([a.wartet, a.wort], [false, "Whitelist bestätigt"]);
  } finally {
    await s.schliessen();
  }
});

test("Abgemeldet, Anmeldung nicht erreichbar und Name, der nicht passt", async () => {
  await zuruecksetzen();
  // The acp does not answer: no profile is known.
  await post(d.standin, "/_steuerung", { pfad: "/api/launcher/me", status: 503, anzahl: 1000 });
  let s = await offen();
  try {
    const a = await ansicht(s.seite);
    assert.deepEqual([a.name, a.rolle, a.wort, a.farbe, a.knopf, a.schranke], ["Verbindung", "Anmeldung nicht erreichbar", "Wir versuchen es weiter", "gelb", "Spielen", false]);
    assert.equal(a.unter, "Anmeldung gerade nicht erreichbar – wir versuchen es weiter");
    assert.equal(await s.seite.textContent(".profil-bild"), "!");
  } finally {
    await s.schliessen();
  }

  // A long name shrinks to 14 px, then it is cut and keeps its full text as tooltip;
  // without a picture the avatar shows its first two letters.
  await zuruecksetzen();
  const lang = "Großadmiralin Seraphine von Aldebaran-Kethros";
  await profil({ zustand: "frei", steam, name: lang });
  s = await offen();
  try {
    const r = await s.seite.evaluate(() => {
      const n = document.querySelector(".profil-name");
      return { groesse: n.style.fontSize, titel: n.title, text: n.textContent, bild: document.querySelector(".profil-bild").textContent };
    });
    assert.deepEqual(r, { groesse: "14px", titel: lang, text: lang, bild: "GR" });
  } finally {
    await s.schliessen();
  }

  // Signed out: the barrier signs in.
  const ab = await dienste({ umgebung: ohneSteam });
  s = await offen({}, ab);
  try {
    await warten("abgemeldet", async () => (await ansicht(s.seite)).knopf === "Anmelden");
    const a = await ansicht(s.seite);
    assert.deepEqual([a.name, a.rolle, a.farbe, a.unter], ["Gast", "Nicht angemeldet", "blau", "Melde dich mit Discord an – danach verknüpfst du Steam."]);
    assert.equal(await s.seite.textContent('[data-profil="anmelden"]'), "Mit Discord anmelden");
  } finally {
    await s.schliessen();
    ab.beenden();
  }
});

test("Statuszeile: online mit und ohne Höchstzahl, offline, nicht erreichbar", async () => {
  const faelle = [
    [{ zenaris: { online: true, players: 47, max: 128, connecting: 3, connect: "127.0.0.1:7777" } }, "47 / 128 online · 3 im Anflug", "an", "Server · 47 / 128 online · 3 im Anflug", "Alles aktuell · Bereit"],
    [{ zenaris: { online: true, players: 480, max: 500, connecting: 0 } }, "480 online", "an", "Server · 480 online", "Alles aktuell · Bereit"],
    [{ zenaris: { online: true, players: 12, max: 499 } }, "12 / 499 online", "an", "Server · 12 / 499 online", "Alles aktuell · Bereit"],
    [{ zenaris: { online: false, players: 0, max: 128 } }, "Server offline", "aus", "Server · Server offline", "Server gerade offline oder im Neustart – nanos kannst du trotzdem starten"],
    [null, "Status nicht erreichbar", "wartet", "Serverstatus unbekannt", "Alles aktuell · Bereit"],
  ];
  for (const [dokument, zeile, klasse, pruef, unter] of faelle) {
    await zuruecksetzen();
    await profil({ zustand: "frei", steam });
    await post(d.standin, "/_steuerung", dokument
      ? { pfad: "/api/status.json", status: 200, koerper: JSON.stringify(dokument), anzahl: 1000 }
      : { pfad: "/api/status.json", status: 500, koerper: "kaputt", anzahl: 1000 });
    // The status line follows the status document here: the portal's live count, which
    // takes precedence while it is fresh, stays unreachable.
    await post(d.standin, "/_steuerung", { pfad: "/api/oeffentlich/launcher/online", ohne_antwort: true, anzahl: 1000 });
    const s = await offen();
    try {
      await warten("Statuszeile " + zeile, () => s.seite.evaluate((z) => document.querySelector(".status-text").textContent === z, zeile));
      const r = await s.seite.evaluate(() => ({
        klasse: ["an", "aus", "wartet"].find((k) => document.querySelector(".server-status").classList.contains(k)),
        pruef: document.querySelector('.pruefzeile[data-zeile="server"] span').textContent,
        unter: document.querySelector(".spiel-hinweis").textContent,
      }));
      assert.deepEqual(r, { klasse, pruef, unter }, zeile);
    } finally {
      await s.schliessen();
    }
  }
});

test("Nachrichten: vier Karten mit Art und Bild, Leser mit maskiertem Text", async () => {
  await zuruecksetzen();
  await profil({ zustand: "frei", steam });
  const news = {
    news: [
      { id: "a", art: "update", titel: "<img src=x onerror=alert(1)>Launcher", datum: "2026-12-01", version: "0.8.13", autor: "Team <i>ZENARIS</i>", teaser: "Kurz & gut", text: "Zeile 1\nZeile <2>", punkte: ["<b>fett</b>", "zwei"], bild: "javascript:alert(1)" },
      { id: "b", art: "event", titel: "Sternenmarkt", datum: "2026-12-12" },
      { id: "c", art: "patch", titel: "Patch 7", datum: "2026-11-20", bild: "https://bilder.example/p7.webp" },
      { id: "d", art: "seltsam", titel: "Info", datum: "kein Datum" },
      { id: "e", art: "info", titel: "Fünfte", datum: "2026-10-01" },
    ],
  };
  await post(d.standin, "/_steuerung", { pfad: "/api/launcher/news", status: 200, koerper: JSON.stringify(news), anzahl: 1000 });
  const s = await offen({ vorher: (seite) => seite.route("https://bilder.example/**", (r) => r.fulfill({ status: 204 })) });
  try {
    await s.seite.waitForSelector(".newskarte");
    const karten = await s.seite.$$eval(".newskarte", (l) =>
      l.map((k) => [k.querySelector(".news-art").textContent, k.querySelector(".news-art").className, k.querySelector(".news-titel").textContent, k.querySelector(".news-datum").textContent, k.querySelector("img").getAttribute("src")]),
    );
    assert.deepEqual(karten, [
      ["Update", "news-art news-gelb", "<img src=x onerror=alert(1)>Launcher", "01.12.", "a/stadt-planet-1200.webp"],
      ["Event", "news-art news-blau", "Sternenmarkt", "12.12.", "a/neu-nebel-900.webp"],
      ["Patch", "news-art news-violett", "Patch 7", "20.11.", "https://bilder.example/p7.webp"],
      ["Info", "news-art news-rot", "Info", "", "a/rep-kuppel-900.webp"],
    ]);
    assert.equal(await s.seite.locator(".newsreihe img[onerror]").count(), 0);

    await s.seite.click('.newskarte[data-nr="0"]');
    await s.seite.waitForSelector(".leser:not([hidden])");
    const leser = await s.seite.evaluate(() => {
      const l = document.querySelector(".leser");
      return {
        marke: l.querySelector(".news-art").textContent,
        datum: l.querySelector(".leser-datum").textContent,
        titel: l.querySelector(".leser-titel").textContent,
        text: l.querySelector(".leser-text").innerHTML,
        punkte: Array.from(l.querySelectorAll(".leser-punkte li"), (p) => p.textContent),
        bild: !!l.querySelector(".leser-bild"),
        fremd: l.querySelectorAll(".leser-inhalt img, .leser-inhalt i, .leser-punkte b").length,
      };
    });
    assert.deepEqual(leser, {
      marke: "Update 0.8.13",
      datum: "1. Dezember 2026 · Team <i>ZENARIS</i>",
      titel: "<img src=x onerror=alert(1)>Launcher",
      text: "Zeile 1<br>Zeile &lt;2&gt;",
      punkte: ["<b>fett</b>", "zwei"],
      bild: false,
      fremd: 0,
    });
    await s.seite.keyboard.press("Escape");
    assert.equal(await s.seite.locator(".leser").isHidden(), true);
    await s.seite.click('.newskarte[data-nr="2"]');
    assert.equal(await s.seite.getAttribute(".leser-bild", "src"), "https://bilder.example/p7.webp");
    await s.seite.click(".leser-zu");
    assert.equal(await s.seite.locator(".leser").isHidden(), true);
    await s.seite.click('.newskarte[data-nr="1"]');
    await s.seite.mouse.click(5, 400); // beside the box
    assert.equal(await s.seite.locator(".leser").isHidden(), true);
  } finally {
    await s.schliessen();
  }
});

test("Klick ohne installiertes Spiel: sofort spielen, dann der passende Dialog; Erneut prüfen", async () => {
  await zuruecksetzen();
  await profil({ zustand: "frei", steam });
  // No Steam at all: the steam dialog.
  let s = await offen();
  try {
    await aufrufAbwarten(s.aufrufe, "nanos_pruefen");
    await s.seite.click("#spielen");
    await s.seite.waitForSelector(".leser:not([hidden])");
    assert.equal(await s.seite.textContent(".leser-titel"), "Steam nicht gefunden");
    assert.equal(await s.seite.evaluate(() => document.getElementById("fenster").className.includes("sprung")), false, "ohne Startsequenz");
    const spielstart = s.aufrufeVon("sternwacht").filter((a) => a.args.pfad === "/spielstart");
    assert.equal(spielstart.length, 1, "der Start wird angekündigt");
    assert.deepEqual(s.aufrufeVon("spielen").map((a) => a.args), [{ ziel: "127.0.0.1:7777" }]);
    await s.seite.click('[data-nanos="pruefen"]');
    await warten("Ergebnis", () => s.seite.evaluate(() => document.querySelector(".leser-ergebnis").textContent !== ""));
    assert.equal(await s.seite.textContent(".leser-ergebnis"), "Noch keine Steam-Installation mit nanos world gefunden.");
  } finally {
    await s.schliessen();
  }

  // Steam without the game: the playtest dialog with its three buttons.
  const heim = fs.mkdtempSync(path.join(steamOrdner, "heim-"));
  fs.mkdirSync(path.join(heim, "xdg", "Steam", "steamapps"), { recursive: true });
  const mitSteam = await dienste({ angemeldet: true, umgebung: { HOME: heim, XDG_DATA_HOME: path.join(heim, "xdg") } });
  try {
    await post(mitSteam.standin, "/_profil", { zustand: "frei", steam });
    // The page's clock moves only when the test moves it: the launch sequence goes back to
    // the launcher by itself 6 s after its last stage, and the test looks at that stage.
    s = await offen({ uhr: true }, mitSteam);
    try {
      await aufrufAbwarten(s.aufrufe, "nanos_pruefen");
      await s.seite.click("#spielen");
      await s.seite.waitForSelector('.leser[data-art="nanos-playtest"]');
      assert.equal(await s.seite.textContent(".leser-titel"), "nanos world Playtest fehlt");
      assert.deepEqual(await s.seite.$$eval(".leser-knopf", (l) => l.map((b) => b.textContent)), ["Playtest installieren", "Zugang anfordern", "Erneut prüfen"]);
      // The game is installed meanwhile: "Erneut prüfen" finds it.
      fs.writeFileSync(path.join(heim, "xdg", "Steam", "steamapps", "appmanifest_2189700.acf"), '"AppState"\n{\n\t"appid"\t\t"2189700"\n\t"name"\t\t"nanos world Playtest"\n}\n');
      await s.seite.click('[data-nanos="pruefen"]');
      await warten("gefunden", () => s.seite.evaluate(() => document.querySelector(".leser-ergebnis").textContent.startsWith("Gefunden")));
      assert.equal(await s.seite.textContent(".leser-ergebnis"), "Gefunden: nanos world Playtest. Du kannst jetzt spielen.");
      await s.seite.click('[data-nanos="installieren"]');
      await aufrufAbwarten(s.aufrufe, "nanos_installieren");
      await s.seite.keyboard.press("Escape");

      // Now the click runs the launch sequence; at its end the start is announced and
      // `spielen` gets the server's address; "Zurück zum Launcher" brings the view back.
      // Its steps take no time under reduced motion: the clock moves a millisecond a look.
      const vorher = s.aufrufeVon("spielen").length;
      await s.seite.click("#spielen");
      await warten("letzte Stufe", async () => {
        await s.seite.clock.runFor(1);
        return s.seite.evaluate(() => document.getElementById("fenster").classList.contains("sprung-4"));
      });
      assert.equal(await s.seite.textContent(".sprung-titel"), "nanos world startet");
      await aufrufAbwarten(s.aufrufe, "spielen", vorher + 1);
      assert.deepEqual(s.aufrufeVon("spielen").at(-1).args, { ziel: "127.0.0.1:7777" });
      // Navigation is ignored while the sequence runs.
      await s.seite.evaluate(() => document.querySelector('.nav-knopf[data-ziel="tickets"]').click());
      assert.equal(await s.seite.getAttribute('.nav-knopf[data-ziel="start"]', "aria-current"), "page");
      await s.seite.click(".sprung-zurueck");
      const r = await s.seite.evaluate(() => [document.getElementById("fenster").className.includes("sprung"), document.querySelector(".spielknopf-text").textContent]);
      assert.deepEqual(r, [false, "Spielen"]);
    } finally {
      await s.schliessen();
    }
  } finally {
    mitSteam.beenden();
  }
});

test("Das Tor zeigt auf seiner ersten Seite seinen eigenen Hintergrund, und nichts vom Start scheint durch", async () => {
  const ab = await dienste();
  // The real gate module, with the frame's context noted on the way in.
  const s = await seiteOeffnen(ab.ursprung, {
    uhr: true,
    groesse: { width: 720, height: 405 },
    // Each step of the paused clock draws the scene in software; what is checked here
    // does not depend on its pixels.
    pixeldichte: 0.25,
    nichtWarten: true,
    vorher: async (seite) => {
      await seite.route("**/a/zn-v2-echt.js", async (r) => r.fulfill({ response: await r.fetch({ url: ab.ursprung + "/a/zn-v2.js" }) }));
      await seite.route("**/a/zn-v2.js", (r) =>
        r.fulfill({
          contentType: "text/javascript",
          body: 'import { v2Start as echt } from "./zn-v2-echt.js"; export function v2Start(k) { window.__szene = k.szene; return echt(k); }',
        }),
      );
    },
  });
  const hintergrund = () => s.seite.evaluate(() => {
    const w = window.__szene.get();
    return { cx: w.cx, cy: w.cy, radius: w.radius, exposure: w.exposure, fade: w.fade };
  });
  const durchscheinend = () => s.seite.evaluate(() =>
    [".start-zeile", ".serverkarte", "#spielen", ".spalte-links", ".newsreihe"].filter((sel) => {
      const el = document.querySelector(sel);
      return el && getComputedStyle(el).visibility !== "hidden";
    }),
  );
  try {
    // Until the page has decided and through the whole intro, nothing of the start view shows.
    for (let i = 0; i < 40; i += 1) {
      assert.deepEqual(await durchscheinend(), [], "Schritt " + i);
      if (await s.seite.evaluate(() => document.querySelector(".tor-seite") !== null && document.getElementById("fenster").dataset.bereit === "1")) break;
      await s.seite.clock.runFor(50);
    }
    await s.seite.waitForFunction(() => document.querySelector(".tor-seite") && document.getElementById("fenster").dataset.bereit === "1");
    for (const schritt of [100, 500, 1000, 2000, 3000]) {
      await s.seite.clock.runFor(schritt);
      assert.deepEqual(await durchscheinend(), [], "nach " + schritt + " ms");
    }
    // The gate's own state, not the start view's (cx .5, cy .36, radius .24).
    const h = await hintergrund();
    assert.deepEqual(
      Object.fromEntries(Object.entries(h).map(([k, v]) => [k, Math.round(v * 100) / 100])),
      { cx: 0.7, cy: 0.44, radius: 0.3, exposure: 0.95, fade: 0 },
    );
  } finally {
    await s.schliessen();
    ab.beenden();
  }
});

test("Die Navigationsmarke folgt der aktuellen Ansicht, wenn sich die Höhe der Knöpfe später ändert", async () => {
  await zuruecksetzen();
  await profil({ zustand: "frei", steam });
  const s = await offen();
  try {
    const lage = () => s.seite.evaluate(() => {
      const z = document.querySelector(".nav-zeiger").getBoundingClientRect();
      const k = document.querySelector('.nav-knopf[aria-current="page"]').getBoundingClientRect();
      return [Math.round(z.top - k.top), Math.round(z.height - k.height)];
    });
    await s.seite.click('.nav-knopf[data-ziel="lore"]');
    await warten("Marke auf Lore", async () => JSON.stringify(await lage()) === "[0,0]");
    // A style sheet that arrives later makes every button taller.
    await s.seite.addStyleTag({ content: ".nav-knopf { height: 52px !important; }" });
    await warten("Marke wieder auf Lore", async () => JSON.stringify(await lage()) === "[0,0]");
  } finally {
    await s.schliessen();
  }
});
