// Debian's Chromium through playwright-core, headless, with a fresh profile folder.
import { chromium } from "playwright-core";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

export const CHROMIUM = process.env.ZN_CHROMIUM || "/usr/bin/chromium";

export const FLAGGEN = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

// Starts a browser with its own profile folder; `schliessen` ends it and removes the folder.
export async function chromiumStarten(optionen = {}) {
  const profil = fs.mkdtempSync(path.join(os.tmpdir(), "zn-chromium-"));
  const kontext = await chromium.launchPersistentContext(profil, {
    executablePath: CHROMIUM,
    headless: true,
    args: FLAGGEN,
    viewport: { width: 1440, height: 810 },
    ...optionen,
  });
  return {
    kontext,
    async schliessen() {
      await kontext.close().catch(() => {});
      fs.rmSync(profil, { recursive: true, force: true });
    },
  };
}
