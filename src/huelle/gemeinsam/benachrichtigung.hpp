// Desktop notifications through the desktop's notification service (libnotify).
#pragma once

#include <string>

#include "basis/ergebnis.hpp"

namespace zn {

// Shows a notification with title and body. Fails with the service's error text when
// no service answers. Blocks while the service is asked: call it off the main thread.
Ergebnis<> benachrichtigung_zeigen(const std::string& app_name, const std::string& titel,
                                   const std::string& text);

}  // namespace zn
