// The page-interface object that the bridge injects into the pages it serves: the same
// object the desktop shell injects, speaking HTTP to the bridge instead.
#pragma once

namespace zn::bruecke {

// The script runs once per page: it returns early if window.__ZENARIS__ already exists, so a
// second injection keeps the first object. invoke sends an ArrayBuffer or typed view as raw
// octet-stream with the name in the query, and anything else as JSON {name, args}, where undefined
// args become {}. The reply's ok then decides between returning wert and throwing fehler. listen
// opens one shared EventSource on /events at its first call, drops messages that are not JSON,
// catches handler exceptions and returns a remover. Window actions post their name to /_fenster.
// The object is frozen and defined non-writable and non-configurable.
inline constexpr const char* seitenschnittstelle_js = R"JS(
(() => {
  if (window.__ZENARIS__) return;
  const version = "0.8.13";
  async function invoke(name, args) {
    let antwort;
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      antwort = await fetch("/invoke?name=" + encodeURIComponent(name), {
        method: "POST",
        headers: { "Content-Type": "application/octet-stream" },
        body: args,
      });
    } else {
      antwort = await fetch("/invoke", {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ name, args: args === undefined ? {} : args }),
      });
    }
    const r = await antwort.json();
    if (r.ok) return r.wert;
    throw r.fehler;
  }
  const hoerer = new Map();
  let quelle = null;
  function quelleOeffnen() {
    if (quelle) return;
    quelle = new EventSource("/events");
    quelle.onmessage = (m) => {
      let e;
      try { e = JSON.parse(m.data); } catch { return; }
      for (const h of hoerer.get(e.event) || []) {
        try { h({ event: e.event, payload: e.payload }); } catch (err) { console.error(err); }
      }
    };
  }
  async function listen(event, handler) {
    quelleOeffnen();
    if (!hoerer.has(event)) hoerer.set(event, new Set());
    hoerer.get(event).add(handler);
    return () => hoerer.get(event)?.delete(handler);
  }
  function fenster(aktion) {
    return fetch("/_fenster", { method: "POST", body: aktion }).then(() => undefined);
  }
  Object.defineProperty(window, "__ZENARIS__", {
    value: Object.freeze({
      invoke,
      listen,
      getVersion: async () => version,
      minimize: () => fenster("minimize"),
      close: () => fenster("close"),
      toggleMaximize: () => fenster("toggleMaximize"),
      startDragging: () => fenster("startDragging"),
      updater: Object.freeze({ check: async () => null }),
      relaunch: () => fenster("relaunch"),
    }),
    writable: false,
    configurable: false,
  });
})();
)JS";

}  // namespace zn::bruecke
