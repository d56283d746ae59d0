/*
 * Sends HTTP requests through a libcurl easy handle that a Sitzung keeps for repeated requests,
 * and turns each transfer into an HttpAntwort or an error text. streamen builds the URL with its
 * form-encoded query, sets options and request headers, and runs the transfer. libcurl then feeds
 * header lines to kopf_nehmen and body pieces to koerper_nehmen, which share one Lauf per request.
 * Before the first body byte, kopf_pruefen reads the status once and asks the caller's kopf_fertig
 * whether to go on. The body goes to the caller's senke or is collected up to 64 MiB; afterwards
 * the stop flags, the head's completeness and `teilantwort` decide between answer and error.
 */
#include "netz/http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>

namespace zn::netz {

namespace {

// 64 << 20 is 67,108,864 bytes; it limits only a body that is collected, not one handed to a
// senke.
constexpr std::size_t hoechste_koerpergroesse = 64u << 20;

// call_once makes the global libcurl setup happen a single time even when sessions are created on
// several threads at once.
void curl_einmal_einrichten() {
  static std::once_flag einmal;
  std::call_once(einmal, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string klein(std::string_view s) {
  std::string aus(s);
  std::transform(aus.begin(), aus.end(), aus.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return aus;
}

std::string_view trimmen(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // Only trailing blanks also drop CR and LF, because each header line libcurl passes still ends
  // with its line break.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// Per-request state shared by the header and body callbacks through libcurl's user pointer; it
// lives on streamen's stack for one transfer.
struct Lauf {
  HttpAntwort antwort;
  const Sitzung::KopfFertig* kopf_fertig = nullptr;
  const Sitzung::Senke* senke = nullptr;
  CURL* handle = nullptr;
  bool kopf_gesehen = false;
  int zeilen_status = 0;       // of the last status line
  bool kopf_komplett = false;  // the blank line after a final answer's headers has arrived
  bool selbst_beendet = false;
  bool zu_gross = false;
};

// Returning anything other than the full byte count would make libcurl abort the transfer, so
// every line is accepted, including ones without a colon, which are dropped.
size_t kopf_nehmen(char* daten, size_t groesse, size_t anzahl, void* nutzer) {
  auto* lauf = static_cast<Lauf*>(nutzer);
  const std::string_view zeile(daten, groesse * anzahl);
  if (zeile.starts_with("HTTP/")) {
    // A new status line (after a redirect or "100 Continue"): start the headers afresh.
    lauf->antwort.kopf.clear();
    lauf->kopf_komplett = false;
    const auto blank = zeile.find(' ');
    lauf->zeilen_status = 0;
    // The size check ensures three characters follow the first blank. For "HTTP/1.1 404 Not Found"
    // the digits give 4, 40, 404. A non-digit sets -1000, and later digits keep the value
    // negative, so such a status never marks the head complete.
    if (blank != std::string_view::npos && zeile.size() >= blank + 4) {
      for (char c : zeile.substr(blank + 1, 3)) {
        lauf->zeilen_status = c >= '0' && c <= '9' ? lauf->zeilen_status * 10 + (c - '0') : -1000;
      }
    }
  } else if (zeile == "\r\n" || zeile == "\n") {
    // The head of an interim answer ("100 Continue") is not the answer's head.
    lauf->kopf_komplett = lauf->zeilen_status >= 200;
  } else if (const auto doppelpunkt = zeile.find(':'); doppelpunkt != std::string_view::npos) {
    // Names are trimmed and lower-cased, values trimmed; repeated headers are kept in arrival
    // order.
    lauf->antwort.kopf.emplace_back(klein(trimmen(zeile.substr(0, doppelpunkt))),
                                    std::string(trimmen(zeile.substr(doppelpunkt + 1))));
  }
  return groesse * anzahl;
}

// Runs once per request. The status comes from libcurl rather than the parsed status line; a false
// answer from kopf_fertig marks the stop as the caller's own.
bool kopf_pruefen(Lauf& lauf) {
  if (lauf.kopf_gesehen) return true;
  lauf.kopf_gesehen = true;
  long status = 0;
  curl_easy_getinfo(lauf.handle, CURLINFO_RESPONSE_CODE, &status);
  lauf.antwort.status = static_cast<int>(status);
  if (lauf.kopf_fertig && *lauf.kopf_fertig && !(*lauf.kopf_fertig)(lauf.antwort)) {
    lauf.selbst_beendet = true;
    return false;
  }
  return true;
}

size_t koerper_nehmen(char* daten, size_t groesse, size_t anzahl, void* nutzer) {
  auto* lauf = static_cast<Lauf*>(nutzer);
  const size_t n = groesse * anzahl;
  // Returning 0 makes libcurl end the transfer with CURLE_WRITE_ERROR, which streamen accepts as a
  // normal end when `selbst_beendet` is set.
  if (!kopf_pruefen(*lauf)) return 0;
  if (lauf->senke) {
    if (!(*lauf->senke)(std::string_view(daten, n))) {
      lauf->selbst_beendet = true;
      return 0;
    }
    return n;
  }
  // With 64 MiB minus 10 bytes held, a 16 KiB piece exceeds the limit: `zu_gross` is set and the
  // transfer stops, but `selbst_beendet` stays false, so a `teilantwort` request can still return
  // the head.
  if (lauf->antwort.koerper.size() + n > hoechste_koerpergroesse) {
    lauf->zu_gross = true;
    return 0;
  }
  lauf->antwort.koerper.append(daten, n);
  return n;
}

}  // namespace

Client& kennung_setzen(Client& client) {
  client.user_agent = "ZENARIS-Launcher/0.8.13";
  return client;
}

// Compact output; invalid UTF-8 in strings is replaced instead of making dump throw.
Anfrage& Anfrage::json_koerper(const json& wert) {
  koerper = wert.dump(-1, ' ', false, json::error_handler_t::replace);
  inhaltstyp = "application/json";
  return *this;
}

std::optional<std::string> HttpAntwort::kopf_wert(std::string_view name) const {
  const std::string gesucht = klein(name);
  for (const auto& [n, w] : kopf) {
    if (n == gesucht) return w;
  }
  return std::nullopt;
}

// Only unreserved characters stay. '/' (0x2F) becomes "%2F": the high nibble 2 and the low nibble
// 15 index the hex table.
std::string url_kodieren(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string aus;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      aus += static_cast<char>(c);
    } else {
      aus += '%';
      aus += hex[c >> 4];
      aus += hex[c & 15];
    }
  }
  return aus;
}

// Example: "a b&c" becomes "a+b%26c".
std::string form_kodieren(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string aus;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
      aus += static_cast<char>(c);
    } else if (c == ' ') {
      aus += '+';
    } else {
      aus += '%';
      aus += hex[c >> 4];
      aus += hex[c & 15];
    }
  }
  return aus;
}

std::string_view status_text(int status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "<unknown status code>";
  }
}

// The handle stays open across requests so that libcurl can reuse its connection; the flag belongs
// to the last request.
struct Sitzung::Innen {
  CURL* handle = nullptr;
  bool kopf_empfangen = false;
};

Sitzung::Sitzung() : innen_(std::make_unique<Innen>()) {
  curl_einmal_einrichten();
  // curl_easy_init may return null; streamen then fails every request instead of crashing.
  innen_->handle = curl_easy_init();
}

Sitzung::~Sitzung() {
  if (innen_->handle) curl_easy_cleanup(innen_->handle);
}

Ergebnis<HttpAntwort> Sitzung::senden(const Client& client, const Anfrage& anfrage) {
  return streamen(client, anfrage, nullptr, nullptr);
}

bool Sitzung::kopf_empfangen() const { return innen_->kopf_empfangen; }

Ergebnis<HttpAntwort> Sitzung::streamen(const Client& client, const Anfrage& anfrage,
                                        const KopfFertig& kopf_fertig, const Senke& senke) {
  CURL* h = innen_->handle;
  // The flag is cleared before any early return, so a failed call never reports an earlier
  // request's head.
  innen_->kopf_empfangen = false;
  if (!h) return fehler("HTTP-Client konnte nicht erstellt werden");
  // The reset drops the previous request's options and callbacks but keeps the handle's open
  // connections.
  curl_easy_reset(h);

  std::string url = anfrage.url;
  if (!anfrage.query.empty()) {
    url += url.find('?') == std::string::npos ? '?' : '&';
    bool erstes = true;
    for (const auto& [k, v] : anfrage.query) {
      if (!erstes) url += '&';
      erstes = false;
      url += form_kodieren(k) + "=" + form_kodieren(v);
    }
  }

  Lauf lauf;
  lauf.handle = h;
  // An empty std::function counts as absent, so the callbacks test a plain pointer.
  lauf.kopf_fertig = kopf_fertig ? &kopf_fertig : nullptr;
  lauf.senke = senke ? &senke : nullptr;
  // The error buffer lives on this stack frame, which is why it is detached from the handle after
  // the transfer.
  char fehlerpuffer[CURL_ERROR_SIZE] = {0};

  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  // Without this, libcurl may use signals for time limits, which is not usable in a program with
  // several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, fehlerpuffer);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are not followed: a 3xx status comes back as the answer itself.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, kopf_nehmen);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &lauf);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, koerper_nehmen);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &lauf);
  // An empty string lets libcurl offer every encoding it supports and decode the body before the
  // callbacks see it.
  if (!anfrage.nur_kennung) curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  if (!client.user_agent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, client.user_agent.c_str());

  const auto gesamt = anfrage.gesamt ? anfrage.gesamt : client.gesamt;
  if (gesamt) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(gesamt->count()));
  if (client.verbinden) {
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(client.verbinden->count()));
  }
  if (client.datenwarten) {
    // Less than one byte per second for that long: the wait for data has run out.
    const long sekunden = std::max<long>(1, static_cast<long>((client.datenwarten->count() + 999) / 1000));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, sekunden);
  }

  curl_slist* kopf = nullptr;
  std::string bearer;
  if (anfrage.bearer) {
    bearer = "Authorization: Bearer " + *anfrage.bearer;
    kopf = curl_slist_append(kopf, bearer.c_str());
  }
  if (anfrage.koerper && !anfrage.inhaltstyp.empty()) {
    // An empty "Content-Type:" removes the header that libcurl would otherwise add itself.
    kopf = curl_slist_append(kopf, ("Content-Type: " + anfrage.inhaltstyp).c_str());
  } else if (!anfrage.koerper) {
    // libcurl would mark an empty POST as a form.
    kopf = curl_slist_append(kopf, "Content-Type:");
  }
  if (anfrage.nur_kennung) kopf = curl_slist_append(kopf, "Accept:");
  if (anfrage.range_ab) {
    kopf = curl_slist_append(kopf, ("Range: bytes=" + std::to_string(*anfrage.range_ab) + "-").c_str());
  }
  for (const auto& [n, w] : anfrage.kopf) kopf = curl_slist_append(kopf, (n + ": " + w).c_str());
  // No "Expect: 100-continue" round trip for larger bodies.
  kopf = curl_slist_append(kopf, "Expect:");
  // The list must stay alive through curl_easy_perform; it is freed right after.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, kopf);


  if (anfrage.methode == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (anfrage.methode == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, anfrage.methode.c_str());
  }
  if (anfrage.koerper) {
    // libcurl does not copy POSTFIELDS; the body stays owned by `anfrage`, which outlives the
    // transfer.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, anfrage.koerper->data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(anfrage.koerper->size()));
  } else if (anfrage.methode == "POST" || anfrage.methode == "PUT" || anfrage.methode == "PATCH") {
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
  }

  const CURLcode code = curl_easy_perform(h);
  // Recorded before any outcome is judged, so it holds also when the call below returns an error.
  innen_->kopf_empfangen = lauf.kopf_komplett;
  curl_slist_free_all(kopf);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);

  // The second case is a stop by kopf_fertig or the senke, which is not an error.
  if (code == CURLE_OK || (lauf.selbst_beendet && code == CURLE_WRITE_ERROR)) {
    kopf_pruefen(lauf);  // a body-less answer has not been through the write callback
    return std::move(lauf.antwort);
  }
  // This also covers a body that outgrew the 64 MiB limit after the head, since that stop does not
  // set `selbst_beendet`.
  if (anfrage.teilantwort && lauf.kopf_komplett && !lauf.selbst_beendet) {
    // The head arrived, the body did not (whole): an answer without its body.
    kopf_pruefen(lauf);
    lauf.antwort.koerper.clear();
    lauf.antwort.koerper_vollstaendig = false;
    return std::move(lauf.antwort);
  }
  if (lauf.zu_gross) return fehler(anfrage.url + ": Antwort zu groß");
  // The text reads like "url: libcurl's error text: buffer detail", with the detail only when
  // libcurl filled the buffer.
  std::string text = curl_easy_strerror(code);
  if (fehlerpuffer[0]) text += std::string(": ") + fehlerpuffer;
  return fehler(anfrage.url + ": " + text);
}

// A new session per call, so consecutive calls of this function share no connection.
Ergebnis<HttpAntwort> senden(const Client& client, const Anfrage& anfrage) {
  Sitzung sitzung;
  return sitzung.senden(client, anfrage);
}

}  // namespace zn::netz
