// People on the page (friends, requests, acquaintances, chat partners): the round
// picture with its initials and status outline, and the relative "last seen" time.
import { esc, tx, tag, ms, sicheresBild } from "./formate.js";

// The first two letters or digits of a name (any script), upper-cased; "?" without any.
export function initialen(name) {
  const zeichen = Array.from(String(name ?? "")).filter((z) => /[\p{L}\p{N}]/u.test(z));
  return zeichen.slice(0, 2).join("").toUpperCase() || "?";
}

// Outline of the picture: green in the game, blue in the launcher, none otherwise.
export function umriss(status) {
  return status === "spiel" ? " av-spiel" : status === "launcher" ? " av-launcher" : "";
}

// The picture of a person; `klasse` adds classes (size, outline).
export function bildHtml(person, klasse = "") {
  const quelle = sicheresBild(person && person.avatar);
  return (
    '<span class="av' + klasse + '" aria-hidden="true">' +
    (quelle ? '<img src="' + esc(quelle) + '" alt="">' : tx(initialen(person && person.name))) +
    "</span>"
  );
}

// "vor {m} min" under an hour, "vor {h} h" under a day, else day and month.
export function vorZeit(wert, jetzt = Date.now()) {
  const t = ms(wert);
  if (!t) return "";
  const s = Math.max(0, jetzt - t) / 1000;
  if (s < 3600) return "vor " + Math.max(1, Math.floor(s / 60)) + " min";
  if (s < 86400) return "vor " + Math.floor(s / 3600) + " h";
  return tag(t);
}

// Status line of a friend: [text, class].
export function freundStatus(f) {
  if (f.status === "spiel") return [f.char ? "Spielt " + f.char : "Im Spiel", "st-spiel"];
  if (f.status === "launcher") return ["Im Launcher", "st-launcher"];
  const z = vorZeit(f.zuletzt);
  return [z ? "zuletzt " + z : "offline", "st-aus"];
}

// A list of objects from the network (anything else gives an empty list).
export function objekte(wert) {
  return Array.isArray(wert) ? wert.filter((x) => x && typeof x === "object" && !Array.isArray(x)) : [];
}

// An id from the network as opaque text ("" for none).
export function kennung(wert) {
  return typeof wert === "string" || (typeof wert === "number" && Number.isFinite(wert)) ? String(wert) : "";
}
