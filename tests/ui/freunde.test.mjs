// Friends in headless Chromium through the bridge against the stand-in services: the
// friend list with its groups and counts, the acquaintances, the friend panels and the
// drawer's add tab with every action and its failure texts, the search, chats with the
// long poll (drawer open and closed), sending, reporting, the bell, the tester centre,
// and hostile names and messages shown as plain text.
import { test, before, after, afterEach } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { dienste, seiteOeffnen, browserBeenden, warten, alsSpieler, PORTAL as L, WURZEL } from "./hilfe.mjs";

const NOVA = "1000";
const FEIND = '<img src=x onerror="window.__boese=1">&amp;"';

let d;
before(async () => {
  d = await dienste({ angemeldet: true });
});
after(async () => {
  await browserBeenden();
  d?.beenden();
});
afterEach(async () => {
  await fetch(d.standin + "/_steuerung/zuruecksetzen", { method: "POST" });
});

// ---------------------------------------------------------------- helpers

async function steuern(pfad, status, koerper, anzahl = 1) {
  const r = await fetch(d.standin + "/_steuerung", {
    method: "POST",
    body: JSON.stringify({ pfad: L + pfad, status, koerper: typeof koerper === "string" ? koerper : JSON.stringify(koerper), anzahl }),
  });
  assert.equal(r.status, 204);
}
const protokoll = async (pfad) => (await fetch(d.standin + "/_protokoll?pfad=" + encodeURIComponent(L + pfad))).json();
const koerperVon = async (pfad) => (await protokoll(pfad)).filter((e) => e.koerper).map((e) => JSON.parse(e.koerper));
const koerperAbwarten = (pfad, anzahl = 1) => warten(pfad + " gesendet", async () => {
  const k = await koerperVon(pfad);
  return k.length >= anzahl && k;
}, 10000);
const nachricht = (von, an, text) =>
  fetch(d.standin + "/_steuerung/chat", { method: "POST", body: JSON.stringify({ von, an, text }) }).then((r) => r.json());
const spieler = (felder) => fetch(d.standin + "/_steuerung/spieler", { method: "POST", body: JSON.stringify(felder) });
// The portal as another player: a session bound to that player.
const als = (id) => alsSpieler(d.standin, id);

async function oeffnen(optionen = {}) {
  return seiteOeffnen(d.ursprung, {
    reduzierteBewegung: true,
    groesse: { width: 1440, height: 810 },
    ...optionen,
    danach: async (seite) => {
      if (!optionen.ohneChip) await seite.waitForSelector(".chip:not([hidden])", { timeout: 20000 });
    },
  });
}
const texte = (s, sel) => s.seite.$$eval(sel, (l) => l.map((e) => e.textContent.trim()));
const text = (s, sel) => s.seite.locator(sel).first().textContent();
const textAbwarten = (s, sel, erwartet) =>
  warten(sel + " = " + erwartet, async () => {
    const t = await s.seite.evaluate((q) => document.querySelector(q)?.textContent ?? null, sel);
    return (erwartet instanceof RegExp ? erwartet.test(t ?? "") : t === erwartet) && t;
  }, 10000);
async function schubReiter(s, reiter) {
  if (!(await s.seite.evaluate(() => document.querySelector(".schub").classList.contains("offen")))) await s.seite.click(".chip");
  await s.seite.click('.schub-reiter [data-reiter="' + reiter + '"]');
}
const ohneBoeses = async (s) => assert.equal(await s.seite.evaluate(() => window.__boese), undefined, "markup aus dem Netz ausgeführt");

const jetzt = Date.now();
const zwei = (n) => String(n).padStart(2, "0");
const tagMonat = (t) => zwei(new Date(t).getDate()) + "." + zwei(new Date(t).getMonth() + 1) + ".";
const freund = (id, name, status, extra = {}) => ({ id, name, avatar: null, status, char: null, zuletzt: jetzt - 7200000, seit: jetzt - 86400000 * 20, ...extra });

// ---------------------------------------------------------------- friend list

test("Freundesliste: Gruppen, Zähler, offline gefaltet, 9+ an den Anfragen, feindliche Namen als Text", async () => {
  const daten = {
    ok: true,
    freunde: [
      freund("11", "Orion", "spiel", { char: "Orion Thale" }),
      freund("12", FEIND, "offline"),
      freund("13", "Lyra", "launcher"),
      freund("14", "Sera", "spiel"),
      freund("15", "Kael", "offline", { zuletzt: jetzt - 5 * 60000 }),
      freund("16", "Tarek", "offline", { zuletzt: null }),
      freund("17", "Brann", "offline", { zuletzt: jetzt - 3 * 86400000 }),
    ],
    eingehend: Array.from({ length: 12 }, (_, i) => ({ id: String(900 + i), name: "Gast" + i, avatar: null, zeit: jetzt })),
    ausgehend: [],
    vorschlaege: [],
    ich: { sichtbar: "freunde", anfragen: "alle" },
  };
  await steuern("/freunde", 200, daten, 20);
  // The page's date stays at the moment the list's times were taken from: "vor 5 min"
  // however long the page takes to draw them.
  const s = await oeffnen({ vorher: (seite) => seite.clock.setFixedTime(jetzt) });
  try {
    await s.seite.click(".chip");
    await warten("Liste", async () => (await texte(s, ".freunde-liste h3")).length === 2);
    assert.deepEqual(await texte(s, ".freunde-liste h3"), ["Im Spiel", "Im Launcher"]);
    assert.deepEqual(await texte(s, ".fr-zeile small"), ["Spielt Orion Thale", "Im Spiel", "Im Launcher"]);
    assert.equal(await text(s, ".freunde-zahl"), "3 / 7 online");
    assert.equal(await text(s, ".fr-badge"), "9+");
    assert.equal(await text(s, ".fr-falten"), "4 offline anzeigen ›");
    // The chip counts the online friends; its badge the requests.
    assert.equal(await text(s, ".chip-text"), "3 online");
    assert.equal(await text(s, ".chip .schub-zahl"), "9+");
    await s.seite.click(".fr-falten");
    assert.deepEqual(await texte(s, ".freunde-liste h3"), ["Im Spiel", "Im Launcher", "Offline"]);
    assert.equal(await text(s, ".fr-falten"), "Offline ausblenden ›");
    const aus = await s.seite.$$eval(".fr-gruppe:nth-of-type(3) .fr-zeile", (l) => l.map((e) => [e.querySelector("b").textContent, e.querySelector("small").textContent]));
    assert.deepEqual(aus, [[FEIND, "zuletzt vor 2 h"], ["Kael", "zuletzt vor 5 min"], ["Tarek", "offline"], ["Brann", "zuletzt " + tagMonat(jetzt - 3 * 86400000)]]);
    assert.equal(await s.seite.locator(".freunde-liste img").count(), 0);
    await ohneBoeses(s);
    // The profile panel of the hostile friend shows the name as text, too.
    await s.seite.locator(".fr-zeile", { hasText: "onerror" }).click();
    assert.equal(await text(s, ".fp-profil b"), FEIND);
    await ohneBoeses(s);
  } finally {
    await s.schliessen();
  }
});

test("Freundesliste: leer mit Vorschlägen, Fehler, abgemeldet", async () => {
  const faelle = [
    [{ status: 200, koerper: { ok: true, freunde: [], eingehend: [], ausgehend: [], vorschlaege: [{ id: "1", name: "Mira" }, { id: "2", name: "Ilka" }] } },
      "Noch keine Freunde – füge jemanden hinzu, den du im Spiel kennengelernt hast. Mit + suchst du nach Leuten mit Launcher, 2 Vorschläge warten."],
    [{ status: 200, koerper: { ok: true, freunde: [], eingehend: [], ausgehend: [], vorschlaege: [{ id: "1", name: "Mira" }] } },
      "Noch keine Freunde – füge jemanden hinzu, den du im Spiel kennengelernt hast. Mit + suchst du nach Leuten mit Launcher, 1 Vorschlag wartet."],
    [{ status: 500, koerper: { ok: false } }, "Freunde gerade nicht erreichbar – nächster Versuch in einer Minute."],
    [{ status: 200, koerper: { ok: false, fehler: "kaputt" } }, "Freunde gerade nicht erreichbar – nächster Versuch in einer Minute."],
    [{ status: 429, koerper: { ok: false } }, "Freunde gerade nicht erreichbar – nächster Versuch in einer Minute."],
  ];
  for (const [antwort, erwartet] of faelle) {
    await steuern("/freunde", antwort.status, antwort.koerper, 20);
    const s = await oeffnen();
    try {
      assert.equal(await textAbwarten(s, ".freunde-liste", erwartet), erwartet);
      assert.equal(await text(s, ".freunde-zahl"), "");
    } finally {
      await s.schliessen();
      await fetch(d.standin + "/_steuerung/zuruecksetzen", { method: "POST" });
    }
  }
  // Without a session: the sign-in sentence, no buttons, no acquaintances, no portal call.
  const ohne = await dienste();
  const s = await seiteOeffnen(ohne.ursprung, { reduzierteBewegung: true });
  try {
    await textAbwarten(s, ".freunde-liste", "Melde dich an, um deine Freunde zu sehen.");
    assert.equal(await s.seite.locator(".freunde-knoepfe").isHidden(), true);
    assert.equal(await s.seite.locator(".bekannte").isHidden(), true);
    // (The rule book, the dates and the live count are public and asked for by their views.)
    const freundesPfade = /^\/(freunde|bekannte|chat|puls)/;
    assert.deepEqual(s.aufrufeVon("sternwacht").filter((a) => freundesPfade.test(a.args.pfad) && a.args.pfad !== "/chat/warten"), []);
  } finally {
    await s.schliessen();
    ohne.beenden();
  }
});

// ---------------------------------------------------------------- acquaintances

test("Kennengelernt: online zuerst, Deckname ohne Titel, Figurwechsel, alle ansehen, Anfrage über die Figur", async () => {
  const s = await oeffnen();
  try {
    await s.seite.click(".chip");
    await s.seite.waitForSelector(".bk-zeile");
    assert.equal(await text(s, ".bk-figur"), "Kira Vance ›");
    const zeilen = await s.seite.$$eval(".bekannte .bk-zeile", (l) => l.map((e) => [e.querySelector("b").textContent, e.querySelector("small").textContent, !!e.querySelector(".bk-punkt"), !!e.querySelector(".bk-plus")]));
    assert.equal(zeilen.length, 4);
    // Online first; the cover names carry the tag and no title.
    assert.deepEqual(zeilen.map((z) => z[2]), [true, true, true, false]);
    const schmuggler = zeilen.find((z) => z[0].startsWith("der Schmuggler"));
    assert.equal(schmuggler[0], "der Schmuggler Deckname");
    assert.match(schmuggler[1], /^Hafen von Aurel, \d\d\.\d\d\. · „Schuldet mir 200 Credits\.“$/);
    const orion = zeilen.find((z) => z[0] === "Orion Thale");
    assert.match(orion[1], /^Kapitän der Nachtwache · Aurel, \d\d\.\d\d\.$/);
    assert.equal(orion[3], false, "ein Freund braucht kein +");
    assert.equal(await text(s, ".bk-alle"), "Alle 5 ansehen ›");
    await s.seite.click(".bk-alle");
    assert.equal(await text(s, '.fr-panel[data-panel="bekannte"] .fp-hinweis'), "Wen Kira Vance kennt, so wie Kira Vance sie kennt.");
    assert.equal(await s.seite.locator(".fr-panel .bk-zeile").count(), 5);
    // "+" on the smuggler sends the reference only; the other player sees who knows him.
    await s.seite.locator(".fr-panel .bk-zeile", { hasText: "der Schmuggler" }).locator(".bk-plus").click();
    const [k] = await koerperAbwarten("/freunde/anfrage");
    assert.deepEqual(Object.keys(k), ["ref"]);
    assert.match(k.ref, /^ref-/);
    await textAbwarten(s, ".fr-panel .fr-meldung", "Anfrage an der Schmuggler ist raus.");
    assert.equal(await s.seite.locator(".fr-panel .bk-zeile", { hasText: "der Schmuggler" }).locator(".bk-plus").count(), 0);
    const dax = await als("5001");
    const beiDax = (await dax("GET", "/freunde")).daten.eingehend;
    assert.deepEqual(beiDax.map((e) => [e.id, e.kennt]), [[NOVA, { meinChar: "Dax Korran", alsName: "die Pilotin" }]]);
    // Nova's own open request names the cover name, never the player.
    await schubReiter(s, "hinzu");
    await textAbwarten(s, '.schub-tab[data-tab="hinzu"]', /der Schmuggler/);
    assert.doesNotMatch(await text(s, '.schub-tab[data-tab="hinzu"]'), /Dax/);
    // The switcher cycles the characters.
    await s.seite.keyboard.press("Escape");
    await schubReiter(s, "freunde");
    await s.seite.click(".bk-figur");
    assert.equal(await text(s, ".bk-figur"), "Borin Asch ›");
    assert.deepEqual(await texte(s, ".bekannte .bk-zeile b"), ["Kael Morrow"]);
  } finally {
    await s.schliessen();
  }
});

// ---------------------------------------------------------------- panels and actions

test("Profil: Nachricht schreiben, Entfernen und Blockieren mit Rückfrage, Blockierte entblocken", async () => {
  const s = await oeffnen();
  try {
    await s.seite.click(".chip");
    await s.seite.click('.fr-falten');
    await s.seite.click('.fr-zeile[data-freund="1003"]');
    assert.equal(await text(s, ".fp-profil b"), "Kael");
    assert.match(await text(s, ".fp-profil"), /Freunde seit \d\d\.\d\d\.\d{4}/);
    // Removing asks first; "Nein" keeps him.
    await s.seite.click('[data-tun="entfernen"]');
    assert.equal(await text(s, ".fp-frage"), "Kael wirklich entfernen?");
    await s.seite.click('[data-tun="frage-nein"]');
    assert.equal(await s.seite.locator(".fp-frage").count(), 0);
    await s.seite.click('[data-tun="entfernen"]');
    await s.seite.click('[data-tun="entfernen-ja"]');
    assert.deepEqual(await koerperAbwarten("/freunde/entfernen"), [{ id: "1003" }]);
    await warten("Panel zu", () => s.seite.locator(".fr-panel").isHidden());
    await warten("Kael weg", async () => (await s.seite.locator('.fr-zeile[data-freund="1003"]').count()) === 0);

    // Blocking Tarek: the question, the request, and the blocked panel lists him.
    await s.seite.click('.fr-zeile[data-freund="1004"]');
    await s.seite.click('[data-tun="blockieren"]');
    assert.equal(await text(s, ".fp-frage"), "Tarek blockieren? Ihr seid dann keine Freunde mehr, und keine Anfragen kommen mehr an.");
    await s.seite.click('[data-tun="blockieren-ja"]');
    assert.deepEqual(await koerperAbwarten("/freunde/blockieren"), [{ id: "1004" }]);
    await warten("Panel zu", () => s.seite.locator(".fr-panel").isHidden());
    await schubReiter(s, "hinzu");
    await s.seite.click('.schub [data-tun="blockierte"]');
    await warten("Blockierte", async () => (await texte(s, ".fr-panel .fp-person b")).length === 2);
    assert.deepEqual((await texte(s, ".fr-panel .fp-person b")).sort(), ["Orsk", "Tarek"]);
    await s.seite.locator(".fr-panel .fp-person", { hasText: "Orsk" }).locator('[data-tun="entblocken"]').click();
    assert.deepEqual(await koerperAbwarten("/freunde/entblocken"), [{ id: "4002" }]);
    await warten("Orsk entblockt", async () => (await texte(s, ".fr-panel .fp-person b")).join() === "Tarek");

    // "Nachricht schreiben" closes the panel and opens the thread in the drawer.
    await schubReiter(s, "freunde");
    await s.seite.click('.fr-zeile[data-freund="1001"]');
    await s.seite.click('[data-tun="schreiben"]');
    await s.seite.waitForSelector(".faden-kopf");
    assert.equal(await text(s, ".faden-kopf b"), "Orion");
    assert.equal(await s.seite.locator(".fr-panel").isHidden(), true);
  } finally {
    await s.schliessen();
  }
});

test("Profil-Aktionen: Fehlertexte", async () => {
  const faelle = [
    [404, { ok: false }, "Nutzt den Launcher nicht."],
    [403, { ok: false }, "Nimmt gerade keine Anfragen an."],
    [500, { ok: false, fehler: "Dienst <b>müde</b>" }, "Dienst <b>müde</b>"],
    [200, { ok: false }, "Hat nicht geklappt."],
    [429, { ok: false }, "Kurz warten, dann erneut."],
    [503, "kein json", "Hat nicht geklappt."],
  ];
  const s = await oeffnen();
  try {
    await s.seite.click(".chip");
    for (const [status, koerper, erwartet] of faelle) {
      await steuern("/freunde/entfernen", status, koerper);
      await s.seite.click('.fr-zeile[data-freund="1001"]');
      await s.seite.click('[data-tun="entfernen"]');
      await s.seite.click('[data-tun="entfernen-ja"]');
      assert.equal(await textAbwarten(s, ".fr-panel .fr-meldung", erwartet), erwartet);
      assert.equal(await s.seite.locator('.fr-zeile[data-freund="1001"]').count(), 1, "Orion bleibt");
      await s.seite.click(".fp-zu");
    }
  } finally {
    await s.schliessen();
  }
});

test("Hinzufügen: annehmen, ablehnen, zurückziehen, Vorschlag anfragen, mit Anfrage und Fehlertext", async () => {
  const s = await oeffnen();
  try {
    await schubReiter(s, "hinzu");
    assert.equal(await text(s, '.schub-reiter [data-reiter="hinzu"] .schub-punkt'), "2");
    const zeile = (name) => s.seite.locator('.schub-tab[data-tab="hinzu"] .neu-zeile', { hasText: name });
    assert.equal(await zeile("Vex").locator("small").textContent(), "kennt deine Figur Kira Vance als „die Pilotin“");
    assert.equal(await zeile("Jorah").locator("small").textContent(), "möchte dich als Freund hinzufügen");
    await zeile("Vex").locator('[data-tun="annehmen"]').click();
    assert.deepEqual(await koerperAbwarten("/freunde/annehmen"), [{ id: "2001" }]);
    await zeile("Jorah").locator('[data-tun="ablehnen"]').click();
    assert.deepEqual(await koerperAbwarten("/freunde/ablehnen"), [{ id: "2002" }]);
    await warten("keine Anfragen mehr", async () => !(await s.seite.locator('.schub-tab[data-tab="hinzu"]').textContent()).includes("Anfragen für dich"));
    assert.equal(await s.seite.locator('.schub-reiter [data-reiter="hinzu"] .schub-punkt').isHidden(), true);
    await zeile("Selene").locator('[data-tun="zurueckziehen"]').click();
    assert.deepEqual((await koerperAbwarten("/freunde/ablehnen", 2))[1], { id: "4001" });
    await zeile("Mira").locator('[data-tun="anfragen"]').click();
    assert.deepEqual(await koerperAbwarten("/freunde/anfrage"), [{ id: "3001" }]);
    // Mira is asked now: she leaves the suggestions and waits under "Von dir".
    await warten("Mira wartet", async () => (await zeile("Mira").count()) === 1 && (await zeile("Mira").locator('[data-tun="zurueckziehen"]').count()) === 1);
    // Vex is a friend now: the friend list shows him.
    await schubReiter(s, "freunde");
    await warten("Vex in der Liste", async () => (await s.seite.locator('.fr-zeile[data-freund="2001"]').count()) === 1);
    await textAbwarten(s, ".chip-text", "4 online");

    // Failures of the tab's actions, on Ilka's request.
    const faelle = [
      [403, { ok: false }, "Diese Person nimmt gerade keine Anfragen an."],
      [404, { ok: false }, "Diese Person nutzt den Launcher noch nicht."],
      [500, { ok: false, fehler: "Zu <i>viele</i> Anfragen heute" }, "Zu <i>viele</i> Anfragen heute"],
      [502, "", "Hat nicht geklappt."],
      [429, { ok: false }, "Kurz warten, dann noch einmal."],
    ];
    await schubReiter(s, "hinzu");
    for (const [status, koerper, erwartet] of faelle) {
      await steuern("/freunde/anfrage", status, koerper);
      await zeile("Ilka").locator('[data-tun="anfragen"]').click();
      assert.equal(await textAbwarten(s, '.schub-tab[data-tab="hinzu"] .schub-fehler', erwartet), erwartet);
      assert.equal(await zeile("Ilka").locator('[data-tun="anfragen"]').isEnabled(), true, "nach dem Fehler wieder anfragbar");
    }
  } finally {
    await s.schliessen();
  }
});

test("Suche: Sonderzeichen gehen unverändert hinaus, Treffer als Text, unter 3 Zeichen keine Anfrage, Fehlertexte", async () => {
  await spieler({ id: "6001", name: 'Zoë <Stern> & "Co"' });
  await spieler({ id: "6002", name: "Zoëtrop" });
  // The search waits for a pause in the typing: on the page's own clock, which moves only
  // when the test moves it, the keys come without a pause however slowly they are typed.
  const s = await oeffnen({ uhr: true, ohneChip: true });
  const tippPause = () => s.seite.clock.runFor(400);
  try {
    await warten("Chip", async () => {
      await s.seite.clock.runFor(100);
      return s.seite.locator(".chip").isVisible();
    }, 20000);
    await schubReiter(s, "hinzu");
    const feld = s.seite.locator("#fr-q");
    await feld.pressSequentially("zo");
    await s.seite.clock.runFor(700);
    assert.deepEqual(await protokoll("/freunde/suche"), [], "unter drei Zeichen wird nicht gesucht");
    await feld.pressSequentially("ë <");
    await tippPause();
    const treffer = () => texte(s, ".neu-treffer b");
    await warten("Treffer", async () => (await treffer()).length === 1);
    assert.deepEqual(await treffer(), ['Zoë <Stern> & "Co"']);
    const anfragen = (await protokoll("/freunde/suche")).map((e) => e.query.q);
    assert.equal(anfragen.at(-1), "zoë <", "der getippte Text, unverändert");
    assert.ok(anfragen.length <= 2, "eine Suche je Tipp-Pause: " + anfragen.join(" | "));
    assert.equal(await s.seite.evaluate(() => document.activeElement.id), "fr-q", "das Feld behält den Fokus");
    await s.seite.locator('.neu-zeile', { hasText: "Stern" }).locator('[data-tun="anfragen"]').click();
    assert.deepEqual(await koerperAbwarten("/freunde/anfrage"), [{ id: "6001" }]);
    await textAbwarten(s, '.neu-zeile[data-id="6001"] .fp-fertig', "Angefragt");

    const faelle = [
      [429, { ok: false }, "Zu viele Suchen – kurz warten."],
      [500, { ok: false }, "Suche gerade nicht möglich."],
    ];
    for (const [status, koerper, erwartet] of faelle) {
      await steuern("/freunde/suche", status, koerper);
      await feld.pressSequentially("x");
      await tippPause();
      assert.equal(await textAbwarten(s, '.schub-tab[data-tab="hinzu"] .schub-fehler', erwartet), erwartet);
    }
    await feld.fill("");
    await feld.pressSequentially("Nie");
    await tippPause();
    await textAbwarten(s, '.schub-tab[data-tab="hinzu"] .leer', "Niemand gefunden. Gesucht wird nach Discord-Namen von Leuten, die den Launcher nutzen.");
  } finally {
    await s.schliessen();
  }
});

test("Ohne Schublade: die Ersatzpanels Hinzufügen und Anfragen", async () => {
  const s = await oeffnen({ ohneChip: true, vorher: (seite) => seite.route("**/a/zn-v2.js", (r) => r.abort()) });
  try {
    await s.seite.waitForSelector(".freunde-knoepfe:not([hidden])");
    await s.seite.click(".fr-anfragen");
    assert.deepEqual(await texte(s, ".fr-panel h3"), ["An dich · 2", "Von dir · wartet"]);
    await s.seite.locator(".fr-panel .fp-person", { hasText: "Jorah" }).locator('[data-tun="ablehnen"]').click();
    assert.deepEqual(await koerperAbwarten("/freunde/ablehnen"), [{ id: "2002" }]);
    await textAbwarten(s, ".fr-panel h3", "An dich · 1");
    await s.seite.click(".fp-zu");
    await s.seite.click(".fr-plus");
    assert.equal(await text(s, ".fr-panel .fp-kopf h2"), "Freund hinzufügen");
    await s.seite.locator(".fr-panel .fp-suche").pressSequentially("&Or");
    await warten("Suche", async () => (await protokoll("/freunde/suche")).length === 1);
    assert.equal((await protokoll("/freunde/suche"))[0].query.q, "&Or");
    await textAbwarten(s, ".fr-panel .leer", "Niemand gefunden. Gesucht wird nach Discord-Namen von Leuten mit Launcher.");
    assert.deepEqual(await texte(s, ".fr-panel .bk-tag"), ["Steam-Freund", "Deine Gruppe"]);
    // A click outside the panel and the right column closes it.
    await s.seite.mouse.click(700, 400);
    await warten("Panel zu", () => s.seite.locator(".fr-panel").isHidden());
  } finally {
    await s.schliessen();
  }
});

// ---------------------------------------------------------------- chats

test("Chat: Nachricht kommt über das lange Warten an, bei offenem Faden gelesen, bei zu gezählt, Glocke", async () => {
  const s = await oeffnen();
  try {
    await schubReiter(s, "chats");
    await s.seite.click('[data-chat="1001"]');
    await s.seite.waitForSelector(".blase");
    const vorher = (await protokoll("/chat/gelesen")).length;
    // Drawer open on this thread: the message appears and is marked read at once.
    await nachricht("1001", NOVA, "Die Wache wartet am <b>Tor</b>.");
    await warten("Blase", async () => (await texte(s, ".blase-text")).includes("Die Wache wartet am <b>Tor</b>."));
    await warten("gelesen gemeldet", async () => (await protokoll("/chat/gelesen")).length > vorher);
    assert.equal(await s.seite.locator(".faden-blasen b").count(), 0);
    assert.equal(await text(s, '.schub-reiter [data-reiter="chats"] .schub-punkt'), "1", "nur Lyras alte Nachricht ist ungelesen");

    // Drawer closed: chip badge, chats dot and the bell count up; a violet item says who.
    await s.seite.click(".schub-zu");
    const zahl = async () => Number(await text(s, ".chip .schub-zahl"));
    const chipVorher = await zahl();
    const glockeVorher = Number(await text(s, ".glocke-zahl"));
    await nachricht("1005", NOVA, FEIND);
    await warten("Chip zählt", async () => (await zahl()) === chipVorher + 1);
    assert.equal(Number(await text(s, ".glocke-zahl")), glockeVorher + 1);
    await s.seite.click(".glocke");
    const item = s.seite.locator(".glocke-item.violett", { hasText: "Sera" });
    assert.equal(await item.locator("b").textContent(), "Neue Nachricht");
    assert.equal(await item.locator("small").textContent(), "Sera: " + FEIND);
    // "Alle gelesen" leaves the unread chat new.
    await s.seite.click('[data-tun="alle-gelesen"]');
    assert.equal(await s.seite.locator(".glocke-item.violett.neu", { hasText: "Sera" }).count(), 1);
    const gespeichert = await s.seite.evaluate(() => JSON.parse(localStorage.getItem("zn-glocke-gelesen")));
    assert.ok(gespeichert.includes("freund:2001"));
    // The item opens the thread; reading it clears the counts.
    await item.click();
    await s.seite.waitForSelector(".faden-kopf");
    assert.equal(await text(s, ".faden-kopf b"), "Sera");
    await warten("Sera gelesen", async () => (await koerperVon("/chat/gelesen")).some((k) => k.mit === "1005"));
    await warten("Zähler sinkt", async () => (await zahl()) === chipVorher);
    assert.equal(await s.seite.locator(".blase i").first().textContent(), "Nachricht entfernt");
    await ohneBoeses(s);
  } finally {
    await s.schliessen();
  }
});

test("Chat: ältere Nachrichten laden, die oberste bleibt im Blick", async () => {
  for (let i = 1; i <= 35; i++) await nachricht("1001", NOVA, "Lagebericht " + i + " von der Nachtwache.");
  const s = await oeffnen();
  try {
    await schubReiter(s, "chats");
    await s.seite.click('[data-chat="1001"]');
    await s.seite.waitForSelector(".blase");
    await warten("30 Blasen", async () => (await s.seite.locator(".blase").count()) === 30);
    const erste = Number(await s.seite.locator(".blase").first().getAttribute("data-id"));
    // The area sits at its bottom; scrolling to the top loads the older page once.
    await s.seite.locator(".faden-blasen").evaluate((b) => { b.scrollTop = 0; });
    await warten("alle 38", async () => (await s.seite.locator(".blase").count()) === 38);
    const abfragen = (await protokoll("/chat")).map((e) => e.query);
    assert.deepEqual(abfragen, [{ mit: "1001" }, { mit: "1001", vor: String(erste) }]);
    assert.equal(await s.seite.locator(".aelter").count(), 0, "nichts Älteres mehr");
    // The message that was on top is still in view.
    const sichtbar = await s.seite.evaluate((id) => {
      const box = document.querySelector(".faden-blasen").getBoundingClientRect();
      const r = document.querySelector('.blase[data-id="' + id + '"]').getBoundingClientRect();
      return r.bottom > box.top && r.top < box.bottom;
    }, erste);
    assert.equal(sichtbar, true);
  } finally {
    await s.schliessen();
  }
});

test("Chat: Senden leert das Feld nur bei Erfolg; Fehlertexte; ungesendeter Text", async () => {
  const s = await oeffnen({
    vorher: (seite) =>
      seite.route("**/quelle/**", (r) =>
        r.fulfill({ contentType: "text/javascript", body: fs.readFileSync(path.join(WURZEL, "ui", new URL(r.request().url()).pathname.slice(8))) })),
  });
  try {
    const ungesendet = () => s.seite.evaluate(async () => (await import("/quelle/rahmen/ungesendet.js")).textUngesendet());
    await schubReiter(s, "chats");
    await s.seite.click('[data-chat="1002"]');
    await s.seite.waitForSelector(".blase");
    const feld = s.seite.locator("#v2-nachricht");
    assert.equal(await feld.getAttribute("placeholder"), "Nachricht an Lyra");
    assert.equal(await feld.getAttribute("maxlength"), "1000");
    // Blank text sends nothing.
    await feld.fill("   ");
    await feld.press("Enter");
    await s.seite.waitForTimeout(300);
    assert.deepEqual(await protokoll("/chat/senden"), []);
    assert.equal(await ungesendet(), false);

    const faelle = [
      [429, { ok: false }, "Zu schnell – kurz warten."],
      [403, { ok: false }, "Ihr seid keine Freunde mehr."],
      [500, { ok: false, fehler: "Wort <s>gesperrt</s>" }, "Wort <s>gesperrt</s>"],
      [200, { ok: true }, "Nicht gesendet."],
    ];
    await feld.fill("Ja, hab ich – klingt streng.");
    for (const [status, koerper, erwartet] of faelle) {
      await steuern("/chat/senden", status, koerper);
      await feld.press("Enter");
      assert.equal(await textAbwarten(s, ".faden-fuss .schub-fehler", erwartet), erwartet);
      assert.equal(await feld.inputValue(), "Ja, hab ich – klingt streng.", "der Text bleibt stehen");
      assert.equal(await feld.isEnabled(), true);
      assert.equal(await ungesendet(), true);
    }
    // The blur of the field leaves the text unsent all the same.
    await s.seite.locator(".faden-kopf b").click();
    assert.equal(await ungesendet(), true);
    await feld.press("Enter");
    await warten("gesendet", async () => (await feld.inputValue()) === "");
    assert.deepEqual((await koerperVon("/chat/senden")).at(-1), { mit: "1002", text: "Ja, hab ich – klingt streng." });
    await warten("eigene Blase", async () => (await texte(s, ".blase.meine .blase-text")).includes("Ja, hab ich – klingt streng."));
    assert.equal(await ungesendet(), false);
    // Lyra gets it through her own wait.
    const lyra = await als("1002");
    const { daten } = await lyra("GET", "/chat/warten?seit=6");
    assert.deepEqual(daten.neu.map((n) => [n.mit, n.von_mir, n.text]), [[NOVA, false, "Ja, hab ich – klingt streng."]]);
    // The message came back through the long poll too; it shows once.
    await s.seite.waitForTimeout(500);
    assert.equal((await texte(s, ".blase-text")).filter((t) => t === "Ja, hab ich – klingt streng.").length, 1);
  } finally {
    await s.schliessen();
  }
});

test("Chat: Melden mit Rückfrage, Abbrechen, Erfolg und Fehler", async () => {
  const s = await oeffnen();
  try {
    await schubReiter(s, "chats");
    await s.seite.click('[data-chat="1001"]');
    await s.seite.waitForSelector(".melden");
    assert.equal(await s.seite.locator(".blase.meine .melden").count(), 0, "eigene Nachrichten meldet man nicht");
    const erste = s.seite.locator(".blase:not(.meine)").first();
    const id = Number(await erste.getAttribute("data-id"));
    await erste.locator(".melden").click();
    assert.equal(await text(s, ".faden-fuss .faden-meldung"), "Diese Nachricht dem Team melden? Das Team sieht sie mit den Nachrichten davor.");
    await s.seite.click('[data-tun="melden-nein"]');
    assert.equal(await s.seite.locator(".faden-fuss").innerHTML(), "");

    for (const [status, koerper, erwartet] of [[500, { ok: false, fehler: "Schon <em>gemeldet</em>" }, "Schon <em>gemeldet</em>"], [404, { ok: false }, "Meldung hat nicht geklappt."]]) {
      await steuern("/chat/melden", status, koerper);
      await erste.locator(".melden").click();
      await s.seite.click('[data-tun="melden-ja"]');
      assert.equal(await textAbwarten(s, ".faden-fuss .faden-meldung", erwartet), erwartet);
    }
    await erste.locator(".melden").click();
    await s.seite.click('[data-tun="melden-ja"]');
    await textAbwarten(s, ".faden-fuss .faden-meldung", "Gemeldet. Das Team kümmert sich – du findest die Meldung unter Tickets.");
    assert.deepEqual((await koerperVon("/chat/melden")).at(-1), { id });
    assert.equal(await erste.locator(".melden").textContent(), "Gemeldet");
    assert.equal(await erste.locator(".melden").isDisabled(), true);
  } finally {
    await s.schliessen();
  }
});

// ---------------------------------------------------------------- tester centre and globals

test("Tester-Zentrale: Einlass nur mit der Adresse der Testseite, 403 versteckt", async () => {
  const s = await oeffnen({
    vorher: (seite) => seite.addInitScript(() => {
      window.__fenster = [];
      window.open = (u) => { window.__fenster.push(u); return null; };
    }),
  });
  try {
    const link = s.seite.locator(".tester-link");
    await link.waitFor({ state: "visible" });
    const faelle = [
      [{ ok: true, url: "https://sternwacht.zenaris.de/test#einlass=abc123" }, "https://sternwacht.zenaris.de/test#einlass=abc123"],
      [{ ok: true, url: "https://boese.example/test#einlass=abc123" }, "https://sternwacht.zenaris.de/test"],
      [{ ok: true, url: "https://sternwacht.zenaris.de/testx#einlass=1" }, "https://sternwacht.zenaris.de/test"],
    ];
    for (const [i, [koerper, erwartet]] of faelle.entries()) {
      await steuern("/test/einlass", 200, koerper);
      await link.click();
      assert.equal(await link.textContent(), "Öffnet …");
      await warten("geöffnet", () => s.aufrufeVon("oeffnen").length === i + 1);
      assert.equal(s.aufrufeVon("oeffnen")[i].args.url, erwartet);
      // This build opens no production host: the launcher refuses, the page opens it itself.
      await warten("eigener Browser", () => s.seite.evaluate((n) => window.__fenster.length === n, i + 1));
      await textAbwarten(s, ".tester-link", "Tester-Zentrale");
    }
    await steuern("/test/einlass", 403, { ok: false });
    await link.click();
    await warten("versteckt", () => link.isHidden());
    // The page's globals.
    const g = await s.seite.evaluate(() => ({
      fr: typeof window.ZN_FR.d === "function" && window.ZN_FR.an() === true && window.ZN_FR.d().freunde.length,
      schub: ["frNeu", "chatZahl", "chat", "hinzu", "liste"].every((k) => typeof window.ZN_SCHUB[k] === "function"),
    }));
    assert.deepEqual(g, { fr: 6, schub: true });
    // ZN_V2 opens drawer and bell; one closes the other.
    await s.seite.evaluate(() => window.ZN_V2.freunde());
    assert.equal(await s.seite.locator(".schub.offen").count(), 1);
    await s.seite.evaluate(() => window.ZN_V2.glocke());
    assert.equal(await s.seite.locator(".schub.offen").count(), 0);
    assert.equal(await s.seite.locator(".glocke-feld").isVisible(), true);
  } finally {
    await s.schliessen();
  }
});
