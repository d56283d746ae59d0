// Whether the player has text that is not sent yet (the update waits for it): the
// focused field holds non-blank text and is no search field, or the ticket reply field,
// the chat message field or any text area is visible and holds non-blank text.
const sichtbar = (el) => !!el && el.getClientRects().length > 0 && getComputedStyle(el).visibility !== "hidden";
const KEIN_TEXT = new Set(["search", "checkbox", "radio", "button", "submit", "reset", "range", "color", "file", "hidden", "image"]);
const voll = (el) => typeof el.value === "string" && el.value.trim() !== "";

export function textUngesendet(doc = document) {
  const f = doc.activeElement;
  if (f && (f.tagName === "TEXTAREA" || (f.tagName === "INPUT" && !KEIN_TEXT.has(f.type))) && voll(f)) {
    const id = f.id || "";
    if (!id.includes("suche") && !id.includes("fr-q")) return true;
  }
  const felder = [doc.getElementById("tk-text"), doc.getElementById("v2-nachricht"), ...doc.querySelectorAll("textarea")];
  return felder.some((el) => el && sichtbar(el) && voll(el));
}
