/*
 * Builds the logo pixbuf on the first call and returns the same pointer afterwards, without adding
 * a reference.
 */
#include "shell/gtk/window_icon.h"

#include "shell/logo.h"

namespace brenwick::shell::gtk {

GdkPixbuf* window_icon() {
    static GdkPixbuf* icon = [] {
        constexpr int k_size = 128;
        // The pixbuf uses these bytes without copying them, so the vector must live on the heap
        // until the destroy callback deletes it.
        auto* pixels = new std::vector<std::uint8_t>(logo_rgba(k_size));
        return gdk_pixbuf_new_from_data(
            pixels->data(), GDK_COLORSPACE_RGB, TRUE, 8, k_size, k_size, k_size * 4,
            +[](guchar*, gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); },
            pixels);
    }();
    return icon;
}

}  // namespace brenwick::shell::gtk
