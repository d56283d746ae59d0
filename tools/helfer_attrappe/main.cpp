// zenaris-helfer-attrappe: plays the helper program "ZENARIS-Helfer" in tests. Started
// like the helper (optionally with "--test"), it keeps "zustand.json" in
// $LOCALAPPDATA/ZENARIS-Helfer fresh every 250 ms and ends once the file "stopp" appears
// there, writing a last state with "beendet": true. It ends by itself after two minutes
// so that a failed test leaves nothing running.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

void zustand_schreiben(const fs::path& ordner, bool test, long schlaege, bool beendet) {
  const fs::path tmp = ordner / "zustand.json.tmp";
  {
    std::ofstream f(tmp, std::ios::trunc);
    f << "{\"beendet\":" << (beendet ? "true" : "false") << ",\"pid\":" << ::getpid()
      << ",\"schlaege\":" << schlaege << ",\"test\":" << (test ? "true" : "false") << "}";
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
