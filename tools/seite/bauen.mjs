// Builds the page into the folder whose files become the asset table:
//   node tools/seite/bauen.mjs <ausgabe-ordner>
// "/index.html" gets the frame's style sheet and module script inline; the two modules
// and the second style sheet go to "a/"; the pictures are copied from ui/a; the fonts and
// their licence texts are taken from the @fontsource packages.
import * as esbuild from "esbuild";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const wurzel = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const ui = path.join(wurzel, "ui");
const module_ = path.join(wurzel, "node_modules");

const ausgabe = path.resolve(process.argv[2] || path.join(wurzel, "build/ui"));

const SCHRIFTEN = [
  ["@fontsource-variable/saira/files/saira-latin-wght-normal.woff2", "saira-latin.woff2"],
  ["@fontsource-variable/saira/files/saira-latin-wght-italic.woff2", "saira-italic-latin.woff2"],
  ["@fontsource/rajdhani/files/rajdhani-latin-500-normal.woff2", "rajdhani-500.woff2"],
  ["@fontsource/rajdhani/files/rajdhani-latin-600-normal.woff2", "rajdhani-600.woff2"],
  ["@fontsource/rajdhani/files/rajdhani-latin-700-normal.woff2", "rajdhani-700.woff2"],
  ["@fontsource/cinzel/files/cinzel-latin-700-normal.woff2", "cinzel-700.woff2"],
  ["@fontsource-variable/saira/LICENSE", "OFL-Saira.txt"],
  ["@fontsource/rajdhani/LICENSE", "OFL-Rajdhani.txt"],
  ["@fontsource/cinzel/LICENSE", "OFL-Cinzel.txt"],
];

// Origins the page opens (Discord's user pages, the back end's tester page), from the
// build's configuration; without one the link stays off.
const ORTE = {
  sternwacht: process.env.ZN_STERNWACHT || "",
  discordWeb: process.env.ZN_DISCORD_WEB || "",
};

const gemeinsam = {
  bundle: true,
  define: { ZN_ORTE: JSON.stringify(ORTE) },
  write: false,
  minify: true,
  legalComments: "none",
  target: ["es2022", "chrome110", "safari16"],
  logLevel: "silent",
};

async function baue(eintrag, extra = {}) {
  const r = await esbuild.build({ ...gemeinsam, entryPoints: [path.join(ui, eintrag)], ...extra });
  return r.outputFiles[0].text;
}

// Text that sits inside an inline <script> or <style> must not close its element.
function inlineSicher(text, tag) {
  return text.replace(new RegExp("</(" + tag + ")", "gi"), "<\\/$1");
}

function bilderKopieren(von, nach) {
  for (const e of fs.readdirSync(von, { withFileTypes: true })) {
    const q = path.join(von, e.name);
    const z = path.join(nach, e.name);
    if (e.isDirectory()) bilderKopieren(q, z);
    else if (e.name.endsWith(".webp")) {
      fs.mkdirSync(nach, { recursive: true });
      fs.copyFileSync(q, z);
    }
  }
}

async function main() {
  const [skript, stil, v2, v2css, szene] = await Promise.all([
    baue("seite.js", { format: "esm", external: ["./a/*"] }),
    baue("seite.css", { loader: { ".css": "css" }, external: ["*.woff2", "*.webp"] }),
    baue("v2/v2.js", { format: "esm" }),
    baue("v2/v2.css", { external: ["*.woff2", "*.webp"] }),
    baue("szene/zenaris.js", { format: "esm" }),
  ]);
  const vorlage = fs.readFileSync(path.join(ui, "index.html"), "utf8");
  if (!vorlage.includes("<!--STIL-->") || !vorlage.includes("<!--SKRIPT-->")) {
    throw new Error("ui/index.html: Platzhalter fehlen");
  }
  const seite = vorlage
    .replace("<!--STIL-->", () => "<style>" + inlineSicher(stil, "style") + "</style>")
    .replace("<!--SKRIPT-->", () => '<script type="module">' + inlineSicher(skript, "script") + "</script>");

  fs.rmSync(ausgabe, { recursive: true, force: true });
  fs.mkdirSync(path.join(ausgabe, "a"), { recursive: true });
  fs.mkdirSync(path.join(ausgabe, "fonts"), { recursive: true });
  fs.writeFileSync(path.join(ausgabe, "index.html"), seite);
  fs.writeFileSync(path.join(ausgabe, "a/zn-v2.js"), v2);
  fs.writeFileSync(path.join(ausgabe, "a/zn-v2.css"), v2css);
  fs.writeFileSync(path.join(ausgabe, "a/zn-zenaris.js"), szene);
  bilderKopieren(path.join(ui, "a"), path.join(ausgabe, "a"));
  for (const [q, z] of SCHRIFTEN) {
    fs.copyFileSync(path.join(module_, q), path.join(ausgabe, "fonts", z));
  }
}

main().catch((e) => {
  console.error("bauen:", e.message || e);
  process.exit(1);
});
