// Control of the blob faults (tests, benchmarks):
//   POST /_steuerung/blob {"digest": "<64 hex>", "art": "abbrechen" | "haengen" | "falsch" | "kopf",
//                          "anzahl": n, "ms": t}
//     the next n requests of that blob: "abbrechen" sends half of the requested bytes and
//     drops the connection; "haengen" sends half, then nothing for t ms (default 60000),
//     then drops it; "falsch" answers with a valid zstd frame of other content; "kopf"
//     sends the whole head and drops the connection before the first body byte.
//   GET /_steuerung/vorab/gesendet
//     {"bytes": n}: the blob body bytes handed to connections since the start, to tell
//     how much a download moved over a while.
#include "laden.hpp"

#include <zstd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "basis/json.hpp"
#include "standin.hpp"

namespace zn::standin {

namespace {

struct Stoerung {
  std::string art;
  std::int64_t anzahl = 1;
  std::int64_t ms = 60'000;
};

std::mutex stoer_sperre;
std::map<std::string, std::deque<Stoerung>> stoerungen;

std::atomic<std::uint64_t> gesendet{0};

// Writes a piece of a blob body, counted as it is handed to the connection: before the
// write, so that a client holding the whole body never finds it uncounted; a write that
// fails takes its count back.
bool senden(httplib::DataSink& sink, const char* daten, std::size_t laenge) {
  gesendet += laenge;
  if (sink.write(daten, laenge)) return true;
  gesendet -= laenge;
  return false;
}

std::optional<Stoerung> stoerung_nehmen(const std::string& digest) {
  std::lock_guard lock(stoer_sperre);
  auto it = stoerungen.find(digest);
  if (it == stoerungen.end() || it->second.empty()) return std::nullopt;
  Stoerung s = it->second.front();
  if (--it->second.front().anzahl <= 0) it->second.pop_front();
  return s;
}

// "bytes=N-" -> N; anything else (no header, other forms) -> 0.
std::uint64_t range_start(const httplib::Request& req) {
  const std::string r = req.get_header_value("Range");
  if (!r.starts_with("bytes=") || !r.ends_with("-")) return 0;
  try {
    return std::stoull(r.substr(6, r.size() - 7));
  } catch (...) {
    return 0;
  }
}

// A valid zstd frame of other content: the blob's own bytes, packed once more.
std::string falscher_blob(const std::string& inhalt) {
  std::string aus(ZSTD_compressBound(inhalt.size()), '\0');
  aus.resize(ZSTD_compress(aus.data(), aus.size(), inhalt.data(), inhalt.size(), 1));
  return aus;
}

// One clock shared by every blob body: each piece books its share of a second at the
// given pace and leaves when its turn has come, so parallel downloads split the pace.
std::mutex takt_sperre;
std::chrono::steady_clock::time_point takt_frei{};

void im_takt(std::size_t bytes, std::uint64_t tempo) {
  if (tempo == 0 || bytes == 0) return;
  const auto dauer = std::chrono::nanoseconds(static_cast<std::int64_t>(bytes * 1'000'000'000.0 / static_cast<double>(tempo)));
  std::chrono::steady_clock::time_point los;
  {
    std::lock_guard lock(takt_sperre);
    const auto jetzt = std::chrono::steady_clock::now();
    los = std::max(jetzt, takt_frei);
    takt_frei = los + dauer;
  }
  std::this_thread::sleep_until(los);
}

}  // namespace

void blob_senden(const std::string& digest, std::shared_ptr<const std::string> blob_zeiger,
                 const httplib::Request& req, httplib::Response& res, std::uint64_t tempo) {
  const std::string& blob = *blob_zeiger;
  const auto stoerung = stoerung_nehmen(digest);
  if (stoerung && stoerung->art == "falsch") {
    auto falsch = std::make_shared<std::string>(falscher_blob(*blob_zeiger));
    res.set_content_provider(falsch->size(), "application/zstd",
                             [falsch](size_t offset, size_t laenge, httplib::DataSink& sink) {
                               return senden(sink, falsch->data() + offset, std::min(laenge, falsch->size() - offset));
                             });
    return;
  }
  const std::uint64_t start = range_start(req);
  if (req.has_header("Range") && start >= blob.size()) {
    res.status = 416;
    res.set_header("Content-Range", "bytes */" + std::to_string(blob.size()));
    return;
  }
  // The server cuts the requested range out of the provider's bytes and answers 206.
  const std::size_t halb = start + (blob.size() - start) / 2;
  const std::string art = stoerung ? stoerung->art : "";
  const std::int64_t ms = stoerung ? stoerung->ms : 0;
  res.set_content_provider(blob.size(), "application/zstd",
                           [blob_zeiger, halb, art, ms, tempo](size_t offset, size_t laenge, httplib::DataSink& sink) {
                             const std::string& blob = *blob_zeiger;
                             std::size_t bis = std::min(blob.size(), offset + std::min<size_t>(laenge, 65536));
                             if (art == "kopf") return false;
                             if (!art.empty()) {
                               if (offset >= halb) {
                                 if (art == "haengen") std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                                 return false;
                               }
                               bis = std::min(bis, halb);
                             }
                             im_takt(bis - offset, tempo);
                             return senden(sink, blob.data() + offset, bis - offset);
                           });
}

void routen_laden(Standin& s) {
  s.server.Get("/_steuerung/vorab/gesendet", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(json{{"bytes", gesendet.load()}}.dump(), "application/json");
  });

  s.server.Post("/_steuerung/blob", [](const httplib::Request& req, httplib::Response& res) {
    auto j = json_lesen(req.body);
    if (!j || !j->is_object() || !j->contains("digest") || !(*j)["digest"].is_string() || !j->contains("art") ||
        !(*j)["art"].is_string()) {
      res.status = 400;
      res.set_content("digest und art nötig", "text/plain; charset=utf-8");
      return;
    }
    Stoerung st;
    st.art = (*j)["art"].get<std::string>();
    if (st.art != "abbrechen" && st.art != "haengen" && st.art != "falsch" && st.art != "kopf") {
      res.status = 400;
      res.set_content("unbekannte art", "text/plain; charset=utf-8");
      return;
    }
    if (j->contains("anzahl") && (*j)["anzahl"].is_number_integer()) st.anzahl = std::max<std::int64_t>(1, (*j)["anzahl"].get<std::int64_t>());
    if (j->contains("ms") && (*j)["ms"].is_number_integer()) st.ms = (*j)["ms"].get<std::int64_t>();
    std::lock_guard lock(stoer_sperre);
    stoerungen[(*j)["digest"].get<std::string>()].push_back(st);
    res.status = 204;
  });
}

}  // namespace zn::standin
