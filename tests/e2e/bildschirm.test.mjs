// The screen a window test file runs on (tools/test/bildschirm.sh): a program that opens
// the display while other clients come and go, as a launcher does while a test polls
// for its window with xdotool, always gets it. An X server that resets when its last
// client leaves drops a connection that is still being set up at that moment, and the
// launcher then ends with "keine grafische Anzeige".
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { ausfuehren, endeAbwarten, kindMerken } from "./hilfe.mjs";

test("Der Bildschirm einer Testdatei nimmt jede Verbindung an, während andere kommen und gehen", async () => {
  // Three clients that connect and leave at once, over and over.
  const kommenGehen = Array.from({ length: 3 }, () =>
    kindMerken(spawn("sh", ["-c", "while :; do xdotool getdisplaygeometry >/dev/null 2>&1; done"], { stdio: "ignore", detached: false })));
  const fehler = [];
  try {
    for (let i = 0; i < 150; i += 1) {
      const r = ausfuehren("xdpyinfo", ["-queryExtensions"], { encoding: "utf8", frist: 30000 });
      if (r.status !== 0) fehler.push(`Versuch ${i + 1}: ${r.stderr.trim()}`);
    }
  } finally {
    for (const p of kommenGehen) {
      p.kill("SIGKILL");
      await endeAbwarten(p, 10000);
    }
  }
  assert.deepEqual(fehler, [], `${fehler.length} von 150 Verbindungen abgewiesen`);
});
