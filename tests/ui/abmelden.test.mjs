// Sign-out on a shared PC, in headless Chromium through the bridge against the stand-in:
// a player with coins, a checkout being checked, friends online, requests, an unread chat
// and a ticket answer signs out (with "Abmelden", or the service ends the session and
// the page hears "not_logged_in"); nothing of that player stays in the page, answers
// still on their way for that player change nothing, and the next player who signs in
// sees only their own data.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { dienste, seiteOeffnen, browserBeenden, warten, mitFrist, alsSpieler, datenordner } from "./hilfe.mjs";

let d;
before(async () => {
  d = await dienste({ angemeldet: true });
});
after(async () => {
  await browserBeenden();
  d?.beenden();
});

const post = async (pfad, koerper) => {
  const r = await fetch(d.standin + pfad, { method: "POST", body: JSON.stringify(koerper) });
  assert.ok(r.ok, pfad + ": " + r.status);
  return r.status === 204 ? null : r.json();
};
const fensterDerBruecke = async () => (await fetch(d.ursprung + "/_fenster")).json();
const geoeffnet = () => {
  const datei = path.join(d.daten, "geoeffnet.txt");
  return fs.existsSync(datei) ? fs.readFileSync(datei, "utf8").split("\n").filter(Boolean) : [];
};
const ZAHL = new Intl.NumberFormat("de-DE");

// The first player and the people around him; none of them is part of the demo's world.
const QUENTIN = { id: "7001", name: "Quentin Harrow" };
const FREUNDE = [
  { id: "7101", name: "Ysolde Marr", status: "spiel", figur: "Ysolde vom Nordtor" },
  { id: "7102", name: "Brannoc Teal", status: "launcher" },
  { id: "7103", name: "Idris Vaun", status: "spiel", figur: "Idris der Lotse" },
];
const ANFRAGEN = [{ id: "7105", name: "Carys Lenn" }, { id: "7106", name: "Tamsin Rook" }];
const CHAT = "Treffen am Nordtor, Quentin.";
const TICKET = "Frachter im Hangar verschwunden";
const TEAM = "Dein Frachter steht wieder im Hangar von Kessa.";
// Every word of Quentin's that the page showed while he was signed in.
const SPUREN = [QUENTIN.name, ...FREUNDE.map((f) => f.name), ...FREUNDE.map((f) => f.figur).filter(Boolean),
  ...ANFRAGEN.map((a) => a.name), CHAT, TICKET, TEAM, "Zahlung wird geprüft"];

// Quentin's world at the stand-in: profile, friends, requests, a chat message, a ticket
// with a team answer and a first top-up; the page's stored session `sitzung` is his.
async function quentinAnlegen(sitzung) {
  await post("/_steuerung/zuruecksetzen");
  fs.mkdirSync(datenordner(d.daten), { recursive: true, mode: 0o700 });
  fs.writeFileSync(path.join(datenordner(d.daten), "sitzung.txt"), sitzung, { mode: 0o600 });
  await post("/_profil", { spieler: QUENTIN.id, name: QUENTIN.name, zustand: "frei" });
  for (const p of [QUENTIN, ...FREUNDE, ...ANFRAGEN]) await post("/_steuerung/spieler", p);
  const quentin = await alsSpieler(d.standin, QUENTIN.id);
  for (const f of FREUNDE) {
    await quentin("POST", "/freunde/anfrage", { id: f.id });
    assert.equal((await (await alsSpieler(d.standin, f.id))("POST", "/freunde/anfrage", { id: QUENTIN.id })).daten.status, "freunde");
  }
  for (const a of ANFRAGEN) await (await alsSpieler(d.standin, a.id))("POST", "/freunde/anfrage", { id: QUENTIN.id });
  await post("/_steuerung/chat", { von: FREUNDE[0].id, an: QUENTIN.id, text: CHAT });
  const ticket = await quentin("POST", "/tickets/neu", { kategorie: "zn-technisch", betreff: TICKET, text: "Seit dem Neustart ist er weg." });
  await post("/_steuerung/ticket", { spieler: QUENTIN.id, id: ticket.daten.id, text: TEAM, name: "Dax Orlan", rang: "Owner" });
  assert.equal((await quentin("POST", "/aufladen", { paket: 101 })).status, 200);
  const [kasse] = (await (await fetch(d.standin + "/_kasse/liste")).json()).filter((k) => k.spieler === QUENTIN.id);
  await post("/_kasse/bezahlen", { kasse: kasse.id });
  await post("/_spieler", { sitzung, spieler: QUENTIN.id });
  return (await quentin("GET", "/muenzen")).daten;
}

// "Anmelden" on the page, and the approval in the browser that the stand-in's sign-in
// page gives: the session that follows belongs to Nova, the demo's Discord player.
async function imBrowserAnmelden(s) {
  const bisher = geoeffnet().length;
  await s.seite.click('[data-profil="anmelden"]');
  const adresse = await warten("Anmeldeseite", () => geoeffnet().slice(bisher).find((a) => /\/launcher\/anmelden\?code=/.test(a)), 10000);
  await fetch(d.standin + "/launcher/anmelden", {
    method: "POST",
    headers: { "Content-Type": "application/x-www-form-urlencoded" },
    body: new URLSearchParams({ code: new URL(adresse).searchParams.get("code") }),
  });
}

// What the page shows of the account: chip, drawer counts, bell, coin button, friend
// list and the top-up view, read in one go.
const anzeige = (s) =>
  s.seite.evaluate(() => {
    const $ = (sel) => document.querySelector(sel);
    const sichtbar = (sel) => !!$(sel) && !$(sel).hidden;
    return {
      profil: $(".profil-name").textContent + " · " + $(".profil-rolle").textContent,
      stapel: $(".chip-stapel").children.length,
      chip: $(".chip-text").textContent,
      badge: sichtbar(".chip .schub-zahl") ? $(".chip .schub-zahl").textContent : "",
      chats: sichtbar('.schub-reiter [data-reiter="chats"] .schub-punkt') ? $('.schub-reiter [data-reiter="chats"] .schub-punkt').textContent : "",
      hinzu: sichtbar('.schub-reiter [data-reiter="hinzu"] .schub-punkt') ? $('.schub-reiter [data-reiter="hinzu"] .schub-punkt').textContent : "",
      glocke: sichtbar(".glocke-zahl") ? $(".glocke-zahl").textContent : "",
      muenzen: sichtbar(".muenzknopf") ? $(".mk-zahl").textContent : "",
      freunde: Array.from(document.querySelectorAll(".freunde-liste .fr-zeile b"), (b) => b.textContent),
      stand: sichtbar(".au-stand") ? $(".au-stand").textContent : "",
      meilensteine: $(".am-kopf")?.textContent ?? "",
      aufladen: $("#aufladen-inhalt .au-satz")?.textContent ?? "",
      kasse: $(".au-kasse")?.textContent ?? "",
      gutschrift: !!$(".au-gutschrift"),
    };
  });
// Words of the last player anywhere in the frame's markup, hidden parts included.
const spuren = (s) => s.seite.evaluate((w) => w.filter((x) => document.getElementById("fenster").innerHTML.includes(x)), SPUREN);
const offeneAnfrage = (s, pfad) => s.aufrufeVon("sternwacht").find((a) => a.args.pfad === pfad && !a.beantwortet);

// The page signed in as Quentin, his friends and coins loaded.
async function alsQuentin(sitzung) {
  const muenzen = await quentinAnlegen(sitzung);
  const s = await seiteOeffnen(d.ursprung, {
    reduzierteBewegung: true,
    groesse: { width: 1440, height: 810 },
    danach: (seite) => seite.waitForSelector(".muenzknopf:not([hidden])", { timeout: 20000 }),
  });
  return { s, muenzen };
}

// Signed out, the page shows a guest's state and nothing else.
const ABGEMELDET = {
  profil: "Gast · Nicht angemeldet",
  stapel: 0,
  chip: "Freunde",
  badge: "",
  chats: "",
  hinzu: "",
  glocke: "",
  muenzen: "",
  freunde: [],
  stand: "",
  meilensteine: "",
  aufladen: "Melde dich an, dann siehst du hier die Pakete, deinen Kontostand und deine Meilensteine.",
  kasse: "AufladenMelde dich mit Discord an und verknüpfe Steam. Die Münzen gehen an das Steam-Konto, mit dem du spielst.Anmelden",
  gutschrift: false,
};

test("Abmelden: nichts vom letzten Spieler bleibt, späte Antworten ändern nichts, der nächste sieht nur seins", async () => {
  const { s, muenzen } = await alsQuentin("st" + "a".repeat(46));
  try {
    // Signed in: coins, the milestones, a checkout whose payment is being checked.
    await s.seite.click(".muenzknopf");
    await warten("Meilensteine", async () => (await anzeige(s)).meilensteine.includes("aufgeladen"), 20000);
    await s.seite.click('.au-paket[data-id="103"]');
    await s.seite.click('button[data-aktion="kaufen"]');
    await warten("Kasse offen", () => s.seite.$eval("#aufladen-inhalt", (e) => e.dataset.zustand === "offen"), 20000);
    await s.seite.click('button[data-aktion="bezahlt"]');
    // Friends, chats and the bell.
    await s.seite.click(".chip");
    await s.seite.click('.schub-reiter [data-reiter="chats"]');
    await warten("Chat", async () => (await s.seite.locator('.chat-zeile[data-chat="7101"]').count()) === 1, 20000);
    // A ticket answer, two requests, the chat and the accepted application.
    await warten("Glocke", async () => (await anzeige(s)).glocke === "5", 30000);
    await s.seite.click(".glocke");
    await s.seite.waitForSelector(".glocke-feld .glocke-item");
    await s.seite.click(".glocke");
    const vorher = await anzeige(s);
    const naechster = muenzen.katalog.treue.find((m) => m.menge > muenzen.konto.gesamt);
    assert.deepEqual(vorher, {
      profil: QUENTIN.name + " · Steam nicht verknüpft",
      stapel: 3,
      chip: "3 online",
      badge: "3",
      chats: "1",
      hinzu: "2",
      glocke: "5",
      muenzen: ZAHL.format(muenzen.stand),
      freunde: ["Ysolde Marr", "Idris Vaun", "Brannoc Teal"],
      stand: ZAHL.format(muenzen.stand) + " Zenit",
      meilensteine: "Meilensteine · aufgeladen " + ZAHL.format(muenzen.konto.gesamt) + " ZT · noch " +
        ZAHL.format(naechster.menge - muenzen.konto.gesamt) + " ZT bis „" + naechster.name + "“",
      aufladen: "",
      kasse: vorher.kasse,
      gutschrift: false,
    });
    assert.match(vorher.kasse, /Zahlung wird geprüft …/);
    assert.deepEqual(await spuren(s), SPUREN, "alles von Quentin steht im Fenster");
    assert.equal(Object.keys(await fensterDerBruecke()).length, 1, "das Kassenfenster ist offen");

    // Answers on their way at the sign-out. The balance poll: its answer, taken from the
    // bridge after the checkout was paid (so it carries the coins), reaches the page only
    // once the player has signed out. The chat long poll: a friend writes after it.
    let gefragt, bezahlt, geholt, freigeben;
    const angehalten = new Promise((r) => (gefragt = r));
    const nachZahlung = new Promise((r) => (bezahlt = r));
    const abgeholt = new Promise((r) => (geholt = r));
    const frei = new Promise((r) => (freigeben = r));
    let einmal = false;
    await s.seite.route("**/invoke", async (route) => {
      const k = route.request().postDataJSON();
      if (einmal || k.name !== "sternwacht" || k.args.pfad !== "/muenzen") return route.continue();
      einmal = true;
      gefragt();
      await nachZahlung;
      const antwort = await route.fetch();
      geholt(await antwort.json());
      await frei;
      await route.fulfill({ response: antwort });
    });
    await mitFrist("Kontostand wird gefragt", angehalten, 30000);
    const stand = s.aufrufeVon("sternwacht").findLast((a) => a.args.pfad === "/muenzen");
    const [kasse] = (await (await fetch(d.standin + "/_kasse/liste")).json()).filter((k) => k.paket === 103);
    await post("/_kasse/bezahlen", { kasse: kasse.id });
    bezahlt();
    const spaet = await mitFrist("Antwort der Brücke", abgeholt, 10000);
    assert.ok(spaet.wert.daten.stand > muenzen.stand, "die zurückgehaltene Antwort bringt die Münzen");
    const langesWarten = await warten("langes Warten läuft", () => offeneAnfrage(s, "/chat/warten"), 10000);

    await s.seite.click('[data-profil="abmelden"]');
    await warten("abgemeldet", async () => (await anzeige(s)).profil === "Gast · Nicht angemeldet", 10000);
    freigeben();
    await post("/_steuerung/chat", { von: FREUNDE[1].id, an: QUENTIN.id, text: "Bist du noch da?" });
    await warten("späte Antworten", () => stand.beantwortet && langesWarten.beantwortet, 40000);
    // The next person at the PC opens the top-up view again.
    await s.seite.click('.nav-knopf[data-ziel="start"]');
    const m = s.aufrufeVon("sternwacht").length;
    await s.seite.click('.nav-knopf[data-ziel="aufladen"]');
    await warten("Aufladen neu geladen", () => s.aufrufeVon("sternwacht").slice(m).some((a) => a.args.pfad === "/muenzen" && a.beantwortet), 10000);

    assert.deepEqual(await anzeige(s), ABGEMELDET);
    assert.deepEqual(await spuren(s), []);
    assert.equal(await s.seite.evaluate(() => document.getElementById("fenster").innerHTML.includes("Bist du noch da?")), false);
    assert.deepEqual(await fensterDerBruecke(), {}, "das Kassenfenster ist zu");
    assert.equal(await s.seite.textContent(".freunde-liste"), "Melde dich an, um deine Freunde zu sehen.");
    // The bell has nothing of his.
    if (await s.seite.locator(".glocke-feld").isHidden()) await s.seite.click(".glocke");
    assert.equal(await s.seite.textContent(".glocke-feld .leer"), "Keine Benachrichtigungen. Antworten auf Tickets und Freundschaftsanfragen erscheinen hier.");

    // The next player signs in through the browser: Nova, the demo's Discord player.
    const nova = await alsSpieler(d.standin, "1000");
    const [novaFreunde, novaChats, novaMuenzen] = await Promise.all(["/freunde", "/chats", "/muenzen"].map((p) => nova("GET", p)));
    const online = novaFreunde.daten.freunde.filter((f) => f.status !== "offline");
    const eingehend = novaFreunde.daten.eingehend.length;
    const ungelesen = novaChats.daten.ungelesen;
    await imBrowserAnmelden(s);
    await warten("Nova", async () => (await anzeige(s)).profil.startsWith("Nova · "), 20000);
    await warten("Novas Daten", async () => {
      const a = await anzeige(s);
      return a.chats === String(ungelesen) && a.muenzen === ZAHL.format(novaMuenzen.daten.stand) && a.stand !== "" && a.freunde.length > 0;
    }, 30000);
    const neu = await anzeige(s);
    assert.equal(neu.chip, online.length + " online");
    assert.equal(neu.stapel, Math.min(3, online.length));
    assert.equal(neu.badge, String(ungelesen + eingehend));
    assert.equal(neu.hinzu, String(eingehend));
    assert.equal(neu.stand, ZAHL.format(novaMuenzen.daten.stand) + " Zenit");
    assert.match(neu.meilensteine, new RegExp("^Meilensteine · aufgeladen " + ZAHL.format(novaMuenzen.daten.konto.gesamt) + " ZT"));
    assert.deepEqual(neu.freunde.filter((f) => !novaFreunde.daten.freunde.some((x) => x.name === f)), []);
    assert.deepEqual(await spuren(s), [], "nichts von Quentin bei Nova");
  } finally {
    await s.schliessen();
  }
});

test("Sitzung beim Dienst beendet: beim nächsten „not_logged_in“ geht ebenso alles vom Spieler", async () => {
  const sitzung = "st" + "b".repeat(46);
  const { s } = await alsQuentin(sitzung);
  try {
    await warten("Freunde und Glocke", async () => {
      const a = await anzeige(s);
      return a.chip === "3 online" && a.hinzu === "2" && a.glocke === "5";
    }, 30000);
    const da = await spuren(s);
    for (const w of [QUENTIN.name, ...FREUNDE.map((f) => f.name)]) assert.ok(da.includes(w), w + " steht im Fenster");
    // Signed out on another device: the service has ended the session.
    const r = await fetch(d.standin + "/api/launcher/abmelden", { method: "POST", headers: { Authorization: "Bearer " + sitzung } });
    assert.equal(r.status, 200);
    // Coming back to the window asks the services again; their answer is "not_logged_in".
    await warten("abgemeldet", async () => {
      await s.seite.evaluate(() => window.dispatchEvent(new Event("focus")));
      return (await anzeige(s)).profil === "Gast · Nicht angemeldet";
    }, 20000);
    assert.equal(s.aufrufeVon("abmelden").length, 0, "abgemeldet hat der Dienst, nicht der Knopf");
    assert.deepEqual(await anzeige(s), ABGEMELDET);
    assert.deepEqual(await spuren(s), []);
  } finally {
    await s.schliessen();
  }
});

// What a player typed or was shown in the other views: the application written so far,
// the characters of the account view, a ticket reply and a new ticket being written.
test("Abmelden: Bewerbung, Charaktere und Ticket-Entwürfe bleiben nicht für den nächsten", async () => {
  const sitzung = "st" + "c".repeat(46);
  await post("/_steuerung/zuruecksetzen");
  fs.mkdirSync(datenordner(d.daten), { recursive: true, mode: 0o700 });
  fs.writeFileSync(path.join(datenordner(d.daten), "sitzung.txt"), sitzung, { mode: 0o600 });
  // Orion ("1001") plays two characters, has a ticket and may write an application; so may
  // Nova, who signs in after him.
  await post("/_profil", { spieler: "1001", name: "Orion", zustand: "keine_bewerbung" });
  await post("/_spieler", { sitzung, spieler: "1001" });
  await post("/_steuerung/bewerbung", { spieler: "1001", status: "keine" });
  await post("/_steuerung/bewerbung", { status: "keine" });
  const TICKET = "Schiff von Orion treibt ab";
  await (await alsSpieler(d.standin, "1001"))("POST", "/tickets/neu", { kategorie: "zn-technisch", betreff: TICKET, text: "Seit heute früh." });
  const BEWERBUNG = "Orions geheime Vorgeschichte aus Kessa";
  const ANTWORT = "Orions halbe Antwort an das Team";
  const BETREFF = "Orions zweites Anliegen";
  const SPUREN2 = ["Orion Thale", TICKET, BEWERBUNG, ANTWORT, BETREFF];
  // Markup and what the fields hold (typed values are not part of the markup).
  const reste = (s) =>
    s.seite.evaluate((w) => {
      const f = document.getElementById("fenster");
      const werte = Array.from(f.querySelectorAll("input, textarea"), (e) => e.value).join("\n");
      return w.filter((x) => f.innerHTML.includes(x) || werte.includes(x));
    }, SPUREN2);

  const s = await seiteOeffnen(d.ursprung, {
    reduzierteBewegung: true,
    groesse: { width: 1440, height: 810 },
    danach: (seite) => seite.waitForFunction(() => document.querySelector(".profil-name")?.textContent === "Orion", null, { timeout: 20000 }),
  });
  try {
    await s.seite.click('.nav-knopf[data-ziel="konto"]');
    await warten("Charaktere", async () => (await s.seite.textContent("#konto-inhalt")).includes("Orion Thale"), 20000);
    await s.seite.click('.nav-knopf[data-ziel="bewerbung"]');
    await s.seite.waitForSelector(".bw-lang", { timeout: 20000 });
    await s.seite.fill(".bw-lang", BEWERBUNG);
    await s.seite.click('.nav-knopf[data-ziel="tickets"]');
    await s.seite.waitForSelector(".tk-wahl-liste:not([disabled])", { timeout: 20000 });
    await s.seite.click(".tk-wahl-liste");
    await s.seite.waitForSelector('.ansicht-tickets[data-modus="liste"] .tk-karte', { timeout: 20000 });
    await s.seite.click(".tk-karte");
    await s.seite.fill("#tk-text", ANTWORT);
    await s.seite.click(".tk-neu-knopf");
    await s.seite.fill("#tk-betreff", BETREFF);
    assert.deepEqual(await reste(s), SPUREN2, "alles von Orion ist im Fenster");

    await s.seite.click('[data-profil="abmelden"]');
    await warten("abgemeldet", async () => (await s.seite.textContent(".profil-name")) === "Gast", 10000);
    assert.deepEqual(await reste(s), []);
    // His unsent text stays on this PC, for him.
    const entwurf = await s.seite.evaluate(() => JSON.parse(localStorage.getItem("zenaris-bewerbung-entwurf")));
    assert.equal(entwurf.wer, "Orion");
    assert.equal(Object.values(entwurf.antworten)[0], BEWERBUNG);

    // Nova signs in through the browser; her characters cannot be loaded at the moment.
    await post("/_steuerung", { pfad: "/api/oeffentlich/launcher/charaktere", status: 500, anzahl: 100 });
    await imBrowserAnmelden(s);
    await warten("Nova", async () => (await s.seite.textContent(".profil-name")) === "Nova", 20000);
    await s.seite.click('.nav-knopf[data-ziel="konto"]');
    await warten("Charaktere nicht erreichbar", async () => (await s.seite.textContent("#konto-inhalt")).includes("Charaktere gerade nicht erreichbar."), 20000);
    await s.seite.click('.nav-knopf[data-ziel="bewerbung"]');
    await s.seite.waitForSelector(".bw-lang", { timeout: 20000 });
    assert.equal(await s.seite.inputValue(".bw-lang"), "", "Novas Bewerbung beginnt leer");
    await s.seite.click('.nav-knopf[data-ziel="tickets"]');
    await s.seite.waitForSelector(".tk-wahl-liste:not([disabled])", { timeout: 20000 });
    // Orion is one of Nova's friends, so his character's name may stand in her friends
    // list; in her account view it may not.
    assert.deepEqual((await reste(s)).filter((w) => w !== "Orion Thale"), [], "nichts von Orion bei Nova");
    assert.equal((await s.seite.innerHTML("#konto-inhalt")).includes("Orion Thale"), false);
  } finally {
    await s.schliessen();
  }
});
