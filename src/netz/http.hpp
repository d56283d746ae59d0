// The one HTTP client of the launcher's own code (libcurl underneath): time limits,
// the user agent, bearer tokens, JSON bodies, form-encoded queries, Range requests,
// streamed bodies and response headers.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "basis/ergebnis.hpp"
#include "basis/json.hpp"

namespace zn::netz {

using Dauer = std::chrono::milliseconds;

// What a caller sets before it sends: its time limits and its identity. A limit that is
// not set is not applied.
struct Client {
  std::optional<Dauer> gesamt;       // whole request, until the body has arrived
  std::optional<Dauer> verbinden;    // connecting
  std::optional<Dauer> datenwarten;  // each wait for data; restarts with every piece
  std::string user_agent;
};

// The launcher's user agent, "ZENARIS-Launcher/0.8.13", on a client of our own code.
Client& kennung_setzen(Client& client);

struct Anfrage {
  std::string methode = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> query;  // appended form-encoded
  std::optional<std::string> bearer;
  std::optional<std::string> koerper;
  std::string inhaltstyp;                                  // with `koerper`
  std::vector<std::pair<std::string, std::string>> kopf;   // further request headers
  std::optional<std::uint64_t> range_ab;                   // "Range: bytes=N-"
  std::optional<Dauer> gesamt;  // replaces the client's whole-request limit
  // An answer whose body breaks off (connection lost, time limit) or outgrows the size
  // limit after its head has arrived is still an answer: the status and headers as
  // received, the body empty and `koerper_vollstaendig` false. Without it, an error.
  bool teilantwort = false;
  // No request header of our own besides the user agent: no Accept, no Accept-Encoding.
  bool nur_kennung = false;

  // Sets a compact JSON body with content type application/json.
  Anfrage& json_koerper(const json& wert);
};

struct HttpAntwort {
  int status = 0;
  std::string koerper;
  std::vector<std::pair<std::string, std::string>> kopf;  // names in lower case
  bool koerper_vollstaendig = true;  // false only with `Anfrage::teilantwort`

  // The first header of that name (compared in lower case).
  std::optional<std::string> kopf_wert(std::string_view name) const;
};

// Standard reason phrase of a status code; "<unknown status code>" for others.
std::string_view status_text(int status);

// Sends one request and reads the whole answer (at most 64 MiB). Any status is an
// answer; the error text means no answer arrived (connection, time limit, transport).
Ergebnis<HttpAntwort> senden(const Client& client, const Anfrage& anfrage);

// Streaming: `kopf_fertig` sees status and headers before any body byte and says
// whether to read the body; `senke` takes the body piece by piece and answers false to
// stop reading. Stopping is not an error: the answer then holds what was seen (the
// body itself stays empty). Keeps one connection for repeated requests.
class Sitzung {
 public:
  Sitzung();
  ~Sitzung();
  Sitzung(const Sitzung&) = delete;
  Sitzung& operator=(const Sitzung&) = delete;

  using KopfFertig = std::function<bool(const HttpAntwort& nur_kopf)>;
  using Senke = std::function<bool(std::string_view stueck)>;

  Ergebnis<HttpAntwort> senden(const Client& client, const Anfrage& anfrage);
  Ergebnis<HttpAntwort> streamen(const Client& client, const Anfrage& anfrage,
                                 const KopfFertig& kopf_fertig, const Senke& senke);

  // Whether the head of the last request's final answer (status line and headers)
  // arrived whole, also when the connection broke before the first body byte.
  bool kopf_empfangen() const;

 private:
  struct Innen;
  std::unique_ptr<Innen> innen_;
};

// Percent-encodes one query component.
std::string url_kodieren(std::string_view text);

// One component in the form encoding (application/x-www-form-urlencoded): ASCII letters,
// digits and "*-._" stay, a blank becomes "+", every other byte "%XX".
std::string form_kodieren(std::string_view text);

}  // namespace zn::netz
