// Speed of the pre-download's checks on this machine:
//   - the deep verification of 2,000 files of 1 MB (2 GB, warm page cache) against
//     b3sum over the same files with the same number of threads;
//   - the inventory of 100,000 recorded files.
// The generated trees stay in <temp>/zn-bench-vorab and are reused by later runs.
//
//   build/bench/bench/zn_bench_vorab [--benchmark_filter=…]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "basis/datei.hpp"
#include "inhalt.hpp"
#include "vorab_kern/lauf.hpp"
#include "vorab_kern/pruefung.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace zn;

const fs::path wurzel = fs::temp_directory_path() / "zn-bench-vorab";
const unsigned threads = pruef_threads(std::thread::hardware_concurrency());

// ---------------------------------------------------------------------------------------
// The tree for the deep check: 2,000 files of 1,000,000 bytes in one pack.

struct Baum {
  std::vector<PruefEintrag> eintraege;
  std::vector<std::string> dateien;  // absolute paths
  std::uint64_t bytes = 0;
};

const Baum& tiefer_baum() {
  static const Baum baum = [] {
    inhalt::Plan plan{42, {inhalt::pack_plan("gross", std::vector<std::uint64_t>(2000, 1'000'000))}};
    const fs::path ordner = wurzel / "tief";
    const inhalt::Inhalt beschrieben = inhalt::erzeugen(plan, inhalt::Blobs::nur_groesse);
    if (!fs::exists(ordner / "fertig")) {
      fs::remove_all(ordner);
      if (auto r = inhalt::installieren(plan, ordner, ordner / "pakete"); !r) throw std::runtime_error(r.error());
      std::ofstream(ordner / "fertig") << "";
    }
    Baum b;
    PruefEintrag e;
    e.eintrag.pack = "gross";
    e.ordner = ordner / "gross";
    for (const auto& d : beschrieben.packs[0].dateien) {
      e.manifest.dateien.push_back({d.pfad, d.blake3, d.groesse, d.gepackt});
      b.dateien.push_back((e.ordner / d.pfad).string());
      b.bytes += d.groesse;
    }
    b.eintraege.push_back(std::move(e));
    return b;
  }();
  return baum;
}

void BM_TiefePruefung(benchmark::State& state) {
  const Baum& baum = tiefer_baum();
  std::atomic<bool> pause{false};
  (void)dateien_pruefen(baum.eintraege, {}, pause, [](const VorabMeldung&) {}, threads, true);  // warm cache
  for (auto _ : state) {
    const auto aus = dateien_pruefen(baum.eintraege, {}, pause, [](const VorabMeldung&) {}, threads, true);
    for (const auto& r : aus.ergebnisse) {
      if (!r.blake3) state.SkipWithError("Datei nicht bestätigt");
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * baum.bytes));
  state.counters["threads"] = threads;
}
BENCHMARK(BM_TiefePruefung)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Runs b3sum over `dateien` with `n` threads; false when it fails.
bool b3sum(const std::vector<std::string>& dateien, std::size_t von, std::size_t bis, unsigned n, bool mmap,
           pid_t& pid) {
  std::vector<std::string> argv{"/usr/bin/b3sum", "--num-threads", std::to_string(n), "--no-names"};
  if (!mmap) argv.push_back("--no-mmap");
  argv.insert(argv.end(), dateien.begin() + static_cast<std::ptrdiff_t>(von),
              dateien.begin() + static_cast<std::ptrdiff_t>(bis));
  std::vector<char*> a;
  for (auto& s : argv) a.push_back(s.data());
  a.push_back(nullptr);
  posix_spawn_file_actions_t aktionen;
  posix_spawn_file_actions_init(&aktionen);
  posix_spawn_file_actions_addopen(&aktionen, 1, "/dev/null", O_WRONLY, 0);
  const int rc = posix_spawn(&pid, a[0], &aktionen, nullptr, a.data(), environ);
  posix_spawn_file_actions_destroy(&aktionen);
  return rc == 0;
}

bool warten(pid_t pid) {
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// `prozesse` b3sum processes side by side, each over its share of the files with
// threads / prozesse threads.
bool b3sum_lauf(const Baum& baum, unsigned prozesse, bool mmap) {
  std::vector<pid_t> pids(prozesse);
  const std::size_t n = baum.dateien.size();
  bool ok = true;
  for (unsigned i = 0; i < prozesse; ++i) {
    ok = b3sum(baum.dateien, n * i / prozesse, n * (i + 1) / prozesse, threads / prozesse, mmap, pids[i]) && ok;
  }
  for (pid_t pid : pids) ok = warten(pid) && ok;
  return ok;
}

// b3sum with all threads over all files (its own parallelism inside each file), and
// one single-threaded b3sum per thread over a share of the files (the verification's
// way of working); each with b3sum's default memory mapping and with plain reads.
void BM_B3sum(benchmark::State& state) {
  const Baum& baum = tiefer_baum();
  const unsigned prozesse = static_cast<unsigned>(state.range(0));
  const bool mmap = state.range(1) != 0;
  if (!b3sum_lauf(baum, prozesse, mmap)) {  // warm cache
    state.SkipWithError("b3sum nicht ausführbar");
    return;
  }
  for (auto _ : state) {
    if (!b3sum_lauf(baum, prozesse, mmap)) state.SkipWithError("b3sum fehlgeschlagen");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * baum.bytes));
  state.counters["threads"] = threads;
}
BENCHMARK(BM_B3sum)
    ->ArgNames({"prozesse", "mmap"})
    ->ArgsProduct({{1, threads}, {1, 0}})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// ---------------------------------------------------------------------------------------
// The inventory: 100,000 recorded files in 10 entries of 100 folders each.

std::vector<PackEintrag>& bestand() {
  static std::vector<PackEintrag> eintraege = [] {
    const fs::path ordner = wurzel / "bestand";
    const bool fertig = fs::exists(ordner / "fertig");
    if (!fertig) fs::remove_all(ordner);
    std::vector<PackEintrag> liste;
    for (int p = 0; p < 10; ++p) {
      PackEintrag e;
      e.eintrag.pack = "pack-" + std::to_string(p);
      e.ordner = ordner / e.eintrag.pack;
      e.ueberspringen = true;
      for (int d = 0; d < 10'000; ++d) {
        const std::string pfad = "ordner-" + std::to_string(d % 100) + "/datei-" + std::to_string(d) + ".pak";
        const fs::path voll = e.ordner / pfad;
        if (!fertig) {
          fs::create_directories(voll.parent_path());
          std::ofstream(voll) << d;
        }
        const auto m = metadaten_lesen(voll);
        if (!m) throw std::runtime_error("fehlt: " + voll.string());
        e.stand.dateien[pfad] = {m->groesse, m->mtime, std::string(64, '0')};
      }
      liste.push_back(std::move(e));
    }
    std::ofstream(ordner / "fertig") << "";
    return liste;
  }();
  return eintraege;
}

void BM_Bestand(benchmark::State& state) {
  const auto& eintraege = bestand();
  std::atomic<bool> pause{false};
  for (auto _ : state) {
    const auto ok = vorhanden_erfassen(eintraege, {}, pause, [](const VorabMeldung&) {});
    for (bool b : ok) {
      if (!b) state.SkipWithError("Eintrag nicht bestätigt");
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 100'000));
}
BENCHMARK(BM_Bestand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
