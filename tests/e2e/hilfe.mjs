// Helpers of the window tests under Xvfb: waiting for a condition, and the X windows by
// their title with their geometry.
import { spawnSync } from "node:child_process";

export const schlafen = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls `bedingung` until it gives a truthy value (answered) or `hoechstens` ms passed.
export async function warten(was, bedingung, hoechstens = 60000) {
  const ende = Date.now() + hoechstens;
  for (;;) {
    const wert = await bedingung();
    if (wert) return wert;
    if (Date.now() > ende) throw new Error("gewartet auf: " + was);
    await schlafen(100);
  }
}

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
