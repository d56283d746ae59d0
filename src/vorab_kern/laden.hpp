// The download workers: each takes jobs from the shared list, fetches the blob into its
// part file in ".zenaris-vorab" (resuming with Range), holds its rate under its limit,
// unpacks it into place and records the written files in the run's states.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>
#include <vector>

#include "basis/ergebnis.hpp"
#include "netz/http.hpp"
#include "vorab/formate.hpp"
#include "vorab_kern/typen.hpp"

namespace zn {

// The waits of the download phase. The defaults are the product's; tests shorten them.
struct LadeZeiten {
  std::chrono::milliseconds takt{500};              // supervision pass
  std::chrono::milliseconds platz_abstand{10'000};  // free-space check at most this often
  std::chrono::milliseconds speicher_abstand{20'000};  // state files at most this often
  std::chrono::milliseconds keine_antwort{1'000};   // x 2^min(n, 4): 2, 4, 8, 16, 16 s
  std::chrono::milliseconds zu_viele{3'000};        // after 429
  std::chrono::milliseconds anderer_status{2'000};  // after another unexpected status
  std::chrono::milliseconds abgebrochen{1'000};     // after a broken body
};

// The cells one download phase shares with its workers.
struct LadeZellen {
  std::mutex auftraege_sperre;
  std::vector<LadeAuftrag> auftraege;  // worked from the end
  std::atomic<std::uint64_t> geladen{0};
  std::atomic<std::uint64_t> fertig{0};
  std::atomic<std::uint64_t> gesperrt{0};
  std::mutex datei_sperre;
  std::string datei_aktuell;
  std::mutex fehler_sperre;
  std::optional<std::string> fehler_erst;  // the run's first error
  std::mutex basis_sperre;
  std::string basis_aktuell;  // download base; replaced after a refused download
};

// What one worker is given.
struct LadeKontext {
  std::shared_ptr<LadeZellen> zellen;
  std::shared_ptr<Staende> staende;
  std::shared_ptr<std::atomic<bool>> pause;
  netz::Client client;
  std::filesystem::path arbeitsordner;     // ".zenaris-vorab"
  std::optional<std::uint64_t> grenze;     // bytes per second for this worker; 0 = none
  std::function<Ergebnis<Index>()> index_holen;
  LadeZeiten zeiten;
  // Unpackings at the same time (each holds its buffers and the decoder's window); none:
  // no bound. Unpacking is CPU work: more at once than processors gains nothing.
  std::shared_ptr<std::counting_semaphore<64>> entpack_plaetze;
};

// One worker: runs jobs until the list is empty, the run is paused or an error is
// recorded. A paused job goes back to the end of the list.
void datei_laden(const LadeKontext& kontext);

// The part file of a blob in the work folder: "<blake3>.zst.part".
std::filesystem::path teil_pfad(const std::filesystem::path& arbeitsordner, const std::string& blake3);

// Takes `n` off `zaehler`, never below 0.
void abziehen(std::atomic<std::uint64_t>& zaehler, std::uint64_t n);

}  // namespace zn
