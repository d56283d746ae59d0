// The page's second module: the login gate and, beside it, the parts that live in the
// sidebar and the title bar. The frame hands its context over once.
import { torBauen, torAuf, einsteigen, startEntscheidung } from "./tor.js";
import { schubBauen } from "./schub.js";

let gestartet = false;

// Entry hooks of the module's other parts (friends chip, bell, coin button, download
// card), by name; the gate calls those that are there.
const haken = {};

export function v2Start(kontext) {
  if (gestartet) return;
  gestartet = true;
  torBauen(kontext, haken);
  schubBauen(kontext, haken);
  window.ZN_V2 = {
    tor: (seite = "anmelden", fluss = "anmelden") => torAuf(seite, fluss),
    hauptfenster: () => einsteigen(),
    freunde: () => haken.freundeOeffnen?.(),
    glocke: () => haken.glockeOeffnen?.(),
  };
  kontext.fenster.classList.add("v2-bereit");
  // The decision may wait for the network; the page does not wait for it.
  startEntscheidung()
    .then(() => haken.vorabZeichnen?.())
    .catch((err) => console.error("[v2]", err));
}
