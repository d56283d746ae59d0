// Rule book, live count, dates, server and lore views in headless Chromium through the
// bridge against the stand-in services.
import { test, before, after, beforeEach } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { dienste, seiteOeffnen, browserBeenden, sichtbarkeitSetzen, warten, statischerServer, ARTEFAKTE } from "./hilfe.mjs";

let d;
before(async () => {
  d = await dienste({ angemeldet: true });
});
after(async () => {
  await browserBeenden();
  d?.beenden();
});
beforeEach(async () => {
  await fetch(d.standin + "/_steuerung/zuruecksetzen", { method: "POST" });
});

const steuern = async (was, koerper) => {
  const r = await fetch(d.standin + "/_steuerung/" + was, { method: "POST", body: JSON.stringify(koerper) });
  assert.equal(r.status, 204);
};
const anfragen = async (pfad) =>
  (await (await fetch(d.standin + "/_protokoll?pfad=/api/oeffentlich/launcher" + pfad)).json()).length;

const GESPEICHERT = {
  ok: true,
  titel: "Gespeichertes Regelwerk",
  stand: "2026-11-01",
  version: 7,
  paragrafen: [{ nr: "§ 1", titel: "Aus dem Speicher", bloecke: [{ art: "text", text: "Nur auf diesem PC." }] }],
};

// The page with a rule book in its storage before the first script runs.
const mitSpeicher = (wert) => async (seite) => {
  await seite.addInitScript((w) => localStorage.setItem("zenaris-regeln", JSON.stringify(w)), wert);
};

// Waits until the page has received the whole answer to GET /regeln (the call log holds
// it from the first request on) and lets the page handle it.
async function regelnAbwarten(s) {
  await warten("Regelwerk beantwortet", () => s.aufrufeVon("sternwacht").some((a) => a.args?.pfad === "/regeln" && a.beantwortet), 20000);
  await s.seite.evaluate(() => new Promise((f) => setTimeout(f, 50)));
}

async function regelnOeffnen(seite) {
  await seite.click('.nav-knopf[data-ziel="regeln"]');
  await seite.waitForSelector('.ansicht[data-ansicht="regeln"]:not([hidden])');
}

const textDes = (seite, sel) => seite.$eval(sel, (e) => e.textContent.trim());

test("Regelwerk: die gespeicherte Fassung steht sofort und bleibt bei gleicher Version unverändert", async () => {
  const s = await seiteOeffnen(d.ursprung, { reduzierteBewegung: true, vorher: mitSpeicher(GESPEICHERT), nichtWarten: true });
  try {
    await regelnAbwarten(s);
    await regelnOeffnen(s.seite);
    assert.equal(await textDes(s.seite, ".regeln-ueber"), "§ 1 · Aus dem Speicher");
    assert.equal(await textDes(s.seite, ".regeln-kopfzeile"), "Gespeichertes Regelwerk · gilt auch im Spiel · Fassung 01.11.2026");
    const gespeichert = await s.seite.evaluate(() => JSON.parse(localStorage.getItem("zenaris-regeln")));
    assert.deepEqual(gespeichert, GESPEICHERT, "die gleiche Version wird nicht neu geschrieben");
  } finally {
    await s.schliessen();
  }
});

test("Regelwerk: eine neuere Version ersetzt die gespeicherte, mit Listen, Hinweisen und Links", async () => {
  await steuern("regelwerk", { fassung: "neu" });
  const s = await seiteOeffnen(d.ursprung, { reduzierteBewegung: true, vorher: mitSpeicher(GESPEICHERT), nichtWarten: true });
  try {
    await regelnAbwarten(s);
    await s.seite.waitForSelector('#fenster[data-bereit="1"]', { state: "attached" });
    const gespeichert = await warten("neue Fassung gespeichert", () =>
      s.seite.evaluate(() => JSON.parse(localStorage.getItem("zenaris-regeln"))).then((r) => r?.version === 8 && r), 10000);
    await regelnOeffnen(s.seite);
    assert.equal(gespeichert.version, 8);
    assert.equal(await textDes(s.seite, ".regeln-kopfzeile"), "ZENARIS-Regelwerk · gilt auch im Spiel · Fassung 10.12.2026");
    const liste = await s.seite.$$eval(".regeln-knopf", (l) => l.map((k) => k.textContent));
    assert.deepEqual(liste, [
      "§1Grundsätze", "§2Rollenspiel", "§3Konflikte und Kampf", "§4Figuren und Tod", "§5Republik und Orden",
      "§6Support und Discord", "§7Schiffe und Raumkampf",
    ]);
    // § 1: a paragraph whose line break is kept and a bulleted list.
    assert.equal(await s.seite.$$eval(".regeln-text .regel-absatz br", (l) => l.length), 1);
    assert.equal(await s.seite.$$eval(".regeln-text ul.regel-liste li", (l) => l.length), 3);
    // § 3: a note with its bold title and a numbered list.
    await s.seite.click('.regeln-knopf[data-nr="2"]');
    assert.equal(await textDes(s.seite, ".regeln-ueber"), "§ 3 · Konflikte und Kampf");
    assert.equal(await textDes(s.seite, ".regel-hinweis b"), "Wichtig");
    assert.equal(await s.seite.$$eval(".regeln-text ol.regel-liste li", (l) => l.length), 3);
    assert.equal(await s.seite.$eval('.regeln-knopf[aria-current="true"]', (k) => k.dataset.nr), "2");
    // § 6: the stand-in links its own pages over http on loopback. The demo build, whose
    // origins are the stand-in's, offers them (test below); this build's origins are the
    // deployment's, so here they stay text.
    await s.seite.click('.regeln-knopf[data-nr="5"]');
    const links = await s.seite.$$eval(".regeln-text .regel-link", (l) => l.map((a) => [a.tagName, a.textContent, a.getAttribute("href")]));
    assert.deepEqual(links, [["SPAN", "ZENARIS-Discord", null], ["SPAN", "Regelwerk im Web", null]]);

    await s.seite.setViewportSize({ width: 1440, height: 810 });
    await s.seite.click('.regeln-knopf[data-nr="1"]');
    await s.seite.waitForFunction(() => document.fonts.status === "loaded");
    fs.mkdirSync(ARTEFAKTE, { recursive: true });
    const bild = await s.seite.screenshot({ path: path.join(ARTEFAKTE, "regelwerk-headless.png") });
    assert.ok(bild.length > 50000);
  } finally {
    await s.schliessen();
  }
});

test("Regelwerk: feindliche Texte erscheinen wörtlich, nur https wird ein Link", async () => {
  const boese = '<img src=x onerror="window.__boese=1">';
  await steuern("regelwerk", {
    regelwerk: {
      ok: true,
      titel: boese,
      stand: "<b>gestern</b>",
      version: "x",
      paragrafen: [
        {
          nr: "§ <i>1</i>",
          titel: "<script>window.__boese=2</script>",
          bloecke: [
            { art: "text", text: boese + "\nzweite Zeile", links: [
              { url: "javascript:window.__boese=3", text: "js" },
              { url: "http://unsicher.example/", text: "http" },
              { url: 'https://gut.example/"><img src=x onerror=window.__boese=4>', text: "<u>gut</u>" },
              null, 7,
            ] },
            { art: "liste", geordnet: "ja", punkte: ["<iframe></iframe>", { tief: [[[]]] }] },
            { art: "hinweis", titel: "<h1>Titel</h1>", text: null },
            "kein Block",
            { art: "liste", punkte: "keine Liste" },
          ],
        },
        null,
        { nr: 2, titel: { a: 1 }, bloecke: "kaputt" },
      ],
    },
  });
  const s = await seiteOeffnen(d.ursprung, { reduzierteBewegung: true });
  try {
    await regelnOeffnen(s.seite);
    await s.seite.waitForSelector(".regeln-ueber");
    const r = await s.seite.evaluate(() => {
      const box = document.getElementById("regeln-inhalt");
      return {
        fremd:
          box.querySelectorAll("img, script, iframe, h1, u, i, b:not(.regel-hinweis > b)").length +
          document.querySelector(".regeln-kopfzeile").children.length,
        boese: window.__boese,
        kopf: document.querySelector(".regeln-kopfzeile").textContent,
        ueber: document.querySelector(".regeln-ueber").textContent,
        absatz: document.querySelector(".regel-absatz").innerHTML,
        links: Array.from(box.querySelectorAll("a"), (a) => a.getAttribute("href")),
        aus: Array.from(box.querySelectorAll(".regel-link.aus"), (a) => a.textContent),
        listen: Array.from(box.querySelectorAll(".regel-liste"), (l) => [l.tagName, l.textContent]),
        hinweis: document.querySelector(".regel-hinweis b").textContent,
        knoepfe: Array.from(box.querySelectorAll(".regeln-knopf"), (k) => k.textContent),
      };
    });
    assert.equal(r.fremd, 0);
    assert.equal(r.boese, undefined);
    assert.equal(r.kopf, boese + " · gilt auch im Spiel · Fassung <b>gestern</b>");
    assert.equal(r.ueber, "§ <i>1</i> · <script>window.__boese=2</script>");
    assert.equal(r.absatz, "&lt;img src=x onerror=\"window.__boese=1\"&gt;<br>zweite Zeile");
    assert.deepEqual(r.links, ["https://gut.example/%22%3E%3Cimg%20src=x%20onerror=window.__boese=4%3E"]);
    assert.deepEqual(r.aus, ["js", "http"]);
    assert.deepEqual(r.listen, [["UL", "<iframe></iframe>[object Object]"]]);
    assert.equal(r.hinweis, "<h1>Titel</h1>");
    assert.deepEqual(r.knoepfe, ["§<i>1</i><script>window.__boese=2</script>", "2[object Object]"]);
    // The link opens through oeffnen.
    await s.seite.click("#regeln-inhalt a.regel-link");
    await warten("oeffnen", () => s.aufrufeVon("oeffnen").length === 1, 5000);
    assert.deepEqual(s.aufrufeVon("oeffnen")[0].args, { url: r.links[0] });
  } finally {
    await s.schliessen();
  }
});

test("Regelwerk nicht erreichbar und nichts gespeichert: der Satz dazu", async () => {
  await fetch(d.standin + "/_steuerung", { method: "POST", body: JSON.stringify({ pfad: "/api/oeffentlich/launcher/regeln", ohne_antwort: true, anzahl: 5 }) });
  const s = await seiteOeffnen(d.ursprung, { reduzierteBewegung: true });
  try {
    await regelnOeffnen(s.seite);
    await s.seite.waitForSelector(".regeln-fehler");
    assert.equal(await textDes(s.seite, ".regeln-fehler"), "Regelwerk gerade nicht erreichbar.");
  } finally {
    await s.schliessen();
  }
});

test("Live-Zahl alle 45 s, Pause im Hintergrund, sofort bei Rückkehr; Termine alle 5 Minuten", async () => {
  const s = await seiteOeffnen(d.ursprung, { uhr: true, reduzierteBewegung: true });
  const { seite } = s;
  const lage = () =>
    seite.evaluate(() => ({
      status: document.querySelector(".server-status .status-text").textContent,
      aus: document.querySelector(".server-status").classList.contains("aus"),
      pruef: document.querySelector('.pruefzeile[data-zeile="server"] span').textContent,
      karte: document.querySelector(".srv-zaehler").textContent,
    }));
  try {
    await warten("erste Live-Zahl", async () => (await lage()).status === "47 online · 3 im Anflug", 10000);
    assert.deepEqual(await lage(), { status: "47 online · 3 im Anflug", aus: false, pruef: "Server · 47 online · 3 im Anflug", karte: "47 online · 3 im Anflug" });
    const erst = await anfragen("/online");
    const termine = await anfragen("/events");

    await steuern("online", { ok: true, erreichbar: true, anzahl: 1234, imAnflug: 0 });
    await seite.clock.runFor(44000);
    assert.equal(await anfragen("/online"), erst, "vor 45 s keine neue Anfrage");
    await seite.clock.runFor(1000);
    await warten("zweite Live-Zahl", async () => (await lage()).status === "1.234 online", 10000);
    assert.equal(await anfragen("/online"), erst + 1);
    assert.equal((await lage()).pruef, "Server · 1.234 online");

    await sichtbarkeitSetzen(seite, "hidden");
    await steuern("online", { ok: true, erreichbar: false, anzahl: 0, imAnflug: 0 });
    await seite.clock.runFor(3 * 45000);
    assert.equal(await anfragen("/online"), erst + 1, "im Hintergrund ruht die Live-Zahl");

    await sichtbarkeitSetzen(seite, "visible");
    await warten("Live-Zahl bei Rückkehr", async () => (await lage()).status === "Server offline oder Neustart", 10000);
    assert.deepEqual(await lage(), { status: "Server offline oder Neustart", aus: true, pruef: "Server offline", karte: "offline oder Neustart" });
    assert.equal(await anfragen("/online"), erst + 2);

    await seite.clock.runFor(5 * 60000 - 3 * 45000 - 45000);
    await warten("Termine nach fünf Minuten wieder gefragt", async () => (await anfragen("/events")) === termine + 1, 10000);
  } finally {
    await s.schliessen();
  }
});

test("Links aus dem Netz: https oder auf einem Ursprung des Baus – die Demo bietet die Seiten des Stand-ins an", async () => {
  // The page's sources with the origins of a demo build: every service on the stand-in.
  const DEMO = "http://127.0.0.1:47810";
  const statisch = await statischerServer();
  const s = await seiteOeffnen(statisch.ursprung, {
    reduzierteBewegung: true,
    vorher: (seite) => seite.addInitScript((u) => {
      window.__ZN_HERKUNFT__ = { webseite: u, acp: u, sternwacht: u, discord_einladung: u, discord_web: u, steam_store: u, nanos_web: u };
    }, DEMO),
  });
  try {
    const faelle = [
      [DEMO + "/zenaris", DEMO + "/zenaris"],
      [DEMO + "/termine/sternenmarkt?x=1#y", DEMO + "/termine/sternenmarkt?x=1#y"],
      ["HTTP://127.0.0.1:47810/regelwerk", DEMO + "/regelwerk"],
      ["https://zenaris.de/regelwerk", "https://zenaris.de/regelwerk"],
      ["https://127.0.0.1:47811/x", "https://127.0.0.1:47811/x"],
      ["http://127.0.0.1:47811/zenaris", ""],
      ["http://127.0.0.1/zenaris", ""],
      ["http://127.0.0.1:47810.boese.example/", ""],
      ["http://boese.example/", ""],
      ["javascript:alert(1)", ""],
      ["data:text/html,x", ""],
      [null, ""],
      [7, ""],
    ];
    const r = await s.seite.evaluate(async ([faelle, u]) => {
      const { linkZiel } = await import("/quelle/rahmen/adressen.js");
      const { bloeckeHtml } = await import("/quelle/ansichten/regeln.js");
      const box = document.createElement("div");
      box.innerHTML = bloeckeHtml([{ art: "text", text: "Mehr:", links: [{ url: u + "/regelwerk", text: "Regelwerk im Web" }, { url: "http://boese.example/", text: "fremd" }] }]);
      return {
        ziele: faelle.map(([adresse]) => linkZiel(adresse)),
        links: Array.from(box.querySelectorAll("a.regel-link"), (a) => [a.textContent, a.getAttribute("href")]),
        aus: Array.from(box.querySelectorAll(".regel-link.aus"), (e) => e.textContent),
      };
    }, [faelle, DEMO]);
    assert.deepEqual(r.ziele, faelle.map(([, ziel]) => ziel));
    assert.deepEqual(r.links, [["Regelwerk im Web", DEMO + "/regelwerk"]]);
    assert.deepEqual(r.aus, ["fremd"]);
  } finally {
    await s.schliessen();
    statisch.beenden();
  }
});

test("Termine: die ersten drei, „Jetzt“ mit Ende, Wochentag und EP; Links nur https über oeffnen", async () => {
  const jetzt = Date.now();
  const abends = new Date();
  abends.setHours(22, 0, 0, 0);
  const spaeter = new Date(2031, 0, 8, 19, 30).getTime(); // a Wednesday
  await steuern("termine", {
    termine: {
      ok: true,
      liste: [
        { titel: "Sternenmarkt", start: jetzt - 10 * 60000, ende: Math.max(abends.getTime(), jetzt + 60000), ort: "Raumhafen Aurel", ep: 2, discordUrl: "https://discord.com/events/1/2" },
        { titel: "<b>Senat</b>", start: new Date(spaeter).toISOString(), ende: null, ort: null, ep: 1.5, discordUrl: "javascript:alert(1)" },
        { titel: "Rennen", start: spaeter + 86400000, ort: "Khar" },
        { titel: "Vierter", start: spaeter + 2 * 86400000 },
      ],
    },
  });
  // The page's date stays at the moment the dates were made: the market runs "now" and
  // ends when it was said to, however long the page takes.
  const s = await seiteOeffnen(d.ursprung, { reduzierteBewegung: true, vorher: (seite) => seite.clock.setFixedTime(jetzt) });
  try {
    await s.seite.waitForSelector(".termine:not([hidden]) .termin");
    const t = await s.seite.$$eval(".termin", (l) =>
      l.map((e) => [e.tagName, e.querySelector(".termin-tag").innerText.replace(/\s+/g, " "), e.querySelector(".termin-titel").textContent, e.querySelector(".termin-zeile").textContent]),
    );
    const ende = new Date(Math.max(abends.getTime(), jetzt + 60000));
    const hhmm = String(ende.getHours()).padStart(2, "0") + ":" + String(ende.getMinutes()).padStart(2, "0");
    assert.deepEqual(t, [
      ["A", "Jetzt", "Sternenmarkt 2× EP", "läuft bis " + hhmm + " · Raumhafen Aurel"],
      ["DIV", "Mi 8.1.", "<b>Senat</b> 1,5× EP", "19:30 Uhr"],
      ["DIV", "Do 9.1.", "Rennen", "19:30 Uhr · Khar"],
    ]);
    assert.equal(await s.seite.$eval(".termine-kopf, .termine .block-kopf h2", (h) => h.textContent), "Termine");
    await s.seite.click("a.termin");
    await warten("oeffnen", () => s.aufrufeVon("oeffnen").length === 1, 5000);
    assert.deepEqual(s.aufrufeVon("oeffnen")[0].args, { url: "https://discord.com/events/1/2" });
  } finally {
    await s.schliessen();
  }
});

test("Server- und Loreansicht: Schwesterserver und Discord-Zahlen aus dem Statusdokument", async () => {
  // Without the portal's live count the server card follows the status document.
  await fetch(d.standin + "/_steuerung", { method: "POST", body: JSON.stringify({ pfad: "/api/oeffentlich/launcher/online", ohne_antwort: true, anzahl: 5 }) });
  const s = await seiteOeffnen(d.ursprung, { reduzierteBewegung: true });
  try {
    await s.seite.waitForFunction(() => document.querySelector(".srv-geschwister .srv-tag").textContent !== "…");
    const r = await s.seite.evaluate(() => ({
      tag: document.querySelector(".srv-geschwister .srv-tag").textContent,
      grau: document.querySelector(".srv-geschwister .srv-tag").classList.contains("grau"),
      zustand: document.querySelector(".srv-geschwister .srv-zustand").textContent,
      discord: document.querySelector(".discord-zeile").textContent,
      karte: document.querySelector(".srv-eigen .srv-zaehler").textContent,
      kopf: document.querySelector('.ansicht[data-ansicht="server"] h1').textContent,
      lore: Array.from(document.querySelectorAll(".lore-karte"), (k) => [k.querySelector(".lore-tag").textContent, !!k.querySelector("img.lore-bild")]),
    }));
    assert.deepEqual(r, {
      tag: "Online", grau: false, zustand: "12 online", discord: "2.314 Mitglieder · 388 online", kopf: "Unsere Server",
      karte: "47 / 128 online · 3 im Anflug",
      lore: [["Republik", true], ["Orden", true], ["Neutrale", true]],
    });
    await s.seite.click('.nav-knopf[data-ziel="lore"]');
    await s.seite.click(".lore-republik .lore-link");
    await warten("oeffnen", () => s.aufrufeVon("oeffnen").length === 1, 5000);
    assert.match(s.aufrufeVon("oeffnen")[0].args.url, /\/fraktionen#republik$/);
  } finally {
    await s.schliessen();
  }
});
