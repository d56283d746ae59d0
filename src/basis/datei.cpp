/*
 * Wraps the POSIX open, read, write and rename calls in whole-file operations that answer an
 * Ergebnis. The error text is the path, made UTF-8 by pfad_text, followed by the system's reason.
 * Reads and writes loop until done and retry on EINTR.
 */
#include "basis/datei.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "basis/utf8.hpp"

namespace zn {

std::string pfad_text(const std::filesystem::path& pfad) { return utf8_ersetzt(pfad.string()); }

std::string systemfehler(int nummer) {
  char puffer[256];
  // GNU strerror_r returns the text, which may or may not live in the buffer.
  return ::strerror_r(nummer, puffer, sizeof puffer);
}

namespace {

std::string pfad_fehler(const std::filesystem::path& pfad, int nummer) {
  return pfad_text(pfad) + ": " + systemfehler(nummer);
}

Ergebnis<> alles_schreiben(int fd, std::string_view inhalt, const std::filesystem::path& pfad) {
  // write may accept only part of the buffer, so the rest is written until nothing remains; EINTR
  // retries the same call.
  while (!inhalt.empty()) {
    const ssize_t n = ::write(fd, inhalt.data(), inhalt.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fehler(pfad_fehler(pfad, errno));
    }
    inhalt.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

Ergebnis<std::string> datei_lesen(const std::filesystem::path& pfad) {
  const int fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fehler(pfad_fehler(pfad, errno));
  std::string inhalt;
  char puffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, puffer, sizeof puffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      // errno is saved first because close may overwrite it.
      const int e = errno;
      ::close(fd);
      return fehler(pfad_fehler(pfad, e));
    }
    if (n == 0) break;
    inhalt.append(puffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return inhalt;
}

Ergebnis<> datei_schreiben(const std::filesystem::path& pfad, std::string_view inhalt, Rechte rechte) {
  const bool privat = rechte == Rechte::nur_nutzer;
  // Mode 0600 applies only when the file is created; an existing file is narrowed by fchmod below.
  const int fd = ::open(pfad.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, privat ? 0600 : 0644);
  if (fd < 0) return fehler(pfad_fehler(pfad, errno));
  // An older file keeps its mode through O_CREAT: narrow it before anything is written.
  if (privat && ::fchmod(fd, 0600) != 0) {
    const int e = errno;
    ::close(fd);
    return fehler(pfad_fehler(pfad, e));
  }
  auto r = alles_schreiben(fd, inhalt, pfad);
  // A close failure is reported only when writing succeeded, so the first error wins.
  if (::close(fd) != 0 && r) return fehler(pfad_fehler(pfad, errno));
  return r;
}

Ergebnis<> atomar_schreiben(const std::filesystem::path& pfad, std::string_view inhalt,
                            Platte platte) {
  const std::filesystem::path tmp = pfad.string() + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fehler(pfad_fehler(tmp, errno));
  auto r = alles_schreiben(fd, inhalt, tmp);
  // fsync runs only after a complete write, and only with Platte::sichern.
  if (r && platte == Platte::sichern && ::fsync(fd) != 0) r = fehler(pfad_fehler(tmp, errno));
  if (::close(fd) != 0 && r) r = fehler(pfad_fehler(tmp, errno));
  // On any failure the incomplete temporary file is removed and the target is left untouched.
  if (!r) {
    ::unlink(tmp.c_str());
    return r;
  }
  // A failed rename leaves the complete temporary file in place; the target is untouched.
  if (::rename(tmp.c_str(), pfad.c_str()) != 0) return fehler(pfad_fehler(pfad, errno));
  return {};
}

bool ist_ordner(const std::filesystem::path& pfad) {
  std::error_code ec;
  // The error_code overload makes a path that cannot be inspected answer false instead of
  // throwing.
  return std::filesystem::is_directory(pfad, ec);
}

bool ist_datei(const std::filesystem::path& pfad) {
  std::error_code ec;
  return std::filesystem::is_regular_file(pfad, ec);
}

}  // namespace zn
