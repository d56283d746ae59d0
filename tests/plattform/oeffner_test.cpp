// The system's opener on Linux: xdg-open from PATH, whose failure must reach the
// commands that open addresses.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "acp/acp_hilfe.hpp"
#include "basis/datei.hpp"
#include "hilfe/hilfe.hpp"
#include "plattform/plattform.hpp"

namespace zn::test {
namespace {

// A folder holding an `xdg-open` script, put in front of PATH for the life of the object.
struct FalscherOeffner {
  explicit FalscherOeffner(const std::string& rumpf) {
    const auto skript = ordner / "xdg-open";
    datei_anlegen(skript, "#!/bin/sh\n" + rumpf + "\n");
    ::chmod(skript.c_str(), 0755);
  }
  TempOrdner ordner;
  Umgebungswert pfad{"PATH", ordner.pfad().string() + ":" + std::string(std::getenv("PATH"))};
};

TEST(Oeffner, MeldetDenStatusDesSystemoeffners) {
  {
    FalscherOeffner o("echo \"$1\" > \"$(dirname \"$0\")/geoeffnet.txt\"\nexit 0");
    const auto r = plattform::system().adresse_oeffnen("https://example.org/a b");
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(datei_lesen(o.ordner / "geoeffnet.txt").value_or(""), "https://example.org/a b\n");
  }
  {
    FalscherOeffner o("exit 4");
    const auto r = plattform::system().adresse_oeffnen("https://example.org/");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "xdg-open: beendet mit Status 4");
  }
  {
    FalscherOeffner o("kill -9 $$");
    const auto r = plattform::system().adresse_oeffnen("steam://store/1841660");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "xdg-open: beendet durch Signal 9");
  }
  {
    TempOrdner leer;
    Umgebungswert pfad("PATH", leer.pfad().string());
    const auto r = plattform::system().adresse_oeffnen("https://example.org/");
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().find("xdg-open: "), std::string::npos) << r.error();
  }
}

// An opener that keeps running (one that keeps the browser in the foreground) counts as
// opened after the wait. Neither it nor the watcher that waits for it keeps anything of
// the launcher: not a locked file (the single instance), not a descriptor without
// close-on-exec; only the standard streams on /dev/null and the watcher's pipes.
TEST(Oeffner, BleibenderOeffnerHaeltNichtsVomLauncher) {
  FalscherOeffner o("echo $$ > \"$(dirname \"$0\")/pid\"\nexec sleep 120");
  const auto sperrdatei = o.ordner / "sperre.lock";
  const int sperre = ::open(sperrdatei.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(sperre, 0);
  ASSERT_EQ(::flock(sperre, LOCK_EX | LOCK_NB), 0);
  const int erbbar = ::open((o.ordner / "offen.txt").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(erbbar, 0);

  const auto r = plattform::system().adresse_oeffnen("https://example.org/");
  EXPECT_TRUE(r.has_value()) << r.error();
  const pid_t oeffner = std::stoi(datei_lesen(o.ordner / "pid").value_or("0"));
  ASSERT_GT(oeffner, 0);
  const std::string stat = datei_lesen("/proc/" + std::to_string(oeffner) + "/stat").value_or("");
  const pid_t waechter = std::stoi(stat.substr(stat.rfind(')') + 4));
  for (const pid_t pid : {oeffner, waechter}) {
    const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
    int anzahl = 0;
    for (const auto& e : std::filesystem::directory_iterator(fds)) {
      const std::string ziel = std::filesystem::read_symlink(e.path()).string();
      EXPECT_TRUE(ziel == "/dev/null" || ziel.starts_with("pipe:")) << pid << ": " << ziel;
      ++anzahl;
    }
    EXPECT_GE(anzahl, 3) << pid;
  }

  // Once this process lets go of its lock, anyone can take it.
  ::close(sperre);
  ::close(erbbar);
  const int neu = ::open(sperrdatei.c_str(), O_RDWR | O_CLOEXEC);
  EXPECT_EQ(::flock(neu, LOCK_EX | LOCK_NB), 0);
  ::close(neu);
  ::kill(oeffner, SIGKILL);
}

// Through the bridge, whose opener is the real one: nothing is reported as opened and no
// sign-in is left pending when the opener fails.
TEST(Oeffner, BefehleMeldenDasScheitern) {
  FalscherOeffner o("exit 4");
  // A Steam client with the game, found through the XDG data folder.
  TempOrdner xdg;
  datei_anlegen(xdg / "Steam/steamapps/appmanifest_1841660.acf",
                "\"AppState\"\n{\n\t\"appid\"\t\t\"1841660\"\n\t\"name\"\t\t\"nanos world\"\n}\n");
  Umgebungswert daten_heim("XDG_DATA_HOME", xdg.pfad().string());
  Standin standin;
  Bruecke b(standin.ursprung());
  const std::string fehler = "xdg-open: beendet mit Status 4";

  Antwort a = b.aufrufen("oeffnen", {{"url", konfiguration_mit_diensten(konfiguration_standard(), standin.ursprung()).webseite + "/datenschutz"}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.fehler, fehler);

  a = b.aufrufen("nanos_store");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.fehler, fehler);

  a = b.aufrufen("spielen");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.fehler, "steam_start: " + fehler);

  a = b.aufrufen("anmelden_start");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.fehler, fehler);
  a = b.aufrufen("anmelden_warten");
  EXPECT_EQ(a.fehler, "keine_anmeldung");
}

}  // namespace
}  // namespace zn::test
