// The background scene in the real page: WebGL through SwiftShader, and a browser
// without WebGL.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { dienste, seiteOeffnen, browserBeenden, sichtbarkeitSetzen } from "./hilfe.mjs";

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
    await s.seite.waitForTimeout(400);
    const b = await bilder();
    await s.seite.waitForTimeout(600);
    assert.ok((await bilder()) - b <= 1, "verborgen fordert die Szene keine Bilder mehr an");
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
