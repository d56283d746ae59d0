// The program's own icon, embedded at build time from icons/128x128.png.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace zn {

// A new reference to the icon, or null when it does not decode.
GdkPixbuf* programm_icon();

}  // namespace zn
