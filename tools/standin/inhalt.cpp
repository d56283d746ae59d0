/*
 * Generates deterministic file content for packs from a seed and a plan, then derives digests,
 * compressed sizes, manifests and index JSON from it. bytes_erzeugen is the one generator: messen
 * streams its pieces into BLAKE3 and a zstd stream, datei_bytes collects them, and installieren
 * writes them to disk, so each consumer sees the same bytes for the same seed, pack name and
 * source number. erzeugen walks each pack's files and reuses the measurement of an earlier source
 * for duplicates. It then hashes a fingerprint and packs the manifest into one zstd frame.
 * plan_json and plan_lesen convert plans to and from JSON.
 */
#include "inhalt.hpp"

#include <blake3.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>

#include "basis/hex.hpp"

namespace zn::inhalt {

namespace fs = std::filesystem;

namespace {

// Size at which bytes_erzeugen hands a piece to the sink. A file of 3 MiB plus 10 bytes gives four
// calls: three of exactly 256 blocks and a last one of 10 bytes.
constexpr std::size_t stueck_groesse = 1u << 20;
// Generation unit: 2048 random bytes followed by the same 2048 bytes. The last block of a file is
// cut to what remains, so a 5000-byte file gets one full block and 904 bytes of a second.
constexpr std::size_t block = 4096;

// Advances the caller's state by a fixed step and returns a value mixed from it, so each value
// depends on how many were drawn before.
std::uint64_t splitmix(std::uint64_t& zustand) {
  std::uint64_t z = (zustand += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

std::uint64_t startwert(std::uint64_t saat, std::string_view pack, std::size_t nr) {
  // FNV-1a over the pack name, mixed with the seed and the file number.
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : pack) h = (h ^ c) * 0x100000001b3ull;
  // Seed, pack-name hash and scaled file number are XORed and passed through one splitmix step to
  // give the file's starting state, so packs with equal sizes but different names get different
  // bytes.
  std::uint64_t z = saat ^ h ^ (static_cast<std::uint64_t>(nr) * 0x9e3779b97f4a7c15ull);
  return splitmix(z);
}

// Returns the source whose content file `nr` carries: the first `gleich` pair naming `nr` whose
// source is in range, else `nr` itself. A pair such as (2, 99) in a 5-file pack is skipped,
// leaving file 2 its own source.
std::size_t quelle_von(const PackPlan& plan, std::size_t nr) {
  for (const auto& [datei, quelle] : plan.gleich) {
    if (datei == nr && quelle < plan.groessen.size()) return quelle;
  }
  return nr;
}

// Compresses and hashes one file's content as it is generated.
struct Messung {
  // Hex form of the full 32-byte BLAKE3 digest of the uncompressed content.
  std::string blake3;
  // Total compressed bytes, counted even when the frame itself is not kept.
  std::uint64_t gepackt = 0;
  // The complete zstd frame; stays empty under Blobs::nur_groesse.
  std::string zst;
};

// Streams the file's pieces once through both the hasher and a level-3 zstd context, so the
// content is never held whole unless blobs are kept.
Messung messen(std::uint64_t saat, const PackPlan& plan, std::size_t nr, Blobs blobs) {
  blake3_hasher h;
  blake3_hasher_init(&h);
  std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> z(ZSTD_createCCtx(), ZSTD_freeCCtx);
  ZSTD_CCtx_setParameter(z.get(), ZSTD_c_compressionLevel, 3);
  // Pledges the source file's size, which a duplicate shares; zstd writes it into the frame header
  // and rejects a stream of a different length.
  ZSTD_CCtx_setPledgedSrcSize(z.get(), plan.groessen.at(quelle_von(plan, nr)));
  Messung m;
  std::string aus(ZSTD_CStreamOutSize(), '\0');
  auto packen = [&](std::string_view stueck, ZSTD_EndDirective ende) {
    ZSTD_inBuffer ein{stueck.data(), stueck.size(), 0};
    // Drains output until the piece is consumed (continue) or zstd reports 0 bytes left to flush
    // (end); an error code stops the loop with what was written so far.
    for (;;) {
      ZSTD_outBuffer o{aus.data(), aus.size(), 0};
      const std::size_t rest = ZSTD_compressStream2(z.get(), &o, &ein, ende);
      m.gepackt += o.pos;
      if (blobs == Blobs::behalten) m.zst.append(aus.data(), o.pos);
      if (ZSTD_isError(rest)) break;
      if (ende == ZSTD_e_end ? rest == 0 : ein.pos == ein.size) break;
    }
  };
  bytes_erzeugen(saat, plan, nr, [&](std::string_view stueck) {
    blake3_hasher_update(&h, stueck.data(), stueck.size());
    packen(stueck, ZSTD_e_continue);
  });
  // An empty piece with e_end closes the frame; without it the frame would be incomplete and
  // `gepackt` too small. A zero-size file gets only this call.
  packen({}, ZSTD_e_end);
  std::uint8_t digest[BLAKE3_OUT_LEN];
  blake3_hasher_finalize(&h, digest, BLAKE3_OUT_LEN);
  m.blake3 = hex_klein(digest, BLAKE3_OUT_LEN);
  return m;
}

// Compresses the whole text in one call into a buffer of the bound size; a zstd error yields an
// empty string instead of a failure.
std::string zst_frame(std::string_view text) {
  std::string aus(ZSTD_compressBound(text.size()), '\0');
  const std::size_t n = ZSTD_compress(aus.data(), aus.size(), text.data(), text.size(), 3);
  aus.resize(ZSTD_isError(n) ? 0 : n);
  return aus;
}

}  // namespace

PackPlan pack_plan(std::string name, std::vector<std::uint64_t> groessen) {
  PackPlan p;
  p.name = std::move(name);
  p.groessen = std::move(groessen);
  return p;
}

// Explicit paths cover only indices below pfade.size(); with two given paths, file 9 becomes
// d1/datei-9.bin.
std::string datei_pfad(const PackPlan& plan, std::size_t nr) {
  if (nr < plan.pfade.size()) return plan.pfade[nr];
  std::string pfad = "d";
  pfad += std::to_string(nr % 8);
  pfad += "/datei-";
  pfad += std::to_string(nr);
  pfad += ".bin";
  return pfad;
}

// Every piece but the last is exactly stueck_groesse bytes; a zero-size file never calls the sink,
// so datei_bytes then returns an empty string.
void bytes_erzeugen(std::uint64_t saat, const PackPlan& plan, std::size_t nr,
                    const std::function<void(std::string_view)>& senke) {
  // A duplicate starts from its source's number, so it regenerates exactly the source's bytes.
  const std::size_t quelle = quelle_von(plan, nr);
  std::uint64_t zustand = startwert(saat, plan.name, quelle);
  const std::uint64_t groesse = plan.groessen.at(quelle);
  std::string stueck;
  stueck.reserve(stueck_groesse);
  std::uint64_t rest = groesse;
  while (rest > 0) {
    stueck.clear();
    while (stueck.size() < stueck_groesse && rest > 0) {
      // Half of each block is random, the other half repeats it: zstd halves the size.
      char b[block];
      // Fills 2048 bytes with 256 draws of 8 bytes, so each block takes 256 state steps even when
      // only part of it is used.
      for (std::size_t i = 0; i < block / 2; i += 8) {
        const std::uint64_t r = splitmix(zustand);
        std::memcpy(b + i, &r, 8);
      }
      std::memcpy(b + block / 2, b, block / 2);
      // Takes the minimum in 64 bits before narrowing, so a large remaining size is never
      // truncated.
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(block, rest));
      stueck.append(b, n);
      rest -= n;
    }
    senke(stueck);
  }
}

std::string datei_bytes(std::uint64_t saat, const PackPlan& plan, std::size_t nr) {
  std::string aus;
  bytes_erzeugen(saat, plan, nr, [&aus](std::string_view s) { aus.append(s); });
  return aus;
}

Inhalt erzeugen(const Plan& plan, Blobs blobs) {
  Inhalt inhalt;
  inhalt.plan = plan;
  for (const PackPlan& pp : plan.packs) {
    Pack pack;
    pack.plan = pp;
    std::vector<Messung> gemessen(pp.groessen.size());
    for (std::size_t i = 0; i < pp.groessen.size(); ++i) {
      const std::size_t quelle = quelle_von(pp, i);
      // A duplicate of an earlier file copies that measurement instead of compressing again; a
      // source at or after `i` has no entry yet and is measured afresh.
      if (quelle != i && quelle < i) {
        gemessen[i] = gemessen[quelle];
      } else {
        gemessen[i] = messen(plan.saat, pp, i, blobs);
      }
      // Size comes from the source entry, so a duplicate reports the source's size whatever its
      // own groessen entry says.
      Datei d{datei_pfad(pp, i), pp.groessen[quelle], gemessen[i].blake3, gemessen[i].gepackt, quelle};
      pack.groesse += d.groesse;
      pack.gepackt += d.gepackt;
      // Blobs are keyed by digest, so files with equal content share one entry and emplace keeps
      // the first.
      if (blobs == Blobs::behalten) inhalt.blobs.emplace(d.blake3, gemessen[i].zst);
      pack.dateien.push_back(std::move(d));
    }
    gemessen.clear();

    blake3_hasher h;
    blake3_hasher_init(&h);
    // The fingerprint covers name, version and one tab-separated line per file with the real
    // digest and size; the `digests` overrides below do not change it.
    const std::string kopf = pp.name + "\n" + std::to_string(pp.version) + "\n";
    blake3_hasher_update(&h, kopf.data(), kopf.size());
    for (const Datei& d : pack.dateien) {
      const std::string zeile = d.pfad + "\t" + d.blake3 + "\t" + std::to_string(d.groesse) + "\n";
      blake3_hasher_update(&h, zeile.data(), zeile.size());
    }
    std::uint8_t digest[BLAKE3_OUT_LEN];
    blake3_hasher_finalize(&h, digest, BLAKE3_OUT_LEN);
    // Only the first 16 digest bytes are used, giving 32 hex characters.
    pack.fingerabdruck = hex_klein(digest, 16);

    json dateien = json::array();
    for (std::size_t i = 0; i < pack.dateien.size(); ++i) {
      const Datei& d = pack.dateien[i];
      std::string digest = d.blake3;
      // The loop does not stop at a match, so the last pair for an index wins.
      for (const auto& [nr, text] : pp.digests) {
        if (nr == i) digest = text;
      }
      dateien.push_back({{"pfad", d.pfad}, {"blake3", digest}, {"groesse", d.groesse}, {"gepackt", d.gepackt}});
    }
    json manifest{{"pack", pp.manifest_pack.empty() ? pp.name : pp.manifest_pack},
                  {"version", pp.version},
                  {"fingerabdruck", pack.fingerabdruck},
                  {"dateien", std::move(dateien)},
                  {"geloescht", pp.geloescht}};
    // Zero means the key is left out, as PackPlan documents.
    if (pp.erstellt != 0) manifest["erstellt"] = pp.erstellt;
    pack.manifest_zst = zst_frame(manifest.dump());
    inhalt.packs.push_back(std::move(pack));
  }
  return inhalt;
}

Ergebnis<> installieren(const Plan& plan, const fs::path& wurzel, const fs::path& pakete) {
  for (const PackPlan& pp : plan.packs) {
    // Packages go under `pakete`, other packs under `wurzel`, each in a folder named after the
    // pack.
    const fs::path ordner = (pp.paket ? pakete : wurzel) / pp.name;
    for (std::size_t i = 0; i < pp.groessen.size(); ++i) {
      const fs::path ziel = ordner / datei_pfad(pp, i);
      std::error_code ec;
      fs::create_directories(ziel.parent_path(), ec);
      // Stops at the first failing file; files already written stay on disk.
      if (ec) return fehler(ziel.parent_path().string() + ": " + ec.message());
      std::ofstream aus(ziel, std::ios::binary | std::ios::trunc);
      if (!aus) return fehler(ziel.string() + ": nicht schreibbar");
      bytes_erzeugen(plan.saat, pp, i, [&aus](std::string_view s) {
        aus.write(s.data(), static_cast<std::streamsize>(s.size()));
      });
      if (!aus.flush()) return fehler(ziel.string() + ": Schreibfehler");
    }
  }
  return {};
}

// Totals sum every pack, packages included; the manifest name always uses the plan name, never
// manifest_pack.
json index_json(const Inhalt& inhalt, const std::string& basis) {
  json packs = json::array();
  json pakete = json::array();
  std::uint64_t groesse = 0;
  std::uint64_t gepackt = 0;
  for (const Pack& p : inhalt.packs) {
    json eintrag{{"pack", p.plan.name},
                 {"version", p.plan.version},
                 {"groesse", p.groesse},
                 {"gepackt", p.gepackt},
                 {"dateien", p.dateien.size()},
                 {"fingerabdruck", p.fingerabdruck},
                 {"manifest", p.plan.name + ".json.zst"}};
    groesse += p.groesse;
    gepackt += p.gepackt;
    if (p.plan.paket) {
      eintrag["art"] = "paket";
      pakete.push_back(std::move(eintrag));
    } else {
      packs.push_back(std::move(eintrag));
    }
  }
  return json{{"basis", basis}, {"bis", 0},          {"packs", std::move(packs)},
              {"groesse", groesse}, {"gepackt", gepackt}, {"pakete", std::move(pakete)},
              {"whitelist", true}};
}

json plan_json(const Plan& plan) {
  json packs = json::array();
  for (const PackPlan& p : plan.packs) {
    packs.push_back({{"name", p.name},
                     {"groessen", p.groessen},
                     {"paket", p.paket},
                     {"version", p.version},
                     {"erstellt", p.erstellt},
                     {"geloescht", p.geloescht},
                     {"manifest_pack", p.manifest_pack},
                     {"pfade", p.pfade},
                     {"gleich", p.gleich},
                     {"digests", p.digests}});
  }
  return json{{"saat", plan.saat}, {"packs", std::move(packs)}};
}

// Missing optional keys fall back to the PackPlan defaults. A missing `packs`, `name` or
// `groessen`, or a value of the wrong type, throws a json exception that becomes the error result.
Ergebnis<Plan> plan_lesen(const json& j) {
  try {
    Plan plan;
    plan.saat = j.value("saat", std::uint64_t{1});
    for (const json& p : j.at("packs")) {
      PackPlan pp;
      pp.name = p.at("name").get<std::string>();
      pp.groessen = p.at("groessen").get<std::vector<std::uint64_t>>();
      pp.paket = p.value("paket", false);
      pp.version = p.value("version", std::uint64_t{1});
      pp.erstellt = p.value("erstellt", std::uint64_t{0});
      pp.geloescht = p.value("geloescht", std::vector<std::string>{});
      pp.manifest_pack = p.value("manifest_pack", std::string{});
      pp.pfade = p.value("pfade", std::vector<std::string>{});
      pp.gleich = p.value("gleich", std::vector<std::pair<std::size_t, std::size_t>>{});
      pp.digests = p.value("digests", std::vector<std::pair<std::size_t, std::string>>{});
      plan.packs.push_back(std::move(pp));
    }
    return plan;
  } catch (const json::exception& e) {
    return fehler(e.what());
  }
}

}  // namespace zn::inhalt
