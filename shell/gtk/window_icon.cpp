#include "shell/gtk/window_icon.h"

#include <cairo.h>
#include <gdk/gdk.h>

#include <numbers>

namespace brenwick::shell::gtk {
namespace {

constexpr int k_size = 128;

void rounded_square(cairo_t* cr, double inset, double radius) {
    const double a = inset;
    const double b = k_size - inset;
    cairo_new_sub_path(cr);
    cairo_arc(cr, b - radius, a + radius, radius, -std::numbers::pi / 2, 0);
    cairo_arc(cr, b - radius, b - radius, radius, 0, std::numbers::pi / 2);
    cairo_arc(cr, a + radius, b - radius, radius, std::numbers::pi / 2, std::numbers::pi);
    cairo_arc(cr, a + radius, a + radius, radius, std::numbers::pi, 1.5 * std::numbers::pi);
    cairo_close_path(cr);
}

// The purple badge with a white graduation cap and a yellow tassel.
void draw_logo(cairo_t* cr) {
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, k_size, k_size);
    cairo_pattern_add_color_stop_rgb(gradient, 0, 0x8b / 255.0, 0x5c / 255.0, 0xf6 / 255.0);
    cairo_pattern_add_color_stop_rgb(gradient, 1, 0x4c / 255.0, 0x1d / 255.0, 0x95 / 255.0);
    rounded_square(cr, 4, 26);
    cairo_set_source(cr, gradient);
    cairo_fill(cr);
    cairo_pattern_destroy(gradient);

    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, 64, 28);  // the board
    cairo_line_to(cr, 112, 50);
    cairo_line_to(cr, 64, 72);
    cairo_line_to(cr, 16, 50);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_move_to(cr, 36, 62);  // the cap
    cairo_line_to(cr, 36, 88);
    cairo_curve_to(cr, 50, 102, 78, 102, 92, 88);
    cairo_line_to(cr, 92, 62);
    cairo_line_to(cr, 64, 75);
    cairo_close_path(cr);
    cairo_fill(cr);

    cairo_set_source_rgb(cr, 0xfb / 255.0, 0xbf / 255.0, 0x24 / 255.0);
    cairo_set_line_width(cr, 4);
    cairo_move_to(cr, 104, 54);  // the tassel
    cairo_line_to(cr, 104, 86);
    cairo_stroke(cr);
    cairo_arc(cr, 104, 90, 6, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
}

}  // namespace

GdkPixbuf* window_icon() {
    static GdkPixbuf* icon = [] {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, k_size, k_size);
        cairo_t* cr = cairo_create(surface);
        draw_logo(cr);
        cairo_destroy(cr);
        GdkPixbuf* pixbuf = gdk_pixbuf_get_from_surface(surface, 0, 0, k_size, k_size);
        cairo_surface_destroy(surface);
        return pixbuf;
    }();
    return icon;
}

}  // namespace brenwick::shell::gtk
