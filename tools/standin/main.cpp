// zenaris-standin --port N [--tls-port M --tls-zertifikat PEM --tls-schluessel PEM]: the
// community's services on 127.0.0.1 for tests, benchmarks and the demo, and with the TLS
// options the checkout provider's pages over https. Prints "bereit <port>" once it
// listens.
#include <sys/socket.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "standin.hpp"

namespace {

// cpp-httplib listens with a queue of 5 connections: a dozen clients connecting at once
// overflow it, and the kernel's dropped handshakes come back only with the client's
// one-second retry. The socket is noted when it is made and, once bound, listens again
// with the system's longest queue.
struct Warteschlange {
  int fd = -1;
  void einrichten(httplib::Server& server) {
    server.set_socket_options([this](socket_t sock) {
      httplib::default_socket_options(sock);
      fd = sock;
    });
  }
  void verlaengern() const {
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
  zn::standin::routen_status(s);
  zn::standin::routen_acp(s);
  zn::standin::routen_konto(s);
  zn::standin::routen_portal(s);
  zn::standin::routen_freunde(s);
  zn::standin::routen_vorab(s);
  zn::standin::routen_bericht(s);
  zn::standin::routen_laden(s);
  zn::standin::routen_update(s);
  std::unique_ptr<httplib::SSLServer> tls;
  Warteschlange schlange, tls_schlange;
  schlange.einrichten(s.server);
  if (tls_port >= 0) {
    tls = std::make_unique<httplib::SSLServer>(zertifikat.c_str(), schluessel.c_str());
    tls_schlange.einrichten(*tls);
    if (!tls->is_valid() || !tls->bind_to_port("127.0.0.1", tls_port)) {
      std::cerr << "TLS-Port " << tls_port << " nicht verfügbar\n";
      return 1;
    }
    tls_schlange.verlaengern();
    zn::standin::routen_kasse(s, *tls);
  }

  const int gebunden = port == 0 ? s.server.bind_to_any_port("127.0.0.1")
                                 : (s.server.bind_to_port("127.0.0.1", port) ? port : -1);
  if (gebunden < 0) {
    std::cerr << "Port " << port << " nicht verfügbar\n";
    return 1;
  }
  schlange.verlaengern();
  s.ursprung = "http://127.0.0.1:" + std::to_string(gebunden);
  std::printf("bereit %d\n", gebunden);
  std::fflush(stdout);
  if (tls) std::thread([&tls] { tls->listen_after_bind(); }).detach();
  s.server.listen_after_bind();
  return 0;
}
