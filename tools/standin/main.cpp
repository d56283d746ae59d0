// zenaris-standin --port N: the community's services on 127.0.0.1 for tests, benchmarks
// and the demo. Prints "bereit <port>" once it listens.
#include <cstdio>
#include <iostream>
#include <string>

#include "standin.hpp"

int main(int argc, char** argv) {
  int port = -1;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--port") {
      try {
        port = std::stoi(argv[i + 1]);
      } catch (...) {
        port = -1;
      }
    }
  }
  if (port < 0 || argc != 3) {
    std::cerr << "Aufruf: zenaris-standin --port N\n";
    return 2;
  }
  zn::standin::Standin s;
  zn::standin::routen_status(s);
  zn::standin::routen_acp(s);
  zn::standin::routen_konto(s);
  zn::standin::routen_portal(s);
  zn::standin::routen_vorab(s);
  zn::standin::routen_bericht(s);
  zn::standin::routen_laden(s);

  const int gebunden = port == 0 ? s.server.bind_to_any_port("127.0.0.1")
                                 : (s.server.bind_to_port("127.0.0.1", port) ? port : -1);
  if (gebunden < 0) {
    std::cerr << "Port " << port << " nicht verfügbar\n";
    return 1;
  }
  s.ursprung = "http://127.0.0.1:" + std::to_string(gebunden);
  std::printf("bereit %d\n", gebunden);
  std::fflush(stdout);
  s.server.listen_after_bind();
  return 0;
}
