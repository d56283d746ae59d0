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
