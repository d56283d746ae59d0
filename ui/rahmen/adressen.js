// The addresses the page opens, below the build's deployment origins (herkunft.js), so
// that the demo opens the stand-in's pages and a deployment its own. Unbundled (tests that
// load the sources directly) they are empty and nothing is opened.
import { HERKUNFT } from "./herkunft.js";
import { sichereUrl } from "./formate.js";

export const WEBSEITE = HERKUNFT.webseite;
const EINLADUNG = HERKUNFT.discordEinladung;
const STEAM = HERKUNFT.steamStore;

// The community's Discord invitation, its web site, its privacy page and installer page.
export const DISCORD = EINLADUNG ? EINLADUNG + "/zenaris" : "";
// The web site's front page: with its slash, as the launcher opens only addresses below an
// origin's root, never the bare origin.
export const STARTSEITE = WEBSEITE ? WEBSEITE + "/" : "";
export const DATENSCHUTZ = WEBSEITE ? WEBSEITE + "/datenschutz" : "";
export const STATUS_DOKUMENT = WEBSEITE ? WEBSEITE + "/api/status.json" : "";
export const STEAM_LADEN = STEAM ? STEAM + "/about/" : "";

// The installer page as the update's failure sentences name it: host and path, no scheme.
export const INSTALLER_SEITE = WEBSEITE.replace(/^[a-z]+:\/\//i, "") + "/launcher";

// An address from the network that the page offers to open (a link in the rule book, a
// date's page, an invitation): an https address, or one on this build's own origins, as
// the demo's stand-in answers over http on loopback. Anything else is no link ("").
// Whether it really opens, `oeffnen` decides.
const EIGENE = new Set(Object.values(HERKUNFT).filter(Boolean));

export function linkZiel(adresse) {
  const https = sichereUrl(adresse);
  if (https || typeof adresse !== "string") return https;
  try {
    const u = new URL(adresse);
    return EIGENE.has(u.origin) ? u.href : "";
  } catch {
    return "";
  }
}
