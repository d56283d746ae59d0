// The processes whose environment holds `kennzeichen` (an entry with its closing NUL, so
// that one mark is never the prefix of another), this process left out.
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";

export function prozesseMit(kennzeichen) {
  const pids = [];
  for (const eintrag of readdirSync("/proc")) {
    if (!/^\d+$/.test(eintrag) || Number(eintrag) === process.pid) continue;
    try {
      if (readFileSync(join("/proc", eintrag, "environ"), "latin1").includes(kennzeichen)) pids.push(Number(eintrag));
    } catch {
      // gone, or not ours to read
    }
  }
  return pids;
}

// Sends `signal` to every process with the mark; answers the ones it was sent to.
export function prozesseMitSignal(kennzeichen, signal) {
  const pids = prozesseMit(kennzeichen);
  for (const pid of pids) {
    try {
      process.kill(pid, signal);
    } catch {
      // gone meanwhile
    }
  }
  return pids;
}

// Ends every process with the mark: asked twice, each time given up to 5 s, then killed.
export async function prozesseMitBeenden(kennzeichen) {
  for (let runde = 0; runde < 3; runde += 1) {
    if (!prozesseMitSignal(kennzeichen, runde < 2 ? "SIGTERM" : "SIGKILL").length) return;
    for (let i = 0; i < 50 && prozesseMit(kennzeichen).length; i += 1) await new Promise((r) => setTimeout(r, 100));
  }
}
