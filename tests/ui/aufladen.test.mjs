// The coin top-up view and the coin button in headless Chromium through the bridge
// against the stand-in: the catalogue, milestones and checkout panel, a top-up through a
// checkout paid at the provider, an abandoned one that runs into the time limit, each
// failure of preparing the checkout, and hostile catalogue texts shown literally.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { isDeepStrictEqual } from "node:util";
import { dienste, seiteOeffnen, browserBeenden, warten, aufrufAbwarten, sitzungAblegen, ARTEFAKTE } from "./hilfe.mjs";

const MUENZEN = "/api/oeffentlich/launcher/muenzen";
const AUFLADEN = "/api/oeffentlich/launcher/aufladen";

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
const protokoll = async (pfad) => (await fetch(d.standin + "/_protokoll?pfad=" + encodeURIComponent(pfad))).json();
const kassen = async () => (await fetch(d.standin + "/_kasse/liste")).json();
const fensterDerBruecke = async () => (await fetch(d.ursprung + "/_fenster")).json();
// The page's call reaches the bridge a moment after the page sent it.
const fensterAbwarten = (erwartet) =>
  warten("Fenster der Brücke " + JSON.stringify(erwartet), async () => isDeepStrictEqual(await fensterDerBruecke(), erwartet), 10000);
// A fresh stand-in, Nova's Steam linked in the browser, the stored session back.
async function frisch() {
  await post("/_steuerung/zuruecksetzen");
  // A checkout window an earlier test left open in the bridge is closed.
  await fetch(d.ursprung + "/invoke", { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify({ name: "kasse_schliessen", args: {} }) });
  await fetch(d.standin + "/launcher/steam", { method: "POST", headers: { "Content-Type": "application/x-www-form-urlencoded" }, body: "id=" });
  sitzungAblegen(d.daten);
}

async function oeffnen(optionen = {}) {
  return seiteOeffnen(d.ursprung, {
    reduzierteBewegung: true,
    ...optionen,
    danach: async (seite) => {
      // The coin button appears after entry with the balance; it opens the view.
      await seite.waitForSelector(".muenzknopf:not([hidden])", { timeout: 20000 });
      await seite.evaluate(() => document.querySelector(".muenzknopf").click());
      await warten("Pakete", () => seite.$$eval(".au-paket", (l) => l.length > 0), 20000);
    },
  });
}
// The text of an element as written, its text pieces joined by blanks.
const lesen = (e) => {
  const teile = [];
  const gehen = (n) => (n.nodeType === 3 ? teile.push(n.textContent.trim()) : n.childNodes.forEach(gehen));
  gehen(e);
  return teile.filter(Boolean).join(" ").replace(/\s+/g, " ");
};
const text = (s, sel) => s.seite.$eval(sel, (e, f) => new Function("return " + f)()(e), lesen.toString());
const texte = (s, sel) => s.seite.$$eval(sel, (l, f) => l.map(new Function("return " + f)()), lesen.toString());
test("Meilensteine mit https-Bildern des Dienstes: jedes Bild lädt, keine Kachel wartet auf ein Bild", async () => {
  const eigene = await dienste({ angemeldet: true, tls: true });
  let s;
  try {
    assert.match(eigene.standinTls, /^https:\/\/127\.0\.0\.1:\d+$/);
    await fetch(eigene.standin + "/launcher/steam", { method: "POST", headers: { "Content-Type": "application/x-www-form-urlencoded" }, body: "id=" });
    s = await seiteOeffnen(eigene.ursprung, { reduzierteBewegung: true, fremdesZertifikat: true, groesse: { width: 1440, height: 810 } });
    await s.seite.waitForSelector(".muenzknopf:not([hidden])", { timeout: 20000 });
    await s.seite.evaluate(() => document.querySelector(".muenzknopf").click());
    await s.seite.waitForSelector(".am-kachel", { timeout: 20000 });
    // Pictures for the badge, the glider and the ship; the two titles as their band.
    await warten("Meilensteinbilder geladen", () =>
      s.seite.$$eval(".am-bild", (l) => l.length === 3 && l.every((i) => i.complete && i.naturalWidth > 0)), 20000);
    const kacheln = await s.seite.$$eval(".am-kachel", (l) => l.map((k) => ({
      bild: k.querySelector(".am-bild")?.getAttribute("src") ?? null, band: !!k.querySelector(".am-band"), folgt: !!k.querySelector(".am-folgt"),
    })));
    assert.deepEqual(kacheln.map((k) => [!!k.bild, k.band, k.folgt]), [
      [true, false, false], [false, true, false], [true, false, false], [false, true, false], [true, false, false],
    ]);
    for (const k of kacheln.filter((x) => x.bild)) assert.ok(k.bild.startsWith(eigene.standinTls + "/bilder/"), k.bild);
    await s.seite.locator(".au-meilensteine").screenshot({ path: path.join(ARTEFAKTE, "aufladen-meilensteine.png") });
  } finally {
    await s?.schliessen();
    eigene.beenden();
  }
});

test("Pakete mit Stufen, Bonus, Kisten und Teilen, Meilensteine, Kassenfeld und Münzknopf", async () => {
  await frisch();
  const s = await oeffnen({ groesse: { width: 1440, height: 810 } });
  try {
    assert.equal(await text(s, ".muenzknopf"), "1.250 Zenit +");
    assert.equal(await s.seite.evaluate(() => document.querySelector('.nav-knopf[aria-current="page"]').dataset.ziel), "aufladen");
    assert.equal(await text(s, ".au-stand"), "1.250 Zenit");
    const karten = await s.seite.$$eval(".au-paket", (l) =>
      l.map((k) => ({
        id: k.dataset.id,
        stufe: [...k.classList].find((c) => c.startsWith("stufe-")) ?? "",
        kopf: k.querySelector(".ap-kopf").textContent,
        menge: k.querySelector(".ap-menge").textContent.trim(),
        teile: k.querySelector(".ap-namen")?.textContent ?? "",
        preis: k.querySelector(".ap-preis").textContent,
        breit: k.classList.contains("breit"),
        gewaehlt: k.getAttribute("aria-pressed"),
      })),
    );
    assert.deepEqual(karten.map((k) => k.stufe), ["", "stufe-bronze", "stufe-silber", "stufe-gold", "stufe-gold", "stufe-platin", "stufe-platin"]);
    assert.deepEqual(karten.map((k) => k.kopf), [
      "", "+100 ZT Bonus", "+300 ZT Bonus · 1× KisteBeliebt", "+1.000 ZT Bonus · 2× Kiste", "+2.500 ZT Bonus · 3× Kiste",
      "+6.000 ZT Bonus · 5× Kiste", "+20.000 ZT Bonus · 12× Kiste",
    ]);
    assert.deepEqual(karten.map((k) => k.teile), ["", "", "Sternenmantel", "Sternenmantel + Hafenlaterne", "4 Teile & Pakete",
      "Schwebebike „Komet“ + Sternenmantel + Hafenlaterne", ""]);
    assert.equal(karten[0].menge, "500 Zenit");
    assert.equal(karten[6].preis, "499,99 €");
    assert.deepEqual(karten.map((k) => k.breit), [false, false, false, false, false, false, true], "das letzte allein über zwei Spalten");
    assert.deepEqual(karten.map((k) => k.gewaehlt).indexOf("true"), 2, "das beliebte ist gewählt");
    assert.equal(await text(s, ".au-erstes"), "Erstes Aufladen Einmalig +20 % Münzen obendrauf – gilt für jedes Paket.");

    // Milestones of an account that has topped up nothing yet.
    assert.equal(await text(s, ".am-kopf"), "Meilensteine · aufgeladen 0 ZT · noch 1.000 ZT bis „Hafenabzeichen“");
    const kacheln = await s.seite.$$eval(".am-kachel", (l) =>
      l.map((k) => [k.className, k.querySelector(".am-feld").textContent, k.querySelector(".am-menge").textContent]));
    assert.deepEqual(kacheln.map((k) => k[1]), ["Bild folgtnoch 1.000 ZT", "TitelSternenläufer", "Bild folgt", "TitelFlottenfreund", "Bild folgt"]);
    assert.equal(kacheln[0][0], "am-kachel naechster");
    assert.deepEqual(await s.seite.$$eval(".am-segment i", (l) => l.map((i) => i.style.width)), ["0%", "0%", "0%", "0%", "0%"]);

    // The checkout panel for the popular package: its bonus and the first top-up's 20 %.
    assert.equal(await text(s, ".ak-kopfzeile"), "Deine Wahl 3.360 ZT");
    assert.deepEqual(await texte(s, ".ak-zeile"), [
      "Paket 2.500 ZT", "Bonus +300 ZT", "Erstes Aufladen +20 % +560 ZT", "Gratis-Kiste 1 ×", "Danach 4.610 ZT",
    ]);
    assert.equal(await text(s, '.au-kasse button[data-aktion="kaufen"]'), "Bezahlen · 24,99 €");
    fs.mkdirSync(ARTEFAKTE, { recursive: true });
    await s.seite.screenshot({ path: path.join(ARTEFAKTE, "aufladen.png") });

    // Another package: the panel follows; without a bonus only the package row.
    await s.seite.click('.au-paket[data-id="101"]');
    assert.deepEqual(await texte(s, ".ak-zeile"), ["Paket 500 ZT", "Erstes Aufladen +20 % +100 ZT", "Danach 1.850 ZT"]);
  } finally {
    await s.schliessen();
  }
});

test("Bezahlt im Kassenfenster: Ich habe bezahlt, Gutschrift mit genau dem Anstieg, Fenster zu", async () => {
  await frisch();
  const s = await oeffnen();
  try {
    await s.seite.click('.au-paket[data-id="104"]');
    await s.seite.click('button[data-aktion="kaufen"]');
    await aufrufAbwarten(s.aufrufe, "kasse_oeffnen");
    const [kasse] = await kassen();
    assert.deepEqual([kasse.paket, kasse.spieler, kasse.zustand], [104, "1000", "offen"]);
    assert.deepEqual(s.aufrufeVon("kasse_oeffnen")[0].args, { url: kasse.url });
    await fensterAbwarten({ kasse: kasse.url });
    const [anfrage] = await protokoll(AUFLADEN);
    assert.deepEqual(JSON.parse(anfrage.koerper), { paket: 104 });
    await warten("offen", () => s.seite.$eval("#aufladen-inhalt", (e) => e.dataset.zustand === "offen"));
    assert.deepEqual(await texte(s, ".ak-schritte li"), ["Kasse für dein Steam-Konto erstellt", "Im Kassenfenster bezahlen",
      "Münzen kommen hier an, meist in unter einer Minute"]);

    // Reopening the checkout window uses the kept address.
    await s.seite.click('button[data-aktion="zeigen"]');
    await aufrufAbwarten(s.aufrufe, "kasse_oeffnen", 2);
    assert.deepEqual(s.aufrufeVon("kasse_oeffnen")[1].args, { url: kasse.url });

    // Paid at the provider, whose notice does not come by itself: the button asks. The
    // balance polls are held until the page's "being checked" state has been read: the
    // coins cannot arrive before, however long the reading takes.
    let freigeben;
    const frei = new Promise((r) => (freigeben = r));
    await s.seite.route("**/invoke", async (route) => {
      const k = route.request().postDataJSON();
      if (k && k.name === "sternwacht" && k.args && k.args.pfad === "/muenzen") await frei;
      await route.continue().catch(() => {});
    });
    assert.equal((await post("/_kasse/bezahlen", { kasse: kasse.id, melden: false })).status, 204);
    await s.seite.click('button[data-aktion="bezahlt"]');
    assert.equal(await text(s, ".au-kasse button:disabled"), "Zahlung wird geprüft …");
    assert.match(await text(s, ".au-kasse"), /Wir prüfen deine Zahlung\. Sobald die Münzen da sind, siehst du sie hier\./);
    freigeben();
    await warten("Gutschrift", () => s.seite.$(".au-gutschrift"), 20000);
    assert.equal((await protokoll("/api/oeffentlich/launcher/muenzen/bezahlt")).length, 1);
    // 6.000 coins and 20 % for the first top-up.
    assert.equal(await text(s, ".au-gutschrift"), "Gutschrift +7.200 ZT Neuer Kontostand 8.450 ZT Klicken zum Schließen");
    await aufrufAbwarten(s.aufrufe, "kasse_schliessen");
    await fensterAbwarten({});
    assert.equal(await s.seite.$eval("#aufladen-inhalt", (e) => e.dataset.zustand), "wahl");
    await warten("Münzknopf", async () => (await text(s, ".mk-zahl")) === "8.450");
    assert.equal(await text(s, ".au-stand"), "8.450 Zenit");
    assert.equal(await text(s, ".am-kopf"), "Meilensteine · aufgeladen 7.200 ZT · noch 7.800 ZT bis „Schwebegleiter“");
    assert.deepEqual(await s.seite.$$eval(".am-segment i", (l) => l.map((i) => i.style.width)), ["100%", "100%", "22%", "0%", "0%"]);
    assert.equal(await s.seite.$$eval(".am-kachel.erreicht .am-haken", (l) => l.length), 2);
    // The first top-up is made: no band, no first-top-up row.
    assert.equal(await s.seite.$$eval(".au-erstes", (l) => l.length), 0);
    await s.seite.click(".au-gutschrift");
    assert.equal(await s.seite.$$eval(".au-gutschrift", (l) => l.length), 0);
  } finally {
    await s.schliessen();
  }
});

test("Abgebrochene Kasse: kein Anstieg, nach 20 Minuten wieder die Wahl", async () => {
  await frisch();
  const s = await oeffnen({ vorher: (seite) => seite.clock.install() });
  try {
    await s.seite.click('button[data-aktion="kaufen"]');
    await warten("offen", () => s.seite.$eval("#aufladen-inhalt", (e) => e.dataset.zustand === "offen"), 20000);
    const [kasse] = await kassen();
    assert.equal((await post("/_kasse/abbrechen", { kasse: kasse.id })).status, 204);
    // The poll goes on every 5 s without a rise.
    const vorher = (await protokoll(MUENZEN)).length;
    await s.seite.clock.runFor(11000);
    await warten("zwei Abfragen", async () => (await protokoll(MUENZEN)).length >= vorher + 2);
    assert.equal(await s.seite.$eval("#aufladen-inhalt", (e) => e.dataset.zustand), "offen");
    assert.equal((await kassen())[0].zustand, "abgebrochen");
    await s.seite.clock.fastForward(20 * 60 * 1000);
    await s.seite.clock.runFor(6000);
    await warten("Wahl", () => s.seite.$eval("#aufladen-inhalt", (e) => e.dataset.zustand === "wahl"), 20000);
    assert.equal(await text(s, '.au-kasse button[data-aktion="kaufen"]'), "Bezahlen · 24,99 €");
    assert.equal(await s.seite.$$eval(".au-gutschrift", (l) => l.length), 0);
    assert.equal(await text(s, ".au-stand"), "1.250 Zenit");
    assert.equal(s.aufrufeVon("kasse_schliessen").length, 0);
  } finally {
    await s.schliessen();
  }
});

test("Fehler beim Vorbereiten: Steam fehlt, gedrosselt, Dienst weg, offline, fremde Kassenadresse, abgemeldet", async () => {
  await frisch();
  const s = await oeffnen();
  const NICHT = "Die Kasse ist gerade nicht erreichbar. Bitte gleich noch einmal versuchen.";
  const faelle = [
    ["409", { status: 409, koerper: '{"ok":false}' }, "Verknüpfe zuerst dein Steam-Konto.", 1],
    ["gedrosselt", { status: 429, koerper: "{}" }, NICHT, 1],
    ["500", { status: 500, koerper: '{"ok":false}', anzahl: 2 }, NICHT, 2],
    ["ohne Adresse", { status: 200, koerper: '{"ok":true}', anzahl: 2 }, NICHT, 2],
    ["offline", { ohne_antwort: true, anzahl: 2 }, NICHT, 2],
    ["fremde Adresse", { status: 200, koerper: '{"ok":true,"url":"https://checkout.tebex.io.evil.example/x"}', anzahl: 2 }, NICHT, 2],
  ];
  try {
    for (const [name, regel, satz, versuche] of faelle) {
      const vorher = (await protokoll(AUFLADEN)).length;
      await steuern({ pfad: AUFLADEN, ...regel });
      await s.seite.click('button[data-aktion="kaufen"]');
      await warten(name, () => s.seite.evaluate(() => document.querySelector(".ak-fehler")?.hidden === false), 20000);
      assert.equal(await text(s, ".ak-fehler"), satz, name);
      assert.equal((await protokoll(AUFLADEN)).length - vorher, versuche, name);
      assert.equal(await s.seite.$eval("#aufladen-inhalt", (e) => e.dataset.zustand), "wahl", name);
      assert.deepEqual(await fensterDerBruecke(), {}, name);
      // Choosing a package clears the sentence.
      await s.seite.click('.au-paket[data-id="102"]');
      assert.equal(await s.seite.$eval(".ak-fehler", (e) => e.hidden), true, name);
    }
    assert.deepEqual(s.aufrufeVon("kasse_oeffnen").map((a) => a.args.url), ["https://checkout.tebex.io.evil.example/x",
      "https://checkout.tebex.io.evil.example/x"]);

    // A rejected session: the page is signed out, the panel asks to sign in, no sentence.
    await steuern({ pfad: AUFLADEN, status: 401, koerper: "{}" });
    await s.seite.click('button[data-aktion="kaufen"]');
    await warten("abgemeldet", () => s.seite.$$eval('.au-kasse button[data-aktion="anmelden"]', (l) => l.length === 1), 20000);
    assert.equal(await text(s, ".au-kasse"),
      "Aufladen Melde dich mit Discord an und verknüpfe Steam. Die Münzen gehen an das Steam-Konto, mit dem du spielst. Anmelden");
    assert.equal(await s.seite.$eval(".au-stand", (e) => e.hidden), true);
  } finally {
    await s.schliessen();
  }
});

test("Feindliche Kataloge: Texte wörtlich, nur https-Bilder, ungültige Pakete fort, Vorauswahl nach Anzahl", async () => {
  await frisch();
  const boese = '<img src=x onerror="window.__boese=1">';
  const paket = (id, extra = {}) => ({ id, menge: 100 * id, preis: id + ",00 €", ...extra });
  const katalog = {
    pakete: [
      paket(1, { preis: boese, reicht: [{ name: boese, bild: "https://bilder.example/a.webp" }, { name: "B", bild: "javascript:alert(1)" },
        { name: "C", bild: "http://bilder.example/c.webp" }] }),
      { menge: 50, preis: "ohne id" },
      paket(2, { menge: 0 }),
      paket(3, { grund: 400 }),
      "kein Paket",
    ],
    meilensteine: [{ menge: 500, name: boese, text: "Titel " + boese, bild: "http://nicht-https.example/x.webp" }, 0, 200,
      { menge: -1, name: "weg" }],
    boni: { Erstes: { prozent: 10 } },
  };
  const daten = { ok: true, steamVerknuepft: true, stand: 40, konto: { erstes: false, gesamt: 300 }, katalog };
  await steuern({ pfad: MUENZEN, status: 200, koerper: JSON.stringify(daten), anzahl: 100 });
  const s = await oeffnen();
  try {
    assert.deepEqual(await s.seite.$$eval(".au-paket", (l) => l.map((k) => k.dataset.id)), ["1", "3"]);
    // Two packages, none popular: the second is chosen.
    assert.equal(await s.seite.$eval(".au-paket.gewaehlt", (k) => k.dataset.id), "3");
    assert.equal(await text(s, '.au-paket[data-id="1"] .ap-preis'), boese);
    assert.equal(await text(s, '.au-paket[data-id="1"] .ap-namen'), boese + " + B + C");
    assert.deepEqual(await s.seite.$$eval('.au-paket[data-id="1"] .ap-bild', (l) => l.map((i) => i.getAttribute("src"))),
      ["https://bilder.example/a.webp"]);
    assert.equal(await text(s, '.au-paket[data-id="3"] .ap-bonus'), "", "grund über menge: kein Bonus");
    assert.deepEqual(await texte(s, ".ak-zeile"), ["Paket 300 ZT", "Erstes Aufladen +10 % +30 ZT", "Danach 370 ZT"]);
    assert.equal(await text(s, ".am-kopf"), "Meilensteine · aufgeladen 300 ZT · noch 200 ZT bis „" + boese + "“");
    assert.deepEqual(await texte(s, ".am-kachel .am-menge"), ["200 ZT", "500 ZT"]);
    assert.equal(await text(s, '.am-kachel[data-nr="1"] .am-band b'), boese);
    assert.equal(await s.seite.$$eval(".am-kachel img", (l) => l.length), 0);
    assert.deepEqual(await s.seite.$$eval(".am-segment i", (l) => l.map((i) => i.style.width)), ["100%", "33.3%"]);
    assert.equal(await s.seite.evaluate(() => window.__boese), undefined);

    // Five packages, none popular: the third; with the buy button's price literal.
    const fuenf = { ...daten, katalog: { pakete: [1, 2, 3, 4, 5].map((i) => paket(i)) } };
    await post("/_steuerung/zuruecksetzen");
    sitzungAblegen(d.daten);
    await steuern({ pfad: MUENZEN, status: 200, koerper: JSON.stringify(fuenf), anzahl: 100 });
    await s.schliessen();
    const t = await oeffnen();
    try {
      assert.equal(await t.seite.$eval(".au-paket.gewaehlt", (k) => k.dataset.id), "3");
      assert.equal(await t.seite.$$eval(".au-meilensteine", (l) => l.length), 0);
    } finally {
      await t.schliessen();
    }
  } finally {
    await s.schliessen();
  }
});
