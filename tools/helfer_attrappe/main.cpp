// zenaris-helfer-attrappe: plays the helper program "ZENARIS-Helfer" in tests. Started
// like the helper (optionally with "--test"), it keeps "zustand.json" in
// $LOCALAPPDATA/ZENARIS-Helfer fresh every 250 ms and ends once the file "stopp" appears
// there, writing a last state with "beendet": true. It ends by itself after two minutes
// so that a failed test leaves nothing running.
//
// What a test wants the helper to report beyond that (the game detected, boost active,
// a fixed voice level, a sentence of the helper) it puts into "attrappe.json" in the same
// folder: {"spiel", "boost", "pegel", "hinweis"}. Those values go into every state
// written after it; without a fixed "pegel" the voice level moves on every beat, as a
// voice would.
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

using json = nlohmann::json;

// The test's wishes from "attrappe.json"; an unreadable or foreign file counts as none.
json wuensche_lesen(const fs::path& ordner) {
  std::ifstream f(ordner / "attrappe.json");
  if (!f) return json::object();
  json w = json::parse(f, nullptr, false);
  return w.is_object() ? w : json::object();
}

void zustand_schreiben(const fs::path& ordner, bool test, long schlaege, bool beendet) {
  const json wunsch = wuensche_lesen(ordner);
  json z = {{"beendet", beendet}, {"pid", ::getpid()}, {"schlaege", schlaege}, {"test", test},
            {"spiel", false}, {"boost", false}, {"pegel", (schlaege * 17) % 101}};
  for (const char* k : {"spiel", "boost", "pegel", "hinweis"}) {
    if (wunsch.contains(k)) z[k] = wunsch[k];
  }
  const fs::path tmp = ordner / "zustand.json.tmp";
  {
    std::ofstream f(tmp, std::ios::trunc);
    f << z.dump();
  }
  std::error_code ec;
  fs::rename(tmp, ordner / "zustand.json", ec);
}

}  // namespace

int main(int argc, char** argv) {
  const char* lokal = std::getenv("LOCALAPPDATA");
  if (!lokal || !*lokal) return 2;
  const bool test = argc == 2 && std::string(argv[1]) == "--test";
  if (argc > 2 || (argc == 2 && !test)) return 2;
  const fs::path ordner = fs::path(lokal) / "ZENARIS-Helfer";
  std::error_code ec;
  fs::create_directories(ordner, ec);

  const auto ende = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  for (long schlag = 1; std::chrono::steady_clock::now() < ende; ++schlag) {
    if (fs::exists(ordner / "stopp", ec)) {
      zustand_schreiben(ordner, test, schlag, true);
      return 0;
    }
    zustand_schreiben(ordner, test, schlag, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return 0;
}
