/*
 * Holds the page's command table with each command's argument schema and dispatches calls to it.
 * `befehl_verteilen` looks a call up by name and rejects unknown names and null bodies. It runs
 * synchronous commands on the calling thread and hands asynchronous ones to the unbounded worker
 * pool. Either way `ausfuehren` checks the arguments against the schema, runs the body and sends
 * one answer, an error or JSON text, through the call's channel.
 */
#include "main/befehle.hpp"

#include <array>

#include "acp/acp.hpp"
#include "acp/anmeldung.hpp"
#include "acp/proxy.hpp"
#include "acp/token.hpp"
#include "bericht/berichte.hpp"
#include "kasse/kasse.hpp"
#include "kern/kern_befehle.hpp"
#include "leistung/grafik.hpp"
#include "leistung/helfer.hpp"
#include "leistung/spiel_log.hpp"
#include "leistung/system_info.hpp"
#include "spiel/spiel_befehle.hpp"
#include "vorab/befehle.hpp"

namespace zn {

namespace {

using T = Typ;

// Argument schemas, by command.
constexpr Param p_hinweis_senden[] = {{"titel", T::text}, {"text", T::text}};
constexpr Param p_url[] = {{"url", T::text}};
constexpr Param p_proxy_konto[] = {{"methode", T::text}, {"pfad", T::text}, {"daten", T::json_opt}};
constexpr Param p_proxy_sternwacht[] = {
    {"methode", T::text}, {"pfad", T::text}, {"daten", T::json_opt}, {"q", T::text_opt}};
constexpr Param p_ich[] = {{"pruefen", T::wahr}};
constexpr Param p_bericht_fehler[] = {{"phase", T::text},
                                      {"typ", T::text},
                                      {"nachricht", T::text},
                                      {"stack", T::text},
                                      {"sprache", T::text}};
constexpr Param p_sprache[] = {{"sprache", T::text}};
constexpr Param p_an[] = {{"an", T::wahr}};
constexpr Param p_an_opt[] = {{"an", T::wahr_opt}};
constexpr Param p_ziel_opt[] = {{"ziel", T::text_opt}};
constexpr Param p_test[] = {{"test", T::wahr}};
// These names must match the ones `befehl_helfer_einstellen` reads.
constexpr Param p_helfer_einstellen[] = {
    {"boost", T::wahr},     {"sprache", T::wahr},  {"taste", T::u32},      {"schwelle", T::u32},
    {"nachhall", T::u32},   {"mitspiel", T::wahr}, {"gewaehlt", T::wahr_opt}};
constexpr Param p_tief[] = {{"tief", T::wahr}};
constexpr Param p_vorab_einstellen[] = {
    {"parallel", T::u64_opt}, {"grenzeMb", T::u64_opt}, {"auto", T::wahr_opt}};
constexpr Param p_ort_opt[] = {{"ort", T::text_opt}};

// The empty schema shared by commands that take no arguments.
constexpr std::span<const Param> keine{};

// The page's 42 commands. A null body means the command is not built into this program.
const std::array<Befehl, 42> tabelle{{
    // Core
    {"status", Art::async, keine, befehl_status},
    {"hinweis_senden", Art::async, p_hinweis_senden, befehl_hinweis_senden},
    {"oeffnen", Art::sync, p_url, befehl_oeffnen},
    {"faehigkeiten", Art::sync, keine, befehl_faehigkeiten},
    // Checkout window
    {"kasse_oeffnen", Art::async, p_url, befehl_kasse_oeffnen},
    {"kasse_schliessen", Art::async, keine, befehl_kasse_schliessen},
    {"kasse_offen", Art::async, keine, befehl_kasse_offen},
    // Account and back-end client
    {"konto_da", Art::sync, keine, befehl_konto_da},
    {"angemeldet", Art::sync, keine, befehl_angemeldet},
    {"konto", Art::async, p_proxy_konto, befehl_konto},
    {"sternwacht", Art::async, p_proxy_sternwacht, befehl_sternwacht},
    {"news", Art::async, keine, befehl_news},
    {"tickets", Art::async, keine, befehl_tickets},
    {"ich", Art::async, p_ich, befehl_ich},
    {"steam_verknuepfen", Art::async, keine, befehl_steam_verknuepfen},
    {"abmelden", Art::async, keine, befehl_abmelden},
    {"anmelden_start", Art::sync, keine, befehl_anmelden_start},
    {"anmelden_warten", Art::async, keine, befehl_anmelden_warten},
    // Reports
    {"bericht_fehler", Art::async, p_bericht_fehler, befehl_bericht_fehler},
    {"bericht_start", Art::async, p_sprache, befehl_bericht_start},
    {"berichte_einstellen", Art::sync, p_an, befehl_berichte_einstellen},
    {"berichte_an", Art::sync, keine, befehl_berichte_an},
    {"spielberichte", Art::sync, p_an_opt, befehl_spielberichte},
    // Game
    {"spielen", Art::sync, p_ziel_opt, befehl_spielen},
    {"nanos_store", Art::sync, keine, befehl_nanos_store},
    {"nanos_installieren", Art::sync, keine, befehl_nanos_installieren},
    {"nanos_pruefen", Art::sync, keine, befehl_nanos_pruefen},
    {"nanos_offen", Art::sync, keine, befehl_nanos_offen},
    {"abstuerze", Art::sync, keine, befehl_abstuerze},
    // Helper program, graphics, system
    {"helfer_starten", Art::sync, p_test, befehl_helfer_starten},
    {"helfer_stoppen", Art::sync, keine, befehl_helfer_stoppen},
    {"helfer_status", Art::sync, keine, befehl_helfer_status},
    {"helfer_einstellen", Art::sync, p_helfer_einstellen, befehl_helfer_einstellen},
    {"system_info", Art::sync, keine, befehl_system_info},
    {"grafik_status", Art::sync, keine, befehl_grafik_status},
    {"grafik_anwenden", Art::sync, keine, befehl_grafik_anwenden},
    {"grafik_rueckgaengig", Art::sync, keine, befehl_grafik_rueckgaengig},
    // Pre-download
    {"vorab_stand", Art::async, keine, befehl_vorab_stand},
    {"vorab_start", Art::sync, p_tief, befehl_vorab_start},
    {"vorab_pause", Art::sync, keine, befehl_vorab_pause},
    {"vorab_einstellen", Art::sync, p_vorab_einstellen, befehl_vorab_einstellen},
    {"vorab_ort", Art::sync, p_ort_opt, befehl_vorab_ort},
}};

// Writes the answer as JSON text; a value that cannot be written fails with the
// writer's description.
Ergebnis<std::string> schreiben(const Ergebnis<Wert>& ergebnis) {
  // An error from the body is passed on with its text unchanged.
  if (!ergebnis) return fehler(ergebnis.error());
  try {
    // Writes whichever alternative the answer holds with its `dump`; an exception thrown while
    // writing becomes an error carrying its message.
    return std::visit([](const auto& w) { return w.dump(); }, *ergebnis);
  } catch (const std::exception& e) {
    return fehler(e.what());
  }
}

void ausfuehren(const Befehl& befehl, const Argumentwert& argumente, const Antwortkanal& kanal,
                Umgebung& umgebung) {
  // The body never runs with arguments that fail the schema.
  auto gelesen = argumente_lesen(befehl, argumente);
  if (!gelesen) {
    kanal(fehler(gelesen.error()));
    return;
  }
  // Every path through this function answers exactly once.
  kanal(schreiben(befehl.koerper(*gelesen, umgebung)));
}

}  // namespace

std::span<const Befehl> befehlstabelle() { return tabelle; }

// A linear search over the table that returns the first entry with the name, or nullptr.
const Befehl* befehl_finden(std::string_view name) {
  for (const auto& b : tabelle) {
    if (b.name == name) return &b;
  }
  return nullptr;
}

bool befehl_verteilen(Aufruf aufruf, Umgebung& umgebung) {
  const Befehl* befehl = befehl_finden(aufruf.name);
  // On false the channel is not used, so answering the call is left to the caller.
  if (!befehl || !befehl->koerper) return false;
  // A synchronous command finishes before this returns and blocks the caller's thread meanwhile.
  if (befehl->art == Art::sync) {
    ausfuehren(*befehl, aufruf.argumente, aufruf.kanal, umgebung);
    return true;
  }
  // The task owns the call; the dispatcher neither waits for it nor cancels it.
  umgebung.laufzeit.arbeiter.starten(
      [befehl, argumente = std::move(aufruf.argumente), kanal = std::move(aufruf.kanal), &umgebung] {
        // The task owns the moved arguments and channel. `befehl` points into the static table,
        // but `umgebung` is captured by reference, so it must outlive every task started here.
        ausfuehren(*befehl, argumente, kanal, umgebung);
      });
  return true;
}

}  // namespace zn
