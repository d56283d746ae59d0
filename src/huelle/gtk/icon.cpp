/*
 * Decodes the icon bytes linked into the program into a new pixbuf, read through a memory stream
 * that has no destroy function, so the static bytes are never freed.
 */
#include "huelle/gtk/icon.hpp"

#include <gio/gio.h>

#include <cstddef>

namespace zn::icon_erzeugt {
extern const unsigned char daten[];
extern const std::size_t groesse;
}  // namespace zn::icon_erzeugt

namespace zn {

GdkPixbuf* programm_icon() {
  GInputStream* strom = g_memory_input_stream_new_from_data(icon_erzeugt::daten,
                                                            static_cast<gssize>(icon_erzeugt::groesse), nullptr);
  GdkPixbuf* bild = gdk_pixbuf_new_from_stream(strom, nullptr, nullptr);
  // The stream's reference is dropped once decoding has finished; the caller holds the pixbuf
  // reference.
  g_object_unref(strom);
  return bild;
}

}  // namespace zn
