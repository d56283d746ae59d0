// The whitelist application view in headless Chromium through the bridge against the
// stand-in's application service.
import { test, before, after, beforeEach } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { dienste, seiteOeffnen, browserBeenden, sichtbarkeitSetzen, warten, ARTEFAKTE } from "./hilfe.mjs";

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

const stand = async (koerper) => {
  const r = await fetch(d.standin + "/_steuerung/bewerbung", { method: "POST", body: JSON.stringify(koerper) });
  assert.equal(r.status, 204);
};
const dienstSatz = async () => (await fetch(d.standin + "/_steuerung/bewerbung")).json();
const regel = (koerper) => fetch(d.standin + "/_steuerung", { method: "POST", body: JSON.stringify(koerper) });

// Shows the application view afresh: its navigation loader reloads the application. On a
// page whose clock only the test moves (`uhr`), the clock runs the view change's timers
// (no time under reduced motion) and nothing later.
async function bewerbungZeigen(seite, { uhr = false } = {}) {
  await seite.click('.nav-knopf[data-ziel="start"]');
  await seite.click('.nav-knopf[data-ziel="bewerbung"]');
  if (uhr) await seite.clock.runFor(1);
  await seite.waitForSelector('.ansicht[data-ansicht="bewerbung"]:not([hidden])');
}

// The text as it stands in the markup (not as styles show it), parts of a box joined by blanks.
const text = (seite, sel) =>
  seite.$eval(sel, (e) => {
    const teile = [];
    const gehen = (k) => {
      if (k.nodeType === 3) teile.push(k.textContent);
      else if (k.nodeType === 1) {
        const block = getComputedStyle(k).display !== "inline";
        if (block) teile.push(" ");
        k.childNodes.forEach(gehen);
        if (block) teile.push(" ");
      }
    };
    gehen(e);
    return teile.join("").replace(/\s+/g, " ").trim();
  });
const wartenAufText = (seite, sel, erwartet) =>
  warten(sel + " = " + erwartet, async () => (await seite.$(sel)) && (await text(seite, sel)) === erwartet, 10000);

test("Jeder Stand der Bewerbung mit Pfad, Hauptkarte und Verlauf", async () => {
  const s = await seiteOeffnen(d.ursprung, { reduzierteBewegung: true });
  const { seite } = s;
  const termin = new Date(2031, 0, 8, 19, 30).getTime(); // a Wednesday
  const zukunft = Date.now() + 5 * 86400000;
  const zukunftTag = (() => {
    const t = new Date(zukunft);
    return String(t.getDate()).padStart(2, "0") + "." + String(t.getMonth() + 1).padStart(2, "0") + ".";
  })();
  const pfad = () =>
    seite.$$eval(".bw-schritt", (l) => l.map((e) => [e.className.replace("bw-schritt", "").trim(), e.querySelector(".bw-schritt-zeichen").textContent, e.querySelector(".bw-schritt-name").textContent]));
  try {
    // keine: the writing room
    await bewerbungZeigen(seite);
    await stand({ status: "keine" });
    await bewerbungZeigen(seite);
    await wartenAufText(seite, ".bw-kapitel-nr", "Kapitel 1 von 6 · Pflicht");
    assert.equal(await text(seite, ".bw-titel"), "Deine Figur");
    assert.equal(await text(seite, ".bw-summe"), "0 von 5 Kapiteln geschrieben");

    await stand({ status: "neu" });
    await bewerbungZeigen(seite);
    await wartenAufText(seite, ".bw-haupt h2", "Das Team liest deine Bewerbung");
    assert.deepEqual((await pfad()).map((p) => p[0]), ["fertig", "jetzt", "", "", ""]);
    assert.equal(await text(seite, ".bw-schritt:nth-child(3) .bw-schritt-unter"), "liest das Team");
    assert.match(await text(seite, ".bw-haupt"), /Üblich: 1–3 Tage bis zur Entscheidung über das Gespräch/);

    await stand({ status: "abstimmung", ja: 2, noetig: 3 });
    await bewerbungZeigen(seite);
    await wartenAufText(seite, ".bw-haupt h2", "Noch 1 Zustimmung bis zur Einladung");
    assert.deepEqual(await seite.$$eval(".bw-stimme", (l) => l.map((e) => e.classList.contains("an"))), [true, true, false]);
    assert.equal(await text(seite, ".bw-schritt:nth-child(3) .bw-schritt-unter"), "2 von 3 Zustimmungen");
    assert.match(await text(seite, ".bw-haupt"), /Bei 3 Zustimmungen lädt dich ein Supporter zum Gespräch auf Discord ein\./);

    await stand({ status: "abstimmung", ja: 4, noetig: 3 });
    await bewerbungZeigen(seite);
    await wartenAufText(seite, ".bw-haupt h2", "Genug Zustimmungen – die Einladung kommt");

    await stand({ status: "gespraech", termin });
    await bewerbungZeigen(seite);
    await wartenAufText(seite, ".bw-haupt h2", "Du bist zum Gespräch eingeladen");
    assert.equal(await text(seite, ".bw-termin-box"), "JAN 8 Mi · 19:30");
    assert.equal(await text(seite, ".bw-termin h3"), "Mi, 08.01. · 19:30 Uhr");
    assert.equal(await text(seite, ".bw-termin p"), "Kanal: Wartebereich Gespräch");
    assert.equal(await text(seite, ".bw-schritt:nth-child(4) .bw-schritt-unter"), "jetzt möglich");
    assert.equal(await text(seite, ".bw-verlauf li:first-child").then((t) => t.replace(/^[\d.]+, [\d:]+ /, "")), "Einladung zum Gespräch verschickt.");
    await seite.check('[data-vorab="ptt"]');
    assert.deepEqual(await seite.evaluate(() => JSON.parse(localStorage.getItem("bw.vorab"))), { mikro: false, ptt: true, ruhe: false });

    await stand({ status: "gespraech", termin: null, kanal: "Bühne <2>" });
    await bewerbungZeigen(seite);
    await wartenAufText(seite, ".bw-termin h3", "Komm in den Kanal, wenn du Zeit hast");
    assert.equal(await text(seite, ".bw-termin p"), "Kanal: Bühne <2>");
    assert.equal(await text(seite, ".bw-termin-box"), "Discord ! ohne Termin");
    assert.equal(await seite.$eval('[data-vorab="ptt"]', (e) => e.checked), true, "die Haken bleiben auf diesem PC");

    await stand({ status: "angenommen" });
    await bewerbungZeigen(seite);
    await wartenAufText(seite, ".bw-haupt h2", "Du bist auf der Whitelist");
    assert.match(await text(seite, ".bw-haupt"), /Deine Whitelist-Rolle ist gesetzt\. Spielen ist frei\./);
    assert.deepEqual((await pfad())[4], ["fertig", "✓", "Angenommen"]);
    assert.equal(await text(seite, ".bw-schritt:nth-child(5) .bw-schritt-unter"), "Rolle gesetzt");

    await stand({ status: "abgelehnt", grund: "Zu knapp.\n<b>Mehr Tiefe</b>", erneutAb: zukunft });
    await bewerbungZeigen(seite);
    await wartenAufText(seite, ".bw-haupt h2", "Diesmal leider nicht");
    assert.equal(await seite.$eval(".bw-grund", (e) => e.innerHTML), "Zu knapp.<br>&lt;b&gt;Mehr Tiefe&lt;/b&gt;");
    assert.match(await text(seite, ".bw-haupt"), new RegExp("Neue Bewerbung möglich ab " + zukunftTag.replace(/\./g, "\\.")));
    assert.deepEqual((await pfad())[4], ["jetzt abgelehnt", "✕", "Abgelehnt"]);
    assert.equal(await seite.$(".bw-neu"), null, "vor der Frist kein neuer Versuch");

    await stand({ status: "abgelehnt", erneutAb: Date.now() - 1000, kannBewerben: true });
    await bewerbungZeigen(seite);
    await wartenAufText(seite, ".bw-haupt h2", "Diesmal leider nicht");
    assert.match(await text(seite, ".bw-haupt"), /Du kannst dich jetzt erneut bewerben/);
    await seite.click(".bw-neu");
    await wartenAufText(seite, ".bw-neuer-versuch", "Neuer Versuch nach der Ablehnung");

    await stand({ status: "zurueckgezogen" });
    await bewerbungZeigen(seite);
    await wartenAufText(seite, ".bw-haupt h2", "Zurückgezogen");
    assert.match(await text(seite, ".bw-haupt"), /Du hast deine Bewerbung zurückgezogen\./);

    await stand({ status: "keine", kannBewerben: false, warum: "gesperrt" });
    await bewerbungZeigen(seite);
    await wartenAufText(seite, ".bw-haupt h2", "Gerade keine Bewerbung möglich");

    await stand({ status: "keine", mitglied: false });
    await bewerbungZeigen(seite);
    await wartenAufText(seite, ".bw-hinweis h2", "Erst auf den Discord");
    await seite.click(".bw-discord");
    await warten("oeffnen", () => s.aufrufeVon("oeffnen").length === 1, 5000);
    assert.deepEqual(s.aufrufeVon("oeffnen")[0].args, { url: "https://discord.gg/zenaris" });

    await stand({ status: "keine", fragen: [] });
    await bewerbungZeigen(seite);
    await wartenAufText(seite, ".bw-hinweis h2", "Keine Fragen");
  } finally {
    await s.schliessen();
  }
});

test("Der Punkt an „Bewerbung“ kommt wieder, wenn sich der Gesprächstermin ändert", async () => {
  await stand({ status: "gespraech", termin: Date.now() + 86400000 });
  const s = await seiteOeffnen(d.ursprung, { reduzierteBewegung: true });
  const { seite } = s;
  const punkt = () => seite.$eval('.nav-punkt[data-punkt="bewerbung"]', (p) => !p.hidden);
  try {
    await warten("Punkt", punkt, 10000);
    await bewerbungZeigen(seite);
    assert.equal(await punkt(), false, "beim Öffnen gesehen");
    await seite.click('.nav-knopf[data-ziel="start"]');
    await stand({ status: "gespraech", termin: Date.now() + 2 * 86400000 });
    await sichtbarkeitSetzen(seite, "hidden");
    await sichtbarkeitSetzen(seite, "visible");
    await warten("Punkt nach neuem Termin", punkt, 10000);
  } finally {
    await s.schliessen();
  }
});

test("Entwurf: auf diesem PC und beim Dienst gesichert, in einer neuen Sitzung wiederhergestellt; der neuere gewinnt", async () => {
  const figur = "Kira Vance, Pilotin aus dem Hafen von Aurel 🚀\nSie sucht ihren Bruder.";
  await stand({ status: "keine" });
  // The draft goes to the service 4 s after the last keystroke: the page's clock stands
  // still, so the line still says so when it is read, however long that takes.
  let s = await seiteOeffnen(d.ursprung, { reduzierteBewegung: true, uhr: true });
  try {
    await bewerbungZeigen(s.seite, { uhr: true });
    await s.seite.waitForSelector(".bw-lang");
    await s.seite.fill(".bw-lang", "🚀🚀🚀");
    assert.equal(await text(s.seite, ".bw-zaehler"), "3 Zeichen · Richtwert 600 · höchstens 4000");
    await s.seite.fill(".bw-lang", figur);
    assert.equal(await text(s.seite, ".bw-speicher"), "Auf diesem PC gesichert · wird gleich beim Team gespeichert");
    assert.equal(await text(s.seite, ".bw-kap[data-i='0'] .bw-kap-zahl"), "69 / 600");
    assert.equal(await text(s.seite, ".bw-summe"), "1 von 5 Kapiteln geschrieben");
    const lokal = await s.seite.evaluate(() => JSON.parse(localStorage.getItem("zenaris-bewerbung-entwurf")));
    assert.equal(lokal.antworten.figur, figur);
    // A chapter change saves at once.
    await s.seite.click(".bw-kap[data-i='5']");
    await warten("Entwurf beim Dienst", async () => (await dienstSatz()).entwurf?.antworten?.figur === figur, 10000);
    await warten("Speicherzeile", async () => /^Entwurf gesichert \d\d:\d\d · auf diesem PC und beim Team$/.test(await text(s.seite, ".bw-speicher")), 10000);
    // The rule-book chapter carries the whole rule book.
    assert.deepEqual(await s.seite.$$eval(".regelbox .regel-kopf", (l) => l.map((h) => h.textContent)), [
      "§ 1 Grundsätze", "§ 2 Rollenspiel", "§ 3 Konflikte und Kampf", "§ 4 Figuren und Tod", "§ 5 Republik und Orden", "§ 6 Support und Discord",
    ]);
    assert.equal(await text(s.seite, ".bw-fassung"), "Fassung vom 01.11.2026");
    assert.equal(await text(s.seite, ".bw-zaehler"), "noch nicht bestätigt (nötig)");
    await s.seite.check(".bw-check");
    assert.equal(await text(s.seite, ".bw-zaehler"), "✓ bestätigt");
  } finally {
    await s.schliessen();
  }

  // A new computer: nothing stored locally, the draft comes from the service.
  s = await seiteOeffnen(d.ursprung, { reduzierteBewegung: true });
  try {
    await bewerbungZeigen(s.seite);
    await s.seite.waitForSelector(".bw-lang");
    assert.equal(await s.seite.$eval(".bw-lang", (f) => f.value), figur);
    assert.match(await text(s.seite, ".bw-speicher"), /^Entwurf gesichert \d\d:\d\d · auf diesem PC und beim Team$/);
  } finally {
    await s.schliessen();
  }

  // A newer local draft wins and is saved at once.
  const neuer = { antworten: { figur: "Neuer Text von diesem PC." }, zeit: Date.now() + 60000, kap: 0 };
  s = await seiteOeffnen(d.ursprung, {
    reduzierteBewegung: true,
    vorher: (seite) => seite.addInitScript((w) => localStorage.setItem("zenaris-bewerbung-entwurf", JSON.stringify(w)), neuer),
  });
  try {
    await warten("lokaler Entwurf beim Dienst", async () => (await dienstSatz()).entwurf?.antworten?.figur === "Neuer Text von diesem PC.", 10000);
    await bewerbungZeigen(s.seite);
    assert.equal(await s.seite.$eval(".bw-lang", (f) => f.value), "Neuer Text von diesem PC.");
  } finally {
    await s.schliessen();
  }
});

test("Abschicken: Kapitel über ihrer Grenze sperren mit den Texten der Vorschau, eine Ablehnung markiert Kapitel, dann eingereicht", async () => {
  const zuLang = "🌌".repeat(81);
  await stand({
    status: "keine",
    entwurf: { antworten: { figur: "Kurz.", herkunft: zuLang, erfahrung: "Seit zwei Jahren auf deutschen Servern.", szenario: "Sie ruft die Wache." }, zeit: Date.now() },
  });
  const s = await seiteOeffnen(d.ursprung, { reduzierteBewegung: true });
  const { seite } = s;
  try {
    await bewerbungZeigen(seite);
    await seite.click(".bw-kap[data-i='1']");
    assert.equal(await text(seite, ".bw-zaehler"), "81 Zeichen · höchstens 80");
    assert.equal(await seite.$eval(".bw-zaehler .rot", (e) => e.textContent), "81 Zeichen");
    await seite.click(".bw-zur-vorschau");
    await seite.waitForSelector(".bw-vorschau");
    assert.equal(await text(seite, ".bw-offen"), "Noch nötig: Name und Spezies kürzen, Regelwerk bestätigen.");
    assert.equal(await text(seite, ".bw-kurz-hinweis"), "Kürzer als unser Richtwert: Deine Figur, Szenario. Du kannst trotzdem abschicken.");
    assert.equal(await seite.$eval(".bw-abschicken", (b) => b.disabled), true);
    assert.equal(await text(seite, ".bw-vorschau-name"), "Nova");

    // 80 emoji are 80 characters: within the limit.
    await seite.click(".bw-weiter");
    await seite.click(".bw-kap[data-i='1']");
    await seite.fill(".bw-kurz", "🌌".repeat(80));
    assert.equal(await text(seite, ".bw-zaehler"), "80 Zeichen · höchstens 80");
    await seite.click(".bw-kap[data-i='5']");
    await seite.check(".bw-check");
    await seite.click(".bw-zur-vorschau");
    assert.equal(await seite.$(".bw-offen"), null);
    assert.equal(await seite.$eval(".bw-abschicken", (b) => b.disabled), false);

    // The service refuses once with a chapter error and a general one.
    await regel({
      pfad: "/api/oeffentlich/launcher/whitelist",
      status: 400,
      koerper: JSON.stringify({ ok: false, fehler: "Bitte prüfen.", liste: [{ id: "figur", fehler: "Zu dünn für eine Figur." }, "Bitte <freundlich> bleiben."] }),
    });
    await seite.click(".bw-abschicken");
    await wartenAufText(seite, ".bw-allgemein", "Bitte <freundlich> bleiben.");
    assert.equal(await text(seite, ".bw-vorschau-kapitel .bw-fehler"), "Zu dünn für eine Figur.");
    await seite.click(".bw-weiter");
    assert.deepEqual(await seite.$$eval(".bw-kap-fehler", (l) => l.map((e) => e.closest(".bw-kap").dataset.i)), ["0"]);

    await seite.click(".bw-zur-vorschau");
    await seite.click(".bw-abschicken");
    await wartenAufText(seite, ".bw-haupt h2", "Das Team liest deine Bewerbung");
    assert.equal(await seite.evaluate(() => localStorage.getItem("zenaris-bewerbung-entwurf")), null);
    const satz = await dienstSatz();
    assert.equal(satz.stand.status, "neu");
    assert.equal(satz.entwurf, null);
    await warten("Profil geprüft", () => s.aufrufeVon("ich").some((a) => a.args.pruefen === true), 5000);
  } finally {
    await s.schliessen();
  }
});

test("Höchstlänge: Zeile und Textfeld nehmen nicht mehr als ihr Höchstmaß an, auch nicht bei Emoji", async () => {
  await stand({ status: "keine" });
  const s = await seiteOeffnen(d.ursprung, { reduzierteBewegung: true });
  const { seite } = s;
  try {
    await bewerbungZeigen(seite);
    // chapter, field, highest length, what is put in at once, then typed key by key, what
    // the field then holds; an emoji is one character, as the counter counts.
    const faelle = [
      [1, ".bw-kurz", 80, "a".repeat(85), "", "a".repeat(80)],
      [1, ".bw-kurz", 80, "", "🌌".repeat(83), "🌌".repeat(80)],
      [1, ".bw-kurz", 80, "🌌".repeat(85), "", "🌌".repeat(80)],
      [1, ".bw-kurz", 80, "Kira 🌌 Vance, Mensch. " + "x".repeat(50), "yyyyyyyyyy", "Kira 🌌 Vance, Mensch. " + "x".repeat(50) + "yyyyyyyy"],
      [4, ".bw-lang", 1000, "Zeile\n".repeat(180), "", "Zeile\n".repeat(166) + "Zeil"],
      [4, ".bw-lang", 1000, "a".repeat(997), "🜂🜂🜂🜂🜂", "a".repeat(997) + "🜂🜂🜂"],
    ];
    for (const [kap, feld, max, einfuegen, tippen, bleibt] of faelle) {
      await seite.click(".bw-kap[data-i='" + kap + "']");
      await seite.fill(feld, "");
      await seite.focus(feld);
      if (einfuegen) await seite.keyboard.insertText(einfuegen);
      if (tippen) await seite.keyboard.type(tippen);
      assert.equal(await seite.inputValue(feld), bleibt, feld + " nach " + (einfuegen + tippen).slice(0, 12));
      assert.equal(await text(seite, ".bw-zaehler"), max + " Zeichen · höchstens " + max);
      assert.equal(await seite.$(".bw-zaehler .rot"), null, "nicht zu lang");
    }
  } finally {
    await s.schliessen();
  }
});

test("Zurückziehen: Frage, Nein, ein Fehler des Dienstes, dann zurückgezogen und neu schreiben", async () => {
  await stand({ status: "abstimmung" });
  const s = await seiteOeffnen(d.ursprung, { reduzierteBewegung: true });
  const { seite } = s;
  try {
    await bewerbungZeigen(seite);
    await seite.click(".bw-zurueck-frage");
    assert.equal(await text(seite, ".bw-zurueck.frage p"), "Bewerbung wirklich zurückziehen? Deine Antworten sind danach weg.");
    await seite.click(".bw-zurueck-nein");
    assert.equal(await seite.$(".bw-zurueck.frage"), null);

    await regel({ pfad: "/api/oeffentlich/launcher/whitelist/zurueckziehen", status: 500, koerper: JSON.stringify({ ok: false }) });
    await seite.click(".bw-zurueck-frage");
    await seite.click(".bw-zurueck-ja");
    await wartenAufText(seite, ".bw-haupt .bw-fehler", "Zurückziehen hat nicht geklappt.");
    assert.equal((await dienstSatz()).stand.status, "abstimmung");

    await seite.click(".bw-zurueck-ja");
    await wartenAufText(seite, ".bw-haupt h2", "Zurückgezogen");
    assert.equal((await dienstSatz()).stand.status, "zurueckgezogen");
    await seite.click(".bw-neu");
    await wartenAufText(seite, ".bw-neuer-versuch", "Neue Bewerbung nach dem Zurückziehen");
    assert.equal(await text(seite, ".bw-kapitel-nr"), "Kapitel 1 von 6 · Pflicht");
  } finally {
    await s.schliessen();
  }
});

test("Bildschirmfoto des Schreibraums", async () => {
  await stand({
    status: "keine",
    entwurf: {
      antworten: {
        figur: "## Kira Vance\nPilotin aus dem Hafen von Aurel, aufgewachsen zwischen Frachtern und Schmugglern.\n\n- sucht ihren verschollenen Bruder\n- misstraut dem Orden\n\n> „Wer fliegt, fragt nicht nach dem Weg.“",
        herkunft: "Kira Vance, Mensch",
      },
      zeit: Date.now(),
    },
  });
  const s = await seiteOeffnen(d.ursprung, { reduzierteBewegung: true, groesse: { width: 1440, height: 810 } });
  try {
    await bewerbungZeigen(s.seite);
    await s.seite.waitForSelector(".bw-lang");
    await s.seite.waitForFunction(() => document.fonts.status === "loaded");
    fs.mkdirSync(ARTEFAKTE, { recursive: true });
    const bild = await s.seite.screenshot({ path: path.join(ARTEFAKTE, "bewerbung-headless.png") });
    assert.ok(bild.length > 50000);
  } finally {
    await s.schliessen();
  }
});

test("Werkzeugleiste: fett und kursiv umschließen, Überschrift, Liste und Zitat je Zeile, Trennlinie; Strg+B", async () => {
  await stand({ status: "keine" });
  const s = await seiteOeffnen(d.ursprung, { reduzierteBewegung: true });
  const { seite } = s;
  // Sets the field's text and selection, presses a tool, answers text and selection.
  const mit = async (wert, von, bis, werkzeug) => {
    await seite.$eval(".bw-lang", (f, [w, a, b]) => {
      f.value = w;
      f.focus();
      f.setSelectionRange(a, b);
    }, [wert, von, bis]);
    if (werkzeug === "strg+b") await seite.keyboard.press("Control+b");
    else await seite.click('.bw-werkzeug[data-werkzeug="' + werkzeug + '"]');
    return seite.$eval(".bw-lang", (f) => [f.value, f.value.slice(f.selectionStart, f.selectionEnd), f.selectionStart]);
  };
  try {
    await bewerbungZeigen(seite);
    await seite.waitForSelector(".bw-lang");
    const faelle = [
      [["ein Wort hier", 4, 8, "fett"], ["ein **Wort** hier", "Wort", 6]],
      [["", 0, 0, "kursiv"], ["*Text*", "Text", 1]],
      [["ab", 2, 2, "strg+b"], ["ab**Text**", "Text", 4]],
      [["eins\nzwei\ndrei", 2, 7, "ueberschrift"], ["## eins\n## zwei\ndrei", "## eins\n## zwei", 0]],
      [["# alt\n- x", 0, 9, "liste"], ["- alt\n- x", "- alt\n- x", 0]],
      [["> schon\n* punkt", 0, 15, "zitat"], ["> schon\n> punkt", "> schon\n> punkt", 0]],
      [["Satz", 4, 4, "linie"], ["Satz\n\n---\n\n", "", 11]],
      [["Satz\n", 5, 5, "linie"], ["Satz\n\n---\n\n", "", 11]],
    ];
    for (const [[wert, von, bis, werkzeug], erwartet] of faelle) {
      assert.deepEqual(await mit(wert, von, bis, werkzeug), erwartet, werkzeug + " auf " + JSON.stringify(wert));
    }
    // A tool counts as typing: the answer and the counter follow.
    assert.equal(await text(seite, ".bw-zaehler"), "9 Zeichen · Richtwert 600 · höchstens 4000");
    assert.equal(await seite.evaluate(() => JSON.parse(localStorage.getItem("zenaris-bewerbung-entwurf")).antworten.figur), "Satz\n\n---\n\n");
  } finally {
    await s.schliessen();
  }
});

test("Nicht angemeldet, Dienst nicht erreichbar, gedrosselt: die Karten dazu; Erneut laden holt die Bewerbung", async () => {
  const ohne = await dienste();
  let s = await seiteOeffnen(ohne.ursprung, { reduzierteBewegung: true });
  try {
    // The login gate lies over the frame; the view has drawn itself behind it.
    await wartenAufText(s.seite, ".bw-hinweis h2", "Erst anmelden");
    assert.match(await text(s.seite, ".bw-hinweis"), /Melde dich dafür mit Discord an und verknüpfe Steam\. Anmelden$/);
  } finally {
    await s.schliessen();
    ohne.beenden();
  }

  await stand({ status: "neu" });
  await regel({ pfad: "/api/oeffentlich/launcher/whitelist", status: 503, koerper: "kaputt", anzahl: 2 });
  s = await seiteOeffnen(d.ursprung, { reduzierteBewegung: true });
  try {
    await bewerbungZeigen(s.seite);
    await wartenAufText(s.seite, ".bw-hinweis h2", "Nicht erreichbar");
    assert.equal(await text(s.seite, ".bw-hinweis p"), "Bewerbung gerade nicht erreichbar.");
    await regel({ pfad: "/api/oeffentlich/launcher/whitelist", status: 429 });
    await s.seite.click(".bw-laden");
    await wartenAufText(s.seite, ".bw-hinweis p", "Zu viele Anfragen – in einer Minute erneut.");
    await s.seite.click(".bw-laden");
    await wartenAufText(s.seite, ".bw-haupt h2", "Das Team liest deine Bewerbung");
  } finally {
    await s.schliessen();
  }
});
