// The background scene in the real page: WebGL through SwiftShader, and a browser
// without WebGL.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { dienste, seiteOeffnen, browserBeenden, sichtbarkeitSetzen, warten } from "./hilfe.mjs";

let d;
before(async () => {
  d = await dienste({ angemeldet: true });
});
after(async () => {
  await browserBeenden();
  d?.beenden();
});

const hostKlassen = (seite) => seite.evaluate(() => [...document.querySelector(".hintergrund").classList].sort());

test("Mit WebGL wird die Szene lebendig und läuft, verborgen hält sie an", async () => {
  const s = await seiteOeffnen(d.ursprung, { zaehleAnimationsbilder: true, groesse: { width: 480, height: 270 } });
  try {
    await s.seite.waitForFunction(() => document.querySelector(".hintergrund").classList.contains("is-live"));
    assert.ok(!(await hostKlassen(s.seite)).includes("no-webgl"));
    const bilder = () => s.seite.evaluate(() => window.__animationsbilder);
    const a = await bilder();
    await s.seite.waitForFunction((n) => window.__animationsbilder > n + 3, a);
    await sichtbarkeitSetzen(s.seite, "hidden");
    // A drive of the background still under way (the intro's, on a busy machine) asks for
    // frames until it ends; the scene itself stops at once.
    await warten("verborgen fordert die Szene keine Bilder mehr an", async () => {
      const b = await bilder();
      await s.seite.waitForTimeout(600);
      return (await bilder()) - b <= 1;
    }, 10000);
    await sichtbarkeitSetzen(s.seite, "visible");
    await s.seite.waitForFunction((n) => window.__animationsbilder > n + 2, await bilder());
  } finally {
    await s.schliessen();
  }
});

test("Ohne WebGL bleibt das Standbild, die Seite arbeitet weiter", async () => {
  const s = await seiteOeffnen(d.ursprung, { ohneWebgl: true, reduzierteBewegung: true });
  try {
    const klassen = await hostKlassen(s.seite);
    assert.ok(klassen.includes("no-webgl"));
    assert.ok(!klassen.includes("is-live"));
    const platte = await s.seite.evaluate(() => {
      const i = document.querySelector(".hintergrund .platte");
      return { breite: i.naturalWidth, sichtbar: getComputedStyle(i).opacity, leinwand: getComputedStyle(document.querySelector(".hintergrund canvas")).display };
    });
    assert.deepEqual(platte, { breite: 1280, sichtbar: "1", leinwand: "none" });
    assert.ok(s.konsole.some((k) => k.typ === "warning" && k.text === "[zn/zenaris] kein WebGL"));
    await s.seite.click('.nav-knopf[data-ziel="server"]');
    await s.seite.waitForFunction(() => !document.querySelector('.ansicht[data-ansicht="server"]').hidden);
  } finally {
    await s.schliessen();
  }
});

test("Unter reduzierter Bewegung: ein Standbild, neu gezeichnet bei neuem Zustand, keine Animationsbilder", async () => {
  const s = await seiteOeffnen(d.ursprung, { reduzierteBewegung: true, zaehleAnimationsbilder: true });
  try {
    assert.ok((await hostKlassen(s.seite)).includes("is-live"));
    await s.seite.click('.nav-knopf[data-ziel="regeln"]');
    await s.seite.waitForFunction(() => !document.querySelector('.ansicht[data-ansicht="regeln"]').hidden);
    await s.seite.waitForTimeout(300);
    assert.equal(await s.seite.evaluate(() => window.__animationsbilder), 0);
  } finally {
    await s.schliessen();
  }
});

test("Zustand: unbekannte Schlüssel und nicht endliche Werte ändern nichts; Scheibe, Bindung, Seitenregel", async () => {
  const s = await seiteOeffnen(d.ursprung, { reduzierteBewegung: true });
  try {
    const r = await s.seite.evaluate(async () => {
      const m = await import("/a/zn-zenaris.js");
      const wirt = document.createElement("div");
      wirt.style.cssText = "position:fixed;left:0;top:0;width:400px;height:200px";
      wirt.innerHTML = '<canvas style="width:100%;height:100%"></canvas><div class="bindung" style="position:absolute;left:0;top:0;width:100px;height:100px"></div>';
      document.body.appendChild(wirt);
      const sz = m.createZenaris(wirt, { static: true, fit: false });
      const vorher = sz.get();
      sz.set({ unbekannt: 1, cx: "abc", radius: NaN, cy: Infinity, push: null, flare: "12" });
      const nachher = sz.get();
      sz.set({ cx: 0.25, warp: 1 });
      const bindung = wirt.querySelector(".bindung");
      sz.bindDisc(bindung);
      const scheibe = sz.disc();
      // a 2 x 2 canvas still draws
      const klein = document.createElement("div");
      klein.style.cssText = "position:fixed;left:0;top:300px;width:2px;height:2px";
      klein.innerHTML = '<canvas style="width:2px;height:2px"></canvas>';
      document.body.appendChild(klein);
      const kl = m.createZenaris(klein, { static: true });
      const ergebnis = {
        gleich: JSON.stringify(vorher) === JSON.stringify(nachher),
        schluessel: Object.keys(vorher).sort(),
        cx: sz.get().cx,
        scheibe,
        deckkraft: bindung.style.opacity,
        klein: [kl.canvas.width, kl.canvas.height, klein.classList.contains("is-live")],
        isStatic: sz.isStatic,
        fit: [m.heroFit(700, 1000), m.heroFit(1000, 1000), m.heroFit(1600, 900), m.heroFit(10, 0)],
        presets: Object.keys(m.PRESETS).sort(),
        ohneWirt: m.createZenaris(document.createElement("div")),
      };
      sz.destroy();
      kl.destroy();
      return ergebnis;
    });
    assert.equal(r.gleich, true);
    assert.deepEqual(r.schluessel, ["burst", "corona", "cx", "cy", "duality", "exposure", "fade", "flare", "parallax", "push", "radius", "speed", "warp"]);
    assert.equal(r.cx, 0.25);
    assert.deepEqual(r.scheibe, { x: 100, y: 94, r: 60, warp: 1 });
    assert.equal(Number(r.deckkraft), 0);
    assert.deepEqual(r.klein, [2, 2, true]);
    assert.equal(r.isStatic, true);
    assert.deepEqual(r.fit, [{ radius: 1.5 }, { radius: 1.22 }, null, null]);
    assert.deepEqual(r.presets, ["burst", "calm", "faction", "hero", "push", "warp"]);
    assert.equal(r.ohneWirt, null);
  } finally {
    await s.schliessen();
  }
});

test("Verlorener Kontext zeigt das Standbild, der wiederhergestellte zeichnet wieder", async () => {
  const s = await seiteOeffnen(d.ursprung, { reduzierteBewegung: true });
  try {
    const r = await s.seite.evaluate(async () => {
      const m = await import("/a/zn-zenaris.js");
      const wirt = document.createElement("div");
      wirt.style.cssText = "position:fixed;left:0;top:0;width:64px;height:64px";
      wirt.innerHTML = "<canvas style=\"width:100%;height:100%\"></canvas>";
      document.body.appendChild(wirt);
      const sz = m.createZenaris(wirt, { static: true });
      const ext = sz.gl.getExtension("WEBGL_lose_context");
      const warte = (ereignis) => new Promise((f) => sz.canvas.addEventListener(ereignis, () => setTimeout(f, 0), { once: true }));
      const a = wirt.classList.contains("is-live");
      let w = warte("webglcontextlost");
      ext.loseContext();
      await w;
      const b = wirt.classList.contains("is-live");
      w = warte("webglcontextrestored");
      ext.restoreContext();
      await w;
      return [a, b, wirt.classList.contains("is-live"), wirt.classList.contains("no-webgl")];
    });
    assert.deepEqual(r, [true, false, true, false]);
  } finally {
    await s.schliessen();
  }
});

// The resolution adaptation on a clock of the test's own: the page's animation frames are
// held and run with the times each case gives, on a scene of its own (effects "full") in a
// page under reduced motion, whose own scene requests no frames. Each case answers the
// canvas widths the scene went through (400 CSS pixels: 400, 340, 280, 220, 200 at the
// scales 1 to 0.5), whether it froze, the frames it asked for after freezing, and the
// pictures a change of state then drew.
const ANPASSUNG = [
  { name: "schnelle Bilder frieren nie ein", schritte: [{ bilder: 400, ms: 16.7 }], breiten: [400], eingefroren: false },
  {
    name: "einzelne lange Lücken zwischen schnellen Bildern zählen nicht",
    schritte: Array.from({ length: 8 }, () => [{ bilder: 40, ms: 16.7 }, { bilder: 1, ms: 3000 }]).flat(),
    breiten: [400],
    eingefroren: false,
  },
  {
    name: "eine lange Pause hinter einer verborgenen Seite zählt nicht",
    schritte: [{ bilder: 30, ms: 16.7 }, { verborgen: 10000 }, { bilder: 30, ms: 16.7 }, { verborgen: 60000 }, { bilder: 30, ms: 16.7 }],
    breiten: [400],
    eingefroren: false,
  },
  {
    name: "Bilder über 250 ms in Folge verkleinern in Stufen und frieren dann ein",
    schritte: [{ bilder: 40, ms: 600 }],
    breiten: [400, 340, 280, 220, 200],
    eingefroren: true,
    hoechstensBilder: 20,
  },
  {
    name: "Bilder von 30 ms verkleinern ebenso und frieren ein",
    schritte: [{ bilder: 400, ms: 30 }],
    breiten: [400, 340, 280, 220, 200],
    eingefroren: true,
  },
];

test("Anpassung mit eigener Uhr: schnelle Bilder bleiben, langsame verkleinern und frieren ein, Pausen zählen nicht", async () => {
  const s = await seiteOeffnen(d.ursprung, { reduzierteBewegung: true });
  try {
    const ergebnisse = await s.seite.evaluate(async (faelle) => {
      const m = await import("/a/zn-zenaris.js");
      // Frames only when the case runs them, with its times.
      let wartend = new Map();
      let nummer = 0;
      let angefordert = 0;
      window.requestAnimationFrame = (f) => {
        angefordert += 1;
        wartend.set(++nummer, f);
        return nummer;
      };
      window.cancelAnimationFrame = (id) => wartend.delete(id);
      let jetzt = 1000;
      const bild = () => {
        const liste = [...wartend.values()];
        wartend = new Map();
        for (const f of liste) f(jetzt);
      };
      const sichtbarkeit = (z) => {
        Object.defineProperty(document, "visibilityState", { configurable: true, get: () => z });
        Object.defineProperty(document, "hidden", { configurable: true, get: () => z === "hidden" });
        document.dispatchEvent(new Event("visibilitychange"));
      };
      const aus = [];
      for (const fall of faelle) {
        const wirt = document.createElement("div");
        wirt.style.cssText = "position:fixed;left:0;top:0;width:400px;height:200px";
        wirt.innerHTML = '<canvas style="width:100%;height:100%"></canvas>';
        document.body.appendChild(wirt);
        const sz = m.createZenaris(wirt, { fx: "full", fit: false });
        let gezeichnet = 0;
        const zeichnen = sz.gl.drawArrays.bind(sz.gl);
        sz.gl.drawArrays = (...a) => {
          gezeichnet += 1;
          return zeichnen(...a);
        };
        const breiten = [sz.canvas.width];
        let bilder = 0;
        for (const schritt of fall.schritte) {
          if (schritt.verborgen) {
            sichtbarkeit("hidden");
            jetzt += schritt.verborgen;
            sichtbarkeit("visible");
            continue;
          }
          for (let i = 0; i < schritt.bilder && !sz.isStatic; i += 1) {
            jetzt += schritt.ms;
            bild();
            bilder += 1;
            if (breiten[breiten.length - 1] !== sz.canvas.width) breiten.push(sz.canvas.width);
          }
        }
        // After freezing: frames run on, a change of state draws one picture.
        const vorher = angefordert;
        for (let i = 0; i < 5; i += 1) {
          jetzt += 16.7;
          bild();
        }
        const nachFrieren = angefordert - vorher;
        const vorSetzen = gezeichnet;
        const anfragenVorSetzen = angefordert;
        sz.set({ exposure: 0.9 });
        sz.set({ flare: 40 });
        aus.push({
          breiten,
          bilder,
          eingefroren: sz.isStatic,
          klasse: wirt.classList.contains("gl-static"),
          nachFrieren,
          bilderNachSetzen: gezeichnet - vorSetzen,
          anfragenNachSetzen: angefordert - anfragenVorSetzen,
        });
        sz.destroy();
        wirt.remove();
      }
      // Reduced motion: a scene in still mode asks for no frame, and draws one picture per
      // change of state.
      const wirt = document.createElement("div");
      wirt.style.cssText = "position:fixed;left:0;top:0;width:400px;height:200px";
      wirt.innerHTML = '<canvas style="width:100%;height:100%"></canvas>';
      document.body.appendChild(wirt);
      const vorher = angefordert;
      const still = m.createZenaris(wirt, { fit: false });
      let gezeichnet = 0;
      const zeichnen = still.gl.drawArrays.bind(still.gl);
      still.gl.drawArrays = (...a) => {
        gezeichnet += 1;
        return zeichnen(...a);
      };
      still.set({ burst: 0.5 });
      still.set({ warp: 0.2 });
      still.set({ unbekannt: 1 });
      const ruhig = { anfragen: angefordert - vorher, bilder: gezeichnet, isStatic: still.isStatic };
      still.destroy();
      return { aus, ruhig };
    }, ANPASSUNG.map(({ schritte }) => ({ schritte })));
    ANPASSUNG.forEach((fall, i) => {
      const r = ergebnisse.aus[i];
      assert.deepEqual(r.breiten, fall.breiten, fall.name + ": Breiten");
      assert.equal(r.eingefroren, fall.eingefroren, fall.name + ": eingefroren");
      assert.equal(r.klasse, fall.eingefroren, fall.name + ": gl-static");
      if (fall.hoechstensBilder) assert.ok(r.bilder <= fall.hoechstensBilder, `${fall.name}: ${r.bilder} Bilder bis zum Einfrieren`);
      if (fall.eingefroren) {
        assert.equal(r.nachFrieren, 0, fall.name + ": nach dem Einfrieren keine Bilder mehr angefordert");
        assert.equal(r.bilderNachSetzen, 2, fall.name + ": je ein Bild pro neuem Zustand");
        assert.equal(r.anfragenNachSetzen, 0, fall.name + ": der neue Zustand fordert kein Bild an");
      } else {
        assert.ok(r.nachFrieren > 0, fall.name + ": die Szene läuft weiter");
      }
    });
    assert.deepEqual(ergebnisse.ruhig, { anfragen: 0, bilder: 2, isStatic: true });
  } finally {
    await s.schliessen();
  }
});
