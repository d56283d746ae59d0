// The corner at the top of the left column that holds the bell (friends drawer part) and
// the gear of the game-content settings (download part), bell first. Whichever part is
// mounted first creates it.
export function eckeHolen(fenster) {
  const spalte = fenster.querySelector(".spalte-links");
  if (!spalte) return null;
  let ecke = spalte.querySelector(".spalte-ecke");
  if (!ecke) {
    ecke = document.createElement("div");
    ecke.className = "spalte-ecke";
    spalte.insertBefore(ecke, spalte.firstChild);
  }
  return ecke;
}
