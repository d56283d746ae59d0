#include "huelle/gemeinsam/benachrichtigung.hpp"

#include <libnotify/notify.h>

#include <mutex>

namespace zn {

Ergebnis<> benachrichtigung_zeigen(const std::string& app_name, const std::string& titel,
                                   const std::string& text) {
  static std::once_flag einmal;
  std::call_once(einmal, [&] { notify_init(app_name.c_str()); });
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

}  // namespace zn
