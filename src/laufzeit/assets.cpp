/*
 * Serves the embedded page files. A path is hashed with the generated seed and masked into the
 * slot table, and the slot's entry index is checked against the stored key. Entries are brotli
 * streams, each unpacked into a string of its recorded size. Content types come from the path's
 * extension.
 */
#include "laufzeit/assets.hpp"

#include "laufzeit/assets_hash.hpp"

#include <brotli/decode.h>

#include <array>
#include <utility>

namespace zn {

namespace assets_erzeugt {
extern const EingebetteteDatei eintraege[];
extern const std::size_t anzahl;
extern const std::uint64_t saat;
extern const std::size_t slot_maske;
extern const std::int16_t slots[];
}  // namespace assets_erzeugt

const EingebetteteDatei* asset_finden(std::string_view pfad) {
  using namespace assets_erzeugt;
  // The mask keeps the hash inside the slot table. A negative slot means no entry, and the key
  // comparison rejects paths that only share a slot with an asset.
  const auto index = slots[assets_hash(pfad, saat) & slot_maske];
  if (index < 0) return nullptr;
  const EingebetteteDatei& e = eintraege[index];
  return e.schluessel == pfad ? &e : nullptr;
}

std::span<const EingebetteteDatei> alle_assets() {
  return {assets_erzeugt::eintraege, assets_erzeugt::anzahl};
}

std::optional<std::string> asset_entpacken(const EingebetteteDatei& datei) {
  // The output is sized to the recorded unpacked size. A stream needing more room does not reach
  // success, and a shorter result fails the size comparison.
  std::string aus(datei.groesse, '\0');
  std::size_t groesse = aus.size();
  // A zero-length output buffer is fine for an empty asset; the decoder wants a pointer.
  static std::uint8_t leer = 0;
  auto* ziel = aus.empty() ? &leer : reinterpret_cast<std::uint8_t*>(aus.data());
  if (BrotliDecoderDecompress(datei.daten.size(), datei.daten.data(), &groesse, ziel) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      groesse != datei.groesse) {
    return std::nullopt;
  }
  return aus;
}

std::string_view inhaltstyp(std::string_view pfad) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> typen{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".woff2", "font/woff2"},
      {".webp", "image/webp"},
      {".txt", "text/plain; charset=utf-8"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".json", "application/json"},
      {".ico", "image/x-icon"},
      {".jpg", "image/jpeg"},
  }};
  // Only a dot after the last slash counts: "/a.b/c" has no extension, while "/x/y.css" gives
  // ".css". Matching is case-sensitive, so ".CSS" falls back to octet-stream.
  const auto punkt = pfad.rfind('.');
  const auto schraeg = pfad.rfind('/');
  if (punkt != std::string_view::npos && (schraeg == std::string_view::npos || punkt > schraeg)) {
    const auto endung = pfad.substr(punkt);
    for (const auto& [e, typ] : typen) {
      if (e == endung) return typ;
    }
  }
  return "application/octet-stream";
}

}  // namespace zn
