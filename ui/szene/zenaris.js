// The background scene: a dark disc in front of a star with a golden corona, a diamond
// ring, stars, light burst and hyperspace, drawn by one WebGL 1 fragment shader and
// driven by 13 numbers.
import { ECKEN, BILD } from "./shader.js";

export const PRESETS = {
  hero: { cx: 0.5, cy: 0.47, radius: 0.3, push: 0, burst: 0, warp: 0, duality: 0.32, corona: 1, flare: 38, exposure: 1, fade: 0, speed: 1, parallax: 1 },
  push: { push: 1, burst: 0, warp: 0 },
  burst: { push: 0.35, burst: 1, warp: 0 },
  warp: { push: 0.55, burst: 0, warp: 1, speed: 1.4 },
  faction: { duality: 1, corona: 0.85 },
  calm: { corona: 0.7, exposure: 0.85, parallax: 0.5 },
};

const SCHLUESSEL = Object.keys(PRESETS.hero);

// Aspect rule: narrow and square canvases get a larger disc.
export function heroFit(breite, hoehe) {
  const aspekt = breite / Math.max(1, hoehe);
  if (aspekt < 0.8) return { radius: 1.5 };
  if (aspekt < 1.2) return { radius: 1.22 };
  return null;
}

const UNIFORMS = ["uRes", "uTime", "uPointer", "uCenter", "uRadius", "uPush", "uBurst", "uWarp", "uDuality", "uCorona", "uFlare", "uExposure", "uFade", "uQuality"];

const szenen = new Set();

// Adaptation: 45 frames, 20 ms on average at most; a frame of 250 ms or more is long.
const FENSTER = 45;
const ZIEL = 20;
const LANG = 250;

function warnen(grund) {
  console.warn("[zn/zenaris] " + grund);
}

function programmBauen(gl) {
  const shader = (art, quelle, ersatz) => {
    const s = gl.createShader(art);
    gl.shaderSource(s, quelle);
    gl.compileShader(s);
    if (!gl.getShaderParameter(s, gl.COMPILE_STATUS)) {
      const log = gl.getShaderInfoLog(s) || ersatz;
      gl.deleteShader(s);
      throw new Error(log);
    }
    return s;
  };
  const vs = shader(gl.VERTEX_SHADER, ECKEN, "Shaderfehler");
  const fs = shader(gl.FRAGMENT_SHADER, BILD, "Shaderfehler");
  const prog = gl.createProgram();
  gl.attachShader(prog, vs);
  gl.attachShader(prog, fs);
  gl.bindAttribLocation(prog, 0, "aPos");
  gl.linkProgram(prog);
  gl.deleteShader(vs);
  gl.deleteShader(fs);
  if (!gl.getProgramParameter(prog, gl.LINK_STATUS)) {
    const log = gl.getProgramInfoLog(prog) || "Linkfehler";
    gl.deleteProgram(prog);
    throw new Error(log);
  }
  const puffer = gl.createBuffer();
  gl.bindBuffer(gl.ARRAY_BUFFER, puffer);
  gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), gl.STATIC_DRAW);
  gl.useProgram(prog);
  gl.enableVertexAttribArray(0);
  gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
  const orte = {};
  for (const u of UNIFORMS) orte[u] = gl.getUniformLocation(prog, u);
  return { prog, puffer, orte };
}

function effektStufe() {
  const wert = document.documentElement.getAttribute("data-fx");
  if (wert === "off" || wert === "lite" || wert === "full") return wert;
  const ruhig = typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches;
  return ruhig ? "off" : "full";
}

export function createZenaris(ziel, optionen = {}) {
  if (!ziel) return null;
  let canvas;
  let host;
  if (ziel instanceof HTMLCanvasElement) {
    canvas = ziel;
    host = ziel.parentElement;
  } else {
    host = ziel;
    canvas = ziel.querySelector("canvas");
  }
  if (!canvas || !host) return null;

  const fx = optionen.fx || effektStufe();
  const statisch = !!optionen.static || fx === "off";
  const qualitaet = Number.isFinite(optionen.quality) ? Math.min(1, Math.max(0, optionen.quality)) : fx === "lite" ? 0.45 : 1;
  const dprGrenze = Math.min(1.25, Number.isFinite(optionen.dpr) ? optionen.dpr : Infinity, fx === "lite" ? 1.0 : Infinity);
  const anpassen = optionen.adaptive !== false;

  const state = { ...PRESETS.hero };
  const uebernehmen = (teil) => {
    let geaendert = false;
    if (!teil || typeof teil !== "object") return geaendert;
    for (const k of Object.keys(teil)) {
      const v = teil[k];
      if (!SCHLUESSEL.includes(k) || typeof v !== "number" || !Number.isFinite(v)) continue;
      state[k] = v;
      geaendert = true;
    }
    return geaendert;
  };
  uebernehmen(optionen.state);

  let regel = optionen.fit === false ? null : typeof optionen.fit === "function" ? optionen.fit : heroFit;
  let anpassung = null;
  let anker = null;
  let ankerMitte = null;
  let eigeneMitte = optionen.state && ("cx" in optionen.state || "cy" in optionen.state);

  const gl = canvas.getContext("webgl", {
    alpha: false,
    antialias: false,
    depth: false,
    stencil: false,
    premultipliedAlpha: true,
    preserveDrawingBuffer: false,
    powerPreference: "high-performance",
    failIfMajorPerformanceCaveat: !!optionen.strict,
  });
  if (!gl) {
    host.classList.add("no-webgl");
    warnen("kein WebGL");
    return null;
  }
  let teile;
  try {
    teile = programmBauen(gl);
  } catch (e) {
    host.classList.add("no-webgl");
    warnen(e.message);
    return null;
  }

  let zerstoert = false;
  let verloren = false;
  let eingefroren = false;
  let pausiert = false;
  let sichtbar = true;
  let schleife = 0; // pending animation frame
  let letzte = null;
  let zeit = Number.isFinite(optionen.time) ? optionen.time : 14;
  let skala = 1;
  // adaptation: frames counted and their summed time since the last decision, and a long
  // frame held back until the next frame shows whether it stands alone
  let zaehler = 0;
  let summe = 0;
  let gehalten = 0;
  let langeReihe = false;
  let zeigerRoh = null;
  const zeiger = { x: 0.5, y: 0.5 };
  let gebunden = null;
  let gebundenBasis = 1000;
  let gebundenZuletzt = "";
  let live = false;

  function groesse() {
    const dpr = Math.min(window.devicePixelRatio || 1, dprGrenze) * skala;
    const b = Math.max(1, Math.round(canvas.clientWidth * dpr));
    const h = Math.max(1, Math.round(canvas.clientHeight * dpr));
    if (canvas.width !== b) canvas.width = b;
    if (canvas.height !== h) canvas.height = h;
    anpassung = regel ? regel(canvas.clientWidth, canvas.clientHeight) : null;
    ankerMessen();
  }

  function ankerMessen() {
    const el = typeof anker === "function" ? anker() : anker;
    if (!el || !el.getBoundingClientRect) {
      ankerMitte = null;
      return;
    }
    const h = host.getBoundingClientRect();
    const a = el.getBoundingClientRect();
    ankerMitte = {
      cx: (a.left + a.width / 2 - h.left) / Math.max(1, h.width),
      cy: (a.top + a.height / 2 - h.top) / Math.max(1, h.height),
    };
  }

  function werte() {
    const v = { ...state };
    if (ankerMitte && !eigeneMitte) {
      v.cx = ankerMitte.cx;
      v.cy = ankerMitte.cy;
    }
    if (anpassung) {
      if (Number.isFinite(anpassung.radius)) v.radius *= anpassung.radius;
      if (Number.isFinite(anpassung.cx)) v.cx += anpassung.cx;
      if (Number.isFinite(anpassung.cy)) v.cy += anpassung.cy;
    }
    return v;
  }

  function disc() {
    const v = werte();
    const w = canvas.clientWidth;
    const h = canvas.clientHeight;
    const m = Math.min(w, h);
    const p = Math.min(1, Math.max(0, v.push));
    const s = p * p * (3 - 2 * p);
    const zoom = 1 + 2.4 * s * s;
    return {
      x: v.cx * w + (zeiger.x - 0.5) * v.parallax * m * 0.014,
      y: v.cy * h - (zeiger.y - 0.5) * v.parallax * m * 0.014,
      r: v.radius * zoom * m,
      warp: Math.min(1, Math.max(0, v.warp)),
    };
  }

  function gebundenBewegen() {
    if (!gebunden) return;
    const d = disc();
    const merk = d.x.toFixed(1) + "|" + d.y.toFixed(1) + "|" + d.r.toFixed(1) + "|" + d.warp.toFixed(3);
    if (merk === gebundenZuletzt) return;
    gebundenZuletzt = merk;
    const f = (2 * d.r * 0.985) / gebundenBasis;
    gebunden.style.transform =
      "translate(" + (d.x - gebundenBasis / 2).toFixed(1) + "px," + (d.y - gebundenBasis / 2).toFixed(1) + "px) scale(" + f.toFixed(4) + ")";
    gebunden.style.opacity = (1 - d.warp).toFixed(3);
  }

  function zeichnen() {
    if (zerstoert || verloren) return;
    const v = werte();
    const o = teile.orte;
    gl.viewport(0, 0, canvas.width, canvas.height);
    gl.uniform2f(o.uRes, canvas.width, canvas.height);
    gl.uniform1f(o.uTime, zeit);
    gl.uniform2f(o.uPointer, (zeiger.x - 0.5) * v.parallax, (zeiger.y - 0.5) * v.parallax);
    gl.uniform2f(o.uCenter, v.cx, v.cy);
    gl.uniform1f(o.uRadius, v.radius);
    gl.uniform1f(o.uPush, v.push);
    gl.uniform1f(o.uBurst, v.burst);
    gl.uniform1f(o.uWarp, v.warp);
    gl.uniform1f(o.uDuality, v.duality);
    gl.uniform1f(o.uCorona, v.corona);
    gl.uniform1f(o.uFlare, v.flare);
    gl.uniform1f(o.uExposure, v.exposure);
    gl.uniform1f(o.uFade, v.fade);
    gl.uniform1f(o.uQuality, qualitaet);
    gl.drawArrays(gl.TRIANGLES, 0, 3);
    gebundenBewegen();
    if (!live) {
      live = true;
      host.classList.add("is-live");
    }
  }

  const kannLaufen = () =>
    !zerstoert && !verloren && !eingefroren && !pausiert && !statisch && sichtbar && document.visibilityState !== "hidden";

  function bild(jetzt) {
    schleife = 0;
    if (!kannLaufen()) {
      letzte = null;
      return;
    }
    const dt = letzte === null ? 16.7 : jetzt - letzte;
    letzte = jetzt;
    const schritt = Math.min(dt, 64);
    zeit += (schritt / 1000) * state.speed;
    if (fx === "full" && zeigerRoh) {
      const k = 1 - Math.exp(-schritt / 260);
      zeiger.x += (zeigerRoh.x - zeiger.x) * k;
      zeiger.y += (zeigerRoh.y - zeiger.y) * k;
    }
    zeichnen();
    if (anpassen && zuLangsam(dt)) {
      if (skala > 0.5 + 1e-6) {
        skala = Math.max(0.5, skala - 0.15);
        groesse();
        zeichnen();
      } else {
        eingefroren = true;
        host.classList.add("gl-static");
        return;
      }
    }
    schleife = requestAnimationFrame(bild);
  }

  // Counts one frame time; answers true when the average over the last 45 counted frames
  // is above 20 ms. Frames of any length count: where the scene is drawn in software a
  // frame takes far more than 250 ms. A single long frame between fast ones (a stall, a
  // throttled frame) does not: a frame of 250 ms or more is held back and counts only
  // when the next one is long too. Once the summed time passes 45 × 20 ms the average of
  // the 45 frames is above 20 ms whatever the rest take, so a slow machine is answered
  // without waiting for them.
  function zuLangsam(dt) {
    if (dt >= LANG) {
      if (!langeReihe && !gehalten) {
        gehalten = dt;
        return false;
      }
      langeReihe = true;
      summe += gehalten;
      zaehler += gehalten ? 1 : 0;
      gehalten = 0;
    } else {
      langeReihe = false;
      gehalten = 0;
    }
    zaehler += 1;
    summe += dt;
    if (zaehler < FENSTER && summe <= FENSTER * ZIEL) return false;
    const langsam = zaehler < FENSTER || summe / zaehler > ZIEL;
    zaehlungNeu();
    return langsam;
  }

  function zaehlungNeu() {
    zaehler = 0;
    summe = 0;
    gehalten = 0;
    langeReihe = false;
  }

  const szene = {
    canvas,
    host,
    gl,
    state,
    get isStatic() {
      return statisch || eingefroren;
    },
    get: () => werte(),
    set(teil) {
      const geaendert = uebernehmen(teil);
      if (geaendert && (Number.isFinite(teil.cx) || Number.isFinite(teil.cy))) eigeneMitte = true;
      if (geaendert && !schleife) zeichnen();
      return szene;
    },
    fit(neu) {
      regel = typeof neu === "function" ? neu : null;
      groesse();
      if (!schleife) zeichnen();
    },
    disc,
    bindDisc(el) {
      gebunden = el || null;
      gebundenZuletzt = "";
      if (gebunden) gebundenBasis = gebunden.offsetWidth || 1000;
      gebundenBewegen();
    },
    anchorTo(el) {
      anker = el || null;
      ankerMessen();
      if (!schleife) zeichnen();
    },
    measure() {
      groesse();
      if (!schleife) zeichnen();
    },
    to(teil) {
      return szene.set(teil);
    },
    scrub(stopps) {
      if (!Array.isArray(stopps) || stopps.length === 0) return szene;
      const sortiert = stopps.slice().sort((a, b) => (a.at ?? 0) - (b.at ?? 0));
      return szene.set(sortiert[0]);
    },
    pause() {
      pausiert = true;
    },
    resume() {
      pausiert = false;
      starten();
    },
    render() {
      if (schleife || zerstoert) return;
      requestAnimationFrame(() => {
        if (!schleife) zeichnen();
      });
    },
    destroy,
  };

  function starten() {
    if (schleife || !kannLaufen()) return;
    for (const andere of szenen) if (andere !== szene) andere.pause();
    // the gap since the loop stopped is no frame: the count starts afresh
    letzte = null;
    zaehlungNeu();
    schleife = requestAnimationFrame(bild);
  }

  const beiZeiger = (e) => {
    const r = canvas.getBoundingClientRect();
    zeigerRoh = {
      x: Math.min(1, Math.max(0, (e.clientX - r.left) / Math.max(1, r.width))),
      y: Math.min(1, Math.max(0, 1 - (e.clientY - r.top) / Math.max(1, r.height))),
    };
  };
  const beiSicht = () => {
    if (document.visibilityState === "hidden") letzte = null;
    else starten();
  };
  const beiVerlust = (e) => {
    e.preventDefault();
    verloren = true;
    live = false;
    host.classList.remove("is-live");
    if (schleife) cancelAnimationFrame(schleife);
    schleife = 0;
  };
  const beiRueckkehr = () => {
    try {
      teile = programmBauen(gl);
    } catch (e) {
      host.classList.add("no-webgl");
      warnen(e.message);
      return;
    }
    verloren = false;
    groesse();
    zeichnen();
    starten();
  };

  if (fx === "full") addEventListener("pointermove", beiZeiger, { passive: true });
  document.addEventListener("visibilitychange", beiSicht);
  canvas.addEventListener("webglcontextlost", beiVerlust);
  canvas.addEventListener("webglcontextrestored", beiRueckkehr);
  const groessenBeobachter = typeof ResizeObserver === "function"
    ? new ResizeObserver(() => {
        groesse();
        zeichnen();
      })
    : null;
  groessenBeobachter?.observe(canvas);
  const sichtBeobachter = typeof IntersectionObserver === "function"
    ? new IntersectionObserver((eintraege) => {
        const e = eintraege[eintraege.length - 1];
        sichtbar = e.isIntersecting;
        if (sichtbar) starten();
      })
    : null;
  sichtBeobachter?.observe(host);

  function destroy() {
    if (zerstoert) return;
    zerstoert = true;
    if (schleife) cancelAnimationFrame(schleife);
    schleife = 0;
    removeEventListener("pointermove", beiZeiger);
    document.removeEventListener("visibilitychange", beiSicht);
    canvas.removeEventListener("webglcontextlost", beiVerlust);
    canvas.removeEventListener("webglcontextrestored", beiRueckkehr);
    groessenBeobachter?.disconnect();
    sichtBeobachter?.disconnect();
    szenen.delete(szene);
    try {
      gl.deleteProgram(teile.prog);
      gl.deleteBuffer(teile.puffer);
      gl.getExtension("WEBGL_lose_context")?.loseContext();
    } catch {
      // the context is gone already
    }
  }

  if (optionen.anchor) anker = optionen.anchor;
  szenen.add(szene);
  groesse();
  zeichnen();
  starten();
  return szene;
}

// Creates a scene on every element marked data-zenaris below the root; the attribute
// names a preset (hero, calm, faction) that is merged under the options' state.
export function mountAll(wurzel = document, optionen = {}) {
  const liste = [];
  for (const el of wurzel.querySelectorAll("[data-zenaris]")) {
    const name = el.getAttribute("data-zenaris");
    const vorgabe = name === "hero" || name === "calm" || name === "faction" ? PRESETS[name] : {};
    const s = createZenaris(el, { ...optionen, state: { ...vorgabe, ...(optionen.state || {}) } });
    if (s) liste.push(s);
  }
  return liste;
}
