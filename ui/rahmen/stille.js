// Still mode: the page holds still where motion costs more than it gives. It is on under
// reduced motion, and once the background scene froze as too slow for this machine:
// there the window is drawn in software and every repaint composites all of it, so a
// pulsing dot or a shimmer keeps a processor busy while the player only waits. In still
// mode the style sheets (root class "still") rest every endless animation on a picture
// that still shows the waiting and move bars without a transition, and running progress
// repaints at most once a second (a pre-download every 3 s). The class lives on the root element, so every bundle
// of the page reads the same state.

export const still = () => document.documentElement.classList.contains("still");

export function stillSetzen(an) {
  document.documentElement.classList.toggle("still", !!an);
}

// Puts the page into still mode once the scene's host says the scene froze ("gl-static").
export function stillBeiEingefroren(host) {
  if (!host) return;
  const pruefen = () => {
    if (!host.classList.contains("gl-static")) return false;
    stillSetzen(true);
    return true;
  };
  if (pruefen()) return;
  const beobachter = new MutationObserver(() => {
    if (pruefen()) beobachter.disconnect();
  });
  beobachter.observe(host, { attributes: true, attributeFilter: ["class"] });
}

// A painter for progress that arrives often: `jetzt` paints at once (and drops a pending
// paint), `bald` paints at once while the page moves and in still mode at most once per
// `abstand` ms, the latest state last; `nachholen` paints a pending one now.
export function drossel(malen, abstand = 1000) {
  let zuletzt = -Infinity;
  let uhr = 0;
  const jetzt = () => {
    clearTimeout(uhr);
    uhr = 0;
    zuletzt = Date.now();
    malen();
  };
  return {
    jetzt,
    bald() {
      if (!still()) return jetzt();
      if (uhr) return;
      // A clock set back does not hold the next paint for longer than the interval.
      const rest = Math.min(abstand, zuletzt + abstand - Date.now());
      if (rest <= 0) return jetzt();
      uhr = setTimeout(jetzt, rest);
    },
    nachholen() {
      if (uhr) jetzt();
    },
  };
}
