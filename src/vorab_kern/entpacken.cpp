#include "vorab_kern/entpacken.hpp"

#include <blake3.h>
#include <fcntl.h>
#include <unistd.h>
#include <zstd.h>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "basis/hex.hpp"
#include "basis/datei.hpp"
#include "vorab_kern/pruefung.hpp"

namespace zn {

namespace fs = std::filesystem;

bool ist_platte_voll(int nummer) {
#ifdef _WIN32
  // ERROR_HANDLE_DISK_FULL, ERROR_DISK_FULL, and the C runtime's ENOSPC.
  return nummer == 39 || nummer == 112 || nummer == 28;
#else
  return nummer == ENOSPC || nummer == EDQUOT;
#endif
}

namespace {

constexpr std::size_t puffer_groesse = 1u << 20;   // each decoded piece
constexpr std::size_t eingabe_groesse = 256u << 10; // compressed input read at a time
constexpr std::size_t kopier_puffer = 8192;

// An I/O failure with the system's number (0 when it has none, e.g. damaged zstd data).
struct IoFehler {
  int nummer = 0;
  std::string text;
};

IoFehler io_fehler(const fs::path& pfad, int nummer) { return {nummer, pfad.string() + ": " + systemfehler(nummer)}; }

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now; the system's number when closing reports an error (a late write error).
  int schliessen() {
    const int fd = fd_;
    fd_ = -1;
    return fd >= 0 && ::close(fd) != 0 ? errno : 0;
  }

 private:
  int fd_;
};

int alles_schreiben(int fd, const char* daten, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, daten, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    daten += w;
    n -= static_cast<std::size_t>(w);
  }
  return 0;
}

// Writes decoded pieces on a thread of its own while the next ones are decoded and
// hashed: a ring of three 1 MiB buffers, so that neither side waits for the other at
// every piece (writing into the page cache is the slower half; a short stall of the
// writer is absorbed by the buffers the decoder has already filled).
class Schreiber {
 public:
  static constexpr int ring = 3;

  explicit Schreiber(int fd) : fd_(fd) {
    for (auto& p : puffer_) p.reset(new char[puffer_groesse]);
    thread_ = std::thread([this] { laufen(); });
  }
  ~Schreiber() { beenden(); }
  Schreiber(const Schreiber&) = delete;
  Schreiber& operator=(const Schreiber&) = delete;

  // The buffer to decode into next; waits until the writer has given it back.
  char* frei() {
    std::unique_lock lock(sperre_);
    wecker_.wait(lock, [this] { return !belegt_[naechster_]; });
    return puffer_[naechster_].get();
  }
  // Hands the buffer from `frei` with `n` bytes to the writer.
  void abgeben(std::size_t n) {
    {
      std::lock_guard lock(sperre_);
      belegt_[naechster_] = true;
      laenge_[naechster_] = n;
      naechster_ = (naechster_ + 1) % ring;
    }
    wecker_.notify_all();
  }
  // Waits for every piece; answers the system's number of a write failure (0: none).
  int beenden() {
    {
      std::lock_guard lock(sperre_);
      ende_ = true;
    }
    wecker_.notify_all();
    if (thread_.joinable()) thread_.join();
    return fehler_;
  }
  int fehler() {
    std::lock_guard lock(sperre_);
    return fehler_;
  }

 private:
  void laufen() {
    int dran = 0;
    for (;;) {
      std::size_t n;
      bool weiter;
      {
        std::unique_lock lock(sperre_);
        wecker_.wait(lock, [&] { return belegt_[dran] || ende_; });
        if (!belegt_[dran]) return;
        n = laenge_[dran];
        weiter = fehler_ == 0;
      }
      const int e = weiter ? alles_schreiben(fd_, puffer_[dran].get(), n) : 0;
      {
        std::lock_guard lock(sperre_);
        if (e != 0 && fehler_ == 0) fehler_ = e;
        belegt_[dran] = false;
      }
      wecker_.notify_all();
      dran = (dran + 1) % ring;
    }
  }

  int fd_;
  std::unique_ptr<char[]> puffer_[ring];
  std::size_t laenge_[ring] = {};
  bool belegt_[ring] = {};
  int naechster_ = 0;
  bool ende_ = false;
  int fehler_ = 0;
  std::mutex sperre_;
  std::condition_variable wecker_;
  std::thread thread_;
};

// Decodes the zstd stream of `teil` into `tmp`, hashing what it writes, and stops once
// the output grows beyond `hoechstens` bytes. Answers the digest of the unpacked bytes.
std::expected<std::string, IoFehler> entpacken_nach(const fs::path& teil, const fs::path& tmp,
                                                    std::uint64_t hoechstens) {
  Fd ein(::open(teil.c_str(), O_RDONLY | O_CLOEXEC));
  if (ein.get() < 0) return std::unexpected(io_fehler(teil, errno));
  std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> z(ZSTD_createDCtx(), ZSTD_freeDCtx);
  if (!z) return std::unexpected(IoFehler{ENOMEM, "zstd: kein Speicher"});
  Fd aus(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (aus.get() < 0) return std::unexpected(io_fehler(tmp, errno));

  std::unique_ptr<char[]> eingabe(new char[eingabe_groesse]);
  Schreiber schreiber(aus.get());
  // Hashed here, while the decoded piece is still in this core's cache.
  blake3_vorbereiten();
  blake3_hasher hasher;
  blake3_hasher_init(&hasher);
  auto zstd_fehler = [](std::size_t r) { return IoFehler{0, std::string("zstd: ") + ZSTD_getErrorName(r)}; };
  std::size_t rest = 1;  // what the decoder still expects of the current frame; 0 between frames
  bool irgendwas = false;
  std::uint64_t geschrieben = 0;
  for (;;) {
    if (const int e = schreiber.fehler()) return std::unexpected(io_fehler(tmp, e));
    const ssize_t n = ::read(ein.get(), eingabe.get(), eingabe_groesse);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(io_fehler(teil, errno));
    }
    if (n == 0) break;
    irgendwas = true;
    ZSTD_inBuffer in{eingabe.get(), static_cast<std::size_t>(n), 0};
    // Decode until this input is used up and the decoder holds nothing back.
    for (;;) {
      char* ziel = schreiber.frei();
      ZSTD_outBuffer out{ziel, puffer_groesse, 0};
      const bool eingabe_leer = in.pos == in.size;
      const std::size_t r = ZSTD_decompressStream(z.get(), &out, &in);
      if (ZSTD_isError(r)) return std::unexpected(zstd_fehler(r));
      if (out.pos > 0) {
        rest = r;
        geschrieben += out.pos;
        if (geschrieben > hoechstens) {
          schreiber.beenden();
          return std::unexpected(IoFehler{0, "zstd: mehr Daten als angegeben"});
        }
        blake3_hasher_update(&hasher, ziel, out.pos);
        schreiber.abgeben(out.pos);
      } else if (!eingabe_leer) {
        rest = r;
      }
      if (in.pos == in.size && out.pos < out.size) break;
    }
  }
  if (const int e = schreiber.beenden()) return std::unexpected(io_fehler(tmp, e));
  if (!irgendwas || rest != 0) return std::unexpected(IoFehler{0, "zstd: unvollständige Daten"});
  if (const int e = aus.schliessen()) return std::unexpected(io_fehler(tmp, e));
  std::uint8_t d[BLAKE3_OUT_LEN];
  blake3_hasher_finalize(&hasher, d, BLAKE3_OUT_LEN);
  return hex_klein(d, BLAKE3_OUT_LEN);
}

// Copies `von` to `nach` (created, truncated) through an 8 KiB buffer; the system's
// number of the failure, 0 on success.
int kopieren(const fs::path& von, const fs::path& nach) {
  Fd ein(::open(von.c_str(), O_RDONLY | O_CLOEXEC));
  if (ein.get() < 0) return errno;
  Fd aus(::open(nach.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (aus.get() < 0) return errno;
  char puffer[kopier_puffer];
  for (;;) {
    const ssize_t n = ::read(ein.get(), puffer, sizeof puffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    if (const int e = alles_schreiben(aus.get(), puffer, static_cast<std::size_t>(n))) return e;
  }
  return aus.schliessen();
}

Ergebnis<> ordner_anlegen(const fs::path& datei) {
  std::error_code ec;
  fs::create_directories(datei.parent_path(), ec);
  if (ec) return fehler(datei.parent_path().string() + ": " + ec.message());
  return {};
}

}  // namespace

Ergebnis<Entpackt> paket_entpacken(const std::vector<LadeZiel>& ziele, const fs::path& teil,
                                   const std::string& blake3, std::uint64_t hoechstens) {
  if (ziele.empty()) return fehler("auftrag ohne ziel");
  const fs::path& erstes = ziele.front().ziel;
  if (auto r = ordner_anlegen(erstes); !r) return fehler(r.error());
  const fs::path tmp = erstes.string() + ".zenaris-tmp";

  auto digest = entpacken_nach(teil, tmp, hoechstens);
  if (!digest) {
    ::unlink(tmp.c_str());
    if (ist_platte_voll(digest.error().nummer)) return fehler("voll");
    // Unreadable content: downloaded again from the start.
    ::unlink(teil.c_str());
    return Entpackt::falsch;
  }
  if (*digest != blake3) {
    ::unlink(tmp.c_str());
    ::unlink(teil.c_str());
    return Entpackt::falsch;
  }
  ::unlink(erstes.c_str());
  if (::rename(tmp.c_str(), erstes.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return Entpackt::gesperrt;
  }
  for (std::size_t i = 1; i < ziele.size(); ++i) {
    // A copy onto the file itself would empty it.
    if (ziele[i].ziel.lexically_normal() == erstes.lexically_normal()) continue;
    if (auto r = ordner_anlegen(ziele[i].ziel); !r) return fehler(r.error());
    if (const int e = kopieren(erstes, ziele[i].ziel)) {
      if (ist_platte_voll(e)) return fehler("voll");
      return Entpackt::gesperrt;
    }
  }
  ::unlink(teil.c_str());
  return Entpackt::fertig;
}

}  // namespace zn
