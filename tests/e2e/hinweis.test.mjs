// Desktop notices through libnotify: with a real notification service (dunst on a
// private session bus) the notice arrives with its title cut to 64 characters; without
// a service the command fails with the service's error text.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { ausfuehren, endeAbwarten, mitFrist } from "./hilfe.mjs";

const build = resolve(process.env.ZN_BUILD || "build/standard");
const tmp = mkdtempSync(join(tmpdir(), "zn-hinweis-"));
const prozesse = [];
const pids = [];
after(async () => {
  // Inside a session: ending the bridge ends the session and its bus with it.
  for (const p of pids) {
    try {
      process.kill(p);
    } catch {
      // already gone
    }
  }
  for (const p of prozesse) {
    if (!pids.length || p.spawnargs[0] !== "dbus-run-session") p.kill();
    if (p.exitCode === null && p.signalCode === null) await endeAbwarten(p, 10000).catch(() => p.kill("SIGKILL"));
  }
  rmSync(tmp, { recursive: true, force: true });
});

// Starts the bridge (optionally inside a session bus); answers its origin and the bus.
function bruecke(befehl, args, env) {
  const kind = spawn(befehl, args, { env: { ...process.env, ...env }, stdio: ["ignore", "pipe", "inherit"] });
  prozesse.push(kind);
  return mitFrist("Brücke bereit", new Promise((r, f) => {
    let text = "";
    kind.stdout.on("data", (d) => {
      text += d;
      const m = text.match(/bereit (\d+)/);
      if (m) {
        // Inside the session bus the bridge replaced the shell: its process id.
        const pid = text.match(/^pid (\d+)$/m);
        if (pid) pids.push(Number(pid[1]));
        r({ ursprung: "http://127.0.0.1:" + m[1], bus: (text.match(/^bus (.*)$/m) || [])[1] });
      }
    });
    kind.once("exit", () => f(new Error("Brücke beendet: " + text)));
  }), 30000);
}
const brueckenArgs = (name) => ["--port", "0", "--daten", join(tmp, name), "--dienste", "http://127.0.0.1:1"];
async function aufrufen(ursprung, name, args) {
  const a = await fetch(ursprung + "/invoke", { method: "POST", body: JSON.stringify({ name, args }) });
  return a.json();
}

test("Hinweis über den Benachrichtigungsdienst", async () => {
  const b = await bruecke("dbus-run-session", ["--", "sh", "-c", 'echo "bus $DBUS_SESSION_BUS_ADDRESS"; echo "pid $$"; exec "$0" "$@"',
    join(build, "zenaris-bruecke"), ...brueckenArgs("mit")], {});
  const titel = "T".repeat(100);
  const r = await aufrufen(b.ursprung, "hinweis_senden", { titel, text: "Dein Ticket wurde beantwortet" });
  assert.deepEqual(r, { ok: true, wert: null });
  // What the service has shown: closed notices go to its history.
  const dunstctl = (...args) => ausfuehren("dunstctl", args, {
    encoding: "utf8", env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: b.bus } }).stdout;
  dunstctl("close-all");
  const verlauf = JSON.parse(dunstctl("history"));
  const eintraege = verlauf.data.flat();
  assert.equal(eintraege.length, 1);
  assert.equal(eintraege[0].summary.data, "T".repeat(64));
  assert.equal(eintraege[0].body.data, "Dein Ticket wurde beantwortet");
});

test("Ohne Benachrichtigungsdienst ein Fehlertext", async () => {
  const b = await bruecke(join(build, "zenaris-bruecke"), brueckenArgs("ohne"),
    { DBUS_SESSION_BUS_ADDRESS: "unix:path=" + join(tmp, "kein-bus") });
  const r = await aufrufen(b.ursprung, "hinweis_senden", { titel: "T", text: "x" });
  assert.equal(r.ok, false);
  assert.equal(typeof r.fehler, "string");
  assert.ok(r.fehler.length > 0);
});
