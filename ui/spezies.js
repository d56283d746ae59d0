// The species of the setting. A character's `spezies` names its portrait
// "a/spezies/<wort>.webp"; the stand-in services' characters use the same words.
export const SPEZIES = [
  "mensch", "aurelianer", "drakonid", "kethari", "lumin", "morvani", "nyxar",
  "orsk", "pyrane", "sylvar", "talori", "veyl", "zerath",
];

// Display names of the species words.
export const SPEZIES_NAMEN = {
  mensch: "Mensch", aurelianer: "Aurelianer", drakonid: "Drakonid", kethari: "Kethari",
  lumin: "Lumin", morvani: "Morvani", nyxar: "Nyxar", orsk: "Orsk", pyrane: "Pyrane",
  sylvar: "Sylvar", talori: "Talori", veyl: "Veyl", zerath: "Zerath",
};
