// The second module of the page: login gate, bell, friends drawer and download card
// mount here; the frame hands its context over once.
let gestartet = false;

export function v2Start(kontext) {
  if (gestartet) return;
  gestartet = true;
  // The login gate's background state.
  kontext.ZUSTAND.tor = { cx: 0.5, cy: 0.42, radius: 0.26, push: 0.15, burst: 0, warp: 0, duality: 0.5, corona: 1.05, flare: 52, exposure: 0.95, fade: 0, speed: 0.9 };
  kontext.fenster.classList.add("v2-bereit");
}
