/*
 * Builds the script a page gets to define window.__ZENARIS__, plus the shell-side helpers that
 * answer it. seitenschnittstelle_skript puts one of two transports into the core script: the
 * WebKit message handler, or HTTP with server-sent events. The transport receives the core's
 * delivery function and returns an object with `senden`. On the shell side,
 * huellen_operation_erlaubt filters operation names, and aufruf_nummer_gueltig checks call ids.
 * antwort_skript and ereignis_skript build calls to the page's hidden answer and event functions.
 */
#include "huelle/gemeinsam/seitenschnittstelle.hpp"

#include <algorithm>
#include <array>

namespace zn {

namespace {

// Everything but the way messages travel.
constexpr std::string_view kern_js = R"JS(
(() => {
  if (window.__ZENARIS__) return;
  const hoerer = new Map();
  const laeufe = new Map();
  function ausliefern(event, payload) {
    if (event === "zn:update") {
      const lauf = laeufe.get(payload && payload.lauf);
      if (!lauf) return;
      lauf.gesehen += 1;
      const e = payload.data === undefined ? { event: payload.event } : { event: payload.event, data: payload.data };
      try { lauf.onEvent && lauf.onEvent(e); } catch (err) { console.error(err); }
      lauf.pruefen();
      return;
    }
    for (const h of [...(hoerer.get(event) || [])]) {
      try { h({ event, payload }); } catch (err) { console.error(err); }
    }
  }
  const kanal = (KANAL)(ausliefern);
  async function rufen(nachricht) {
    const r = await kanal.senden(nachricht);
    if (r && r.ok) return r.wert;
    throw (r && typeof r.fehler === "string") ? r.fehler : "keine Antwort";
  }
  function base64(bytes) {
    let s = "";
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(s);
  }
  function invoke(name, args) {
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      const b = args instanceof ArrayBuffer ? new Uint8Array(args) : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
      return rufen({ art: "befehl", name: String(name), roh: base64(b) });
    }
    return rufen({ art: "befehl", name: String(name), args: args === undefined ? {} : args });
  }
  const huelle = (op, args) => rufen({ art: "huelle", op, args: args || {} });
  async function listen(event, handler) {
    if (!hoerer.has(event)) hoerer.set(event, new Set());
    hoerer.get(event).add(handler);
    return () => { hoerer.get(event)?.delete(handler); };
  }
  let laufNr = 0;
  function laden(angebot, onEvent) {
    const id = Date.now().toString(36) + "-" + (++laufNr);
    return new Promise((resolve, reject) => {
      const lauf = { onEvent, gesehen: 0, erwartet: null, pruefen() {
        if (this.erwartet !== null && this.gesehen >= this.erwartet) { laeufe.delete(id); resolve(); }
      } };
      laeufe.set(id, lauf);
      huelle("updater:download", { update: angebot, lauf: id }).then(
        (w) => { lauf.erwartet = w.ereignisse; lauf.pruefen(); },
        (e) => { laeufe.delete(id); reject(e); });
    });
  }
  async function check() {
    const a = await huelle("updater:check");
    if (!a) return null;
    const update = {
      version: a.version, currentVersion: a.currentVersion, body: a.body, date: a.date, rawJson: a.rawJson,
      download: (onEvent) => laden(a.id, onEvent),
      install: () => huelle("updater:install", { update: a.id }).then(() => undefined),
      downloadAndInstall: async (onEvent) => { await laden(a.id, onEvent); await huelle("updater:install", { update: a.id }); },
    };
    return Object.freeze(update);
  }
  const leer = () => undefined;
  document.addEventListener("mousedown", (e) => {
    if (e.button !== 0 || !(e.target instanceof Element) || !e.target.hasAttribute("data-zn-drag-region")) return;
    e.preventDefault();
    huelle(e.detail === 2 ? "window:internal-toggle-maximize" : "window:start-dragging").catch(leer);
  }, true);
  Object.defineProperty(window, "__ZENARIS__", {
    value: Object.freeze({
      invoke,
      listen,
      getVersion: () => huelle("app:version"),
      minimize: () => huelle("window:minimize").then(leer),
      close: () => huelle("window:close").then(leer),
      toggleMaximize: () => huelle("window:toggle-maximize").then(leer),
      startDragging: () => huelle("window:start-dragging").then(leer),
      updater: Object.freeze({ check }),
      relaunch: () => huelle("process:restart").then(leer),
    }),
    writable: false,
    configurable: false,
  });
})();
)JS";

// WebKit: calls through the message handler, each with a number unique to this page
// load; the shell answers it through a hidden function, as it delivers events through
// another. The message's own reply carries nothing but a refusal (of the sender, the
// message or the operation), which fails the call with its text.
constexpr std::string_view webkit_js = R"JS((ausliefern) => {
    const handler = window.webkit.messageHandlers.zenaris;
    const offen = new Map();
    const seite = Date.now().toString(36) + Math.random().toString(36).slice(2, 10);
    let nr = 0;
    function antwort(id, text) {
      const erfuellen = offen.get(id);
      if (!erfuellen) return;
      offen.delete(id);
      erfuellen(text);
    }
    Object.defineProperty(window, "__zenaris_ereignis", { value: ausliefern, writable: false, enumerable: false, configurable: false });
    Object.defineProperty(window, "__zenaris_antwort", { value: antwort, writable: false, enumerable: false, configurable: false });
    function senden(n) {
      const id = seite + "-" + (++nr);
      return new Promise((erfuellen) => {
        offen.set(id, erfuellen);
        handler.postMessage(JSON.stringify({ ...n, id })).catch((e) => {
          offen.delete(id);
          erfuellen(JSON.stringify({ ok: false, fehler: String((e && e.message) || e) }));
        });
      }).then((text) => JSON.parse(text));
    }
    return { senden };
  })JS";

// HTTP to the headless bridge: POST /invoke and /_huelle; events as a server-sent stream.
constexpr std::string_view http_js = R"JS((ausliefern) => {
    const quelle = new EventSource("/events");
    // A download's progress travels on the stream: it must be open before the download starts.
    const offen = new Promise((r) => { quelle.onopen = r; });
    quelle.onmessage = (m) => {
      let e;
      try { e = JSON.parse(m.data); } catch { return; }
      ausliefern(e.event, e.payload);
    };
    async function senden(n) {
      if (n.op === "updater:download") await offen;
      const ziel = n.art === "befehl" ? "/invoke" : "/_huelle";
      const antwort = await fetch(ziel, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(n) });
      return antwort.json();
    }
    return { senden };
  })JS";

// The shell operations the page object reaches, each under its permission name.
constexpr std::array<std::string_view, 10> angeboten{
    "app:version",         "window:minimize",  "window:close",
    "window:toggle-maximize", "window:internal-toggle-maximize", "window:start-dragging",
    "process:restart",     "updater:check",    "updater:download",
    "updater:install",
};

}  // namespace

// The script returns early when window.__ZENARIS__ already exists, so a second run does nothing.
// The object it defines is frozen, non-writable and non-configurable.
std::string seitenschnittstelle_skript(Kanal kanal) {
  std::string skript(kern_js);
  // "KANAL" appears once in the core script, and the replaced length 5 is exactly that marker.
  const auto stelle = skript.find("KANAL");
  // With WebKit, each call carries an id made of a per-page token, "-" and a counter. It waits
  // until the shell runs antwort_skript with that id, and a refused postMessage resolves as
  // {ok:false}. With HTTP, "befehl" calls go to /invoke and everything else goes to /_huelle.
  // updater:download waits for the event stream to open so its progress events are not lost. A
  // download promise resolves once the number of zn:update events given in the shell's reply has
  // arrived for its run.
  skript.replace(stelle, 5, kanal == Kanal::webkit ? webkit_js : http_js);
  return skript;
}

// Both lists must name the operation. A permission in the configuration for an operation the page
// object does not offer is refused, and so is an offered operation without a permission. Matching
// is exact and case-sensitive.
bool huellen_operation_erlaubt(const Konfiguration& konfig, std::string_view op) {
  return std::ranges::find(angeboten, op) != angeboten.end() &&
         std::ranges::find(konfig.berechtigungen, op) != konfig.berechtigungen.end();
}

// The page receives this text as `fehler`, and its call rejects with it.
std::string operation_verweigert(std::string_view op) {
  return "Operation nicht erlaubt: " + std::string(op);
}

// Accepts 1 to 64 characters from digits, ASCII letters and "-", the shape the WebKit transport's
// own ids have (for example "lx3k9a2bq7f-12").
bool aufruf_nummer_gueltig(std::string_view id) {
  return !id.empty() && id.size() <= 64 && std::ranges::all_of(id, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

namespace {

// A value as JSON text that is also a JavaScript expression; bytes that are not UTF-8
// become U+FFFD.
template <class J>
std::string js_wert(const J& wert) {
  // dump with indent -1 gives the value on one line, and non-ASCII characters stay unescaped. The
  // template lets both json and geordnet values pass through.
  return wert.dump(-1, ' ', false, J::error_handler_t::replace);
}

}  // namespace

std::string antwort_skript(std::string_view id, std::string_view text) {
  // The guard makes the script do nothing on a page without the interface. `text` goes in as a
  // JSON string, which the page parses again, so it must itself be JSON such as
  // {"ok":true,"wert":…}.
  return "window.__zenaris_antwort && window.__zenaris_antwort(" + js_wert(json(id)) + "," + js_wert(json(text)) + ");";
}

std::string ereignis_skript(std::string_view name, const geordnet& nutzlast) {
  // The page sends "zn:update" events to the download run named by payload.lauf. It sends every
  // other event to its listen handlers, each call caught so one failing handler does not stop the
  // rest.
  return "window.__zenaris_ereignis && window.__zenaris_ereignis(" + js_wert(json(name)) + "," + js_wert(nutzlast) +
         ");";
}

}  // namespace zn
