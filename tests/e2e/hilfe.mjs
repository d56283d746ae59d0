// Helpers of the window tests under Xvfb: waiting for a condition (the page tests' own),
// the X windows by their title with their geometry, and the stand-in services on the
// demo's ports.
import { spawn, spawnSync } from "node:child_process";
import { join } from "node:path";

import { kindMerken, schlafen, warten } from "../ui/hilfe.mjs";

export { kindMerken, schlafen, warten };

// Standard output of a program.
export const aus = (befehl, args) => spawnSync(befehl, args, { encoding: "utf8" }).stdout;

// The ids of the windows with exactly this title.
export const fenster = (name) =>
  aus("xdotool", ["search", "--name", "^" + name + "$"]).split("\n").filter(Boolean).map(Number);

// Position on the screen and size of a window.
export function geometrie(id) {
  const info = aus("xwininfo", ["-id", String(id)]);
  const zahl = (name) => Number(info.match(new RegExp(name + ":\\s+(-?\\d+)"))[1]);
  return { x: zahl("Absolute upper-left X"), y: zahl("Absolute upper-left Y"), breite: zahl("Width"), hoehe: zahl("Height") };
}

// The stand-in services of a build on 127.0.0.1:47810, with the checkout pages over TLS
// on 47811 and the build's test certificate, as scripts/run starts them. The ports are
// fixed: one still held by a closing connection of an earlier run (a minute at most) is
// tried again.
export async function standinStarten(build, hoechstens = 90000) {
  const argumente = ["--port", "47810", "--tls-port", "47811",
    "--tls-zertifikat", join(build, "kasse-tls", "zertifikat.pem"),
    "--tls-schluessel", join(build, "kasse-tls", "schluessel.pem")];
  const ende = Date.now() + hoechstens;
  for (;;) {
    const kind = kindMerken(spawn(join(build, "zenaris-standin"), argumente, { stdio: ["ignore", "pipe", "pipe"] }));
    let fehler = "";
    kind.stderr.on("data", (d) => (fehler += d));
    const bereit = await new Promise((r) => {
      kind.stdout.once("data", (d) => r(String(d).startsWith("bereit")));
      kind.once("exit", () => r(false));
    });
    if (bereit) {
      kind.stderr.removeAllListeners("data");
      kind.stderr.pipe(process.stderr);
      return kind;
    }
    kind.kill();
    if (Date.now() > ende) throw new Error("Stand-in startet nicht: " + fehler);
    await schlafen(1000);
  }
}

// Ends the child processes of a test, the last started first, and waits for each.
export async function prozesseBeenden(prozesse) {
  for (const p of [...prozesse].reverse()) {
    if (p.exitCode !== null || p.signalCode !== null) continue;
    p.kill();
    await new Promise((r) => p.once("exit", r));
  }
}
