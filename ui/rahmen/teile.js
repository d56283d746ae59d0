// Shared page state and the operations the views offer each other. Each view module
// fills its entries of `teile` and `lader` when it is imported; the frame calls them
// only when they are there.

// Account state: acp null (starting), "bald", "offline", "ab" or "an". `runde` counts the
// switches to signed out: an answer to a question asked in an earlier round belongs to
// the last player and is dropped.
export const A = { acp: null, ich: null, steamBis: 0, steamUhr: null, runde: 0 };

// Server reachability: an null (unknown), true or false; connect from the status document.
export const SRV = { an: null, connect: "" };

// Operations of the views (spielZustand, schranke, stand, profilZeigen,
// statusHolen, newsZeigen, nanosPruefen, regelnLaden, onlineLaden, terminLaden,
// freundeStarten, freundeLaden, ticketsLaden, bewerbungLaden, kontoLaden,
// whitelistUebernehmen, bewerbungSchreibt, bewerbungPunktGesehen, startLaeuft, ...).
export const teile = {};

// Loader run by a click on a view's navigation button, by view name.
export const lader = {};

// Sets the server state and runs the server-change hook when it changed.
export function srvAnSetzen(an) {
  const alt = SRV.an;
  SRV.an = an;
  if (alt !== an) teil("serverWechsel", alt, an);
}

export function teil(name, ...argumente) {
  const f = teile[name];
  return typeof f === "function" ? f(...argumente) : undefined;
}
