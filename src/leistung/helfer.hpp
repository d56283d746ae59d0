// The helper program "ZENARIS-Helfer": a separate executable beside the game. The
// launcher starts it detached, writes its settings, asks it to stop through the file
// "stopp" and judges whether it runs from the age of its "zustand.json".
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "basis/json.hpp"
#include "laufzeit/befehle.hpp"
#include "plattform/plattform.hpp"

namespace zn {

// Whether the object holds the key with the value true; missing or not a bool is false.
bool ist_wahr(const json& objekt, const char* schluessel);

// "Programs/ZENARIS-Helfer/zenaris-helfer.exe" in LOCALAPPDATA; nothing while unset.
std::optional<std::filesystem::path> helfer_exe_pfad(plattform::Plattform& p);

// "ZENARIS-Helfer" in LOCALAPPDATA: "einstellungen.json", "zustand.json", "stopp".
std::optional<std::filesystem::path> helfer_ordner(plattform::Plattform& p);

// The file's content as JSON; nothing without a folder, a readable file or JSON in it.
std::optional<json> json_datei_lesen(const std::optional<std::filesystem::path>& ordner, const std::string& name);

// {einstellungen, installiert, laeuft, zustand}; repairs the settings on the way.
json helfer_status(plattform::Plattform& p);

Ergebnis<> helfer_starten(plattform::Plattform& p, bool test);
Ergebnis<> helfer_stoppen(plattform::Plattform& p);

struct HelferWunsch {
  bool boost = false;
  bool sprache = false;
  std::uint32_t taste = 0;
  std::uint32_t schwelle = 0;
  std::uint32_t nachhall = 0;
  bool mitspiel = false;
  std::optional<bool> gewaehlt;
};

// Writes the settings, each value brought into its range.
Ergebnis<> helfer_einstellen(plattform::Plattform& p, const HelferWunsch& w);

Ergebnis<Wert> befehl_helfer_status(const Argumente&, Umgebung&);
Ergebnis<Wert> befehl_helfer_starten(const Argumente&, Umgebung&);
Ergebnis<Wert> befehl_helfer_stoppen(const Argumente&, Umgebung&);
Ergebnis<Wert> befehl_helfer_einstellen(const Argumente&, Umgebung&);

}  // namespace zn
