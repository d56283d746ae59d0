// zenaris-standin --port N [--tls-port M --tls-zertifikat PEM --tls-schluessel PEM]: the
// community's services on 127.0.0.1 for tests, benchmarks and the demo, and with the TLS
// options the checkout provider's pages over https. Prints "bereit <port>" once it
// listens, with TLS "bereit <port> <tls port>" (a TLS port of 0 takes any free one).
#include <sys/socket.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "standin.hpp"

namespace {

std::string belegt(int port) {
  return "Port " + std::to_string(port) +
         " ist belegt: läuft noch ein Stand-in (oder ein anderes Programm) auf diesem Port? "
         "Beende es und starte dann neu.\n";
}

// The listening socket of a server. A port in use must fail the start: SO_REUSEPORT
// (cpp-httplib's default) would let a second stand-in share it with the first and split
// the requests between them, so only the address is reused. cpp-httplib listens with a
// queue of 5 connections: a dozen clients connecting at once overflow it, and the
// kernel's dropped handshakes come back only with the client's one-second retry; once
// bound, the socket listens again with the system's longest queue.
struct Lauscher {
  int fd = -1;
  void einrichten(httplib::Server& server) {
    server.set_socket_options([this](socket_t sock) {
      int ja = 1;
      setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &ja, sizeof ja);
      fd = sock;
    });
  }
  void warteschlange_verlaengern() const {
    if (fd >= 0) ::listen(fd, SOMAXCONN);
  }
};

}  // namespace

int main(int argc, char** argv) {
  int port = -1;
  int tls_port = -1;
  std::string zertifikat;
  std::string schluessel;
  bool unbekannt = argc % 2 == 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    try {
      if (a == "--port") {
        port = std::stoi(argv[i + 1]);
      } else if (a == "--tls-port") {
        tls_port = std::stoi(argv[i + 1]);
      } else if (a == "--tls-zertifikat") {
        zertifikat = argv[i + 1];
      } else if (a == "--tls-schluessel") {
        schluessel = argv[i + 1];
      } else {
        unbekannt = true;
      }
    } catch (...) {
      unbekannt = true;
    }
  }
  if (port < 0 || unbekannt || (tls_port >= 0 && (zertifikat.empty() || schluessel.empty()))) {
    std::cerr << "Aufruf: zenaris-standin --port N [--tls-port M --tls-zertifikat PEM --tls-schluessel PEM]\n";
    return 2;
  }
  zn::standin::Standin s;
  Lauscher lauscher, tls_lauscher;
  lauscher.einrichten(s.server);
  zn::standin::routen_status(s);
  zn::standin::routen_webseiten(s);
  zn::standin::routen_acp(s);
  zn::standin::routen_konto(s);
  zn::standin::routen_portal(s);
  zn::standin::routen_regelwerk(s);
  zn::standin::routen_bewerbung(s);
  zn::standin::routen_tickets(s);
  zn::standin::routen_freunde(s);
  zn::standin::routen_vorab(s);
  zn::standin::routen_bericht(s);
  zn::standin::routen_laden(s);
  zn::standin::routen_update(s);
  zn::standin::routen_spieler(s);
  zn::standin::routen_charaktere(s);
  std::unique_ptr<httplib::SSLServer> tls;
  if (tls_port >= 0) {
    tls = std::make_unique<httplib::SSLServer>(zertifikat.c_str(), schluessel.c_str());
    tls_lauscher.einrichten(*tls);
    if (!tls->is_valid()) {
      std::cerr << "TLS-Zertifikat oder -Schlüssel unlesbar\n";
      return 1;
    }
    // Port 0: any free one (tests), printed after the plain port.
    const int tls_gebunden = tls_port == 0 ? tls->bind_to_any_port("127.0.0.1")
                                           : (tls->bind_to_port("127.0.0.1", tls_port) ? tls_port : -1);
    if (tls_gebunden < 0) {
      std::cerr << belegt(tls_port);
      return 1;
    }
    tls_port = tls_gebunden;
    tls_lauscher.warteschlange_verlaengern();
    zn::standin::routen_kasse(s, *tls);
  }
  zn::standin::routen_muenzen(s, tls.get(), tls_port);

  const int gebunden = port == 0 ? s.server.bind_to_any_port("127.0.0.1")
                                 : (s.server.bind_to_port("127.0.0.1", port) ? port : -1);
  if (gebunden < 0) {
    std::cerr << belegt(port);
    return 1;
  }
  lauscher.warteschlange_verlaengern();
  s.ursprung = "http://127.0.0.1:" + std::to_string(gebunden);
  if (tls) std::printf("bereit %d %d\n", gebunden, tls_port);
  else std::printf("bereit %d\n", gebunden);
  std::fflush(stdout);
  if (tls) std::thread([&tls] { tls->listen_after_bind(); }).detach();
  s.server.listen_after_bind();
  return 0;
}
