// Background state of each view (see the scene's state keys).
const Z = (cx, cy, radius, push, burst, warp, duality, corona, flare, exposure, fade, speed) => ({
  cx, cy, radius, push, burst, warp, duality, corona, flare, exposure, fade, speed,
});

export const ZUSTAND = {
  start: Z(0.5, 0.36, 0.24, 0, 0, 0, 0.35, 1, 38, 1, 0, 1),
  tickets: Z(0.88, 0.3, 0.3, 0.1, 0, 0, 0.2, 0.75, 150, 0.7, 0, 0.8),
  bewerbung: Z(0.9, 0.16, 0.2, 0.05, 0, 0, 0.6, 0.7, 120, 0.6, 0, 0.7),
  aufladen: Z(0.92, 0.2, 0.22, 0.06, 0, 0, 0.2, 0.9, 140, 0.8, 0, 0.8),
  konto: Z(0.86, 0.7, 0.26, 0.05, 0, 0, 0.4, 0.8, 110, 0.75, 0, 0.8),
  leistung: Z(0.9, 0.82, 0.22, 0.08, 0, 0, 0.5, 0.85, 130, 0.7, 0, 0.9),
  regeln: Z(0.9, 0.5, 0.36, 0.1, 0, 0, 0.3, 0.6, 200, 0.6, 0, 0.7),
  lore: Z(0.5, 0.08, 0.4, 0.2, 0, 0, 1, 1.1, 90, 0.9, 0, 1.1),
  server: Z(0.78, 0.48, 0.2, 0.3, 0, 0.12, 0.5, 1, 60, 0.9, 0, 2.2),
};

// Navigation entries, top to bottom: view name, label, whether it carries a dot.
export const NAVIGATION = [
  ["start", "Start", false],
  ["bewerbung", "Bewerbung", true],
  ["tickets", "Tickets", true],
  ["regeln", "Regelwerk", false],
  ["konto", "Konto", false],
  ["leistung", "Leistung", true],
  ["lore", "Lore", false],
  ["server", "Server", false],
  ["aufladen", "Aufladen", false],
];
