/*
 * Reads the pre-download records from JSON under strict rules and writes the state and settings
 * records back as compact JSON. dokument_lesen parses the text once with a callback that keeps a
 * stack of open objects and arrays, and it notes each (JSON pointer, key) pair that appears twice,
 * since the parsed value keeps only the last one. Each record reader wraps its value in a Knoten
 * that carries the pointer and that duplicate set, and calls felder to find its fields in object
 * or array form. It then fills a default-built struct field by field with the typed readers. The
 * first error stops the read and is returned unchanged.
 */
#include "vorab/formate.hpp"

#include <zstd.h>

#include <functional>
#include <memory>
#include <set>
#include <span>
#include <utility>

namespace zn {

namespace {

// Objects that held a key twice: (position of the object as a JSON pointer, key). The
// JSON value itself keeps only the last of such keys.
using Doppelt = std::set<std::pair<std::string, std::string>>;

// A value inside the document being read, with its position for the duplicate test.
struct Knoten {
  // Null only in the short-lived Knoten built by kind; each Knoten handed to a reader points at
  // the value it stands for.
  const json* wert;
  // JSON pointer of the value, "" for the root; it is compared with the pointers noted by
  // dokument_lesen.
  std::string zeiger;
  // Null when the value did not come from text (index_lesen), which turns the duplicate test off.
  const Doppelt* doppelt;

  // Escapes each token as a JSON pointer does, so the key "a/b" under "/x" becomes "/x/a~1b" and
  // cannot be taken for two levels.
  Knoten kind(std::string_view teil) const {
    std::string z = zeiger + "/";
    for (char c : teil) {
      if (c == '~') {
        z += "~0";
      } else if (c == '/') {
        z += "~1";
      } else {
        z += c;
      }
    }
    return {nullptr, std::move(z), doppelt};
  }
};

Knoten kind_an(const Knoten& k, std::string_view name, const json& wert) {
  Knoten aus = k.kind(name);
  aus.wert = &wert;
  return aus;
}

// Array elements use their index as the token, e.g. element 2 of "/packs" is "/packs/2".
Knoten kind_an(const Knoten& k, std::size_t i, const json& wert) {
  Knoten aus = k.kind(std::to_string(i));
  aus.wert = &wert;
  return aus;
}

struct Dokument {
  json wert;
  Doppelt doppelt;
};

// Reads exactly one JSON value and notes every key that an object holds twice.
Ergebnis<Dokument> dokument_lesen(std::string_view text) {
  // One open object or array: its pointer, the key last read (objects) or the next element index
  // (arrays), and the keys met so far in it.
  struct Rahmen {
    bool objekt;
    std::string zeiger;
    std::string schluessel;
    std::size_t naechster = 0;
    std::set<std::string> gesehen;
  };
  std::vector<Rahmen> stapel;
  Dokument dok;
  // Pointer of the container about to open. Inside an array it takes the next index and advances
  // it. Inside an object it uses the key just read.
  auto kind_zeiger = [&stapel]() -> std::string {
    if (stapel.empty()) return "";
    Rahmen& r = stapel.back();
    if (!r.objekt) return r.zeiger + "/" + std::to_string(r.naechster++);
    return Knoten{nullptr, r.zeiger, nullptr}.kind(r.schluessel).zeiger;
  };
  // Always returns true, so the callback only watches and never drops a value from the result.
  const json::parser_callback_t beobachten = [&](int, json::parse_event_t ereignis, json& gelesen) {
    switch (ereignis) {
      case json::parse_event_t::object_start:
      case json::parse_event_t::array_start: {
        std::string z = kind_zeiger();
        stapel.push_back({ereignis == json::parse_event_t::object_start, std::move(z), {}, 0, {}});
        break;
      }
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        if (!stapel.empty()) stapel.pop_back();
        break;
      // A key seen twice in the same object is noted with that object's pointer, e.g.
      // {"a":{"b":1,"b":2}} notes ("/a","b").
      case json::parse_event_t::key:
        if (!stapel.empty() && gelesen.is_string()) {
          Rahmen& r = stapel.back();
          r.schluessel = gelesen.get<std::string>();
          if (!r.gesehen.insert(r.schluessel).second) dok.doppelt.emplace(r.zeiger, r.schluessel);
        }
        break;
      case json::parse_event_t::value:
        if (!stapel.empty() && !stapel.back().objekt) ++stapel.back().naechster;
        break;
    }
    return true;
  };
  // Deeper than the launcher reads anything from the network: refused before parsing,
  // since copying or writing such a value would recurse once per level.
  if (json_tiefe(text) > json_hoechste_tiefe) return fehler(json_lesen(text).error());
  dok.wert = json::parse(text, beobachten, /*allow_exceptions=*/false);
  if (dok.wert.is_discarded()) {
    auto grund = json_lesen(text);  // the reader's own description of the fault
    // Falls back to a fixed text in case that second read does not fail.
    return fehler(grund ? std::string("ungültiges JSON") : grund.error());
  }
  return dok;
}

std::string typfehler(const json& wert, std::string_view erwartet) {
  return "invalid type: " + json_art(wert) + ", expected " + std::string(erwartet);
}

Ergebnis<std::string> text(const Knoten& k) {
  if (!k.wert->is_string()) return fehler(typfehler(*k.wert, "a string"));
  return k.wert->get<std::string>();
}

// Only JSON integers pass: unsigned ones directly and signed ones when not negative. -1 gives
// "invalid value: integer `-1`, expected u64", and 1.5 or "1" give a type error.
Ergebnis<std::uint64_t> zahl(const Knoten& k) {
  const json& w = *k.wert;
  if (w.is_number_unsigned()) return w.get<std::uint64_t>();
  if (w.is_number_integer()) {
    const auto n = w.get<std::int64_t>();
    if (n < 0) return fehler("invalid value: integer `" + w.dump() + "`, expected u64");
    return static_cast<std::uint64_t>(n);
  }
  return fehler(typfehler(w, "u64"));
}

// JSON null becomes unset; any other value must pass the plain reader, whose error is passed on.
// text_opt and wahr_opt follow the same rule.
Ergebnis<std::optional<std::uint64_t>> zahl_opt(const Knoten& k) {
  if (k.wert->is_null()) return std::nullopt;
  auto z = zahl(k);
  if (!z) return fehler(z.error());
  return *z;
}

Ergebnis<std::optional<std::string>> text_opt(const Knoten& k) {
  if (k.wert->is_null()) return std::nullopt;
  auto t = text(k);
  if (!t) return fehler(t.error());
  return *t;
}

Ergebnis<std::optional<bool>> wahr_opt(const Knoten& k) {
  if (k.wert->is_null()) return std::nullopt;
  if (!k.wert->is_boolean()) return fehler(typfehler(*k.wert, "a boolean"));
  return k.wert->get<bool>();
}

// Reads the elements in order, each with its pointer extended by its index, and stops at the first
// element that fails.
template <class T>
Ergebnis<std::vector<T>> liste(const Knoten& k, const std::function<Ergebnis<T>(const Knoten&)>& element) {
  if (!k.wert->is_array()) return fehler(typfehler(*k.wert, "a sequence"));
  std::vector<T> aus;
  aus.reserve(k.wert->size());
  for (std::size_t i = 0; i < k.wert->size(); ++i) {
    auto e = element(kind_an(k, i, (*k.wert)[i]));
    if (!e) return fehler(e.error());
    aus.push_back(std::move(*e));
  }
  return aus;
}

// One field of a record: its key and whether it may be left out in either form.
struct Feld {
  std::string_view name;
  bool fehlt_im_objekt_erlaubt;  // optional or default
  bool fehlt_im_feld_erlaubt;    // default only (the array form may stop before it)
};

// pflicht is required in both forms. vorgabe may be absent anywhere and keeps the struct's
// default. optional_feld may be absent only from an object, so an array must still reach it.
constexpr Feld pflicht(std::string_view n) { return {n, false, false}; }
constexpr Feld vorgabe(std::string_view n) { return {n, true, true}; }
constexpr Feld optional_feld(std::string_view n) { return {n, true, false}; }

// Finds the fields of a record in either form; an absent field gives an empty slot.
Ergebnis<std::vector<std::optional<Knoten>>> felder(const Knoten& k, std::string_view struktur,
                                                    std::span<const Feld> liste_der_felder) {
  // Text for length errors, e.g. "struct PackIndex with 8 elements".
  const std::string erwartet = "struct " + std::string(struktur) + " with " +
                               std::to_string(liste_der_felder.size()) +
                               (liste_der_felder.size() == 1 ? " element" : " elements");
  std::vector<std::optional<Knoten>> aus(liste_der_felder.size());
  const json& w = *k.wert;
  if (w.is_object()) {
    // Only the record's own fields are tested for duplicates, so a repeated unknown key passes. A
    // duplicate is reported before any missing field.
    for (const Feld& f : liste_der_felder) {
      if (k.doppelt && k.doppelt->contains({k.zeiger, std::string(f.name)})) {
        return fehler("duplicate field `" + std::string(f.name) + "`");
      }
    }
    for (std::size_t i = 0; i < liste_der_felder.size(); ++i) {
      const Feld& f = liste_der_felder[i];
      // Keys not named in the list are never looked at.
      if (auto it = w.find(f.name); it != w.end()) {
        aus[i] = kind_an(k, f.name, *it);
      } else if (!f.fehlt_im_objekt_erlaubt) {
        return fehler("missing field `" + std::string(f.name) + "`");
      }
    }
    return aus;
  }
  if (w.is_array()) {
    // Example for PackIndex (8 fields, only "art" has a default): 7 elements leave art empty,
    // while 6 or 9 fail with "invalid length 6 (or 9), expected struct PackIndex with 8 elements".
    if (w.size() > liste_der_felder.size()) {
      return fehler("invalid length " + std::to_string(w.size()) + ", expected " + erwartet);
    }
    for (std::size_t i = 0; i < liste_der_felder.size(); ++i) {
      if (i < w.size()) {
        aus[i] = kind_an(k, i, w[i]);
      } else if (!liste_der_felder[i].fehlt_im_feld_erlaubt) {
        return fehler("invalid length " + std::to_string(w.size()) + ", expected " + erwartet);
      }
    }
    return aus;
  }
  // A string, number, boolean or null where a record is expected gives a type error that names the
  // struct.
  return fehler(typfehler(w, "struct " + std::string(struktur)));
}

// Reads a present field into `ziel`; an absent one leaves the default in place.
template <class T, class Leser>
Ergebnis<> feld(const std::optional<Knoten>& k, T& ziel, Leser leser) {
  if (!k) return {};
  auto w = leser(*k);
  if (!w) return fehler(w.error());
  ziel = std::move(*w);
  return {};
}

// Returns the field's error from the enclosing reader; the do-while(0) lets the macro stand as one
// statement.
#define ZN_FELD(slot, ziel, leser)                              \
  do {                                                          \
    if (auto r = feld((slot), (ziel), (leser)); !r) return fehler(r.error()); \
  } while (0)

// Only art may be absent, and then it stays empty rather than "paket".
Ergebnis<PackIndex> packindex_lesen(const Knoten& k) {
  static constexpr Feld f[] = {pflicht("pack"),    pflicht("version"),       pflicht("groesse"),
                               pflicht("gepackt"), pflicht("dateien"),       pflicht("fingerabdruck"),
                               pflicht("manifest"), vorgabe("art")};
  auto s = felder(k, "PackIndex", f);
  if (!s) return fehler(s.error());
  PackIndex p;
  ZN_FELD((*s)[0], p.pack, text);
  ZN_FELD((*s)[1], p.version, zahl);
  ZN_FELD((*s)[2], p.groesse, zahl);
  ZN_FELD((*s)[3], p.gepackt, zahl);
  ZN_FELD((*s)[4], p.dateien, zahl);
  ZN_FELD((*s)[5], p.fingerabdruck, text);
  ZN_FELD((*s)[6], p.manifest, text);
  ZN_FELD((*s)[7], p.art, text);
  return p;
}

Ergebnis<Index> index_knoten_lesen(const Knoten& k) {
  static constexpr Feld f[] = {pflicht("basis"),   pflicht("bis"),    pflicht("packs"),
                               vorgabe("groesse"), vorgabe("gepackt"), vorgabe("pakete"),
                               vorgabe("whitelist")};
  auto s = felder(k, "Index", f);
  if (!s) return fehler(s.error());
  // liste takes a std::function, so the reader is wrapped once here and shared by packs and
  // pakete.
  const std::function<Ergebnis<PackIndex>(const Knoten&)> eintrag = packindex_lesen;
  auto eintraege = [&eintrag](const Knoten& n) { return liste(n, eintrag); };
  Index i;
  ZN_FELD((*s)[0], i.basis, text);
  ZN_FELD((*s)[1], i.bis, zahl);
  ZN_FELD((*s)[2], i.packs, eintraege);
  ZN_FELD((*s)[3], i.groesse, zahl);
  ZN_FELD((*s)[4], i.gepackt, zahl);
  ZN_FELD((*s)[5], i.pakete, eintraege);
  // true, false or null; null and absence both leave whitelist unset.
  ZN_FELD((*s)[6], i.whitelist, wahr_opt);
  return i;
}

Ergebnis<MDatei> mdatei_lesen(const Knoten& k) {
  static constexpr Feld f[] = {pflicht("pfad"), pflicht("blake3"), pflicht("groesse"), pflicht("gepackt")};
  auto s = felder(k, "MDatei", f);
  if (!s) return fehler(s.error());
  MDatei d;
  ZN_FELD((*s)[0], d.pfad, text);
  ZN_FELD((*s)[1], d.blake3, text);
  ZN_FELD((*s)[2], d.groesse, zahl);
  ZN_FELD((*s)[3], d.gepackt, zahl);
  return d;
}

// geloescht defaults to an empty list and erstellt to 0 when absent.
Ergebnis<Manifest> manifest_knoten_lesen(const Knoten& k) {
  static constexpr Feld f[] = {pflicht("pack"),    pflicht("version"),   pflicht("fingerabdruck"),
                               pflicht("dateien"), vorgabe("geloescht"), vorgabe("erstellt")};
  auto s = felder(k, "Manifest", f);
  if (!s) return fehler(s.error());
  const std::function<Ergebnis<MDatei>(const Knoten&)> datei = mdatei_lesen;
  const std::function<Ergebnis<std::string>(const Knoten&)> pfad = text;
  Manifest m;
  ZN_FELD((*s)[0], m.pack, text);
  ZN_FELD((*s)[1], m.version, zahl);
  ZN_FELD((*s)[2], m.fingerabdruck, text);
  ZN_FELD((*s)[3], m.dateien, [&datei](const Knoten& n) { return liste(n, datei); });
  ZN_FELD((*s)[4], m.geloescht, [&pfad](const Knoten& n) { return liste(n, pfad); });
  ZN_FELD((*s)[5], m.erstellt, zahl);
  return m;
}

// One value of a state file's `dateien`: [size, time, digest].
Ergebnis<StandDatei> stand_datei_lesen(const Knoten& k) {
  const json& w = *k.wert;
  if (!w.is_array()) return fehler(typfehler(w, "a tuple of size 3"));
  // Exactly three elements; unlike records, this form has no shorter variant.
  if (w.size() != 3) return fehler("invalid length " + std::to_string(w.size()) + ", expected a tuple of size 3");
  StandDatei d;
  ZN_FELD(std::optional<Knoten>(kind_an(k, 0, w[0])), d.groesse, zahl);
  ZN_FELD(std::optional<Knoten>(kind_an(k, 1, w[1])), d.mtime, zahl);
  ZN_FELD(std::optional<Knoten>(kind_an(k, 2, w[2])), d.blake3, text);
  return d;
}

// Each path key becomes one map entry, with the escaped path as its pointer token; the first
// failing entry stops the read.
Ergebnis<std::map<std::string, StandDatei>> stand_dateien_lesen(const Knoten& k) {
  const json& w = *k.wert;
  if (!w.is_object()) return fehler(typfehler(w, "a map"));
  std::map<std::string, StandDatei> aus;
  for (auto it = w.begin(); it != w.end(); ++it) {
    auto d = stand_datei_lesen(kind_an(k, it.key(), it.value()));
    if (!d) return fehler(d.error());
    aus.emplace(it.key(), std::move(*d));
  }
  return aus;
}

Ergebnis<Stand> stand_knoten_lesen(const Knoten& k) {
  static constexpr Feld f[] = {pflicht("version"), pflicht("fingerabdruck"), pflicht("dateien")};
  auto s = felder(k, "Stand", f);
  if (!s) return fehler(s.error());
  Stand st;
  ZN_FELD((*s)[0], st.version, zahl);
  ZN_FELD((*s)[1], st.fingerabdruck, text);
  ZN_FELD((*s)[2], st.dateien, stand_dateien_lesen);
  return st;
}

// {} gives all four fields unset. The array ["/x"] fails as too short, because parallel has no
// default in the array form.
Ergebnis<Einstellung> einstellung_knoten_lesen(const Knoten& k) {
  static constexpr Feld f[] = {optional_feld("ort"), optional_feld("parallel"), optional_feld("grenze_mb"),
                               vorgabe("auto")};
  auto s = felder(k, "Einstellung", f);
  if (!s) return fehler(s.error());
  Einstellung e;
  ZN_FELD((*s)[0], e.ort, text_opt);
  ZN_FELD((*s)[1], e.parallel, zahl_opt);
  ZN_FELD((*s)[2], e.grenze_mb, zahl_opt);
  ZN_FELD((*s)[3], e.automatisch, wahr_opt);
  return e;
}

#undef ZN_FELD

template <class T>
Ergebnis<T> aus_text(std::string_view text, Ergebnis<T> (*leser)(const Knoten&)) {
  auto dok = dokument_lesen(text);
  if (!dok) return fehler(dok.error());
  return leser(Knoten{&dok->wert, "", &dok->doppelt});
}

// A JSON string as text; bytes that are not UTF-8 become U+FFFD.
std::string json_text(const std::string& s) {
  // Indent -1 gives compact output; with ASCII escaping off, valid UTF-8 is written as raw bytes,
  // while quotes and control characters are still escaped.
  return json(s).dump(-1, ' ', false, json::error_handler_t::replace);
}

template <class T>
std::string zahl_oder_null(const std::optional<T>& w) {
  if (!w) return "null";
  if constexpr (std::is_same_v<T, bool>) {
    return *w ? "true" : "false";
  } else {
    return std::to_string(*w);
  }
}

}  // namespace

// Without a duplicate set, repeated keys are not reported here; the parsed value already holds
// only the last of them.
Ergebnis<Index> index_lesen(const json& wert) { return index_knoten_lesen(Knoten{&wert, "", nullptr}); }

Ergebnis<Index> index_text_lesen(std::string_view text) { return aus_text(text, index_knoten_lesen); }

Ergebnis<Manifest> manifest_text_lesen(std::string_view text) { return aus_text(text, manifest_knoten_lesen); }

// Streams the whole body through one decoder, appending each output piece of at most
// ZSTD_DStreamOutSize bytes to the text.
Ergebnis<Manifest> manifest_lesen(std::string_view zst) {
  std::unique_ptr<ZSTD_DStream, decltype(&ZSTD_freeDStream)> d(ZSTD_createDStream(), ZSTD_freeDStream);
  if (!d) return fehler("zstd: kein Speicher");
  std::string text;
  std::string stueck(ZSTD_DStreamOutSize(), '\0');
  ZSTD_inBuffer ein{zst.data(), zst.size(), 0};
  // Starts above zero so that an empty body still reaches the second loop and fails there as an
  // incomplete frame.
  std::size_t rest = 1;
  while (ein.pos < ein.size) {
    ZSTD_outBuffer aus{stueck.data(), stueck.size(), 0};
    rest = ZSTD_decompressStream(d.get(), &aus, &ein);
    if (ZSTD_isError(rest)) return fehler(std::string("zstd: ") + ZSTD_getErrorName(rest));
    text.append(stueck.data(), aus.pos);
  }
  // Output still held by the decoder after the last input byte.
  while (rest != 0) {
    ZSTD_outBuffer aus{stueck.data(), stueck.size(), 0};
    rest = ZSTD_decompressStream(d.get(), &aus, &ein);
    if (ZSTD_isError(rest)) return fehler(std::string("zstd: ") + ZSTD_getErrorName(rest));
    text.append(stueck.data(), aus.pos);
    // No output while the decoder still expects input means the frame was cut short; this check is
    // what ends the loop in that case.
    if (aus.pos == 0 && rest != 0) return fehler("zstd: unvollständiger Rahmen");
  }
  return manifest_text_lesen(text);
}

Ergebnis<Stand> stand_lesen(std::string_view bytes) { return aus_text(bytes, stand_knoten_lesen); }

Ergebnis<Einstellung> einstellung_lesen(std::string_view bytes) {
  return aus_text(bytes, einstellung_knoten_lesen);
}

// Keys follow the map's sorted order, so equal states give equal text, e.g.
// {"version":3,"fingerabdruck":"f","dateien":{"a.pak":[10,5,"d"]}}.
std::string stand_json(const Stand& stand) {
  std::string aus = "{\"version\":" + std::to_string(stand.version) +
                    ",\"fingerabdruck\":" + json_text(stand.fingerabdruck) + ",\"dateien\":{";
  bool erstes = true;
  for (const auto& [pfad, d] : stand.dateien) {
    if (!erstes) aus += ',';
    erstes = false;
    aus += json_text(pfad);
    aus += ":[" + std::to_string(d.groesse) + "," + std::to_string(d.mtime) + "," + json_text(d.blake3) + "]";
  }
  aus += "}}";
  return aus;
}

std::string einstellung_json(const Einstellung& e) {
  return "{\"ort\":" + (e.ort ? json_text(*e.ort) : std::string("null")) +
         ",\"parallel\":" + zahl_oder_null(e.parallel) + ",\"grenze_mb\":" + zahl_oder_null(e.grenze_mb) +
         ",\"auto\":" + zahl_oder_null(e.automatisch) + "}";
}

// Keeps a package and an asset pack of the same name apart: pack "x" gives "x" or "paket.x".
std::string eintrag_schluessel(const PackIndex& eintrag) {
  if (eintrag.art == "paket") return "paket." + eintrag.pack;
  return eintrag.pack;
}

// Entries of pakete are relabelled whatever art they were read with, so their keys always start
// with "paket.".
std::vector<PackIndex> eintraege_sammeln(const Index& index) {
  std::vector<PackIndex> aus = index.packs;
  for (PackIndex p : index.pakete) {
    p.art = "paket";
    aus.push_back(std::move(p));
  }
  return aus;
}

}  // namespace zn
