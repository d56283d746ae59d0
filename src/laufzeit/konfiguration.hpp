// The application configuration: the fixed record compiled into the program plus the
// deployment's origins (community web site, acp, Sternwacht, the outside parties).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace zn {

struct Fenstereinstellung {
  std::string label;
  std::string seite;
  std::string titel;
  int breite = 0;
  int hoehe = 0;
  int min_breite = 0;
  int min_hoehe = 0;
  bool zentriert = true;
  bool rahmen = false;
  std::array<unsigned char, 4> hintergrund{};  // RGBA
};

struct Konfiguration {
  std::string produkt = "ZENARIS Launcher";
  std::string version = "0.8.13";
  std::string build = "f5238a7";
  std::string kennung;  // application identifier; names the per-user data folder
  std::string paket_beschreibung = "ZENARIS · Quillmark Launcher";
  std::string paket_name = "zenaris-launcher";
  Fenstereinstellung fenster_main;

  // Origins: scheme, host and, where needed, port; no trailing "/".
  std::string webseite;
  std::string acp;
  std::string sternwacht;
  std::string kasse_domain;  // host of the checkout provider
  // Test builds only: a PEM certificate the checkout window trusts for that host.
  std::string kasse_zertifikat;
  std::string discord_cdn;
  std::string discord_media;
  std::string discord_einladung;
  std::string discord_web;
  std::string steam_store;
  std::string steam_community;
  std::string nanos_web;
  std::string spielserver;  // game server, IPv4:port

  std::vector<std::string> update_endpunkte;  // in order
  std::string update_schluessel;              // minisign public key, Base64 of the key file

  // Shell operations the page of window `main` may call (besides the 42 commands).
  std::vector<std::string> berechtigungen;
};

// The compiled-in configuration of this build.
Konfiguration konfiguration_standard();

// The same with every community service origin (web site, acp, Sternwacht and the
// update endpoints) replaced by `ursprung`; used by the headless bridge.
Konfiguration konfiguration_mit_diensten(Konfiguration k, std::string_view ursprung);

}  // namespace zn
