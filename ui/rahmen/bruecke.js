// The command bridge: every view reaches the native side through aufruf.

export function schnittstelle() {
  return typeof window !== "undefined" && window.__ZENARIS__ ? window.__ZENARIS__ : null;
}

export const imLauncher = () => schnittstelle() !== null;

export function aufruf(name, argumente = {}) {
  const s = schnittstelle();
  if (!s) return Promise.reject(new Error("Launcher-Schnittstelle fehlt: " + name + " ist nur im Launcher verfügbar"));
  return s.invoke(name, argumente);
}

// A request to the portal service; resolves with {status, daten}.
export function portal(methode, pfad, daten) {
  return aufruf("sternwacht", { methode, pfad, daten: daten === undefined ? null : daten });
}

// A portal or account answer counts as success only with status 200 and daten.ok not false.
export function antwortOk(antwort) {
  return !!antwort && antwort.status === 200 && !(antwort.daten && antwort.daten.ok === false);
}

export function fehlerText(fehler) {
  if (typeof fehler === "string") return fehler;
  if (fehler && typeof fehler.message === "string") return fehler.message;
  return String(fehler);
}

const gemeldet = new Set();

function istRauschen(nachricht) {
  return (
    nachricht.includes("ResizeObserver loop") ||
    nachricht === "Script error" ||
    nachricht === "Script error." ||
    nachricht.includes("not_logged_in") ||
    nachricht.includes("gedrosselt")
  );
}

// Sends one report per phase, type and message in this page life; noise is never sent.
export function fehlerMelden(phase, typ, fehler) {
  if (!imLauncher()) return;
  let nachricht = "";
  let stack = "";
  try {
    nachricht = (fehler && typeof fehler === "object" && "message" in fehler ? String(fehler.message) : String(fehler ?? "")).slice(0, 2000);
    stack = fehler && typeof fehler === "object" && fehler.stack ? String(fehler.stack).slice(0, 16000) : "";
  } catch {
    return;
  }
  const typText = String(typ ?? "") || "fehler";
  const schluessel = phase + "|" + typText + "|" + nachricht.slice(0, 200);
  if (!nachricht || istRauschen(nachricht) || gemeldet.has(schluessel)) return;
  gemeldet.add(schluessel);
  aufruf("bericht_fehler", {
    phase,
    typ: typText,
    nachricht,
    stack,
    sprache: navigator.language || "",
  }).catch(() => {});
}
