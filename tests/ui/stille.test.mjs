// A page that waits holds still where motion costs a machine too much: under reduced
// motion, and once the background scene froze as too slow (here: animation frames that
// each take 600 ms, as where the window is drawn in software), no waiting state keeps an
// endless animation running, bars step without a transition and a running download
// repaints its figures every 3 s at most. Whatever the machine, nothing animates in a part of the
// page that is not shown. Headless Chromium through the bridge, against the stand-in.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { dienste, seiteOeffnen, browserBeenden, warten } from "./hilfe.mjs";

const offen = [];
const ordner = [];
after(async () => {
  await browserBeenden();
  for (const d of offen) d.beenden();
  for (const o of ordner) fs.rmSync(o, { recursive: true, force: true, maxRetries: 10 });
});

async function steuern(d, pfad, koerper) {
  const a = await fetch(d.standin + pfad, { method: "POST", body: JSON.stringify(koerper) });
  assert.ok(a.ok, pfad + " " + a.status);
}

// Pushes one progress record to the page as the native side does.
async function senden(d, nutzlast) {
  const a = await fetch(d.ursprung + "/_ereignis", { method: "POST", body: JSON.stringify({ name: "vorab", nutzlast }) });
  assert.equal(a.status, 200);
}

// A signed-in, unlocked player whose content folder is chosen and whose content set is
// empty: the download card moves only with the records the test pushes.
async function mitDownloadKarte() {
  const d = await dienste({ angemeldet: true });
  offen.push(d);
  await steuern(d, "/_profil", { zustand: "frei", steam: { name: "nova_rp" } });
  await steuern(d, "/_steuerung/vorab", { plan: { saat: 3, packs: [] } });
  const wurzel = fs.mkdtempSync(path.join(os.tmpdir(), "zn-stille-ziel-"));
  ordner.push(wurzel);
  fs.mkdirSync(path.join(wurzel, "Server"));
  const ort = await fetch(d.ursprung + "/invoke", {
    method: "POST", body: JSON.stringify({ name: "vorab_ort", args: { ort: path.join(wurzel, "Server", "Assets") } }),
  });
  assert.equal((await ort.json()).ok, true);
  return d;
}

const LADEN = {
  phase: "laden", geladen: 0, gesamt: 4_800_000_000, tempo: 1_500_000, dateien_fertig: 0, dateien_gesamt: 1312, geprueft: 0,
  zu_pruefen: 0, bytes_geprueft: 0, bytes_zu_pruefen: 0, gesperrt: 0, tempo_dateien: 0, liste_fertig: 0, liste_gesamt: 0,
  liste_bytes: 0, vorhanden_fertig: 0, vorhanden_gesamt: 0, vorhanden_dateien: 0, datei: "", pack: "", text: "",
};
const laden = (anteil) => ({ ...LADEN, geladen: Math.round(LADEN.gesamt * anteil) });

// The ways a machine runs the page. `bewegt`: still mode stays off, so the page moves as
// it always did; `still`: still mode comes on.
const ARTEN = {
  // WebGL in software, as fast as the machine draws it: the scene may run or freeze.
  szene: {},
  // No scene at all: still mode never comes on.
  ohneWebgl: { ohneWebgl: true, bewegt: true },
  // Every animation frame takes 600 ms: the scene steps down and freezes.
  langsam: {
    still: true,
    vorher: (seite) => seite.addInitScript(() => {
      const echt = window.requestAnimationFrame.bind(window);
      let zeit = 0;
      window.requestAnimationFrame = (f) => echt((t) => f((zeit = Math.max(zeit + 600, t))));
    }),
  },
  ruhig: { reduzierteBewegung: true, still: true },
};

// The waiting states, each reached the way a player reaches it. `zeichen`: the endless
// animation that shows the waiting while the page moves (on the element of `wo`); `noch`:
// what shows that the page still waits when it has been looked at.
const ZUSTAENDE = [
  {
    name: "Anmeldetor wartet auf die Anmeldung im Browser",
    zeichen: "puls", wo: ".tor-warten", noch: ".tor-seite:not(.geht) .tor-warten:not([hidden])",
    dienste: () => dienste(),
    async hin(s) {
      await s.seite.waitForSelector('.tor-seite.kommt[data-seite="anmelden"]:not(.geht)', { timeout: 30000 });
      await s.seite.locator('.tor-seite:not(.geht) [data-aktion="discord-alt"]').click();
      await s.seite.waitForSelector('.tor-seite:not(.geht) .tor-warten:not([hidden]) .tor-einmalcode', { timeout: 30000 });
    },
  },
  {
    name: "Anmeldetor ohne erreichbare Dienste",
    zeichen: null, noch: "#fenster.tor-offen .server-status.wartet",
    dienste: () => dienste({ offline: true }),
    async hin(s) {
      await s.seite.waitForSelector("#fenster.tor-offen", { state: "attached", timeout: 30000 });
      // Behind the gate the start view knows no server status: its dot would pulse.
      await s.seite.waitForSelector(".server-status.wartet", { state: "attached", timeout: 30000 });
    },
  },
  {
    name: "Startansicht wartet auf die Steam-Verknüpfung",
    zeichen: "knopf-warten", wo: "#spielen", noch: "#spielen.wartet",
    async dienste() {
      const d = await dienste({ angemeldet: true });
      await steuern(d, "/_profil", { zustand: "frei", steam: null });
      return d;
    },
    async hin(s) {
      await warten("Steam verknüpfen", async () => (await s.seite.textContent("#spielen")) === "Steam verknüpfen", 30000);
      await s.seite.click("#spielen");
      await s.seite.waitForSelector("#spielen.wartet", { timeout: 30000 });
    },
  },
  {
    name: "Vorab-Download läuft",
    zeichen: "dl-glanz", wo: "#spielen", noch: '#spielen[data-dl="laeuft"]',
    dienste: mitDownloadKarte,
    async hin(s, d) {
      await s.seite.waitForSelector("#spielen", { state: "visible", timeout: 30000 });
      // The page's own read of the status comes first: its answer would end the run shown.
      await warten("Stand der Spielinhalte", () => s.aufrufeVon("vorab_stand").some((a) => a.beantwortet), 30000);
      await senden(d, laden(0.25));
      await s.seite.waitForSelector('#spielen[data-dl="laeuft"]', { timeout: 30000 });
    },
  },
  {
    name: "Update lädt, seine Größe ist noch nicht bekannt",
    zeichen: "upd-unbestimmt", wo: ".upd", noch: ".upd.laedt:not(.bestimmt)",
    async dienste() {
      const d = await dienste({ angemeldet: true, update: true });
      await steuern(d, "/_profil", { zustand: "frei", steam: { name: "nova_rp" } });
      await steuern(d, "/_update", { version: "0.8.14", groesse: 1572864 });
      // The update file does not answer: the download stays before its first byte.
      const angebot = await (await fetch(d.standin + "/launcher/latest.json")).json();
      await steuern(d, "/_steuerung", { pfad: new URL(angebot.platforms["linux-x86_64"].url).pathname, haengen: true });
      return d;
    },
    async hin(s) {
      await s.seite.waitForSelector('.upd.offen [data-upd="jetzt"]', { timeout: 30000 });
      await s.seite.click('[data-upd="jetzt"]');
      await s.seite.waitForSelector(".upd.laedt:not(.bestimmt)", { timeout: 30000 });
    },
  },
];

// The running animations and transitions of the page: name, whether it runs for ever,
// what it moves, and whether that is shown at all.
const bewegung = (s) => s.seite.evaluate(() => document.getAnimations()
  .filter((a) => a.playState === "running")
  .map((a) => {
    const ziel = a.effect && a.effect.target;
    const wer = ziel ? ziel.tagName.toLowerCase() + (ziel.id ? "#" + ziel.id : "") + (ziel.classList.length ? "." + [...ziel.classList].join(".") : "") : "?";
    return {
      name: a.animationName || "transition " + a.transitionProperty,
      endlos: a.effect.getComputedTiming().iterations === Infinity,
      ziel: wer + ((a.effect && a.effect.pseudoElement) || ""),
      gezeigt: ziel ? ziel.checkVisibility({ visibilityProperty: true }) : true,
    };
  }));

const zeichenLaeuft = (s, name, wo) => s.seite.evaluate(([name, wo]) => document.getAnimations().some((a) =>
  a.playState === "running" && a.animationName === name && a.effect.target && a.effect.target.closest(wo)), [name, wo]);

for (const [art, o] of Object.entries(ARTEN)) {
  test(`Wartezustände (${art}): nichts bewegt sich verborgen${o.still ? ", keine endlose Animation" : ""}${o.bewegt ? ", das Warten bewegt sich wie immer" : ""}`, async () => {
    for (const z of ZUSTAENDE) {
      const d = await z.dienste();
      offen.push(d);
      const s = await seiteOeffnen(d.ursprung, {
        groesse: { width: 720, height: 405 }, pixeldichte: 0.5,
        ohneWebgl: o.ohneWebgl, reduzierteBewegung: o.reduzierteBewegung, vorher: o.vorher,
      });
      try {
        await z.hin(s, d);
        if (o.still) await s.seite.waitForFunction(() => document.documentElement.classList.contains("still"), null, { timeout: 30000 });
        if (o.bewegt) {
          assert.equal(await s.seite.evaluate(() => document.documentElement.classList.contains("still")), false, z.name);
          if (z.zeichen) assert.ok(await zeichenLaeuft(s, z.zeichen, z.wo), `${z.name}: „${z.zeichen}“ läuft`);
        }
        // Entrance transitions end; what is left running is what the waiting costs.
        let zuletzt = [];
        const ruhig = await warten(z.name, async () => {
          zuletzt = await bewegung(s);
          return zuletzt.every((a) => a.gezeigt && (!o.still || !a.endlos));
        }, 15000).catch(() => false);
        assert.ok(ruhig, `${z.name}: es läuft ${JSON.stringify(zuletzt.filter((a) => !a.gezeigt || (o.still && a.endlos)))}`);
        if (o.still && z.zeichen) assert.equal(await zeichenLaeuft(s, z.zeichen, z.wo), false, z.name);
        assert.ok(await s.seite.locator(z.noch).count() > 0, z.name + ": wartet noch");
      } finally {
        await s.schliessen();
      }
    }
  });
}

// The download's bars: a transition while the page moves, none in still mode.
test("Fortschrittsbalken des Downloads: mit Übergang, im Standbild ohne", async () => {
  for (const [art, still] of [["ohneWebgl", false], ["ruhig", true]]) {
    const d = await mitDownloadKarte();
    const s = await seiteOeffnen(d.ursprung, { groesse: { width: 720, height: 405 }, ...ARTEN[art] });
    try {
      await s.seite.waitForSelector("#spielen", { state: "visible", timeout: 30000 });
      await warten("Stand der Spielinhalte", () => s.aufrufeVon("vorab_stand").some((a) => a.beantwortet), 30000);
      await senden(d, laden(0.1));
      await s.seite.waitForSelector('.dl-karte[data-dl="laeuft"]', { timeout: 30000 });
      const uebergaenge = await s.seite.evaluate(() => [
        getComputedStyle(document.querySelector(".dl-balken i")).transitionDuration,
        getComputedStyle(document.querySelector("#spielen"), "::before").transitionDuration,
      ]);
      assert.deepEqual(uebergaenge, still ? ["0s", "0s"] : ["0.4s", "0.4s"], art);
    } finally {
      await s.schliessen();
    }
  }
});

// On the page's own clock: every record repaints at once while the page moves; in still
// mode the figures repaint every 3 s at most, the latest record last, and a change of
// phase shows at once.
test("Download-Zahlen: je Meldung neu, im Standbild höchstens alle 3 Sekunden", async () => {
  for (const [art, still] of [["ohneWebgl", false], ["ruhig", true]]) {
    const d = await mitDownloadKarte();
    const s = await seiteOeffnen(d.ursprung, { groesse: { width: 720, height: 405 }, uhr: true, ...ARTEN[art] });
    try {
      const { seite } = s;
      await seite.waitForSelector("#spielen", { state: "visible", timeout: 30000 });
      // The start-up's own reads (the download status among them) come and are answered first.
      await seite.clock.runFor(10000);
      await warten("Stand der Spielinhalte", () => s.aufrufeVon("vorab_stand").some((a) => a.beantwortet), 15000);
      await seite.clock.runFor(1000);
      // The test's own listener on the event channel counts what reached the page; each
      // paint of the card's figure is counted where it happens.
      await seite.evaluate(async () => {
        window.__meldungen = 0;
        window.__gemalt = [];
        await window.__ZENARIS__.listen("vorab", () => (window.__meldungen += 1));
        const prozent = document.querySelector(".dl-karte-prozent");
        new MutationObserver(() => window.__gemalt.push(prozent.textContent)).observe(prozent, { childList: true, characterData: true, subtree: true });
      });
      const angekommen = (n) => warten(n + " Meldungen", () => seite.evaluate((n) => window.__meldungen >= n, n), 15000);
      const gemalt = () => seite.evaluate(() => window.__gemalt);

      await senden(d, laden(0.1));
      await angekommen(1);
      assert.deepEqual(await gemalt(), ["10 %"], art + ": die erste Meldung sofort");
      // Three more records within the next second of the page's clock.
      for (const [i, anteil] of [[2, 0.2], [3, 0.3], [4, 0.4]]) {
        await seite.clock.runFor(300);
        await senden(d, laden(anteil));
        await angekommen(i);
      }
      if (!still) {
        assert.deepEqual(await gemalt(), ["10 %", "20 %", "30 %", "40 %"], art);
      } else {
        assert.deepEqual(await gemalt(), ["10 %"], art + ": nichts vor Ablauf von 3 s");
        await seite.clock.runFor(2099);
        assert.deepEqual(await gemalt(), ["10 %"], art + ": nichts vor Ablauf von 3 s");
        await seite.clock.runFor(1);
        assert.deepEqual(await gemalt(), ["10 %", "40 %"], art + ": nach 3 s der letzte Stand");
        await seite.clock.runFor(5000);
        assert.deepEqual(await gemalt(), ["10 %", "40 %"], art + ": ohne neue Meldung kein weiteres Bild");
        // A record a long while after the last paint shows at once.
        await senden(d, laden(0.5));
        await angekommen(5);
        assert.deepEqual(await gemalt(), ["10 %", "40 %", "50 %"], art);
        await senden(d, laden(0.6));
        await angekommen(6);
        // A change of phase does not wait, and drops the pending paint.
        await senden(d, { ...laden(0.6), phase: "pause" });
        await angekommen(7);
        assert.equal((await gemalt()).at(-1), "60 %", art + ": die Pause sofort");
        assert.equal(await seite.getAttribute(".dl-karte", "data-dl"), "pause");
        const n = (await gemalt()).length;
        await seite.clock.runFor(2000);
        assert.equal((await gemalt()).length, n, art + ": kein Bild mehr nach der Pause");
      }
    } finally {
      await s.schliessen();
    }
  }
});

// While the start view waits for the Steam link it asks for the profile every 3 s; an
// answer that brings nothing new changes nothing of what it shows, the profile, the play
// button and its hint (every change repaints the window).
test("Warten auf Steam: eine Abfrage ohne Neues ändert nichts an der Seite", async () => {
  const d = await dienste({ angemeldet: true });
  offen.push(d);
  await steuern(d, "/_profil", { zustand: "frei", steam: null });
  const s = await seiteOeffnen(d.ursprung, { groesse: { width: 720, height: 405 }, uhr: true, reduzierteBewegung: true });
  try {
    const { seite } = s;
    await warten("Steam verknüpfen", async () => {
      await seite.clock.runFor(500);
      return (await seite.textContent("#spielen")) === "Steam verknüpfen";
    }, 30000);
    await seite.click("#spielen");
    await seite.waitForSelector("#spielen.wartet", { timeout: 30000 });
    // What the start asked for has come; then each change of what the poll shows is noted.
    await seite.clock.runFor(10000);
    await warten("Antworten", () => ["ich", "vorab_stand"].every((n) => s.aufrufeVon(n).every((a) => a.beantwortet)), 15000);
    await seite.evaluate(() => {
      window.__aenderungen = [];
      const beobachter = new MutationObserver((liste) => {
        for (const m of liste) window.__aenderungen.push(m.type + " " + (m.target.className || m.target.parentElement?.className || m.target.nodeName) + (m.attributeName ? " " + m.attributeName : ""));
      });
      for (const el of document.querySelectorAll(".profil, #spielen, .spiel-hinweis")) {
        beobachter.observe(el, { subtree: true, childList: true, attributes: true, characterData: true });
      }
    });
    for (let i = 1; i <= 3; i += 1) {
      const n = s.aufrufeVon("ich").length;
      await seite.clock.runFor(3000);
      await warten("Abfrage " + i, () => s.aufrufeVon("ich").length > n && s.aufrufeVon("ich").every((a) => a.beantwortet), 15000);
    }
    assert.equal(await seite.textContent("#spielen"), "Warte auf Steam …");
    assert.deepEqual(await seite.evaluate(() => window.__aenderungen), []);
  } finally {
    await s.schliessen();
  }
});
