// Paints every picture of the page, the pictures the stand-in's services serve and the
// application icons in headless Chromium:
//   node tools/bilder/malen.mjs
// The results are committed; the page build copies them and does not paint again.
import * as esbuild from "esbuild";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromiumStarten } from "../seite/chromium.mjs";
import { SPEZIES } from "../../ui/spezies.js";

const wurzel = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const ui = path.join(wurzel, "ui");

const SCHRIFTEN = [
  ["Cinzel", "@fontsource/cinzel/files/cinzel-latin-700-normal.woff2", "700"],
  ["Rajdhani", "@fontsource/rajdhani/files/rajdhani-latin-600-normal.woff2", "600"],
];

function datenUrlSchreiben(url, ziel) {
  const teil = url.indexOf(",");
  if (!url.startsWith("data:image/") || teil < 0) throw new Error("kein Bild für " + ziel);
  const bytes = Buffer.from(url.slice(teil + 1), "base64");
  fs.mkdirSync(path.dirname(ziel), { recursive: true });
  fs.writeFileSync(ziel, bytes);
  return bytes;
}

// An .ico with PNG images (Windows Vista and later read them).
function icoBauen(bilder) {
  const kopf = Buffer.alloc(6 + 16 * bilder.length);
  kopf.writeUInt16LE(0, 0);
  kopf.writeUInt16LE(1, 2);
  kopf.writeUInt16LE(bilder.length, 4);
  let versatz = kopf.length;
  bilder.forEach(([groesse, png], i) => {
    const o = 6 + 16 * i;
    kopf.writeUInt8(groesse >= 256 ? 0 : groesse, o);
    kopf.writeUInt8(groesse >= 256 ? 0 : groesse, o + 1);
    kopf.writeUInt16LE(1, o + 4);
    kopf.writeUInt16LE(32, o + 6);
    kopf.writeUInt32LE(png.length, o + 8);
    kopf.writeUInt32LE(versatz, o + 12);
    versatz += png.length;
  });
  return Buffer.concat([kopf, ...bilder.map(([, png]) => png)]);
}

async function main() {
  const szene = await esbuild.build({
    entryPoints: [path.join(ui, "szene/zenaris.js")],
    bundle: true, write: false, format: "iife", globalName: "ZNSZENE",
  });
  const browser = await chromiumStarten();
  try {
    const seite = await (await browser.kontext({ viewport: { width: 1400, height: 900 } })).newPage();
    seite.on("console", (m) => m.type() === "error" && console.error("seite:", m.text()));
    await seite.goto("about:blank");
    await seite.addStyleTag({ content: "html,body{margin:0;background:#000}" });
    for (const [name, datei, gewicht] of SCHRIFTEN) {
      const b64 = fs.readFileSync(path.join(wurzel, "node_modules", datei)).toString("base64");
      await seite.evaluate(async ([n, d, g]) => {
        const bytes = Uint8Array.from(atob(d), (z) => z.charCodeAt(0));
        const f = new FontFace(n, bytes.buffer, { weight: g });
        await f.load();
        document.fonts.add(f);
      }, [name, b64, gewicht]);
    }
    await seite.addScriptTag({ content: szene.outputFiles[0].text + "\nwindow.createZenaris = ZNSZENE.createZenaris;" });
    await seite.addScriptTag({ path: path.join(wurzel, "tools/bilder/maler.js") });

    const arten = await seite.evaluate(() => window.ARTEN);
    if (arten.join() !== SPEZIES.join()) throw new Error("Arten des Malers passen nicht zu ui/spezies.js");

    const schluessel = await seite.evaluate(() => Object.keys(window.BILDER));
    for (const k of schluessel) {
      const url = await seite.evaluate((n) => window.BILDER[n](), k);
      const b = datenUrlSchreiben(url, path.join(ui, k));
      console.log(k, b.length);
    }
    const dienstbilder = await seite.evaluate(() => Object.keys(window.DIENSTBILDER));
    for (const k of dienstbilder) {
      const url = await seite.evaluate((n) => window.DIENSTBILDER[n](), k);
      const b = datenUrlSchreiben(url, path.join(wurzel, "tools/standin/bilder", k));
      console.log("tools/standin/bilder/" + k, b.length);
    }
    for (const wort of SPEZIES) {
      const url = await seite.evaluate((w) => window.PORTRAET(w), wort);
      const b = datenUrlSchreiben(url, path.join(ui, "a/spezies", wort + ".webp"));
      console.log("a/spezies/" + wort + ".webp", b.length);
    }
    const icons = path.join(wurzel, "icons");
    const png = async (g) => Buffer.from((await seite.evaluate((n) => window.ICON(n), g)).split(",")[1], "base64");
    for (const [datei, g] of [["32x32.png", 32], ["128x128.png", 128], ["128x128@2x.png", 256], ["icon.png", 512]]) {
      fs.mkdirSync(icons, { recursive: true });
      fs.writeFileSync(path.join(icons, datei), await png(g));
    }
    const ico = [];
    for (const g of [16, 32, 48, 256]) ico.push([g, await png(g)]);
    fs.writeFileSync(path.join(icons, "icon.ico"), icoBauen(ico));
    console.log("icons fertig");
  } finally {
    await browser.schliessen();
  }
}

main().catch((e) => {
  console.error("malen:", e);
  process.exit(1);
});
