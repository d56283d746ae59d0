// The page's second module: the login gate and, beside it, the parts that live in the
// sidebar and the title bar. The frame hands its context over once.
import { torBauen, torAuf, einsteigen, startEntscheidung } from "./tor.js";
import { vorabBauen } from "./vorab.js";
import { muenzknopfBauen } from "./muenzknopf.js";
import { schubBauen } from "./schub.js";

let gestartet = false;

// Entry hooks of the module's other parts (friends chip, bell, coin button, download
// card), by name; the gate calls those that are there.
const haken = {};

export function v2Start(kontext) {
  if (gestartet) return;
  gestartet = true;
  torBauen(kontext, haken);
  vorabBauen(kontext, haken);
  muenzknopfBauen(kontext, haken);
  schubBauen(kontext, haken);
  window.ZN_V2 = {
    tor: (seite = "anmelden", fluss = "anmelden") => torAuf(seite, fluss),
    hauptfenster: () => einsteigen(),
    freunde: () => haken.freundeOeffnen?.(),
    glocke: () => haken.glockeOeffnen?.(),
  };
  kontext.fenster.classList.add("v2-bereit");
  // Answers once the gate has decided (open, or the player enters): until then the frame
  // shows nothing that the gate could have to hide. What follows the entry runs on.
  return startEntscheidung().then(
    ({ danach }) => {
      danach.then(() => haken.vorabZeichnen?.()).catch((err) => console.error("[v2]", err));
    },
    (err) => console.error("[v2]", err),
  );
}
