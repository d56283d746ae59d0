// The addresses the page opens, from the build's configuration: the page build fills
// these names from the same settings as the native side (tools/seite/bauen.mjs), so the
// demo opens the stand-in's pages and a deployment its own. Unbundled (tests that load
// the sources directly) they are empty and nothing is opened.
/* global ZN_WEBSEITE, ZN_DISCORD_EINLADUNG, ZN_STEAM_STORE */

const ursprung = (wert) => (typeof wert === "string" ? wert.replace(/\/+$/, "") : "");

export const WEBSEITE = ursprung(typeof ZN_WEBSEITE === "undefined" ? "" : ZN_WEBSEITE);
const EINLADUNG = ursprung(typeof ZN_DISCORD_EINLADUNG === "undefined" ? "" : ZN_DISCORD_EINLADUNG);
const STEAM = ursprung(typeof ZN_STEAM_STORE === "undefined" ? "" : ZN_STEAM_STORE);

// The community's Discord invitation, its web site, its privacy page and installer page.
export const DISCORD = EINLADUNG ? EINLADUNG + "/zenaris" : "";
export const DATENSCHUTZ = WEBSEITE ? WEBSEITE + "/datenschutz" : "";
export const STATUS_DOKUMENT = WEBSEITE ? WEBSEITE + "/api/status.json" : "";
export const STEAM_LADEN = STEAM ? STEAM + "/about/" : "";

// The installer page as the update's failure sentences name it: host and path, no scheme.
export const INSTALLER_SEITE = WEBSEITE.replace(/^[a-z]+:\/\//i, "") + "/launcher";
