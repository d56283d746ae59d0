// The embedded asset table: every file of the page, one brotli stream each, looked up
// by request path through a perfect hash that the build tool generates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zn {

struct EingebetteteDatei {
  std::string_view schluessel;            // request path with a leading "/"
  std::span<const unsigned char> daten;   // one complete brotli stream
  std::size_t groesse;                    // unpacked size in bytes
};

// Exact lookup: hashes the path once, reads one slot, compares the key; allocates nothing.
const EingebetteteDatei* asset_finden(std::string_view pfad);

// All entries of the table, in key order.
std::span<const EingebetteteDatei> alle_assets();

// Decompresses one entry in full; nothing on a stream that does not decode.
std::optional<std::string> asset_entpacken(const EingebetteteDatei& datei);

// Content type for a path by its extension.
std::string_view inhaltstyp(std::string_view pfad);

}  // namespace zn
