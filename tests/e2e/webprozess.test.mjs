// The web view's content process of the real launcher crashes (here: it is killed): the
// launcher logs it and loads its page again instead of showing a blank window. The
// `e2e` build's test page reports through `oeffnen` each time it runs: its first run,
// and after the crash its second (whose update check finds none).
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, existsSync } from "node:fs";
import { join, resolve } from "node:path";
import { fensterUmgebung, warten, webprozessVon } from "./hilfe.mjs";

const build = resolve(process.env.ZN_E2E_BUILD || "build/e2e");
const u = fensterUmgebung("webprozess");
const log = join(u.datenordner, "launcher.log");

test("Nach einem Absturz des Web-Prozesses lädt das Fenster seine Seite neu", async () => {
  await u.standin(build);
  const { kind } = await u.launcher(build);
  await warten("Bericht des ersten Laufs", () => u.geoeffnet().some((a) => a.includes("?lauf1=")), 60000);
  const webprozess = webprozessVon(kind.pid);
  assert.ok(webprozess, "Web-Prozess gefunden");
  process.kill(webprozess, "SIGKILL");

  await warten("Bericht nach dem Absturz", () => u.geoeffnet().some((a) => a.includes("?fehler=")), 60000);
  assert.equal(kind.exitCode, null, "der Launcher läuft weiter");
  assert.match(existsSync(log) ? readFileSync(log, "utf8") : "", /Web-Prozess abgestürzt \(Fenster main\)/);
});
