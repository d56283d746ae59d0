// Painter of the launcher's artwork. Runs inside headless Chromium (see malen.mjs): each
// picture is painted on a canvas and handed back as a data: address.
/* global createZenaris */

// ------------------------------------------------------------------ helpers

function zufall(saat) {
  let s = saat >>> 0 || 1;
  return () => {
    s ^= s << 13; s >>>= 0;
    s ^= s >>> 17;
    s ^= s << 5; s >>>= 0;
    return s / 4294967296;
  };
}

function hash(x, y, saat) {
  let h = (x * 374761393 + y * 668265263 + saat * 982451653) | 0;
  h = Math.imul(h ^ (h >>> 13), 1274126177);
  return ((h ^ (h >>> 16)) >>> 0) / 4294967296;
}

function rauschen(x, y, saat) {
  const xi = Math.floor(x), yi = Math.floor(y);
  const xf = x - xi, yf = y - yi;
  const u = xf * xf * (3 - 2 * xf), v = yf * yf * (3 - 2 * yf);
  const a = hash(xi, yi, saat), b = hash(xi + 1, yi, saat), c = hash(xi, yi + 1, saat), d = hash(xi + 1, yi + 1, saat);
  return a + (b - a) * u + (c - a) * v + (a - b - c + d) * u * v;
}

function fbm(x, y, saat, okt = 5) {
  let w = 0, a = 0.5;
  for (let i = 0; i < okt; i++) {
    w += a * rauschen(x, y, saat + i * 17);
    x = x * 2.03 + 1.7; y = y * 2.03 + 9.2; a *= 0.5;
  }
  return w;
}

function leinwand(b, h) {
  const c = document.createElement("canvas");
  c.width = b; c.height = h;
  return [c, c.getContext("2d")];
}

const GOLD = [231, 122, 30];
const HEISS = [255, 65, 9];
const WEISS = [255, 237, 209];
const rgba = (f, a = 1) => `rgba(${f[0] | 0},${f[1] | 0},${f[2] | 0},${a})`;
const mix = (a, b, t) => [a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t];

function himmel(ctx, b, h, saat, oben = "#070a14", unten = "#03040a") {
  const g = ctx.createLinearGradient(0, 0, 0, h);
  g.addColorStop(0, oben); g.addColorStop(1, unten);
  ctx.fillStyle = g; ctx.fillRect(0, 0, b, h);
  sterne(ctx, b, h, saat, (b * h) / 900);
}

function sterne(ctx, b, h, saat, anzahl) {
  const r = zufall(saat);
  for (let i = 0; i < anzahl; i++) {
    const x = r() * b, y = r() * h;
    const hell = Math.pow(r(), 3);
    const g = 0.4 + hell * 1.6;
    const ton = r() < 0.5 ? [190, 214, 255] : [255, 232, 200];
    ctx.fillStyle = rgba(ton, 0.25 + hell * 0.75);
    ctx.beginPath(); ctx.arc(x, y, g * 0.6, 0, Math.PI * 2); ctx.fill();
    if (hell > 0.55) {
      const gl = ctx.createRadialGradient(x, y, 0, x, y, g * 5);
      gl.addColorStop(0, rgba(ton, 0.35)); gl.addColorStop(1, rgba(ton, 0));
      ctx.fillStyle = gl; ctx.fillRect(x - g * 5, y - g * 5, g * 10, g * 10);
    }
  }
}

// Nebula clouds by noise, added with lighter blending.
function nebel(ctx, b, h, saat, farbeA, farbeB, staerke = 0.6, massstab = 2.2) {
  const [c, k] = leinwand(Math.ceil(b / 3), Math.ceil(h / 3));
  const bild = k.createImageData(c.width, c.height);
  for (let y = 0; y < c.height; y++) {
    for (let x = 0; x < c.width; x++) {
      const nx = (x / c.width) * massstab * (b / h), ny = (y / c.height) * massstab;
      const n = fbm(nx + fbm(nx, ny, saat + 5) * 1.2, ny, saat, 5);
      const m = fbm(nx * 1.7, ny * 1.7, saat + 99, 4);
      const t = Math.max(0, n - 0.38) * 2.2;
      const f = mix(farbeA, farbeB, m);
      const i = (y * c.width + x) * 4;
      bild.data[i] = f[0] * t * staerke; bild.data[i + 1] = f[1] * t * staerke; bild.data[i + 2] = f[2] * t * staerke; bild.data[i + 3] = 255;
    }
  }
  k.putImageData(bild, 0, 0);
  ctx.save(); ctx.globalCompositeOperation = "lighter"; ctx.imageSmoothingQuality = "high";
  ctx.drawImage(c, 0, 0, b, h); ctx.restore();
}

// The eclipse: dark disc, corona and diamond ring.
function finsternis(ctx, x, y, r, winkel = 38, staerke = 1, blauRot = 0.35) {
  ctx.save();
  ctx.globalCompositeOperation = "lighter";
  for (const [reich, a, f] of [[3.2, 0.18, GOLD], [1.9, 0.35, GOLD], [1.35, 0.6, mix(GOLD, WEISS, 0.4)], [1.12, 0.9, WEISS]]) {
    const g = ctx.createRadialGradient(x, y, r * 0.95, x, y, r * reich);
    g.addColorStop(0, rgba(f, a * staerke)); g.addColorStop(1, rgba(f, 0));
    ctx.fillStyle = g; ctx.beginPath(); ctx.arc(x, y, r * reich, 0, Math.PI * 2); ctx.fill();
  }
  // streamers
  const rz = zufall(Math.round(x * 7 + y * 13));
  for (let i = 0; i < 90; i++) {
    const w = rz() * Math.PI * 2, l = r * (1.2 + rz() * rz() * 1.6);
    const g = ctx.createLinearGradient(x + Math.cos(w) * r, y + Math.sin(w) * r, x + Math.cos(w) * l, y + Math.sin(w) * l);
    const f = mix(HEISS, GOLD, rz());
    g.addColorStop(0, rgba(f, 0.12 * staerke)); g.addColorStop(1, rgba(f, 0));
    ctx.strokeStyle = g; ctx.lineWidth = r * (0.02 + rz() * 0.05);
    ctx.beginPath(); ctx.moveTo(x + Math.cos(w) * r, y + Math.sin(w) * r);
    ctx.quadraticCurveTo(x + Math.cos(w + 0.08) * (r + l) / 2, y + Math.sin(w + 0.08) * (r + l) / 2, x + Math.cos(w + 0.05) * l, y + Math.sin(w + 0.05) * l);
    ctx.stroke();
  }
  // side tint
  const seite = ctx.createLinearGradient(x - r * 1.6, 0, x + r * 1.6, 0);
  seite.addColorStop(0, `rgba(26,102,255,${0.35 * blauRot})`); seite.addColorStop(0.5, "rgba(0,0,0,0)"); seite.addColorStop(1, `rgba(255,18,10,${0.3 * blauRot})`);
  ctx.fillStyle = seite; ctx.beginPath(); ctx.arc(x, y, r * 1.6, 0, Math.PI * 2); ctx.fill();
  ctx.restore();
  // disc
  const d = ctx.createRadialGradient(x - r * 0.2, y + r * 0.2, r * 0.1, x, y, r);
  d.addColorStop(0, "#06070c"); d.addColorStop(1, "#0b0c12");
  ctx.fillStyle = d; ctx.beginPath(); ctx.arc(x, y, r, 0, Math.PI * 2); ctx.fill();
  const a = (-winkel * Math.PI) / 180;
  ctx.save(); ctx.globalCompositeOperation = "lighter";
  ctx.strokeStyle = rgba(mix(GOLD, WEISS, 0.6), 0.9 * staerke); ctx.lineWidth = Math.max(1, r * 0.018);
  ctx.shadowColor = rgba(GOLD, 1); ctx.shadowBlur = r * 0.12;
  ctx.beginPath(); ctx.arc(x, y, r, a - 0.9, a + 0.9); ctx.stroke();
  ctx.shadowBlur = 0;
  const px = x + Math.cos(a) * r, py = y + Math.sin(a) * r;
  const p = ctx.createRadialGradient(px, py, 0, px, py, r * 0.45);
  p.addColorStop(0, "rgba(255,255,250,1)"); p.addColorStop(0.08, rgba(WEISS, 0.9)); p.addColorStop(0.3, rgba(GOLD, 0.25)); p.addColorStop(1, rgba(GOLD, 0));
  ctx.fillStyle = p; ctx.beginPath(); ctx.arc(px, py, r * 0.45, 0, Math.PI * 2); ctx.fill();
  const linie = ctx.createLinearGradient(px - r * 1.4, py, px + r * 1.4, py);
  linie.addColorStop(0, "rgba(255,230,190,0)"); linie.addColorStop(0.5, `rgba(255,240,220,${0.8 * staerke})`); linie.addColorStop(1, "rgba(255,230,190,0)");
  ctx.fillStyle = linie; ctx.fillRect(px - r * 1.4, py - Math.max(0.6, r * 0.006), r * 2.8, Math.max(1.2, r * 0.012));
  ctx.restore();
}

function vignette(ctx, b, h, staerke = 0.65) {
  const g = ctx.createRadialGradient(b / 2, h / 2, Math.min(b, h) * 0.3, b / 2, h / 2, Math.max(b, h) * 0.75);
  g.addColorStop(0, "rgba(0,0,0,0)"); g.addColorStop(1, `rgba(0,0,0,${staerke})`);
  ctx.fillStyle = g; ctx.fillRect(0, 0, b, h);
}

function goldVerlauf(ctx, y0, y1) {
  const g = ctx.createLinearGradient(0, y0, 0, y1);
  g.addColorStop(0, "#fff3d6"); g.addColorStop(0.35, "#f4cf86"); g.addColorStop(0.55, "#d99a3c"); g.addColorStop(0.75, "#f6d897"); g.addColorStop(1, "#a8661f");
  return g;
}

// ------------------------------------------------------------------ pictures

function platte() {
  const c = document.createElement("canvas");
  c.style.cssText = "position:fixed;left:0;top:0;width:1280px;height:720px";
  const host = document.createElement("div");
  host.style.cssText = "position:fixed;left:0;top:0;width:1280px;height:720px";
  document.body.appendChild(host); host.appendChild(c);
  const s = createZenaris(host, {
    static: true, fit: false, dpr: 1, time: 14,
    state: { cx: 0.5, cy: 0.36, radius: 0.24, duality: 0.35, flare: 38 },
  });
  if (!s) throw new Error("kein WebGL für die Platte");
  const url = c.toDataURL("image/webp", 0.86);
  s.destroy(); host.remove();
  return url;
}

function wortmarke(b, h, zier) {
  const [c, ctx] = leinwand(b, h);
  const gross = zier ? h * 0.62 : h * 0.56;
  ctx.font = `700 ${gross}px Cinzel`;
  ctx.textAlign = "center"; ctx.textBaseline = "middle";
  const text = "ZENARIS";
  ctx.letterSpacing = `${gross * 0.16}px`;
  const mitteY = zier ? h * 0.52 : h * 0.44;
  // glow
  ctx.save(); ctx.shadowColor = "rgba(231,150,60,0.55)"; ctx.shadowBlur = gross * 0.35;
  ctx.fillStyle = "rgba(231,160,70,0.35)"; ctx.fillText(text, b / 2, mitteY); ctx.restore();
  ctx.fillStyle = goldVerlauf(ctx, mitteY - gross / 2, mitteY + gross / 2);
  ctx.fillText(text, b / 2, mitteY);
  ctx.lineWidth = Math.max(1, gross * 0.015); ctx.strokeStyle = "rgba(255,246,225,0.6)"; ctx.strokeText(text, b / 2, mitteY);
  const breite = ctx.measureText(text).width;
  ctx.strokeStyle = goldVerlauf(ctx, 0, h);
  if (zier) {
    // flourishes: lines ending in diamonds on both sides, a small eclipse above the N
    for (const s of [-1, 1]) {
      const x0 = b / 2 + s * (breite / 2 + gross * 0.25), x1 = s < 0 ? 6 : b - 6;
      ctx.lineWidth = Math.max(1, h * 0.025);
      ctx.beginPath(); ctx.moveTo(x0, mitteY); ctx.lineTo(x1 + s * -h * 0.2, mitteY); ctx.stroke();
      ctx.beginPath(); ctx.moveTo(x0, mitteY - h * 0.12); ctx.quadraticCurveTo((x0 + x1) / 2, mitteY - h * 0.3, x1 + s * -h * 0.6, mitteY - h * 0.06); ctx.stroke();
      ctx.beginPath(); ctx.moveTo(x0, mitteY + h * 0.12); ctx.quadraticCurveTo((x0 + x1) / 2, mitteY + h * 0.3, x1 + s * -h * 0.6, mitteY + h * 0.06); ctx.stroke();
      ctx.fillStyle = goldVerlauf(ctx, 0, h);
      const dx = x1 + s * -h * 0.1;
      ctx.beginPath(); ctx.moveTo(dx - h * 0.1, mitteY); ctx.lineTo(dx, mitteY - h * 0.1); ctx.lineTo(dx + h * 0.1, mitteY); ctx.lineTo(dx, mitteY + h * 0.1); ctx.fill();
    }
  } else {
    const y = h * 0.82;
    ctx.lineWidth = Math.max(1, h * 0.008);
    for (const s of [-1, 1]) {
      const g = ctx.createLinearGradient(b / 2, 0, b / 2 + s * breite * 0.55, 0);
      g.addColorStop(0, "rgba(246,216,151,0.9)"); g.addColorStop(1, "rgba(246,216,151,0)");
      ctx.strokeStyle = g;
      ctx.beginPath(); ctx.moveTo(b / 2 + s * h * 0.07, y); ctx.lineTo(b / 2 + s * breite * 0.55, y); ctx.stroke();
    }
    ctx.fillStyle = "#f6d897";
    ctx.beginPath(); ctx.moveTo(b / 2 - h * 0.035, y); ctx.lineTo(b / 2, y - h * 0.035); ctx.lineTo(b / 2 + h * 0.035, y); ctx.lineTo(b / 2, y + h * 0.035); ctx.fill();
    ctx.font = `600 ${h * 0.085}px Rajdhani`; ctx.letterSpacing = `${h * 0.04}px`;
    ctx.fillStyle = "rgba(230,222,205,0.85)";
    ctx.fillText("ROLEPLAY  ·  NANOS WORLD", b / 2, h * 0.94);
  }
  return c.toDataURL("image/webp", 0.9);
}

function emblem(ctx, g, hintergrund) {
  const m = g / 2;
  if (hintergrund) {
    const bg = ctx.createRadialGradient(m, m * 0.8, 0, m, m, g * 0.7);
    bg.addColorStop(0, "#1a2035"); bg.addColorStop(1, "#05070d");
    ctx.fillStyle = bg;
    const r = g * 0.2;
    ctx.beginPath(); ctx.roundRect(0, 0, g, g, r); ctx.fill();
  }
  // outer ring with ticks
  ctx.strokeStyle = goldVerlauf(ctx, g * 0.05, g * 0.95); ctx.lineWidth = g * 0.028;
  ctx.beginPath(); ctx.arc(m, m, g * 0.42, 0, Math.PI * 2); ctx.stroke();
  ctx.lineWidth = g * 0.008;
  ctx.beginPath(); ctx.arc(m, m, g * 0.375, 0, Math.PI * 2); ctx.stroke();
  for (let i = 0; i < 48; i++) {
    const w = (i / 48) * Math.PI * 2, l = i % 4 === 0 ? 0.03 : 0.015;
    ctx.beginPath(); ctx.moveTo(m + Math.cos(w) * g * 0.39, m + Math.sin(w) * g * 0.39);
    ctx.lineTo(m + Math.cos(w) * g * (0.39 + l), m + Math.sin(w) * g * (0.39 + l)); ctx.stroke();
  }
  // eclipse at the heart
  finsternis(ctx, m, m, g * 0.2, 38, 0.9, 0.6);
  // the Z over it
  ctx.font = `700 ${g * 0.36}px Cinzel`; ctx.textAlign = "center"; ctx.textBaseline = "middle";
  ctx.save(); ctx.shadowColor = "rgba(0,0,0,0.8)"; ctx.shadowBlur = g * 0.03;
  ctx.fillStyle = goldVerlauf(ctx, m - g * 0.18, m + g * 0.18);
  ctx.fillText("Z", m, m + g * 0.015); ctx.restore();
  // four diamonds on the ring
  ctx.fillStyle = goldVerlauf(ctx, 0, g);
  for (let i = 0; i < 4; i++) {
    const w = (i / 4) * Math.PI * 2 - Math.PI / 2, x = m + Math.cos(w) * g * 0.42, y = m + Math.sin(w) * g * 0.42, s = g * 0.04;
    ctx.beginPath(); ctx.moveTo(x - s, y); ctx.lineTo(x, y - s); ctx.lineTo(x + s, y); ctx.lineTo(x, y + s); ctx.fill();
  }
}

function logo() {
  const [c, ctx] = leinwand(320, 320);
  emblem(ctx, 320, false);
  return c.toDataURL("image/webp", 0.9);
}

function icon(g) {
  const [c, ctx] = leinwand(g, g);
  emblem(ctx, g, true);
  return c.toDataURL("image/png");
}

// A ship seen from the side, lit by the eclipse from above right; transparent around it.
function schiff(b, h, art) {
  const [c, ctx] = leinwand(b, h);
  const r = zufall(art === "rep" ? 11 : 23);
  const rumpf = new Path2D();
  if (art === "rep") {
    // long wedge with a raised bridge tower, nose to the right
    rumpf.moveTo(b * 0.04, h * 0.5);
    rumpf.lineTo(b * 0.12, h * 0.36); rumpf.lineTo(b * 0.42, h * 0.33); rumpf.lineTo(b * 0.5, h * 0.2);
    rumpf.lineTo(b * 0.62, h * 0.2); rumpf.lineTo(b * 0.66, h * 0.34); rumpf.lineTo(b * 0.97, h * 0.47);
    rumpf.lineTo(b * 0.93, h * 0.53); rumpf.lineTo(b * 0.6, h * 0.64); rumpf.lineTo(b * 0.2, h * 0.66); rumpf.lineTo(b * 0.08, h * 0.6);
    rumpf.closePath();
  } else {
    // crescent-winged cruiser of the order, nose to the left
    rumpf.moveTo(b * 0.03, h * 0.52);
    rumpf.quadraticCurveTo(b * 0.25, h * 0.36, b * 0.55, h * 0.38);
    rumpf.lineTo(b * 0.72, h * 0.16); rumpf.lineTo(b * 0.8, h * 0.18); rumpf.lineTo(b * 0.76, h * 0.4);
    rumpf.lineTo(b * 0.96, h * 0.44); rumpf.lineTo(b * 0.96, h * 0.58); rumpf.lineTo(b * 0.76, h * 0.62);
    rumpf.lineTo(b * 0.8, h * 0.84); rumpf.lineTo(b * 0.72, h * 0.86); rumpf.lineTo(b * 0.55, h * 0.64);
    rumpf.quadraticCurveTo(b * 0.25, h * 0.66, b * 0.03, h * 0.52);
    rumpf.closePath();
  }
  // hull body
  const g = ctx.createLinearGradient(0, h * 0.2, 0, h * 0.7);
  g.addColorStop(0, art === "rep" ? "#4a5168" : "#50424a"); g.addColorStop(0.45, "#1c2030"); g.addColorStop(1, "#07080d");
  ctx.fillStyle = g; ctx.fill(rumpf);
  // panels and greebles, clipped to the hull
  ctx.save(); ctx.clip(rumpf);
  for (let i = 0; i < 260; i++) {
    const x = r() * b, y = h * 0.15 + r() * h * 0.7, w = 8 + r() * b * 0.06, hh = 2 + r() * h * 0.03;
    ctx.fillStyle = r() < 0.5 ? `rgba(255,255,255,${0.02 + r() * 0.05})` : `rgba(0,0,0,${0.1 + r() * 0.25})`;
    ctx.fillRect(x, y, w, hh);
  }
  ctx.strokeStyle = "rgba(0,0,0,0.45)"; ctx.lineWidth = 1;
  for (let i = 0; i < 40; i++) {
    const x = r() * b;
    ctx.beginPath(); ctx.moveTo(x, 0); ctx.lineTo(x + (r() - 0.5) * 20, h); ctx.stroke();
  }
  // windows
  for (let i = 0; i < 90; i++) {
    const x = b * (0.15 + r() * 0.7), y = h * (0.42 + r() * 0.16);
    ctx.fillStyle = `rgba(255,${200 + r() * 40},${130 + r() * 60},${0.5 + r() * 0.5})`;
    ctx.fillRect(x, y, 2 + r() * 3, 1.5);
  }
  // key light from above right, side tint below
  const licht = ctx.createLinearGradient(b, 0, b * 0.3, h * 0.6);
  licht.addColorStop(0, "rgba(255,190,110,0.45)"); licht.addColorStop(0.5, "rgba(255,160,80,0.08)"); licht.addColorStop(1, "rgba(0,0,0,0)");
  ctx.globalCompositeOperation = "lighter"; ctx.fillStyle = licht; ctx.fillRect(0, 0, b, h);
  const unten = ctx.createLinearGradient(0, h * 0.5, 0, h * 0.7);
  unten.addColorStop(0, "rgba(0,0,0,0)"); unten.addColorStop(1, art === "rep" ? "rgba(40,90,255,0.25)" : "rgba(255,40,30,0.22)");
  ctx.fillStyle = unten; ctx.fillRect(0, 0, b, h);
  ctx.restore();
  // rim light along the upper edge
  ctx.save(); ctx.globalCompositeOperation = "lighter";
  ctx.strokeStyle = "rgba(255,214,150,0.85)"; ctx.lineWidth = 1.6; ctx.shadowColor = "rgba(255,170,80,0.9)"; ctx.shadowBlur = 8;
  ctx.save(); ctx.clip(rumpf); ctx.translate(-1.5, 2); ctx.stroke(rumpf); ctx.restore();
  ctx.restore();
  // engines
  const motoren = art === "rep" ? [[0.05, 0.5], [0.09, 0.58], [0.1, 0.42]] : [[0.96, 0.47], [0.96, 0.55]];
  const ton = art === "rep" ? [120, 170, 255] : [255, 110, 80];
  ctx.save(); ctx.globalCompositeOperation = "lighter";
  for (const [mx, my] of motoren) {
    const x = b * mx, y = h * my, s = h * 0.09;
    const e = ctx.createRadialGradient(x, y, 0, x, y, s);
    e.addColorStop(0, "rgba(255,255,255,1)"); e.addColorStop(0.2, rgba(ton, 0.9)); e.addColorStop(1, rgba(ton, 0));
    ctx.fillStyle = e; ctx.beginPath(); ctx.arc(x, y, s, 0, Math.PI * 2); ctx.fill();
    const dir = art === "rep" ? -1 : 1;
    const f = ctx.createLinearGradient(x, y, x + dir * b * 0.12, y);
    f.addColorStop(0, rgba(ton, 0.55)); f.addColorStop(1, rgba(ton, 0));
    ctx.fillStyle = f; ctx.fillRect(Math.min(x, x + dir * b * 0.12), y - s * 0.25, b * 0.12, s * 0.5);
  }
  ctx.restore();
  return c.toDataURL("image/webp", 0.88);
}

// A planet: noise surface on a sphere with terminator, atmosphere and the eclipse beyond.
function planet(b, h, art) {
  const [c, ctx] = leinwand(b, h);
  himmel(ctx, b, h, art === "stadt" ? 31 : 37);
  nebel(ctx, b, h, art === "stadt" ? 3 : 8, art === "stadt" ? [60, 90, 210] : [210, 110, 40], [160, 50, 120], 0.45);
  finsternis(ctx, b * 0.8, h * 0.22, h * 0.07, 200, 0.8, 0.4);
  const px = b * 0.38, py = h * 1.05, pr = h * 0.78;
  const [pc, pk] = leinwand(Math.ceil(pr * 2), Math.ceil(pr * 2));
  const bild = pk.createImageData(pc.width, pc.height);
  const licht = [0.62, -0.55, 0.56];
  const ll = Math.hypot(...licht); licht[0] /= ll; licht[1] /= ll; licht[2] /= ll;
  for (let y = 0; y < pc.height; y++) {
    for (let x = 0; x < pc.width; x++) {
      const nx = (x - pr) / pr, ny = (y - pr) / pr, q = nx * nx + ny * ny;
      const i = (y * pc.width + x) * 4;
      if (q > 1) { bild.data[i + 3] = 0; continue; }
      const nz = Math.sqrt(1 - q);
      const u = Math.atan2(nx, nz) * 1.3, v = Math.asin(ny) * 1.3;
      const dif = Math.max(0, nx * licht[0] + ny * licht[1] + nz * licht[2]);
      let f;
      if (art === "stadt") {
        const n = fbm(u * 4, v * 4, 7), gitter = fbm(u * 30, v * 30, 9, 3);
        const land = n > 0.45;
        f = land ? mix([38, 44, 58], [70, 72, 84], gitter) : [12, 22, 44];
        f = f.map((k) => k * (0.15 + 1.1 * dif));
        // city lights on the night side
        const nacht = Math.max(0, 1 - dif * 4);
        if (land) {
          const lichter = Math.max(0, fbm(u * 60, v * 60, 13, 3) - 0.5) * 5 * nacht;
          f = [f[0] + 255 * lichter, f[1] + 180 * lichter, f[2] + 90 * lichter];
        }
      } else {
        const n = fbm(u * 3 + fbm(u * 6, v * 6, 4) * 0.8, v * 5, 5);
        const duene = 0.5 + 0.5 * Math.sin((u * 40 + n * 12));
        f = mix([120, 70, 35], [226, 168, 104], n * 0.8 + duene * 0.2);
        f = f.map((k) => k * (0.06 + 1.05 * Math.pow(dif, 0.9)));
      }
      const rand = Math.pow(1 - nz, 3);
      const atmo = art === "stadt" ? [90, 150, 255] : [255, 170, 100];
      f = mix(f, atmo, rand * 0.7 * (0.2 + dif));
      bild.data[i] = f[0]; bild.data[i + 1] = f[1]; bild.data[i + 2] = f[2]; bild.data[i + 3] = 255;
    }
  }
  pk.putImageData(bild, 0, 0);
  ctx.drawImage(pc, px - pr, py - pr);
  // atmosphere glow
  ctx.save(); ctx.globalCompositeOperation = "lighter";
  const a = ctx.createRadialGradient(px, py, pr * 0.98, px, py, pr * 1.12);
  a.addColorStop(0, art === "stadt" ? "rgba(90,150,255,0.5)" : "rgba(255,170,100,0.45)"); a.addColorStop(1, "rgba(0,0,0,0)");
  ctx.fillStyle = a; ctx.beginPath(); ctx.arc(px, py, pr * 1.12, 0, Math.PI * 2); ctx.fill();
  ctx.restore();
  vignette(ctx, b, h, 0.55);
  return c.toDataURL("image/webp", 0.84);
}

// Faction cards: a nebula, a dome city, a ruined temple.
function fraktion(b, h, art) {
  const [c, ctx] = leinwand(b, h);
  if (art === "nebel") {
    himmel(ctx, b, h, 41, "#0a0716", "#020208");
    nebel(ctx, b, h, 17, [120, 60, 230], [40, 160, 255], 0.9, 2.6);
    nebel(ctx, b, h, 19, [255, 110, 60], [255, 60, 140], 0.35, 1.6);
    finsternis(ctx, b * 0.64, h * 0.42, h * 0.13, 140, 0.9, 0.9);
    sterne(ctx, b, h, 43, 160);
  } else if (art === "kuppel") {
    himmel(ctx, b, h, 51, "#0b1024", "#120a10");
    finsternis(ctx, b * 0.72, h * 0.3, h * 0.12, 30, 1, 0.5);
    const r = zufall(5);
    // horizon glow
    const hg = ctx.createLinearGradient(0, h * 0.5, 0, h);
    hg.addColorStop(0, "rgba(255,150,70,0)"); hg.addColorStop(0.4, "rgba(255,150,70,0.25)"); hg.addColorStop(1, "rgba(10,8,14,1)");
    ctx.fillStyle = hg; ctx.fillRect(0, 0, b, h);
    // towers
    for (let i = 0; i < 70; i++) {
      const x = r() * b, w = 6 + r() * 26, hh = h * (0.08 + r() * r() * 0.35);
      ctx.fillStyle = `rgb(${10 + r() * 14},${12 + r() * 14},${22 + r() * 16})`;
      ctx.fillRect(x, h * 0.86 - hh, w, hh + h * 0.2);
      for (let k = 0; k < hh / 6; k++) if (r() < 0.3) {
        ctx.fillStyle = `rgba(255,${190 + r() * 50},120,${0.4 + r() * 0.5})`;
        ctx.fillRect(x + 2 + r() * (w - 4), h * 0.86 - hh + k * 6, 2, 2);
      }
    }
    // the dome
    const dx = b * 0.42, dy = h * 0.9, dr = h * 0.5;
    const dome = ctx.createRadialGradient(dx + dr * 0.3, dy - dr * 0.8, 0, dx, dy, dr);
    dome.addColorStop(0, "rgba(255,220,170,0.35)"); dome.addColorStop(0.7, "rgba(120,160,255,0.12)"); dome.addColorStop(1, "rgba(150,190,255,0.35)");
    ctx.fillStyle = dome; ctx.beginPath(); ctx.arc(dx, dy, dr, Math.PI, 0); ctx.fill();
    ctx.strokeStyle = "rgba(200,220,255,0.25)"; ctx.lineWidth = 1;
    for (let i = 1; i < 8; i++) { ctx.beginPath(); ctx.ellipse(dx, dy, dr * (i / 8), dr, 0, Math.PI, 0); ctx.stroke(); }
    for (let i = 1; i < 5; i++) { ctx.beginPath(); ctx.arc(dx, dy, dr, Math.PI, 0); ctx.stroke(); ctx.beginPath(); ctx.ellipse(dx, dy - dr * (i / 5), dr * Math.sqrt(1 - (i / 5) ** 2), dr * 0.06, 0, 0, Math.PI * 2); ctx.stroke(); }
    ctx.strokeStyle = "rgba(255,220,160,0.8)"; ctx.lineWidth = 2; ctx.beginPath(); ctx.arc(dx, dy, dr, Math.PI * 1.55, Math.PI * 1.85); ctx.stroke();
  } else {
    himmel(ctx, b, h, 61, "#160a0c", "#040205");
    nebel(ctx, b, h, 23, [200, 40, 30], [255, 140, 40], 0.5, 2);
    finsternis(ctx, b * 0.5, h * 0.34, h * 0.16, 90, 1.1, 1);
    // ruined columns against the light
    const r = zufall(9);
    ctx.fillStyle = "#050306";
    ctx.beginPath(); ctx.moveTo(0, h); ctx.lineTo(0, h * 0.8);
    for (let x = 0; x <= b; x += 20) ctx.lineTo(x, h * (0.8 + 0.03 * Math.sin(x * 0.02) + r() * 0.02));
    ctx.lineTo(b, h); ctx.fill();
    for (let i = 0; i < 9; i++) {
      const x = b * (0.08 + i * 0.105), hh = h * (0.25 + r() * 0.35) * (i === 4 ? 0 : 1), w = b * 0.035;
      ctx.fillRect(x, h * 0.82 - hh, w, hh);
      ctx.fillRect(x - w * 0.2, h * 0.82 - hh - 6, w * 1.4, 6);
      ctx.save(); ctx.globalCompositeOperation = "lighter";
      const rim = ctx.createLinearGradient(x + w, 0, x + w - 4, 0);
      rim.addColorStop(0, "rgba(255,170,90,0.6)"); rim.addColorStop(1, "rgba(255,170,90,0)");
      ctx.fillStyle = rim; ctx.fillRect(x + w - 4, h * 0.82 - hh, 4, hh); ctx.restore();
      ctx.fillStyle = "#050306";
    }
    // broken arch
    ctx.strokeStyle = "#050306"; ctx.lineWidth = 22;
    ctx.beginPath(); ctx.arc(b * 0.5, h * 0.62, b * 0.18, Math.PI * 1.05, Math.PI * 1.7); ctx.stroke();
  }
  vignette(ctx, b, h, 0.6);
  return c.toDataURL("image/webp", 0.84);
}

function muenze() {
  const g = 128;
  const [c, ctx] = leinwand(g, g);
  const m = g / 2;
  ctx.save(); ctx.shadowColor = "rgba(0,0,0,0.6)"; ctx.shadowBlur = 10; ctx.shadowOffsetY = 4;
  const rand = ctx.createLinearGradient(0, 0, g, g);
  rand.addColorStop(0, "#fff1c9"); rand.addColorStop(0.4, "#e2a64a"); rand.addColorStop(0.7, "#8c5518"); rand.addColorStop(1, "#f0c474");
  ctx.fillStyle = rand; ctx.beginPath(); ctx.arc(m, m, g * 0.44, 0, Math.PI * 2); ctx.fill(); ctx.restore();
  const flaeche = ctx.createRadialGradient(m - g * 0.12, m - g * 0.14, 0, m, m, g * 0.38);
  flaeche.addColorStop(0, "#ffe7a8"); flaeche.addColorStop(0.6, "#d9962f"); flaeche.addColorStop(1, "#a4661c");
  ctx.fillStyle = flaeche; ctx.beginPath(); ctx.arc(m, m, g * 0.36, 0, Math.PI * 2); ctx.fill();
  ctx.strokeStyle = "rgba(120,70,15,0.7)"; ctx.lineWidth = 1.5;
  for (let i = 0; i < 40; i++) { const w = (i / 40) * Math.PI * 2; ctx.beginPath(); ctx.moveTo(m + Math.cos(w) * g * 0.4, m + Math.sin(w) * g * 0.4); ctx.lineTo(m + Math.cos(w) * g * 0.435, m + Math.sin(w) * g * 0.435); ctx.stroke(); }
  ctx.font = `700 ${g * 0.42}px Cinzel`; ctx.textAlign = "center"; ctx.textBaseline = "middle";
  ctx.fillStyle = "rgba(110,60,10,0.75)"; ctx.fillText("Z", m + 1.5, m + 3.5);
  ctx.fillStyle = "#fff0c4"; ctx.fillText("Z", m, m + 2);
  const glanz = ctx.createLinearGradient(0, 0, g, g);
  glanz.addColorStop(0.3, "rgba(255,255,255,0)"); glanz.addColorStop(0.42, "rgba(255,255,255,0.55)"); glanz.addColorStop(0.5, "rgba(255,255,255,0)");
  ctx.fillStyle = glanz; ctx.beginPath(); ctx.arc(m, m, g * 0.44, 0, Math.PI * 2); ctx.fill();
  return c.toDataURL("image/webp", 0.9);
}

// ------------------------------------------------------------------ milestones

const bildLaden = (url) =>
  new Promise((fertig, fehler) => {
    const i = new Image();
    i.onload = () => fertig(i);
    i.onerror = () => fehler(new Error("Bild lädt nicht"));
    i.src = url;
  });

// The anchor of the harbour badge, centred at (x, y) with height s.
function anker(ctx, x, y, s) {
  ctx.save();
  ctx.lineCap = "round"; ctx.lineWidth = s * 0.09;
  ctx.beginPath(); ctx.arc(x, y - s * 0.38, s * 0.09, 0, Math.PI * 2); ctx.stroke();
  ctx.beginPath(); ctx.moveTo(x, y - s * 0.29); ctx.lineTo(x, y + s * 0.4); ctx.stroke();
  ctx.beginPath(); ctx.moveTo(x - s * 0.22, y - s * 0.16); ctx.lineTo(x + s * 0.22, y - s * 0.16); ctx.stroke();
  ctx.beginPath(); ctx.arc(x, y + s * 0.05, s * 0.36, Math.PI * 0.15, Math.PI * 0.85); ctx.stroke();
  ctx.restore();
}

// A milestone reward on a strip of night sky: the harbour badge, a glider, a ship of one's own.
async function meilenstein(art) {
  const b = 320, h = 128;
  const [c, ctx] = leinwand(b, h);
  himmel(ctx, b, h, art.length * 7 + 3, "#0b1020", "#04050b");
  nebel(ctx, b, h, art.length * 13, [40, 70, 160], [200, 90, 30], 0.35, 3);
  if (art === "abzeichen") {
    const m = h / 2, r = h * 0.4;
    ctx.save(); ctx.shadowColor = "rgba(255,170,80,0.6)"; ctx.shadowBlur = 14;
    ctx.fillStyle = "#141a2c"; ctx.beginPath(); ctx.arc(b / 2, m, r, 0, Math.PI * 2); ctx.fill(); ctx.restore();
    ctx.strokeStyle = goldVerlauf(ctx, m - r, m + r); ctx.lineWidth = h * 0.035;
    ctx.beginPath(); ctx.arc(b / 2, m, r, 0, Math.PI * 2); ctx.stroke();
    ctx.lineWidth = h * 0.01; ctx.beginPath(); ctx.arc(b / 2, m, r * 0.84, 0, Math.PI * 2); ctx.stroke();
    ctx.strokeStyle = goldVerlauf(ctx, m - r * 0.6, m + r * 0.6);
    anker(ctx, b / 2, m + h * 0.02, r * 1.15);
    // a ribbon on either side
    ctx.fillStyle = "rgba(60,100,220,0.85)";
    for (const seite of [-1, 1]) {
      const x = b / 2 + seite * r * 1.05;
      ctx.beginPath(); ctx.moveTo(x, m - h * 0.1); ctx.lineTo(x + seite * b * 0.16, m - h * 0.1);
      ctx.lineTo(x + seite * b * 0.13, m); ctx.lineTo(x + seite * b * 0.16, m + h * 0.1); ctx.lineTo(x, m + h * 0.1); ctx.fill();
    }
  } else {
    const bild = await bildLaden(schiff(960, 540, art === "gleiter" ? "rep" : "orden"));
    const breite = art === "gleiter" ? b * 0.62 : b * 0.9;
    const hoehe = breite * 540 / 960;
    ctx.drawImage(bild, (b - breite) / 2, (h - hoehe) / 2, breite, hoehe);
  }
  vignette(ctx, b, h, 0.5);
  return c.toDataURL("image/webp", 0.86);
}

// ------------------------------------------------------------------ portraits

const ARTEN = {
  mensch: { haut: [196, 146, 112], kopf: [0.2, 0.26], ohren: "rund", augen: [90, 140, 190], haar: "#2a1c14", grund: [40, 70, 140] },
  aurelianer: { haut: [230, 196, 120], kopf: [0.19, 0.27], ohren: "rund", augen: [255, 200, 80], glanz: true, reif: true, grund: [150, 100, 30] },
  drakonid: { haut: [70, 110, 80], kopf: [0.22, 0.25], ohren: "keine", augen: [255, 180, 40], hoerner: "zurueck", schuppen: true, grund: [30, 90, 60] },
  kethari: { haut: [150, 90, 70], kopf: [0.2, 0.25], ohren: "spitz-hoch", augen: [120, 255, 170], fell: true, grund: [110, 50, 30] },
  lumin: { haut: [170, 210, 255], kopf: [0.18, 0.27], ohren: "keine", augen: [220, 245, 255], leuchten: true, grund: [40, 90, 200] },
  morvani: { haut: [110, 100, 140], kopf: [0.2, 0.27], ohren: "rund", augen: [200, 120, 255], zeichen: true, haar: "#e8e2f0", grund: [70, 40, 120] },
  nyxar: { haut: [60, 60, 85], kopf: [0.19, 0.28], ohren: "keine", augen: [255, 60, 90], ranken: true, grund: [60, 20, 50] },
  orsk: { haut: [120, 130, 90], kopf: [0.25, 0.24], ohren: "klein", augen: [255, 140, 40], hauer: true, grund: [90, 80, 40] },
  pyrane: { haut: [200, 90, 50], kopf: [0.2, 0.26], ohren: "keine", augen: [255, 230, 120], kamm: "flamme", grund: [160, 50, 20] },
  sylvar: { haut: [200, 220, 190], kopf: [0.18, 0.27], ohren: "spitz-lang", augen: [120, 230, 160], haar: "#c8e6b0", grund: [40, 110, 70] },
  talori: { haut: [90, 150, 170], kopf: [0.19, 0.27], ohren: "flossen", augen: [180, 255, 255], kamm: "flosse", grund: [20, 100, 130] },
  veyl: { haut: [225, 225, 235], kopf: [0.18, 0.28], ohren: "keine", augen: [140, 180, 255], schleier: true, grund: [90, 100, 140] },
  zerath: { haut: [80, 60, 60], kopf: [0.21, 0.26], ohren: "spitz-hoch", augen: [255, 90, 40], hoerner: "krone", grund: [120, 30, 30] },
};

function portraet(wort) {
  const a = ARTEN[wort];
  const g = 256;
  const [c, ctx] = leinwand(g, g);
  const r = zufall([...wort].reduce((s, z) => s * 31 + z.charCodeAt(0), 7));
  // background: dark field, tinted, with a small eclipse behind the head
  const bg = ctx.createRadialGradient(g * 0.5, g * 0.38, 0, g * 0.5, g * 0.5, g * 0.75);
  bg.addColorStop(0, rgba(a.grund.map((k) => k * 0.55), 1)); bg.addColorStop(1, "#04050a");
  ctx.fillStyle = bg; ctx.fillRect(0, 0, g, g);
  sterne(ctx, g, g, r() * 1e6, 70);
  finsternis(ctx, g * 0.5, g * 0.36, g * 0.25, 35 + r() * 30, 0.7, 0.6);

  const kx = g * 0.5, ky = g * 0.43, kb = g * a.kopf[0], kh = g * a.kopf[1];
  const haut = a.haut;
  const dunkel = haut.map((k) => k * 0.25);
  // shoulders and cloak
  const schulter = ctx.createLinearGradient(0, g * 0.65, 0, g);
  schulter.addColorStop(0, "#1c2130"); schulter.addColorStop(1, "#07080d");
  ctx.fillStyle = schulter;
  ctx.beginPath(); ctx.moveTo(g * 0.08, g); ctx.quadraticCurveTo(g * 0.12, g * 0.72, g * 0.38, g * 0.68);
  ctx.lineTo(g * 0.62, g * 0.68); ctx.quadraticCurveTo(g * 0.88, g * 0.72, g * 0.92, g); ctx.fill();
  ctx.strokeStyle = "rgba(231,178,90,0.7)"; ctx.lineWidth = 2;
  ctx.beginPath(); ctx.moveTo(g * 0.3, g); ctx.lineTo(g * 0.42, g * 0.72); ctx.moveTo(g * 0.7, g); ctx.lineTo(g * 0.58, g * 0.72); ctx.stroke();
  // neck
  const hals = ctx.createLinearGradient(kx - kb * 0.5, 0, kx + kb * 0.5, 0);
  hals.addColorStop(0, rgba(dunkel)); hals.addColorStop(1, rgba(haut.map((k) => k * 0.6)));
  ctx.fillStyle = hals; ctx.fillRect(kx - kb * 0.42, ky + kh * 0.6, kb * 0.84, g * 0.18);

  const kopfWeg = new Path2D();
  kopfWeg.ellipse(kx, ky, kb, kh, 0, 0, Math.PI * 2);
  const ohr = (s) => {
    const p = new Path2D();
    const ox = kx + s * kb * 0.92, oy = ky;
    if (a.ohren === "spitz-lang") { p.moveTo(ox, oy - kh * 0.15); p.lineTo(ox + s * kb * 0.9, oy - kh * 0.7); p.lineTo(ox, oy + kh * 0.25); }
    else if (a.ohren === "spitz-hoch") { p.moveTo(ox - s * kb * 0.2, oy - kh * 0.5); p.lineTo(ox + s * kb * 0.3, oy - kh * 1.25); p.lineTo(ox + s * kb * 0.1, oy - kh * 0.1); }
    else if (a.ohren === "flossen") { p.moveTo(ox, oy - kh * 0.3); p.quadraticCurveTo(ox + s * kb * 0.8, oy - kh * 0.2, ox + s * kb * 0.6, oy + kh * 0.4); p.lineTo(ox, oy + kh * 0.2); }
    else if (a.ohren === "rund" || a.ohren === "klein") { const gr = a.ohren === "klein" ? 0.14 : 0.2; p.ellipse(ox, oy + kh * 0.05, kb * gr, kh * gr * 1.3, 0, 0, Math.PI * 2); }
    return p;
  };
  const hautVerlauf = ctx.createRadialGradient(kx + kb * 0.35, ky - kh * 0.35, kb * 0.1, kx, ky, kh * 1.1);
  hautVerlauf.addColorStop(0, rgba(haut.map((k) => Math.min(255, k * 1.15)))); hautVerlauf.addColorStop(0.6, rgba(haut.map((k) => k * 0.7))); hautVerlauf.addColorStop(1, rgba(dunkel));
  ctx.fillStyle = hautVerlauf;
  if (a.ohren !== "keine") { ctx.fill(ohr(-1)); ctx.fill(ohr(1)); }
  // horns, crests behind the head
  ctx.fillStyle = "#2a2018";
  if (a.hoerner === "zurueck") for (const s of [-1, 1]) {
    ctx.beginPath(); ctx.moveTo(kx + s * kb * 0.5, ky - kh * 0.7); ctx.quadraticCurveTo(kx + s * kb * 1.6, ky - kh * 1.3, kx + s * kb * 1.4, ky - kh * 0.2); ctx.lineTo(kx + s * kb * 0.75, ky - kh * 0.45); ctx.fill();
  }
  if (a.hoerner === "krone") for (let i = -2; i <= 2; i++) {
    ctx.beginPath(); ctx.moveTo(kx + i * kb * 0.35 - 5, ky - kh * 0.85); ctx.lineTo(kx + i * kb * 0.45, ky - kh * (1.4 - Math.abs(i) * 0.12)); ctx.lineTo(kx + i * kb * 0.35 + 5, ky - kh * 0.85); ctx.fill();
  }
  if (a.kamm === "flosse") {
    ctx.fillStyle = rgba(haut.map((k) => k * 0.8));
    ctx.beginPath(); ctx.moveTo(kx - kb * 0.15, ky - kh * 0.9); ctx.quadraticCurveTo(kx, ky - kh * 1.7, kx + kb * 0.7, ky - kh * 1.2); ctx.lineTo(kx + kb * 0.3, ky - kh * 0.8); ctx.fill();
  }
  if (a.kamm === "flamme") {
    ctx.save(); ctx.globalCompositeOperation = "lighter";
    for (let i = 0; i < 26; i++) {
      const x = kx + (r() - 0.5) * kb * 1.4, l = kh * (0.5 + r() * 0.9);
      const f = ctx.createLinearGradient(x, ky - kh * 0.7, x, ky - kh * 0.7 - l);
      f.addColorStop(0, "rgba(255,150,40,0.7)"); f.addColorStop(1, "rgba(255,60,10,0)");
      ctx.strokeStyle = f; ctx.lineWidth = 3 + r() * 4;
      ctx.beginPath(); ctx.moveTo(x, ky - kh * 0.7); ctx.quadraticCurveTo(x + (r() - 0.5) * 20, ky - kh * 0.7 - l / 2, x + (r() - 0.5) * 14, ky - kh * 0.7 - l); ctx.stroke();
    }
    ctx.restore();
  }
  // head
  ctx.fillStyle = hautVerlauf; ctx.fill(kopfWeg);
  ctx.save(); ctx.clip(kopfWeg);
  if (a.schuppen) { ctx.strokeStyle = "rgba(0,0,0,0.18)"; ctx.lineWidth = 1; for (let y = ky - kh; y < ky + kh; y += 6) for (let x = kx - kb; x < kx + kb; x += 8) { ctx.beginPath(); ctx.arc(x + ((y / 6) % 2) * 4, y, 4, 0, Math.PI); ctx.stroke(); } }
  if (a.fell) { ctx.strokeStyle = "rgba(60,30,20,0.35)"; for (let i = 0; i < 200; i++) { const x = kx + (r() - 0.5) * kb * 2, y = ky + (r() - 0.5) * kh * 2; ctx.beginPath(); ctx.moveTo(x, y); ctx.lineTo(x + 2, y + 5); ctx.stroke(); } }
  if (a.zeichen) { ctx.strokeStyle = "rgba(210,150,255,0.75)"; ctx.lineWidth = 1.5; ctx.beginPath(); ctx.moveTo(kx, ky - kh * 0.9); ctx.lineTo(kx, ky - kh * 0.35); ctx.moveTo(kx - kb * 0.5, ky + kh * 0.05); ctx.lineTo(kx - kb * 0.75, ky + kh * 0.45); ctx.moveTo(kx + kb * 0.5, ky + kh * 0.05); ctx.lineTo(kx + kb * 0.75, ky + kh * 0.45); ctx.stroke(); }
  if (a.leuchten) { ctx.save(); ctx.globalCompositeOperation = "lighter"; const lg = ctx.createRadialGradient(kx, ky - kh * 0.3, 0, kx, ky, kh); lg.addColorStop(0, "rgba(160,210,255,0.35)"); lg.addColorStop(1, "rgba(0,0,0,0)"); ctx.fillStyle = lg; ctx.fill(kopfWeg); ctx.restore(); }
  if (a.haar) {
    // a swept fringe: cap over the brow, parted a little off centre, falling beside the temples
    const haar = ctx.createLinearGradient(kx + kb, ky - kh, kx - kb, ky);
    haar.addColorStop(0, a.haar); haar.addColorStop(1, "rgba(0,0,0,0.9)");
    ctx.fillStyle = haar;
    ctx.beginPath();
    ctx.moveTo(kx - kb * 1.05, ky + kh * 0.1);
    ctx.quadraticCurveTo(kx - kb * 1.1, ky - kh * 1.05, kx + kb * 0.1, ky - kh * 1.02);
    ctx.quadraticCurveTo(kx + kb * 1.15, ky - kh * 0.95, kx + kb * 1.05, ky + kh * 0.1);
    ctx.quadraticCurveTo(kx + kb * 0.85, ky - kh * 0.45, kx + kb * 0.2, ky - kh * 0.55);
    ctx.quadraticCurveTo(kx - kb * 0.3, ky - kh * 0.35, kx - kb * 0.75, ky - kh * 0.5);
    ctx.quadraticCurveTo(kx - kb * 0.95, ky - kh * 0.3, kx - kb * 1.05, ky + kh * 0.1);
    ctx.fill();
    ctx.strokeStyle = "rgba(255,255,255,0.12)"; ctx.lineWidth = 1;
    for (let i = 0; i < 14; i++) {
      const x = kx - kb * 0.8 + i * kb * 0.12;
      ctx.beginPath(); ctx.moveTo(x, ky - kh * 0.95); ctx.quadraticCurveTo(x + kb * 0.2, ky - kh * 0.8, x + kb * 0.1, ky - kh * 0.55); ctx.stroke();
    }
  }
  if (a.schleier) { const sg = ctx.createLinearGradient(0, ky, 0, ky + kh); sg.addColorStop(0, "rgba(40,46,70,0)"); sg.addColorStop(0.3, "rgba(40,46,70,0.92)"); ctx.fillStyle = sg; ctx.fillRect(kx - kb, ky + kh * 0.1, kb * 2, kh); }
  // shading on the left, key light on the right
  const schatten = ctx.createLinearGradient(kx - kb, 0, kx + kb, 0);
  schatten.addColorStop(0, "rgba(0,0,10,0.55)"); schatten.addColorStop(0.55, "rgba(0,0,10,0)");
  ctx.fillStyle = schatten; ctx.fill(kopfWeg);
  ctx.restore();
  if (a.reif) { ctx.strokeStyle = goldVerlauf(ctx, ky - kh, ky - kh * 0.5); ctx.lineWidth = 4; ctx.beginPath(); ctx.ellipse(kx, ky - kh * 0.55, kb * 1.02, kh * 0.18, 0, Math.PI * 1.05, Math.PI * 1.95); ctx.stroke(); }
  // eyes
  const augeY = ky + kh * 0.02, augeX = kb * 0.42;
  for (const s of [-1, 1]) {
    ctx.save();
    ctx.fillStyle = "rgba(0,0,0,0.55)";
    ctx.beginPath(); ctx.ellipse(kx + s * augeX, augeY, kb * 0.2, kh * 0.07, s * 0.15, 0, Math.PI * 2); ctx.fill();
    ctx.shadowColor = rgba(a.augen, 1); ctx.shadowBlur = a.leuchten || a.ranken || a.hoerner ? 14 : 6;
    ctx.fillStyle = rgba(a.augen, 0.95);
    ctx.beginPath(); ctx.ellipse(kx + s * augeX, augeY, kb * 0.13, kh * 0.042, s * 0.15, 0, Math.PI * 2); ctx.fill();
    ctx.restore();
  }
  // nose and mouth hints
  ctx.strokeStyle = rgba(dunkel, 0.6); ctx.lineWidth = 1.4;
  ctx.beginPath(); ctx.moveTo(kx + kb * 0.05, ky + kh * 0.12); ctx.lineTo(kx + kb * 0.1, ky + kh * 0.35); ctx.lineTo(kx - kb * 0.05, ky + kh * 0.38); ctx.stroke();
  if (!a.schleier) { ctx.beginPath(); ctx.moveTo(kx - kb * 0.25, ky + kh * 0.58); ctx.quadraticCurveTo(kx, ky + kh * 0.63, kx + kb * 0.25, ky + kh * 0.58); ctx.stroke(); }
  if (a.hauer) { ctx.fillStyle = "#efe6d0"; for (const s of [-1, 1]) { ctx.beginPath(); ctx.moveTo(kx + s * kb * 0.35, ky + kh * 0.62); ctx.lineTo(kx + s * kb * 0.42, ky + kh * 0.3); ctx.lineTo(kx + s * kb * 0.48, ky + kh * 0.64); ctx.fill(); } }
  if (a.ranken) { ctx.strokeStyle = rgba(haut.map((k) => k * 0.8)); ctx.lineWidth = 5; ctx.lineCap = "round"; for (let i = -2; i <= 2; i++) { ctx.beginPath(); ctx.moveTo(kx + i * kb * 0.3, ky + kh * 0.7); ctx.quadraticCurveTo(kx + i * kb * 0.45, ky + kh * 1.2, kx + i * kb * 0.2 + 8, ky + kh * 1.55); ctx.stroke(); } }
  // rim light on the right edge of the head
  ctx.save(); ctx.globalCompositeOperation = "lighter";
  ctx.strokeStyle = "rgba(255,200,120,0.75)"; ctx.lineWidth = 2.2; ctx.shadowColor = "rgba(255,170,80,1)"; ctx.shadowBlur = 10;
  ctx.beginPath(); ctx.ellipse(kx, ky, kb, kh, 0, -Math.PI * 0.45, Math.PI * 0.25); ctx.stroke();
  ctx.strokeStyle = "rgba(80,140,255,0.45)"; ctx.beginPath(); ctx.ellipse(kx, ky, kb, kh, 0, Math.PI * 0.8, Math.PI * 1.2); ctx.stroke();
  ctx.restore();
  vignette(ctx, g, g, 0.55);
  // frame ring
  ctx.strokeStyle = "rgba(231,178,90,0.35)"; ctx.lineWidth = 2; ctx.strokeRect(1, 1, g - 2, g - 2);
  return c.toDataURL("image/webp", 0.86);
}

// ------------------------------------------------------------------ list

window.BILDER = {
  "a/plate-1280.webp": platte,
  "a/wordmark-ornate-640.webp": () => wortmarke(640, 112, true),
  "a/wordmark-816.webp": () => wortmarke(816, 240, false),
  "a/logo-320.webp": logo,
  "a/hero-rep-960.webp": () => schiff(960, 540, "rep"),
  "a/hero-orden-960.webp": () => schiff(960, 540, "orden"),
  "a/neu-nebel-900.webp": () => fraktion(900, 506, "nebel"),
  "a/rep-kuppel-900.webp": () => fraktion(900, 506, "kuppel"),
  "a/orden-ruine-900.webp": () => fraktion(900, 506, "ruine"),
  "a/stadt-planet-1200.webp": () => planet(1200, 675, "stadt"),
  "a/wueste-planet-1200.webp": () => planet(1200, 675, "wueste"),
  "a/icons/muenze-128.webp": muenze,
};
// Not the page's: the stand-in's service serves these (tools/standin/bilder/).
window.DIENSTBILDER = {
  "meilenstein-hafenabzeichen.webp": () => meilenstein("abzeichen"),
  "meilenstein-schwebegleiter.webp": () => meilenstein("gleiter"),
  "meilenstein-ehrenkapitaen.webp": () => meilenstein("schiff"),
};
window.PORTRAET = portraet;
window.ICON = icon;
window.ARTEN = Object.keys(ARTEN);
