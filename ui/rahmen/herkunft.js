// The deployment origins of this build (cmake/konfiguration.cmake), put in by the page
// build. Every address the page opens on a community or game host starts with one of
// them; a source module loaded without the build knows none.
/* global __ZN_HERKUNFT__ */
const gebaut = typeof __ZN_HERKUNFT__ === "object" && __ZN_HERKUNFT__ !== null ? __ZN_HERKUNFT__ : {};

const text = (wert) => (typeof wert === "string" ? wert.replace(/\/+$/, "") : "");

export const HERKUNFT = Object.freeze({
  webseite: text(gebaut.webseite),
  acp: text(gebaut.acp),
  sternwacht: text(gebaut.sternwacht),
  discordEinladung: text(gebaut.discord_einladung),
  discordWeb: text(gebaut.discord_web),
  steamStore: text(gebaut.steam_store),
  nanosWeb: text(gebaut.nanos_web),
});

// The host name of an origin ("zenaris.de"), or the empty text.
export function hostVon(ursprung) {
  try {
    return new URL(ursprung).host;
  } catch {
    return "";
  }
}
