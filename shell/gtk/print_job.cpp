/*
 * Decodes picture files and prints them, one to a page, through an asynchronous GTK print
 * operation. load_print_pictures makes the upright pixbufs; start_print_job moves them into a
 * print_batch owned by the operation, connects the handlers to it and opens the dialog. GTK then
 * asks for each page's orientation and has it drawn. At the end on_done stores the settings used
 * and drops the reference that kept the operation, and with it the batch, alive.
 */
#include "shell/gtk/print_job.h"

#include <algorithm>
#include <utility>

namespace brenwick::shell::gtk {
namespace {

// The signal handlers share this as their user data. It owns the pictures, but settings points at
// the caller's handle, which must still exist when "done" arrives.
struct print_batch {
    std::vector<gobject_ptr<GdkPixbuf>> pictures;
    gobject_ptr<GtkPrintSettings>* settings;
};

// The comparison is strict, so a square picture counts as portrait.
bool is_landscape(GdkPixbuf* picture) {
    return gdk_pixbuf_get_width(picture) > gdk_pixbuf_get_height(picture);
}

void on_request_page_setup(GtkPrintOperation*, GtkPrintContext*, gint page, GtkPageSetup* setup,
                           gpointer data) {
    const auto* batch = static_cast<print_batch*>(data);
    // GTK counts pages from 0 up to the number start_print_job took from this vector's size, so
    // page n is picture n.
    GdkPixbuf* picture = batch->pictures.at(static_cast<std::size_t>(page)).get();
    gtk_page_setup_set_orientation(setup, is_landscape(picture) ? GTK_PAGE_ORIENTATION_LANDSCAPE
                                                                : GTK_PAGE_ORIENTATION_PORTRAIT);
}

void on_draw_page(GtkPrintOperation*, GtkPrintContext* context, gint page, gpointer data) {
    const auto* batch = static_cast<print_batch*>(data);
    GdkPixbuf* picture = batch->pictures.at(static_cast<std::size_t>(page)).get();
    const double width = gdk_pixbuf_get_width(picture);
    const double height = gdk_pixbuf_get_height(picture);
    const double page_width = gtk_print_context_get_width(context);
    const double page_height = gtk_print_context_get_height(context);
    // The smaller ratio is the one that fits both sides. A 2000 x 1000 picture on an 800 x 600
    // page gives min(0.4, 0.6) = 0.4: it is drawn 800 x 400 and moved down by (600 - 400) / 2 =
    // 100.
    const double scale = std::min(page_width / width, page_height / height);
    cairo_t* cr = gtk_print_context_get_cairo_context(context);
    cairo_translate(cr, (page_width - width * scale) / 2, (page_height - height * scale) / 2);
    // Scaling follows the translation because the offsets are in page units; the other way round
    // they would be scaled too.
    cairo_scale(cr, scale, scale);
    gdk_cairo_set_source_pixbuf(cr, picture, 0, 0);
    cairo_paint(cr);
}

constexpr const char* k_held = "brenwick-held";

// Drops the reference that kept the operation alive while its dialog ran.
void on_done(GtkPrintOperation* operation, GtkPrintOperationResult result, gpointer data) {
    auto* batch = static_cast<print_batch*>(data);
    // Only a confirmed print replaces the caller's settings; after a cancel or an error the
    // earlier ones stay. The operation owns the object it returns, so the handle takes a reference
    // of its own.
    if (result == GTK_PRINT_OPERATION_RESULT_APPLY) {
        if (GtkPrintSettings* used = gtk_print_operation_get_print_settings(operation))
            batch->settings->reset(GTK_PRINT_SETTINGS(g_object_ref(used)));
    }
    // Stealing removes the entry without releasing its reference, and held then releases it at the
    // end of the scope. That can let the operation and its batch go, so the batch has to be used
    // before this.
    const gobject_ptr<GtkPrintOperation> held(
        static_cast<GtkPrintOperation*>(g_object_steal_data(G_OBJECT(operation), k_held)));
}

// No margins: the picture may use the whole sheet, as far as the printer
// can reach.
gobject_ptr<GtkPageSetup> borderless_page_setup() {
    gobject_ptr<GtkPageSetup> setup(gtk_page_setup_new());
    gtk_page_setup_set_top_margin(setup.get(), 0, GTK_UNIT_MM);
    gtk_page_setup_set_bottom_margin(setup.get(), 0, GTK_UNIT_MM);
    gtk_page_setup_set_left_margin(setup.get(), 0, GTK_UNIT_MM);
    gtk_page_setup_set_right_margin(setup.get(), 0, GTK_UNIT_MM);
    return setup;
}

}  // namespace

std::expected<std::vector<gobject_ptr<GdkPixbuf>>, std::string> load_print_pictures(
    const std::vector<std::string>& paths) {
    std::vector<gobject_ptr<GdkPixbuf>> pictures;
    // Only the latest failure is kept, and it is reported only when no file could be decoded. This
    // first text is the answer for an empty list.
    std::string last_error = "no picture to print";
    for (const auto& path : paths) {
        gerror_ptr error;
        gobject_ptr<GdkPixbuf> picture(gdk_pixbuf_new_from_file(path.c_str(), error.out()));
        if (!picture) {
            last_error = error ? error->message : "cannot read " + path;
            continue;
        }
        // The call returns a reference of its own even when there is nothing to turn, so the new
        // handle and picture each release one.
        pictures.emplace_back(gdk_pixbuf_apply_embedded_orientation(picture.get()));
    }
    if (pictures.empty())
        return std::unexpected(last_error);
    return pictures;
}

std::expected<void, std::string> start_print_job(std::vector<gobject_ptr<GdkPixbuf>> pictures,
                                                 GtkWindow* parent,
                                                 gobject_ptr<GtkPrintSettings>& settings) {
    const gobject_ptr<GtkPrintOperation> owned(gtk_print_operation_new());
    GtkPrintOperation* operation = owned.get();
    auto* batch = new print_batch{std::move(pictures), &settings};
    // From here the batch belongs to the operation and is deleted with it. The raw pointer stays
    // usable below because owned still holds a reference.
    g_object_set_data_full(
        G_OBJECT(operation), "brenwick-batch", batch,
        +[](gpointer data) { delete static_cast<print_batch*>(data); });
    gtk_print_operation_set_n_pages(operation, static_cast<gint>(batch->pictures.size()));
    gtk_print_operation_set_job_name(operation, "사진 인쇄");
    // With the full page in use, the print context's origin and size are those of the sheet, and
    // on_draw_page centres within them.
    gtk_print_operation_set_use_full_page(operation, TRUE);
    gtk_print_operation_set_default_page_setup(operation, borderless_page_setup().get());
    if (settings)
        gtk_print_operation_set_print_settings(operation, settings.get());
    // The dialog runs on the main loop like any window: the command only
    // waits for it to be shown, as the batch ends once printing has started.
    gtk_print_operation_set_allow_async(operation, TRUE);
    g_signal_connect(operation, "request-page-setup", G_CALLBACK(on_request_page_setup), batch);
    g_signal_connect(operation, "draw-page", G_CALLBACK(on_draw_page), batch);
    g_signal_connect(operation, "done", G_CALLBACK(on_done), batch);
    // One reference for the dialog's life, dropped by "done"; ours goes on return.
    g_object_set_data(G_OBJECT(operation), k_held, g_object_ref(operation));
    gerror_ptr error;
    const GtkPrintOperationResult result = gtk_print_operation_run(
        operation, GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG, parent, error.out());
    // With async allowed the run can return while the dialog is still open. That counts as
    // success, and so does a cancel; only an error is passed on.
    if (result == GTK_PRINT_OPERATION_RESULT_ERROR) {
        return std::unexpected(error ? std::string(error->message)
                                     : std::string("the print dialog could not be shown"));
    }
    return {};
}

}  // namespace brenwick::shell::gtk
