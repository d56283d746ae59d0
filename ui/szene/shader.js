// The eclipse picture: one full-screen triangle and one fragment shader.

export const ECKEN = `
attribute vec2 aPos;
void main() { gl_Position = vec4(aPos, 0.0, 1.0); }
`;

export const BILD = `
precision highp float;
uniform vec2 uRes;
uniform float uTime;
uniform vec2 uPointer;
uniform vec2 uCenter;
uniform float uRadius;
uniform float uPush;
uniform float uBurst;
uniform float uWarp;
uniform float uDuality;
uniform float uCorona;
uniform float uFlare;
uniform float uExposure;
uniform float uFade;
uniform float uQuality;

const vec3 GOLD = vec3(0.905, 0.479, 0.117);
const vec3 HOT = vec3(1.0, 0.254, 0.035);
const vec3 WHITE = vec3(1.0, 0.93, 0.82);
const vec3 BLUE = vec3(0.10, 0.40, 1.0);
const vec3 RED = vec3(1.0, 0.07, 0.04);
const vec3 FLOOR = vec3(0.0157, 0.0196, 0.0392);
const float TAU = 6.2831853;

float hash12(vec2 p) {
  vec3 p3 = fract(vec3(p.xyx) * 0.1031);
  p3 += dot(p3, p3.yzx + 33.33);
  return fract((p3.x + p3.y) * p3.z);
}
vec2 hash22(vec2 p) {
  vec3 p3 = fract(vec3(p.xyx) * vec3(0.1031, 0.1030, 0.0973));
  p3 += dot(p3, p3.yzx + 33.33);
  return fract((p3.xx + p3.yz) * p3.zy);
}
float noise(vec2 p) {
  vec2 i = floor(p);
  vec2 f = fract(p);
  vec2 u = f * f * (3.0 - 2.0 * f);
  return mix(mix(hash12(i), hash12(i + vec2(1.0, 0.0)), u.x),
             mix(hash12(i + vec2(0.0, 1.0)), hash12(i + vec2(1.0, 1.0)), u.x), u.y);
}
float fbm(vec2 p, float oktaven) {
  float v = 0.0;
  float a = 0.5;
  for (int i = 0; i < 5; i++) {
    if (float(i) >= oktaven) break;
    v += a * noise(p);
    p = p * 2.03 + vec2(1.7, 9.2);
    a *= 0.5;
  }
  return v;
}

// One star per grid cell; size in device pixels, whatever the cell size.
vec3 sterne(vec2 uv, float zellen, float dichte, float hell, float m, float saat) {
  vec2 g = uv * zellen;
  vec2 id = floor(g);
  vec2 f = fract(g) - 0.5;
  vec2 h = hash22(id + saat);
  if (h.x > dichte) return vec3(0.0);
  vec2 lage = (hash22(id + saat + 7.1) - 0.5) * 0.7;
  float r = length(f - lage);
  float groesse = (0.55 + 1.1 * h.y * h.y) * zellen / m;
  float b = exp(-r * r / (groesse * groesse));
  float funkeln = 0.72 + 0.28 * sin(uTime * (0.8 + h.y * 3.0) + h.x * 40.0);
  vec3 ton = mix(vec3(0.72, 0.84, 1.0), vec3(1.0, 0.9, 0.76), hash12(id + saat + 3.3));
  return ton * b * funkeln * hell * (0.25 + 0.75 * hash12(id * 1.3 + saat));
}

// Radial streaks of the jump: N angular cells, some lit, each with one moving streak.
float streifen(vec2 p, float n, float saat, float warp) {
  float r = length(p);
  float w = (atan(p.y, p.x) / TAU + 0.5) * n;
  float zelle = floor(w);
  float fa = fract(w) - 0.5;
  float h = hash12(vec2(zelle, saat));
  if (h > 0.42) return 0.0;
  float h2 = hash12(vec2(zelle + 11.0, saat));
  float z = fract(h2 - uTime * (0.35 + 0.6 * h) * 0.6);
  float kopf = 0.05 + z * z * 1.8;
  float laenge = (0.03 + 0.9 * warp) * (0.2 + z);
  float radial = smoothstep(kopf - laenge, kopf, r) * (1.0 - smoothstep(kopf, kopf + 0.01, r));
  float quer = exp(-fa * fa * 60.0);
  return radial * quer * (0.4 + 0.6 * z);
}

void main() {
  float m = min(uRes.x, uRes.y);
  vec2 frag = gl_FragCoord.xy;
  vec2 mitte = vec2(uCenter.x * uRes.x, (1.0 - uCenter.y) * uRes.y) + uPointer * m * 0.014;
  vec2 p = (frag - mitte) / m;
  vec2 uv = (frag - 0.5 * uRes) / m;

  float ps = clamp(uPush, 0.0, 1.0);
  float s = ps * ps * (3.0 - 2.0 * ps);
  float zoom = 1.0 + 2.4 * s * s;
  float R = uRadius * zoom;
  float r = length(p);
  float d = r - R;
  float warp = clamp(uWarp, 0.0, 1.0);
  float burst = clamp(uBurst, 0.0, 1.0);
  float t = uTime;
  float oktaven = uQuality > 0.45 ? 5.0 : 3.0;

  vec3 farbe = vec3(0.0);

  // Haze: two faint warm diagonal bands.
  if (uQuality > 0.3) {
    float band1 = exp(-pow(uv.x + uv.y + 0.75, 2.0) * 4.0);
    float band2 = exp(-pow(uv.x + uv.y - 0.75, 2.0) * 4.0);
    float n = fbm(uv * 2.6 + vec2(t * 0.01, -t * 0.007), 3.0);
    farbe += vec3(0.95, 0.55, 0.32) * n * n * 0.05 * (band1 + band2 * 0.8) * (1.0 - warp);
  }

  // Stars: three layers; deeper ones move less with the pointer; they stretch with the push.
  float sternSicht = 1.0 - smoothstep(0.1, 0.6, warp);
  if (sternSicht > 0.0) {
    vec2 dehnung = p * (0.35 * s);
    vec2 drift = vec2(t * 0.0025, t * 0.0008);
    farbe += sterne(uv - dehnung * 0.3 - uPointer * 0.006 + drift * 0.4, 28.0, 0.55, 0.9, m, 1.0) * sternSicht;
    farbe += sterne(uv - dehnung * 0.6 - uPointer * 0.012 + drift * 0.7, 14.0, 0.38, 1.1, m, 2.0) * sternSicht;
    if (uQuality > 0.45) {
      farbe += sterne(uv - dehnung - uPointer * 0.02 + drift, 6.5, 0.28, 1.5, m, 3.0) * sternSicht;
    }
  }

  // Hyperspace.
  if (warp > 0.001) {
    float st = streifen(p, 150.0, 1.0, warp) + streifen(p, 260.0, 2.0, warp) * 0.8 + streifen(p, 370.0, 3.0, warp) * 0.6;
    vec3 streifenFarbe = mix(vec3(0.65, 0.8, 1.0), WHITE, 0.4);
    farbe += streifenFarbe * st * warp * 1.6;
    farbe += mix(WHITE, GOLD, 0.3) * exp(-r * 9.0) * warp * 0.9;
  }

  float flareWinkel = radians(uFlare);
  vec2 richtung = vec2(cos(flareWinkel), sin(flareWinkel));
  vec2 n = r > 1e-5 ? p / r : vec2(1.0, 0.0);
  float zu = max(0.0, dot(n, richtung));
  float seite = n.x;
  float scheibe = (1.0 - smoothstep(-0.0015, 0.0015, d)) * (1.0 - warp);

  // Corona: only outside the disc; noise only near it.
  float koronaSicht = (1.0 - smoothstep(0.35, 0.95, warp)) * uCorona;
  if (koronaSicht > 0.0 && d > -0.002) {
    float dd = max(d, 0.0);
    float g1 = exp(-dd / (R * 0.045 + 1e-4));
    float g2 = exp(-dd / (R * 0.22 + 1e-4));
    float g3 = exp(-dd / (R * 0.95 + 1e-4));
    float turb = 0.5;
    float strahl = 0.5;
    if (dd < R * 2.6) {
      vec2 kreis = n;
      strahl = fbm(kreis * 1.6 + vec2(t * 0.02, dd / R * 0.6 - t * 0.03), oktaven - 2.0);
      if (dd < R * 1.1) turb = fbm(kreis * 4.0 + vec2(dd / R * 3.5 - t * 0.12, t * 0.04), oktaven);
    }
    float anhub = (1.0 + 1.3 * pow(zu, 3.0)) * (1.0 + 1.6 * burst);
    float staerke = (g1 * 1.3 + g2 * (0.35 + 1.1 * turb * turb) + g3 * 0.28 * (0.4 + 1.2 * strahl * strahl)) * anhub;
    vec3 ton = mix(HOT, GOLD, clamp(g2 * 1.2, 0.0, 1.0));
    ton = mix(ton, WHITE, clamp(g1 * 0.85, 0.0, 1.0));
    ton = mix(ton, BLUE, uDuality * 0.6 * max(0.0, -seite));
    ton = mix(ton, RED, uDuality * 0.5 * max(0.0, seite));
    farbe += ton * staerke * koronaSicht * 1.1;
  }

  // Disc: a dark sphere with a thin lit sickle and a bright rim towards the flare.
  if (scheibe > 0.0) {
    float rr = clamp(r / max(R, 1e-4), 0.0, 1.0);
    float tiefe = sqrt(max(0.0, 1.0 - rr * rr));
    vec3 normale = vec3(n * rr, tiefe);
    float sichel = smoothstep(0.82, 1.0, dot(normale.xy, richtung)) * (1.0 - tiefe * 0.6);
    float textur = fbm(p / max(R, 1e-4) * 5.0 + 3.0, 2.0) * 0.006;
    vec3 innen = vec3(0.002, 0.0025, 0.004) + textur + GOLD * sichel * 0.09;
    float rand = exp(d / (R * 0.012 + 1e-4));
    vec3 randTon = mix(GOLD, WHITE, 0.5);
    randTon = mix(randTon, BLUE, uDuality * 0.7 * max(0.0, -seite));
    randTon = mix(randTon, RED, uDuality * 0.6 * max(0.0, seite));
    innen += randTon * rand * (0.25 + 1.8 * pow(zu, 4.0));
    farbe = mix(farbe, innen, scheibe);
  }

  // Diamond ring: a bright point on the rim at the flare angle.
  vec2 fp = richtung * R;
  vec2 q = p - fp;
  float abst = length(q);
  float flackern = 0.93 + 0.07 * sin(t * 13.0 + noise(vec2(t * 3.0, 1.0)) * 6.0);
  float ring = (1.0 + 2.2 * burst) * flackern;
  float punkt = exp(-abst * abst / (0.00006 * (1.0 + 4.0 * burst)));
  float halo = 0.0035 / (abst + 0.012) * exp(-abst * 5.0) * (1.0 + burst);
  float linie = exp(-abs(q.y) * 420.0) * exp(-abs(q.x) * (5.0 - 3.0 * burst)) * 0.55;
  vec2 diag = vec2(q.x + q.y, q.x - q.y) * 0.7071;
  float kreuz = (exp(-abs(diag.x) * 500.0) * exp(-abs(diag.y) * 22.0) + exp(-abs(diag.y) * 500.0) * exp(-abs(diag.x) * 22.0)) * 0.35;
  float ringLicht = (punkt * 2.4 + halo + linie + kreuz) * ring * (1.0 - warp);
  farbe += mix(WHITE, GOLD, 0.25) * ringLicht * (1.0 - 0.9 * scheibe);

  // Burst: rays from the flare point and a wide glow, mostly hidden by the disc.
  if (burst > 0.001) {
    float w = atan(q.y, q.x);
    float strahlen = pow(noise(vec2(w * 9.0, t * 0.3)), 3.0) * exp(-abst * 1.6);
    float glanz = exp(-abst * 2.2);
    farbe += mix(GOLD, WHITE, 0.5) * (strahlen * 2.2 + glanz * 1.2) * burst * (1.0 - 0.88 * scheibe);
  }

  // Finish.
  farbe *= uExposure;
  vec2 v = (frag / uRes - 0.5) * 1.25;
  farbe *= 1.0 - 0.45 * dot(v, v);
  farbe = 1.0 - exp(-1.15 * max(farbe, 0.0));
  farbe = pow(farbe, vec3(1.0 / 2.2));
  farbe *= 1.0 - uFade;
  farbe += (hash12(frag + fract(t) * 61.0) - 0.5) / 255.0;
  farbe = max(farbe, FLOOR * (1.0 - uFade));
  gl_FragColor = vec4(farbe, 1.0);
}
`;
