// The origins of the build's configuration that the page opens addresses on (the page
// build fills them in): the Sternwacht host and Discord's web site.
/* global ZN_ORTE */
export const ORTE = typeof ZN_ORTE === "object" && ZN_ORTE ? ZN_ORTE : { sternwacht: "", discordWeb: "" };
