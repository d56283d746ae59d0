// Debian's Chromium through playwright-core, headless. Playwright gives the browser a
// fresh profile folder of its own and removes it when the browser closes.
import { chromium } from "playwright-core";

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

// Starts one browser; `zusatz`: further command-line flags. Pages get their own contexts
// (own storage, own viewport, own motion setting) through `kontext`.
export async function chromiumStarten(zusatz = []) {
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [...FLAGGEN, ...zusatz],
  });
  return {
    browser,
    kontext: (optionen = {}) => browser.newContext({ viewport: { width: 1440, height: 810 }, ...optionen }),
    schliessen: () => browser.close().catch(() => {}),
  };
}
