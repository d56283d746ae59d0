#include "huelle/gtk/gtk_huelle.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <future>
#include <map>
#include <optional>
#include <thread>

#include "bericht/log.hpp"
#include "huelle/gemeinsam/aktualisierer.hpp"
#include "huelle/gemeinsam/benachrichtigung.hpp"
#include "huelle/gemeinsam/minisign.hpp"
#include "huelle/gemeinsam/navigation.hpp"
#include "huelle/gemeinsam/neuladen.hpp"
#include "huelle/gemeinsam/seitenschnittstelle.hpp"
#include "huelle/gtk/icon.hpp"
#include "laufzeit/assets.hpp"

namespace zn {

namespace {

constexpr const char* schema = "zenaris";

// Runs `f` on the main thread and waits for its result; at once when already there.
template <class F>
auto auf_hauptthread(F f) -> decltype(f()) {
  using R = decltype(f());
  if (g_main_context_is_owner(g_main_context_default())) return f();
  std::packaged_task<R()> aufgabe(std::move(f));
  auto zukunft = aufgabe.get_future();
  g_main_context_invoke(
      nullptr,
      [](gpointer p) -> gboolean {
        (*static_cast<std::packaged_task<R()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      &aufgabe);
  return zukunft.get();
}

// Runs `f` on the main thread later, without waiting.
void spaeter_auf_hauptthread(std::function<void()> f) {
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(f)), [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

std::string antwort_ok(const std::string& wert_json) { return "{\"ok\":true,\"wert\":" + wert_json + "}"; }
std::string antwort_fehler(const std::string& text) {
  return json{{"ok", false}, {"fehler", text}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::filesystem::path eigenes_programm() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : p;
}

}  // namespace

struct Fenster {
  GtkHuelle::Innen* innen = nullptr;
  std::string label;
  GtkWindow* fenster = nullptr;
  WebKitWebView* ansicht = nullptr;
  bool (*filter)(std::string_view) = nullptr;  // null: the main window's own-origin rule
  Neuladen neuladen;  // loads after a crash of the web process
};

struct GtkHuelle::Innen {
  const Konfiguration& konfig;
  plattform::Plattform& plattform;
  GtkStart start;
  std::filesystem::path programm = eigenes_programm();
  std::optional<Einzelinstanz> einzel;
  Aktualisierer aktualisierer{konfig, programm};
  WebKitWebContext* kontext = nullptr;
  std::map<std::string, Fenster*, std::less<>> fenster;  // by label; main thread only
  // The last primary button press in window `main`, for dragging.
  guint taste = 0;
  gdouble x = 0, y = 0;
  guint32 zeit = 0;
  // The blinking of the carets in the page's text fields (below).
  struct {
    gint takt_ms = 0;    // the desktop's blink cycle; 0: carets do not blink
    guint frist_s = 0;   // the desktop's seconds without input until a caret rests; 0: never
    guint uhr = 0;
    bool ruht = false;
  } blinken;

  Innen(const Konfiguration& k, plattform::Plattform& p) : konfig(k), plattform(p) {}
  ~Innen() {
    if (blinken.uhr) g_source_remove(blinken.uhr);
  }
  Innen(const Innen&) = delete;
  Innen& operator=(const Innen&) = delete;

  Fenster* finden(std::string_view label) {
    auto it = fenster.find(label);
    return it == fenster.end() ? nullptr : it->second;
  }
  WebKitWebView* haupt_ansicht() {
    Fenster* f = finden(konfig.fenster_main.label);
    return f ? f->ansicht : nullptr;
  }

  void kontext_bauen();
  Fenster* fenster_bauen(const std::string& label, const std::string& titel, int breite, int hoehe, int min_breite,
                         int min_hoehe, WebKitUserContentManager* inhalte, bool (*filter)(std::string_view));
  void haupt_erstellen();
  void nachricht(JSCValue* wert, WebKitScriptMessageReply* antwort);
  void huellen_operation(const std::string& op, const json& args, std::function<void(std::string)> antworten);
  void neu_starten();
  void ereignis(std::string_view name, const geordnet& nutzlast);
  // Runs a script in the main window's page, on the main thread, later.
  void seite_ausfuehren(std::string skript);
};

namespace {

void schema_anfrage(WebKitURISchemeRequest* anfrage, gpointer) {
  std::string pfad = webkit_uri_scheme_request_get_path(anfrage) ? webkit_uri_scheme_request_get_path(anfrage) : "";
  if (pfad.empty() || pfad == "/") pfad = "/index.html";
  int status = 200;
  std::string inhalt;
  std::string typ(inhaltstyp(pfad));
  const EingebetteteDatei* datei = asset_finden(pfad);
  std::optional<std::string> entpackt = datei ? asset_entpacken(*datei) : std::nullopt;
  if (entpackt) {
    inhalt = std::move(*entpackt);
  } else {
    status = 404;
    inhalt = "nicht gefunden";
    typ = "text/plain; charset=utf-8";
  }
  GBytes* bytes = g_bytes_new(inhalt.data(), inhalt.size());
  GInputStream* strom = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* antwort = webkit_uri_scheme_response_new(strom, static_cast<gint64>(inhalt.size()));
  webkit_uri_scheme_response_set_status(antwort, status, status == 200 ? "OK" : "Not Found");
  webkit_uri_scheme_response_set_content_type(antwort, typ.c_str());
  // fetch() sees the type only through the header.
  SoupMessageHeaders* kopf = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(kopf, "Content-Type", typ.c_str());
  soup_message_headers_append(kopf, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(antwort, kopf);
  webkit_uri_scheme_request_finish_with_response(anfrage, antwort);
  g_object_unref(antwort);
  g_object_unref(strom);
  g_bytes_unref(bytes);
}

gboolean entscheiden(WebKitWebView*, WebKitPolicyDecision* entscheidung, WebKitPolicyDecisionType typ,
                     gpointer daten) {
  auto* f = static_cast<Fenster*>(daten);
  if (typ == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // A request for a new window opens nothing.
    webkit_policy_decision_ignore(entscheidung);
    return TRUE;
  }
  if (typ != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* aktion = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(entscheidung));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(aktion));
  const std::string_view adresse = uri ? uri : "";
  const bool erlaubt = f->filter ? f->filter(adresse) : haupt_navigation_erlaubt(adresse);
  if (!erlaubt) {
    webkit_policy_decision_ignore(entscheidung);
    return TRUE;
  }
  return FALSE;
}

GtkWidget* nichts_erstellen(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void fenster_weg(GtkWidget*, gpointer daten) {
  auto* f = static_cast<Fenster*>(daten);
  auto& alle = f->innen->fenster;
  if (auto it = alle.find(f->label); it != alle.end() && it->second == f) alle.erase(it);
  const bool haupt = f->label == f->innen->konfig.fenster_main.label;
  delete f;
  // Closing window `main` ends the launcher; its owned windows go with it.
  if (haupt) gtk_main_quit();
}

gboolean taste_gedrueckt(GtkWidget*, GdkEventButton* e, gpointer daten) {
  auto* innen = static_cast<GtkHuelle::Innen*>(daten);
  if (e->type == GDK_BUTTON_PRESS || e->type == GDK_2BUTTON_PRESS) {
    innen->taste = e->button;
    innen->x = e->x_root;
    innen->y = e->y_root;
    innen->zeit = e->time;
  }
  return FALSE;
}

gboolean laden_fehlgeschlagen(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* err, gpointer) {
  g_warning("Seite nicht geladen: %s: %s", uri ? uri : "", err ? err->message : "");
  return FALSE;
}

// The web view's content process has ended: the log says so, and a page whose process
// crashed (or ran out of memory) is loaded anew instead of leaving a blank window, as
// often as `neu_laden` allows.
void webprozess_beendet(WebKitWebView* ansicht, WebKitWebProcessTerminationReason grund, gpointer daten) {
  auto* f = static_cast<Fenster*>(daten);
  g_warning("Web-Prozess beendet (%d)", static_cast<int>(grund));
  const bool abgestuerzt = grund != WEBKIT_WEB_PROCESS_TERMINATED_BY_API;
  log_schreiben("Web-Prozess " + std::string(abgestuerzt ? "abgestürzt" : "beendet") + " (Fenster " + f->label + ")");
  if (!abgestuerzt || !neu_laden(f->neuladen, std::chrono::steady_clock::now())) return;
  webkit_web_view_reload(ansicht);
}

// The carets of the page's text fields. GTK's own fields stop blinking once the desktop's
// gtk-cursor-blink-timeout has passed without input; the web view's fields blink for as
// long as they hold the focus, and every blink repaints and composites the whole page,
// which keeps a processor busy where the web view draws in software, also while the
// launcher only waits (the login gate's field has the focus from the start). So the
// shell keeps the desktop's rule for the main window: after that time without a key or a
// click the caret rests, shown, and the next key, click or focus lets it blink again.
//
// The web view leaves a caret in its phase when the blinking is switched off, so a caret
// caught between two blinks would stay hidden. Instead the blink cycle becomes as long as
// GTK allows, and a moment later, once the web view has the setting, the focused field
// gets its focus anew: its caret starts shown and stays. The script runs in a world of
// the shell's own, unseen by the page's scripts; the page listens to no field's focus.
gboolean caret_zeigen(gpointer daten) {
  auto* innen = static_cast<GtkHuelle::Innen*>(daten);
  innen->blinken.uhr = 0;
  static constexpr const char* skript =
      "(() => { const e = document.activeElement;"
      " if (!e || !(e.isContentEditable || e.matches('input, textarea')) || !document.hasFocus()) return;"
      " e.blur(); setTimeout(() => { if (document.activeElement === document.body) e.focus({ preventScroll: true }); }, 50);"
      " })()";
  if (WebKitWebView* v = innen->haupt_ansicht()) {
    webkit_web_view_evaluate_javascript(v, skript, -1, "zn-huelle", nullptr, nullptr, nullptr, nullptr);
  }
  return G_SOURCE_REMOVE;
}

gboolean blinken_ruhen(gpointer daten) {
  auto* innen = static_cast<GtkHuelle::Innen*>(daten);
  auto& b = innen->blinken;
  b.uhr = 0;
  // Another window of the launcher (the checkout) is in use: its page is not ours to touch.
  for (const auto& [label, f] : innen->fenster) {
    if (label != innen->konfig.fenster_main.label && gtk_window_is_active(f->fenster)) {
      b.uhr = g_timeout_add_seconds(b.frist_s, blinken_ruhen, innen);
      return G_SOURCE_REMOVE;
    }
  }
  b.ruht = true;
  g_object_set(gtk_settings_get_default(), "gtk-cursor-blink-time", G_MAXINT, nullptr);
  b.uhr = g_timeout_add(1000, caret_zeigen, innen);
  return G_SOURCE_REMOVE;
}

void blinken_einrichten(GtkHuelle::Innen& innen) {
  GtkSettings* e = gtk_settings_get_default();
  if (!e) return;
  gboolean an = FALSE;
  gint takt = 0;
  gint frist = 0;
  g_object_get(e, "gtk-cursor-blink", &an, "gtk-cursor-blink-time", &takt, "gtk-cursor-blink-timeout", &frist,
               nullptr);
  innen.blinken.takt_ms = an ? takt : 0;
  // G_MAXINT: the desktop lets carets blink for ever
  innen.blinken.frist_s = frist > 0 && frist < G_MAXINT ? static_cast<guint>(frist) : 0;
}

void blinken_wecken(GtkHuelle::Innen& innen) {
  auto& b = innen.blinken;
  if (b.takt_ms <= 0 || b.frist_s == 0) return;
  if (b.uhr) g_source_remove(b.uhr);
  if (b.ruht) {
    b.ruht = false;
    g_object_set(gtk_settings_get_default(), "gtk-cursor-blink-time", b.takt_ms, nullptr);
  }
  b.uhr = g_timeout_add_seconds(b.frist_s, blinken_ruhen, &innen);
}

gboolean eingabe_bekommen(GtkWidget*, GdkEvent*, gpointer daten) {
  blinken_wecken(*static_cast<GtkHuelle::Innen*>(daten));
  return FALSE;
}

gboolean fokus_bekommen(GtkWidget* w, GdkEvent*, gpointer daten) {
  gtk_window_set_urgency_hint(GTK_WINDOW(w), FALSE);
  blinken_wecken(*static_cast<Fenster*>(daten)->innen);
  return FALSE;
}

gboolean nachricht_erhalten(WebKitUserContentManager*, JSCValue* wert, WebKitScriptMessageReply* antwort,
                            gpointer daten) {
  static_cast<GtkHuelle::Innen*>(daten)->nachricht(wert, antwort);
  return TRUE;
}

gboolean uebergabe_bereit(gint, GIOCondition, gpointer daten) {
  auto* innen = static_cast<GtkHuelle::Innen*>(daten);
  if (!innen->einzel) return G_SOURCE_REMOVE;
  if (auto u = innen->einzel->annehmen(); u && innen->start.zweite_instanz) innen->start.zweite_instanz(std::move(*u));
  return G_SOURCE_CONTINUE;
}

}  // namespace

void GtkHuelle::Innen::kontext_bauen() {
  WebKitWebsiteDataManager* daten = nullptr;
  if (auto lokal = plattform.lokale_appdaten()) {
    // The page's local storage lives in the launcher's data folder and outlives
    // updates.
    const auto basis = *lokal / konfig.kennung / "webview";
    daten = webkit_website_data_manager_new("base-data-directory", (basis / "daten").c_str(), "base-cache-directory",
                                            (basis / "cache").c_str(), nullptr);
  } else {
    daten = webkit_website_data_manager_new_ephemeral();
  }
  kontext = webkit_web_context_new_with_website_data_manager(daten);
  g_object_unref(daten);
  webkit_web_context_register_uri_scheme(kontext, schema, schema_anfrage, this, nullptr);
  WebKitSecurityManager* sicherheit = webkit_web_context_get_security_manager(kontext);
  webkit_security_manager_register_uri_scheme_as_secure(sicherheit, schema);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sicherheit, schema);
  // Test builds: the stand-in's checkout certificate for exactly the provider's host.
  if (!konfig.kasse_zertifikat.empty()) {
    GError* err = nullptr;
    if (GTlsCertificate* z = g_tls_certificate_new_from_pem(konfig.kasse_zertifikat.c_str(), -1, &err)) {
      webkit_web_context_allow_tls_certificate_for_host(kontext, z, konfig.kasse_domain.c_str());
      g_object_unref(z);
    } else {
      g_warning("Testzertifikat unbrauchbar: %s", err ? err->message : "");
      if (err) g_error_free(err);
    }
  }
}

Fenster* GtkHuelle::Innen::fenster_bauen(const std::string& label, const std::string& titel, int breite, int hoehe,
                                         int min_breite, int min_hoehe, WebKitUserContentManager* inhalte,
                                         bool (*filter)(std::string_view)) {
  auto* f = new Fenster{this, label, GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)), nullptr, filter, {}};
  gtk_window_set_title(f->fenster, titel.c_str());
  gtk_window_set_default_size(f->fenster, breite, hoehe);
  GdkGeometry grenzen{};
  grenzen.min_width = min_breite;
  grenzen.min_height = min_hoehe;
  gtk_window_set_geometry_hints(f->fenster, nullptr, &grenzen, GDK_HINT_MIN_SIZE);
  f->ansicht = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", kontext, "user-content-manager",
                                            inhalte, nullptr));
  WebKitSettings* einstellungen = webkit_web_view_get_settings(f->ansicht);
  webkit_settings_set_javascript_can_open_windows_automatically(einstellungen, FALSE);
  webkit_settings_set_enable_developer_extras(einstellungen, FALSE);
  webkit_settings_set_enable_webgl(einstellungen, TRUE);
  g_signal_connect(f->ansicht, "decide-policy", G_CALLBACK(entscheiden), f);
  g_signal_connect(f->ansicht, "create", G_CALLBACK(nichts_erstellen), f);
  g_signal_connect(f->ansicht, "load-failed", G_CALLBACK(laden_fehlgeschlagen), f);
  g_signal_connect(f->ansicht, "web-process-terminated", G_CALLBACK(webprozess_beendet), f);
  g_signal_connect(f->fenster, "focus-in-event", G_CALLBACK(fokus_bekommen), f);
  g_signal_connect(f->ansicht, "key-press-event", G_CALLBACK(eingabe_bekommen), this);
  g_signal_connect(f->ansicht, "button-press-event", G_CALLBACK(eingabe_bekommen), this);
  g_signal_connect(f->fenster, "destroy", G_CALLBACK(fenster_weg), f);
  gtk_container_add(GTK_CONTAINER(f->fenster), GTK_WIDGET(f->ansicht));
  fenster[label] = f;
  return f;
}

void GtkHuelle::Innen::haupt_erstellen() {
  const Fenstereinstellung& e = konfig.fenster_main;
  blinken_einrichten(*this);
  blinken_wecken(*this);
  WebKitUserContentManager* inhalte = webkit_user_content_manager_new();
  const std::string skript = seitenschnittstelle_skript(Kanal::webkit);
  WebKitUserScript* s = webkit_user_script_new(skript.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(inhalte, s);
  webkit_user_script_unref(s);
  const std::string signal = "script-message-with-reply-received::" + std::string(nachrichten_name);
  g_signal_connect(inhalte, signal.c_str(), G_CALLBACK(nachricht_erhalten), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(inhalte, std::string(nachrichten_name).c_str(),
                                                                        nullptr);
  Fenster* f = fenster_bauen(e.label, e.titel, e.breite, e.hoehe, e.min_breite, e.min_hoehe, inhalte, nullptr);
  g_object_unref(inhalte);
  gtk_window_set_decorated(f->fenster, e.rahmen ? TRUE : FALSE);
  if (e.zentriert) gtk_window_set_position(f->fenster, GTK_WIN_POS_CENTER);
  // Until the page paints: the window and the web view in the page's background colour.
  GdkRGBA farbe{e.hintergrund[0] / 255.0, e.hintergrund[1] / 255.0, e.hintergrund[2] / 255.0,
                e.hintergrund[3] / 255.0};
  webkit_web_view_set_background_color(f->ansicht, &farbe);
  GtkCssProvider* css = gtk_css_provider_new();
  char regel[96];
  std::snprintf(regel, sizeof regel, "window { background-color: #%02x%02x%02x; }", e.hintergrund[0],
                e.hintergrund[1], e.hintergrund[2]);
  gtk_css_provider_load_from_data(css, regel, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(f->fenster)), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  g_signal_connect(f->ansicht, "button-press-event", G_CALLBACK(taste_gedrueckt), this);
  webkit_web_view_load_uri(f->ansicht, (std::string(seiten_ursprung) + "/" + e.seite).c_str());
  gtk_widget_show_all(GTK_WIDGET(f->fenster));
  gtk_window_present(f->fenster);
}

void GtkHuelle::Innen::nachricht(JSCValue* wert, WebKitScriptMessageReply* antwort) {
  // Only the embedded page may call: the main window's own origin.
  WebKitWebView* haupt = haupt_ansicht();
  const char* uri = haupt ? webkit_web_view_get_uri(haupt) : nullptr;
  if (!uri || !haupt_navigation_erlaubt(uri) || !jsc_value_is_string(wert)) {
    webkit_script_message_reply_return_error_message(antwort, "Absender nicht erlaubt");
    return;
  }
  char* roh = jsc_value_to_string(wert);
  auto n = json_lesen(roh ? roh : "");
  g_free(roh);
  if (!n || !n->is_object()) {
    webkit_script_message_reply_return_error_message(antwort, "ungültige Nachricht");
    return;
  }
  // A field of the message as text; empty when missing or not a text.
  const auto feld = [&](const char* name) {
    auto it = n->find(name);
    return it != n->end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  const std::string art = feld("art");
  const std::string op = feld("op");
  if (art == "huelle" && !huellen_operation_erlaubt(konfig, op)) {
    webkit_script_message_reply_return_error_message(antwort, operation_verweigert(op).c_str());
    return;
  }
  const std::string id = feld("id");
  if (!aufruf_nummer_gueltig(id)) {
    webkit_script_message_reply_return_error_message(antwort, "ungültige Nachricht");
    return;
  }
  // A refusal is the message's reply; an answer is not: WebKit reads a reply's value in
  // the JavaScript context it keeps for messages at the moment of the reply, and lets
  // that context go after a quiet spell, so a later answer would be a value of another
  // context, which corrupts WebKit's memory. The answer, whenever it comes, reaches the
  // page as a script, like an event and in order with the events.
  auto antworten = [this, id](std::string text) { seite_ausfuehren(antwort_skript(id, text)); };
  if (art == "befehl") {
    Aufruf aufruf;
    aufruf.name = feld("name");
    if (auto it = n->find("roh"); it != n->end() && it->is_string()) {
      auto bytes = base64_lesen(it->get<std::string>());
      if (!bytes) return antworten(antwort_fehler("ungültige Nachricht"));
      aufruf.argumente = Rohdaten{std::move(*bytes)};
    } else {
      aufruf.argumente = n->contains("args") ? (*n)["args"] : json::object();
    }
    aufruf.kanal = [antworten](Ergebnis<std::string> a) {
      antworten(a ? antwort_ok(*a) : antwort_fehler(a.error()));
    };
    const std::string name = aufruf.name;
    if (!start.verteilen || !start.verteilen(std::move(aufruf))) antworten(antwort_fehler(nicht_gefunden(name)));
    return;
  }
  if (art == "huelle") {
    return huellen_operation(op, n->contains("args") ? (*n)["args"] : json::object(), antworten);
  }
  antworten(antwort_fehler("ungültige Nachricht"));
}

void GtkHuelle::Innen::huellen_operation(const std::string& op, const json& args,
                                         std::function<void(std::string)> antworten) {
  if (op.starts_with("updater:")) {
    // Network and disk: on a thread of its own; the answer returns to the main thread.
    std::thread([this, op, args, antworten] {
      auto r = aktualisierer.ausfuehren(op, args, [this](const json& p) { ereignis(update_ereignis, geordnet(p)); });
      antworten(r ? antwort_ok(r->dump(-1, ' ', false, json::error_handler_t::replace)) : antwort_fehler(r.error()));
    }).detach();
    return;
  }
  if (op == "app:version") return antworten(antwort_ok(json(konfig.version).dump()));
  if (op == "process:restart") {
    neu_starten();
    return antworten(antwort_ok("null"));
  }
  Fenster* f = finden(konfig.fenster_main.label);
  if (!f) return antworten(antwort_fehler("kein Fenster"));
  if (op == "window:minimize") {
    gtk_window_iconify(f->fenster);
  } else if (op == "window:close") {
    gtk_window_close(f->fenster);
  } else if (op == "window:toggle-maximize" || op == "window:internal-toggle-maximize") {
    if (gtk_window_is_maximized(f->fenster)) {
      gtk_window_unmaximize(f->fenster);
    } else {
      gtk_window_maximize(f->fenster);
    }
  } else if (op == "window:start-dragging") {
    if (taste == 0) return antworten(antwort_fehler("kein Mausdruck zum Ziehen"));
    gtk_window_begin_move_drag(f->fenster, static_cast<gint>(taste), static_cast<gint>(x), static_cast<gint>(y),
                               zeit);
  }
  antworten(antwort_ok("null"));
}

void GtkHuelle::Innen::neu_starten() {
  // The new process must find the instance free, so this one lets go first.
  if (einzel) einzel->freigeben();
  einzel.reset();
  if (auto r = plattform.prozess_starten(programm, {}); !r) {
    g_warning("Neustart fehlgeschlagen: %s", r.error().c_str());
  }
  gtk_main_quit();
}

GtkHuelle::GtkHuelle(const Konfiguration& konfig, plattform::Plattform& plattform)
    : innen_(std::make_unique<Innen>(konfig, plattform)) {}

GtkHuelle::~GtkHuelle() = default;

Ergebnis<int> GtkHuelle::ausfuehren(GtkStart start) {
  innen_->start = std::move(start);
  // Single instance first: a second start needs no display and opens nothing. Without a
  // usable guard the program does not start at all: it could be the second launcher.
  {
    auto ordner = plattform::laufzeitordner();
    if (!ordner) return fehler("Einzelinstanz nicht verfügbar: " + ordner.error());
    std::error_code ec;
    Uebergabe u{{}, std::filesystem::current_path(ec)};
    auto anspruch = einzelinstanz_beanspruchen(*ordner, innen_->konfig.kennung, u);
    if (!anspruch) return fehler("Einzelinstanz nicht verfügbar: " + anspruch.error());
    if (auto* uebergeben = std::get_if<Uebergeben>(&*anspruch)) {
      if (!uebergeben->bestaetigt) g_warning("Die laufende Instanz hat die Übergabe nicht bestätigt.");
      return 0;
    }
    innen_->einzel.emplace(std::move(std::get<Einzelinstanz>(*anspruch)));
  }
  // The program has set its locale (numbers in the C form); GTK must not set it anew.
  gtk_disable_setlocale();
  if (!gtk_init_check(nullptr, nullptr)) return fehler("keine grafische Anzeige (GTK)");
  if (GdkPixbuf* icon = programm_icon()) {
    gtk_window_set_default_icon(icon);
    g_object_unref(icon);
  }
  if (innen_->einzel) {
    g_unix_fd_add(innen_->einzel->lauscher(), G_IO_IN, uebergabe_bereit, innen_.get());
  }
  innen_->kontext_bauen();
  g_idle_add(
      [](gpointer p) -> gboolean {
        auto* innen = static_cast<Innen*>(p);
        innen->haupt_erstellen();
        if (innen->start.einrichten) innen->start.einrichten();
        return G_SOURCE_REMOVE;
      },
      innen_.get());
  gtk_main();
  return 0;
}

bool GtkHuelle::fenster_da(std::string_view label) {
  return auf_hauptthread([&] { return innen_->finden(label) != nullptr; });
}

Ergebnis<bool> GtkHuelle::fenster_hat_fokus(std::string_view label) {
  return auf_hauptthread([&]() -> Ergebnis<bool> {
    Fenster* f = innen_->finden(label);
    if (!f) return fehler("Fenster nicht gefunden");
    return static_cast<bool>(gtk_window_is_active(f->fenster));
  });
}

namespace {

// One operation on the window with this label, on the main thread.
Ergebnis<> am_fenster(GtkHuelle::Innen& innen, std::string_view label, void (*tun)(GtkWindow*)) {
  return auf_hauptthread([&]() -> Ergebnis<> {
    Fenster* f = innen.finden(label);
    if (!f) return fehler("Fenster nicht gefunden");
    tun(f->fenster);
    return {};
  });
}

}  // namespace

Ergebnis<> GtkHuelle::fenster_aufmerksamkeit(std::string_view label) {
  // The urgency hint is the informational kind: the task bar marks the window.
  return am_fenster(*innen_, label, [](GtkWindow* w) { gtk_window_set_urgency_hint(w, TRUE); });
}

Ergebnis<> GtkHuelle::fenster_wiederherstellen(std::string_view label) {
  return am_fenster(*innen_, label, gtk_window_deiconify);
}

Ergebnis<> GtkHuelle::fenster_zeigen(std::string_view label) {
  return am_fenster(*innen_, label, [](GtkWindow* w) { gtk_widget_show(GTK_WIDGET(w)); });
}

Ergebnis<> GtkHuelle::fenster_fokussieren(std::string_view label) {
  return am_fenster(*innen_, label, gtk_window_present);
}

Ergebnis<> GtkHuelle::fenster_erstellen(const FensterAuftrag& a) {
  return auf_hauptthread([&]() -> Ergebnis<> {
    if (innen_->finden(a.label)) return fehler("Ein Fenster mit dem Label " + a.label + " existiert bereits");
    if (!innen_->kontext) return fehler("die Oberfläche läuft nicht");
    GtkWindow* besitzer = nullptr;
    if (!a.besitzer.empty()) {
      Fenster* b = innen_->finden(a.besitzer);
      if (!b) return fehler("Besitzerfenster " + a.besitzer + " nicht gefunden");
      besitzer = b->fenster;
    }
    WebKitUserContentManager* inhalte = webkit_user_content_manager_new();
    Fenster* f = innen_->fenster_bauen(a.label, a.titel, a.breite, a.hoehe, a.min_breite, a.min_hoehe, inhalte,
                                       a.navigationsfilter ? a.navigationsfilter : kasse_navigation_pruefen);
    g_object_unref(inhalte);
    if (besitzer) {
      gtk_window_set_transient_for(f->fenster, besitzer);
      gtk_window_set_destroy_with_parent(f->fenster, TRUE);
    }
    webkit_web_view_load_uri(f->ansicht, a.url.c_str());
    gtk_widget_show_all(GTK_WIDGET(f->fenster));
    gtk_window_present(f->fenster);
    return {};
  });
}

Ergebnis<> GtkHuelle::fenster_schliessen(std::string_view label) {
  return auf_hauptthread([&]() -> Ergebnis<> {
    Fenster* f = innen_->finden(label);
    if (!f) return fehler("Fenster nicht gefunden");
    // The window goes away later; its label is free at once for a new window.
    innen_->fenster.erase(f->label);
    gtk_window_close(f->fenster);
    return {};
  });
}

Ergebnis<> GtkHuelle::hinweis_zeigen(const std::string& titel, const std::string& text) {
  return benachrichtigung_zeigen(innen_->konfig.produkt, titel, text);
}

void GtkHuelle::Innen::seite_ausfuehren(std::string skript) {
  spaeter_auf_hauptthread([this, skript = std::move(skript)] {
    if (WebKitWebView* v = haupt_ansicht()) {
      webkit_web_view_evaluate_javascript(v, skript.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
  });
}

void GtkHuelle::Innen::ereignis(std::string_view name, const geordnet& nutzlast) {
  seite_ausfuehren(ereignis_skript(name, nutzlast));
}

void GtkHuelle::ereignis_senden(std::string_view name, const geordnet& nutzlast) { innen_->ereignis(name, nutzlast); }

}  // namespace zn
