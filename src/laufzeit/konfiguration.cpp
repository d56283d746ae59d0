/*
 * Builds the program's configuration from values generated at build time (the `erzeugt`
 * namespace), plus fixed settings for the main window and the shell operations granted to its
 * page. `konfiguration_standard` fills every field that keeps no header default.
 * `konfiguration_mit_diensten` takes such a record by value and points the community services at
 * one origin. Both derive the update endpoints from the web-site origin, so the endpoints and the
 * site always agree.
 */
#include "laufzeit/konfiguration.hpp"

#include "konfiguration_erzeugt.hpp"

namespace zn {

namespace {

// Appends fixed paths to the origin, which is why origins carry no trailing "/". For an origin O
// the list is O + "/launcher/latest.json" followed by O +
// "/zenaris-vorschau/launcher/latest.json", in that order.
std::vector<std::string> update_endpunkte(const std::string& webseite) {
  return {webseite + "/launcher/latest.json", webseite + "/zenaris-vorschau/launcher/latest.json"};
}

}  // namespace

Konfiguration konfiguration_standard() {
  Konfiguration k;
  k.kennung = erzeugt::kennung;
  k.version = erzeugt::version;
  k.fenster_main = Fenstereinstellung{
      .label = "main",
      .seite = "index.html",
      .titel = "ZENARIS Launcher",
      .breite = 1440,
      .hoehe = 810,
      .min_breite = 1024,
      .min_hoehe = 576,
      .zentriert = true,
      .rahmen = false,
      .hintergrund = {5, 7, 13, 255},
  };
  k.webseite = erzeugt::webseite;
  k.acp = erzeugt::acp;
  k.sternwacht = erzeugt::sternwacht;
  k.kasse_domain = erzeugt::kasse_domain;
  k.kasse_zertifikat = erzeugt::kasse_zertifikat;
  k.discord_cdn = erzeugt::discord_cdn;
  k.discord_media = erzeugt::discord_media;
  k.discord_einladung = erzeugt::discord_einladung;
  k.discord_web = erzeugt::discord_web;
  k.steam_store = erzeugt::steam_store;
  k.steam_community = erzeugt::steam_community;
  k.nanos_web = erzeugt::nanos_web;
  k.spielserver = erzeugt::spielserver;
  // Derived only after `webseite` is set, since the endpoints are built from it.
  k.update_endpunkte = update_endpunkte(k.webseite);
  k.update_schluessel = erzeugt::update_schluessel;
  // The complete list of shell operations the main page may call; anything not named here is not
  // granted, e.g. window actions beyond the four listed.
  k.berechtigungen = {
      // application
      "app:version", "app:name", "app:identifier", "app:shell-version", "app:bundle-type",
      "app:listen", "app:unlisten", "app:multiple-windows",
      // events
      "event:listen", "event:unlisten", "event:emit", "event:emit-to",
      // windows: read-only queries and exactly four actions
      "window:queries", "window:minimize", "window:close", "window:start-dragging",
      "window:toggle-maximize", "window:internal-toggle-maximize",
      // web views
      "webview:list", "webview:position", "webview:size", "webview:devtools",
      // images, menus, paths, resources, tray
      "image:default", "menu:default", "path:default", "resources:default", "tray:default",
      // notifications, process, updater
      "notification:default", "process:restart", "updater:check", "updater:download",
      "updater:install", "updater:download-and-install",
  };
  return k;
}

Konfiguration konfiguration_mit_diensten(Konfiguration k, std::string_view ursprung) {
  k.webseite = ursprung;
  k.acp = ursprung;
  k.sternwacht = ursprung;
  // Recomputed because the record passed in still holds endpoints built from the old web site;
  // without this the update check would keep using the compiled-in origin.
  k.update_endpunkte = update_endpunkte(k.webseite);
  return k;
}

}  // namespace zn
