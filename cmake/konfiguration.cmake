# Deployment settings. The default build points at the community's hosts; the
# `demo` preset points every origin at the stand-in services on 127.0.0.1.
set(ZN_KENNUNG "de.zenaris.launcher" CACHE STRING "application identifier")
# The version the launcher reports and compares offered updates with. A test build may
# give a newer one: the window tests install such a build as an update.
set(ZN_VERSION "${PROJECT_VERSION}" CACHE STRING "launcher version (default: the project version)")
set(ZN_WEBSEITE "https://zenaris.de" CACHE STRING "origin of the community web site")
set(ZN_ACP "https://acp.zenaris.de" CACHE STRING "origin of the acp service")
set(ZN_STERNWACHT "https://sternwacht.zenaris.de" CACHE STRING "origin of the Sternwacht host")
set(ZN_KASSE_DOMAIN "checkout.tebex.io" CACHE STRING "host of the checkout provider")
set(ZN_DISCORD_CDN "https://cdn.discordapp.com" CACHE STRING "Discord attachment CDN origin")
set(ZN_DISCORD_MEDIA "https://media.discordapp.net" CACHE STRING "Discord media proxy origin")
set(ZN_DISCORD_EINLADUNG "https://discord.gg" CACHE STRING "Discord invitation origin")
set(ZN_DISCORD_WEB "https://discord.com" CACHE STRING "Discord web origin")
set(ZN_STEAM_STORE "https://store.steampowered.com" CACHE STRING "Steam store origin")
set(ZN_STEAM_COMMUNITY "https://steamcommunity.com" CACHE STRING "Steam community origin (OpenID)")
set(ZN_NANOS_WEB "https://nanos.world" CACHE STRING "origin of the game platform's web site")
set(ZN_SPIELSERVER "94.130.64.87:7777" CACHE STRING "game server address (IPv4:port)")
set(ZN_UPDATE_SCHLUESSEL "" CACHE STRING "minisign public key of the updates, Base64 of the key file")
set(ZN_DEMO OFF CACHE BOOL "demo build against the stand-in services")

if(ZN_DEMO)
  set(ZN_DEMO_BOOL true)
else()
  set(ZN_DEMO_BOOL false)
endif()

# Test builds only: a self-signed certificate for the checkout provider's host, made at
# configure time, that the checkout window trusts for that host. The stand-in services
# serve the checkout pages with it (build/<preset>/kasse-tls/). Empty in real builds.
option(ZN_KASSE_TESTZERTIFIKAT "trust a generated test certificate for the checkout host" OFF)
set(ZN_KASSE_ZERTIFIKAT_PEM "")
if(ZN_KASSE_TESTZERTIFIKAT)
  set(ZN_KASSE_TLS_DIR ${CMAKE_BINARY_DIR}/kasse-tls)
  if(NOT EXISTS ${ZN_KASSE_TLS_DIR}/zertifikat.pem)
    file(MAKE_DIRECTORY ${ZN_KASSE_TLS_DIR})
    execute_process(
      COMMAND openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 3650
              -subj "/CN=${ZN_KASSE_DOMAIN}" -addext "subjectAltName=IP:${ZN_KASSE_DOMAIN}"
              -keyout ${ZN_KASSE_TLS_DIR}/schluessel.pem -out ${ZN_KASSE_TLS_DIR}/zertifikat.pem
      RESULT_VARIABLE ZN_OPENSSL_ERGEBNIS OUTPUT_QUIET ERROR_QUIET)
    if(NOT ZN_OPENSSL_ERGEBNIS EQUAL 0)
      message(FATAL_ERROR "openssl could not make the checkout test certificate")
    endif()
  endif()
  file(READ ${ZN_KASSE_TLS_DIR}/zertifikat.pem ZN_KASSE_ZERTIFIKAT_PEM)
endif()

set(ZN_GENERIERT_DIR ${CMAKE_BINARY_DIR}/generiert)
configure_file(${CMAKE_SOURCE_DIR}/src/laufzeit/konfiguration_erzeugt.hpp.in
  ${ZN_GENERIERT_DIR}/konfiguration_erzeugt.hpp @ONLY)
