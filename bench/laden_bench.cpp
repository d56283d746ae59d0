// Speed and memory of the download phase, each measured side by side in one run:
//   1. peak resident memory of a whole run of `zenaris-vorab` over GB of content (5 by
//      default; the first argument changes it);
//   2. download of a generated set (96 blobs of about 1 MB) from the stand-in over
//      loopback: a whole run with 12 workers (download, unpack, BLAKE3, rename) against
//      `curl --parallel --parallel-max 12` fetching the same blobs from the same stand-in;
//   3. unpacking and verifying one large blob (`paket_entpacken`) against `zstd -d` of
//      the same blob, page cache warm.
//
//   build/bench/bench/zn_bench_laden [GB]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "basis/datei.hpp"
#include "basis/pool.hpp"
#include "inhalt.hpp"
#include "netz/http.hpp"
#include "plattform/plattform.hpp"
#include "vorab/formate.hpp"
#include "vorab_kern/entpacken.hpp"
#include "vorab_kern/laden.hpp"
#include "vorab_kern/lauf.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace zn;
using Uhr = std::chrono::steady_clock;

const std::string token(32, 's');
const fs::path wurzel = fs::temp_directory_path() / "zn-bench-laden";

double sekunden_seit(Uhr::time_point start) { return std::chrono::duration<double>(Uhr::now() - start).count(); }

// Runs a program and waits; answers its exit status and its peak resident memory in KiB.
std::pair<int, long> ausfuehren(std::vector<std::string> argv, const std::string& ausgabe = "/dev/null") {
  std::vector<char*> a;
  for (auto& s : argv) a.push_back(s.data());
  a.push_back(nullptr);
  posix_spawn_file_actions_t aktionen;
  posix_spawn_file_actions_init(&aktionen);
  posix_spawn_file_actions_addopen(&aktionen, 1, ausgabe.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  if (::posix_spawnp(&pid, a[0], &aktionen, nullptr, a.data(), environ) != 0) throw std::runtime_error(argv[0]);
  posix_spawn_file_actions_destroy(&aktionen);
  int status = 0;
  rusage nutzung{};
  ::wait4(pid, &status, 0, &nutzung);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, nutzung.ru_maxrss};
}

// The stand-in as a child process.
struct Standin {
  Standin() {
    int rohr[2];
    if (::pipe(rohr) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t aktionen;
    posix_spawn_file_actions_init(&aktionen);
    posix_spawn_file_actions_adddup2(&aktionen, rohr[1], 1);
    std::string programm = ZN_STANDIN_PFAD;
    char* argv[] = {programm.data(), const_cast<char*>("--port"), const_cast<char*>("0"), nullptr};
    if (::posix_spawn(&pid, argv[0], &aktionen, nullptr, argv, environ) != 0) throw std::runtime_error("standin");
    ::close(rohr[1]);
    FILE* aus = ::fdopen(rohr[0], "r");
    int port = 0;
    if (std::fscanf(aus, "bereit %d", &port) != 1) throw std::runtime_error("standin nicht bereit");
    std::fclose(aus);
    ursprung = "http://127.0.0.1:" + std::to_string(port);
  }
  ~Standin() {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
  void plan_setzen(const inhalt::Plan& plan) {
    netz::Client c;
    netz::Anfrage a;
    a.methode = "POST";
    a.url = ursprung + "/_steuerung/vorab";
    a.json_koerper(json{{"plan", inhalt::plan_json(plan)}});
    auto r = netz::senden(c, a);
    if (!r || r->status != 200) throw std::runtime_error("plan");
  }
  pid_t pid = -1;
  std::string ursprung;
};

Ergebnis<Index> index_holen(const std::string& ursprung) {
  netz::Client c;
  netz::Anfrage a;
  a.url = ursprung + "/api/oeffentlich/launcher/vorab";
  a.bearer = token;
  auto r = netz::senden(c, a);
  if (!r || r->status != 200) return fehler("index");
  return index_lesen(json::parse(r->koerper));
}

double lauf_zeit(const std::string& ursprung, const fs::path& ordner) {
  fs::remove_all(ordner);
  Pool pool(16);
  LaufKonfig konfig{.ziel = ordner / "Server" / "Assets",
                    .pakete = std::nullopt,
                    .stand_ordner = ordner / "vorab",
                    .einstellung = [] {
                      Einstellung e;
                      e.parallel = 12;
                      return e;
                    }(),
                    .tief = false,
                    .index_holen = [&] { return index_holen(ursprung); },
                    .melden = [](const VorabMeldung&) {},
                    .pause = std::make_shared<std::atomic<bool>>(false),
                    .plattform = plattform::system(),
                    .blockierend = pool};
  const auto start = Uhr::now();
  auto ende = vorab_kern_lauf(konfig);
  const double t = sekunden_seit(start);
  if (!ende || ende->phase != "fertig") throw std::runtime_error("lauf: " + (ende ? ende->phase : ende.error()));
  return t;
}

double curl_zeit(const std::vector<std::string>& urls, const fs::path& ordner) {
  fs::remove_all(ordner);
  fs::create_directories(ordner);
  std::ofstream konfig(ordner / "curl.cfg");
  for (std::size_t i = 0; i < urls.size(); ++i) {
    konfig << "url = \"" << urls[i] << "\"\noutput = \"" << (ordner / std::to_string(i)).string() << "\"\n";
  }
  konfig.close();
  const auto start = Uhr::now();
  const auto [rc, rss] = ausfuehren({"curl", "--parallel", "--parallel-max", "12", "-s", "--no-progress-meter", "-f", "-K",
                                     (ordner / "curl.cfg").string()});
  const double t = sekunden_seit(start);
  if (rc != 0) throw std::runtime_error("curl " + std::to_string(rc));
  return t;
}

void herunterladen_vergleichen(Standin& s) {
  inhalt::Plan plan{21, {inhalt::pack_plan("satz", std::vector<std::uint64_t>(96, 2'000'000))}};
  s.plan_setzen(plan);
  const auto beschrieben = inhalt::erzeugen(plan, inhalt::Blobs::nur_groesse);
  auto index = index_holen(s.ursprung);
  if (!index) throw std::runtime_error(index.error());
  std::vector<std::string> urls;
  std::uint64_t gepackt = 0;
  for (const auto& d : beschrieben.packs[0].dateien) {
    urls.push_back(index->basis + "/files/" + d.blake3.substr(0, 2) + "/" + d.blake3 + ".zst");
    gepackt += d.gepackt;
  }
  double bester_lauf = 1e9, bester_curl = 1e9;
  for (int runde = 0; runde < 3; ++runde) {
    const double c = curl_zeit(urls, wurzel / "curl");
    const double l = lauf_zeit(s.ursprung, wurzel / "lauf");
    std::printf("  round %d: run %.3f s, curl %.3f s\n", runde + 1, l, c);
    bester_curl = std::min(bester_curl, c);
    bester_lauf = std::min(bester_lauf, l);
  }
  std::printf("download of %zu blobs, %.1f MB compressed, 12 at a time (best of 3):\n", urls.size(), gepackt / 1e6);
  std::printf("  whole run (download, unpack, BLAKE3): %.3f s, %.0f MB/s\n", bester_lauf, gepackt / 1e6 / bester_lauf);
  std::printf("  curl --parallel-max 12 (download only): %.3f s, %.0f MB/s\n", bester_curl, gepackt / 1e6 / bester_curl);
  std::printf("  ratio (curl time / run time): %.2f x\n", bester_curl / bester_lauf);
  fs::remove_all(wurzel / "curl");
  fs::remove_all(wurzel / "lauf");
}

// `behalten`: the blob and its description stay in the bench folder and a later call
// takes them from there, so that a profile sees the unpacking and nothing else.
void entpacken_vergleichen(bool behalten = false) {
  inhalt::Plan plan{22, {inhalt::pack_plan("gross", {1'000'000'000})}};
  const fs::path blob = wurzel / "gross.zst";
  const fs::path beschreibung = wurzel / "gross.json";
  inhalt::Datei d;
  if (auto alt = datei_lesen(beschreibung); behalten && alt && fs::exists(blob)) {
    const json j = json::parse(*alt);
    d.blake3 = j["blake3"];
    d.groesse = j["groesse"];
    d.gepackt = j["gepackt"];
  } else {
    const auto beschrieben = inhalt::erzeugen(plan, inhalt::Blobs::behalten);
    d = beschrieben.packs[0].dateien[0];
    if (auto r = datei_schreiben(blob, beschrieben.blobs.at(d.blake3)); !r) throw std::runtime_error(r.error());
    const json j{{"blake3", d.blake3}, {"groesse", d.groesse}, {"gepackt", d.gepackt}};
    if (auto r = datei_schreiben(beschreibung, j.dump()); !r) throw std::runtime_error(r.error());
  }
  const fs::path teil = wurzel / "gross.zst.part";
  const std::vector<LadeZiel> ziele{{"gross", "gross.bin", wurzel / "gross.bin"}};
  double bester_eigen = 1e9, bester_zstd = 1e9;
  // Each side writes a new file into a settled page cache: the outputs of the round
  // before are removed and every dirty page is written back first, so that neither
  // side pays for the other's writeback.
  const auto ruhig = [&] {
    fs::remove(wurzel / "gross.bin");
    fs::remove(wurzel / "zstd.bin");
    ::sync();
  };
  for (int runde = 0; runde < 3; ++runde) {
    fs::remove(teil);
    fs::create_hard_link(blob, teil);  // unpacking deletes the part, not the blob
    ruhig();
    auto start = Uhr::now();
    auto r = paket_entpacken(ziele, teil, d.blake3, d.groesse);
    const double eigen = sekunden_seit(start);
    bester_eigen = std::min(bester_eigen, eigen);
    if (!r || *r != Entpackt::fertig) throw std::runtime_error("entpacken");
    ruhig();
    start = Uhr::now();
    const auto [rc, rss] = ausfuehren({"zstd", "-d", "-f", "-q", blob.string(), "-o", (wurzel / "zstd.bin").string()});
    const double zstd = sekunden_seit(start);
    bester_zstd = std::min(bester_zstd, zstd);
    std::printf("  round %d: paket_entpacken %.3f s, zstd -d %.3f s\n", runde + 1, eigen, zstd);
    if (rc != 0) throw std::runtime_error("zstd");
  }
  std::printf("unpack of one blob, %.0f MB -> %.0f MB (best of 3):\n", d.gepackt / 1e6, d.groesse / 1e6);
  std::printf("  paket_entpacken (zstd + BLAKE3 + write + rename): %.3f s, %.0f MB/s out\n", bester_eigen,
              d.groesse / 1e6 / bester_eigen);
  std::printf("  zstd -d (decode + write): %.3f s, %.0f MB/s out\n", bester_zstd, d.groesse / 1e6 / bester_zstd);
  std::printf("  ratio (zstd time / own time): %.2f x\n", bester_zstd / bester_eigen);
  if (!behalten) {
    fs::remove(blob);
    fs::remove(beschreibung);
  }
  fs::remove(wurzel / "gross.bin");
  fs::remove(wurzel / "zstd.bin");
}

void speicher_messen(Standin& s, double gb) {
  const std::size_t dateien = static_cast<std::size_t>(gb * 1e9 / 4'000'000);
  inhalt::Plan plan{23, {inhalt::pack_plan("fuenf", std::vector<std::uint64_t>(dateien, 4'000'000))}};
  s.plan_setzen(plan);
  const fs::path ordner = wurzel / "speicher";
  fs::remove_all(ordner);
  const auto start = Uhr::now();
  const auto [rc, rss] = ausfuehren({ZN_VORAB_PFAD, "--dienste", s.ursprung, "--token", token, "--ziel",
                                     (ordner / "Server" / "Assets").string(), "--stand", (ordner / "vorab").string(),
                                     "--parallel", "12", "--still"},
                                    (wurzel / "speicher.txt").string());
  const double t = sekunden_seit(start);
  if (rc != 0) throw std::runtime_error("zenaris-vorab " + std::to_string(rc));
  std::printf("whole run of %zu files, %.1f GB unpacked, 12 workers: %.1f s\n", dateien, dateien * 4e6 / 1e9, t);
  std::printf("  peak resident memory of zenaris-vorab: %.1f MiB\n", rss / 1024.0);
  fs::remove_all(ordner);
}

}  // namespace

int main(int argc, char** argv) {
  fs::create_directories(wurzel);
  // "entpacken": only the unpacking, for a profile of it without the other set-up.
  if (argc > 1 && std::string_view(argv[1]) == "entpacken") {
    entpacken_vergleichen(true);
    return 0;
  }
  const double gb = argc > 1 ? std::atof(argv[1]) : 5.0;
  Standin s;
  // First, while this process is still small: a child started by posix_spawn shares its
  // parent's memory until it executes, and its peak counts that too.
  speicher_messen(s, gb);
  herunterladen_vergleichen(s);
  entpacken_vergleichen();
  return 0;
}
