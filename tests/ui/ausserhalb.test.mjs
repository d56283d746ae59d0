// The page outside the launcher (a plain browser, no page-interface object) and the
// page's helpers, run as the real modules in Chromium.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { statischerServer, seiteOeffnen, browserBeenden } from "./hilfe.mjs";

let server;
let s;
before(async () => {
  server = await statischerServer();
  s = await seiteOeffnen(server.ursprung, {
    reduzierteBewegung: true,
    groesse: { width: 1024, height: 576 },
    // Outside the launcher the page reads the community web site's status document itself.
    vorher: (seite) =>
      seite.route("**/api/status.json", (r) =>
        r.fulfill({ contentType: "application/json", body: JSON.stringify({ zenaris: { online: true, players: 31, max: 128, connecting: 0 } }) }),
      ),
  });
});
after(async () => {
  await s?.schliessen();
  await browserBeenden();
  server?.beenden();
});

test("Außerhalb des Launchers: 24 px Rand, keine Befehle, abgemeldete Ansichten ohne Fehler", async () => {
  assert.equal(await s.seite.evaluate(() => window.__ZENARIS__), undefined);
  // min((1024 - 24) / 1440, (576 - 24) / 810)
  assert.equal(await s.seite.evaluate(() => document.getElementById("fenster").dataset.skala), "0.6815");
  assert.notEqual(await s.seite.evaluate(() => getComputedStyle(document.getElementById("fenster")).borderRadius), "0px");
  await s.seite.waitForTimeout(300);
  assert.equal(s.aufrufe.length, 0);
  assert.equal(await s.seite.textContent(".profil-name"), "Gast");
  assert.equal(await s.seite.textContent(".version-text"), "Launcher");
  assert.equal(await s.seite.textContent(".server-status .status-text"), "31 / 128 online");
  assert.deepEqual(s.konsole.filter((k) => k.typ === "error" || k.typ === "pageerror"), []);
});

test("aufruf weist außerhalb des Launchers sofort ab, das Portal ebenso", async () => {
  const r = await s.seite.evaluate(async () => {
    const m = await import("/quelle/rahmen/bruecke.js");
    const ergebnisse = [];
    for (const f of [() => m.aufruf("status"), () => m.portal("GET", "/whitelist")]) {
      let fertig = false;
      const p = f().then(() => "aufgelöst", (e) => e.message);
      p.then(() => (fertig = true));
      await Promise.resolve();
      await Promise.resolve();
      await Promise.resolve();
      ergebnisse.push([fertig, await p]);
    }
    return ergebnisse;
  });
  for (const [fertig, text] of r) {
    assert.equal(fertig, true, "ohne auf Zeitgeber oder Netz zu warten");
    assert.match(text, /Launcher-Schnittstelle fehlt/);
  }
});

test("esc, tx, absatz und sichere Adressen", async () => {
  const r = await s.seite.evaluate(async () => {
    const f = await import("/quelle/rahmen/formate.js");
    return {
      esc: f.esc(`<a href="x">Tom & "Jerry"</a>`),
      tx: [f.tx(null), f.tx(undefined), f.tx(0), f.tx("<b>")],
      absatz: f.absatz("Zeile <1>\nZeile 2\r\nEnde"),
      url: ["https://zenaris.de/x", "http://zenaris.de", "javascript:alert(1)", "data:text/html,x", " https://x.de", 5].map(f.sichereUrl),
      bild: ["https://cdn.example/a.png", "data:image/png;base64,AAA", "data:image/svg+xml,<svg>", "a/logo-320.webp", "a/../x", "http://x/a.png"].map(f.sicheresBild),
    };
  });
  assert.equal(r.esc, "&lt;a href=&quot;x&quot;&gt;Tom &amp; &quot;Jerry&quot;&lt;/a&gt;");
  assert.deepEqual(r.tx, ["", "", "0", "&lt;b&gt;"]);
  assert.equal(r.absatz, "Zeile &lt;1&gt;<br>Zeile 2<br>Ende");
  assert.deepEqual(r.url, ["https://zenaris.de/x", "", "", "", "https://x.de/", ""]);
  assert.deepEqual(r.bild, ["https://cdn.example/a.png", "data:image/png;base64,AAA", "", "", "", ""]);
});

test("Deutsche Zahlen- und Zeitformate", async () => {
  const r = await s.seite.evaluate(async () => {
    const f = await import("/quelle/rahmen/formate.js");
    const t = new Date(2026, 2, 7, 9, 5).getTime();
    return {
      tag: f.tag(t), zeit: f.zeit(t), uhrzeit: f.uhrzeit(t), zahl: [f.zahl(1234567), f.zahl("12.5"), f.zahl("abc")],
      ms: [f.ms(42), f.ms("2026-03-07T09:05:00Z"), f.ms("kein Datum"), f.ms(null)],
      wann: [f.wann(t - 20e3, t), f.wann(t - 5 * 60e3, t), f.wann(t - 3 * 3600e3, t), f.wann(t - 86400e3, t), f.wann(t - 3 * 86400e3, t), f.wann(t - 30 * 86400e3, t)],
      woche: f.WOCHE,
    };
  });
  assert.equal(r.tag, "07.03.");
  assert.equal(r.zeit, "07.03. 09:05");
  assert.equal(r.uhrzeit, "09:05");
  assert.deepEqual(r.zahl, ["1.234.567", "12,5", "0"]);
  assert.deepEqual(r.ms, [42, Date.UTC(2026, 2, 7, 9, 5), 0, 0]);
  assert.deepEqual(r.wann, ["gerade eben", "vor 5 Min.", "vor 3 Std.", "gestern", "vor 3 Tagen", "05.02."]);
  assert.deepEqual(r.woche, ["So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"]);
});

test("lsLesen und lsSchreiben: JSON, Entfernen bei null, null bei Unlesbarem", async () => {
  const r = await s.seite.evaluate(async () => {
    const m = await import("/quelle/rahmen/speicher.js");
    m.lsSchreiben("zenaris-update-spaeter", { version: "0.9.0" });
    const a = m.lsLesen("zenaris-update-spaeter");
    const roh = localStorage.getItem("zenaris-update-spaeter");
    m.lsSchreiben("zenaris-update-spaeter", null);
    const b = localStorage.getItem("zenaris-update-spaeter");
    localStorage.setItem("zenaris-hinweise", "{kaputt");
    const c = m.lsLesen("zenaris-hinweise");
    m.lsSchreiben("zenaris-hinweise", false);
    return { a, roh, b, c, d: m.lsLesen("zenaris-hinweise"), fehlt: m.lsLesen("zn-glocke-gelesen"), schluessel: m.SPEICHER_SCHLUESSEL.length };
  });
  assert.deepEqual(r.a, { version: "0.9.0" });
  assert.equal(r.roh, '{"version":"0.9.0"}');
  assert.equal(r.b, null);
  assert.equal(r.c, null);
  assert.equal(r.d, false);
  assert.equal(r.fehlt, null);
  assert.equal(r.schluessel, 11);
});

test("Nachrichten aus dem Netz werden maskiert, Bilder nur über https", async () => {
  const r = await s.seite.evaluate(async () => {
    const { teile } = await import("/quelle/rahmen/teile.js");
    await import("/quelle/ansichten/start.js");
    teile.newsZeigen([
      { art: "update", titel: '<img src=x onerror="window.__boese=1">Patch "1"', datum: "2026-03-07T10:00:00Z", bild: "javascript:alert(1)" },
      { art: "<b>", titel: "Zweite", bild: "https://cdn.zenaris.de/n.webp" },
      { art: "event", titel: null, bild: 'https://x.de/a.png" onload="window.__boese=2' },
    ]);
    await new Promise((f) => setTimeout(f, 50));
    const reihe = document.querySelector(".newsreihe");
    return {
      boese: window.__boese ?? null,
      titel: [...reihe.querySelectorAll(".news-titel")].map((e) => e.textContent),
      bilder: [...reihe.querySelectorAll("img")].map((e) => e.getAttribute("src")),
      onerror: reihe.querySelectorAll("[onerror],[onload]").length,
      arten: [...reihe.querySelectorAll(".news-art")].map((e) => e.textContent),
    };
  });
  assert.equal(r.boese, null);
  assert.equal(r.onerror, 0);
  assert.deepEqual(r.titel, ['<img src=x onerror="window.__boese=1">Patch "1"', "Zweite", ""]);
  assert.deepEqual(r.bilder, ["a/stadt-planet-1200.webp", "https://cdn.zenaris.de/n.webp", 'https://x.de/a.png%22%20onload=%22window.__boese=2']);
  assert.deepEqual(r.arten, ["Update", "Info", "Event"]);
});
