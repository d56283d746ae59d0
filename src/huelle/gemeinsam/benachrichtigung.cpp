#include "huelle/gemeinsam/benachrichtigung.hpp"

#include <libnotify/notify.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace zn {

namespace {

Ergebnis<> zeigen(const std::string& titel, const std::string& text) {
  NotifyNotification* n = notify_notification_new(titel.c_str(), text.c_str(), nullptr);
  if (!n) return fehler("Benachrichtigung konnte nicht erstellt werden");
  GError* err = nullptr;
  const gboolean ok = notify_notification_show(n, &err);
  g_object_unref(n);
  if (!ok) {
    std::string text_fehler = err && err->message ? err->message : "Benachrichtigung fehlgeschlagen";
    if (err) g_error_free(err);
    return fehler(text_fehler);
  }
  return {};
}

}  // namespace

Ergebnis<> benachrichtigung_zeigen(const std::string& app_name, const std::string& titel,
                                   const std::string& text) {
  static std::once_flag einmal;
  std::call_once(einmal, [&] { notify_init(app_name.c_str()); });
  // A service that owns its bus name but does not answer would hold the caller for the
  // bus's own time limit (25 s): the call runs on a thread of its own, and the caller
  // waits a few seconds at most.
  auto versprechen = std::make_shared<std::promise<Ergebnis<>>>();
  auto zukunft = versprechen->get_future();
  std::thread([versprechen, titel, text] { versprechen->set_value(zeigen(titel, text)); }).detach();
  if (zukunft.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    return fehler("Der Benachrichtigungsdienst antwortet nicht");
  }
  return zukunft.get();
}

}  // namespace zn
