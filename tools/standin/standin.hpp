// zenaris-standin: stands in for the community's services (web site, acp, account and
// portal services, report endpoint, download location) on loopback, from in-memory
// state. Every route file adds its routes through one `routen_…` function.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "basis/json.hpp"

namespace zn::standin {

// A scripted fault for the next requests to one path.
struct Regel {
  std::optional<int> status;
  std::optional<std::string> koerper;
  std::int64_t verzoegerung_ms = 0;
  bool haengen = false;     // accept and never answer
  bool abbrechen = false;   // drop the connection after half the body
  std::int64_t anzahl = 1;  // how many of the next requests it applies to
};

class Standin {
 public:
  Standin();

  httplib::Server server;

  // Plain state of the services, guarded by `sperre`.
  std::mutex sperre;

  // Base address the clients reach us at ("http://127.0.0.1:<port>"), known after bind.
  std::string ursprung;

  // For route handlers that wait (long polls): wakes when the state changes or on reset.
  std::condition_variable geaendert;

  // Run under `sperre` by "/_steuerung/zuruecksetzen": each service puts back the state
  // it started with.
  std::vector<std::function<void()>> beim_zuruecksetzen;

 private:
  void steuerung_einrichten();
  std::optional<Regel> regel_nehmen(const std::string& pfad);

  std::mutex steuer_sperre_;
  std::condition_variable aufwecken_;
  std::map<std::string, std::deque<Regel>> regeln_;
  std::uint64_t generation_ = 0;  // bumped by a reset: hanging requests end
  std::deque<json> protokoll_;  // each entry: nr, methode, pfad, query, kopf, koerper (when sent)
  std::uint64_t eintraege_ = 0;
};

// Route groups.
void routen_status(Standin& s);
// The pages the launcher opens in the browser (front page, factions, invitation, …).
void routen_webseiten(Standin& s);
void routen_acp(Standin& s);
void routen_konto(Standin& s);
void routen_portal(Standin& s);
void routen_regelwerk(Standin& s);
void routen_bewerbung(Standin& s);
void routen_tickets(Standin& s);
void routen_freunde(Standin& s);
void routen_vorab(Standin& s);
void routen_bericht(Standin& s);
void routen_laden(Standin& s);
void routen_update(Standin& s);
void routen_spieler(Standin& s);
void routen_charaktere(Standin& s);
// Coins and checkouts; the checkout pages on `tls` (at port `tls_port`) when there is one.
void routen_muenzen(Standin& s, httplib::Server* tls, int tls_port);
// The checkout pages on the TLS server `tls`.
void routen_kasse(Standin& s, httplib::Server& tls);

// Tickets with an unread team answer of a player (by id); under Standin::sperre.
int tickets_ungelesen(const std::string& spieler);

}  // namespace zn::standin
