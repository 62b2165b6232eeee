#include "shell/gtk/desktop.h"

#include <future>
#include <memory>
#include <string>
#include <utility>

#include "common/text.h"
#include "shell/gtk/dialogs.h"
#include "shell/gtk/print_job.h"

namespace brenwick::shell::gtk {
namespace {

template <typename R>
using finisher = std::function<void(R)>;

// A job for the main loop that answers once, now or from a later callback.
template <typename R>
struct main_job {
    std::function<void(finisher<R>)> start;
    std::shared_ptr<std::promise<R>> answer;
};

// Runs `start` on the main loop and waits until it has called the finisher
// it is given. The main thread itself must never wait for its own loop.
template <typename R>
std::expected<R, std::string> wait_on_main(std::function<void(finisher<R>)> start) {
    if (g_main_context_is_owner(g_main_context_default()))
        return std::unexpected(std::string("a desktop operation was called on the main thread"));
    auto answer = std::make_shared<std::promise<R>>();
    auto future = answer->get_future();
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
            auto* job = static_cast<main_job<R>*>(data);
            auto once = std::make_shared<std::once_flag>();
            job->start([answer = job->answer, once](R value) {
                std::call_once(*once, [&] { answer->set_value(std::move(value)); });
            });
            return G_SOURCE_REMOVE;
        },
        new main_job<R>{std::move(start), std::move(answer)},
        +[](gpointer data) { delete static_cast<main_job<R>*>(data); });
    return future.get();
}

using outcome = std::expected<void, std::string>;

std::string error_text(const gerror_ptr& error, const std::string& otherwise) {
    return error ? std::string(error->message) : otherwise;
}

// The shared recommendation in the clipboard's forms: plain text for
// messengers and mail, the link alone for programs that take links, and
// an HTML link named by the title.
struct shared_link {
    std::string plain;
    std::string url;
    std::string html;
};

enum shared_form : guint { form_text, form_uri_list, form_html };

// The title, the text and the link, each on a line of its own, empty ones
// left out: what a paste into a messenger should show.
std::string share_plain_text(const std::string& url, const std::string& title,
                             const std::string& text) {
    std::string out;
    for (const std::string* part : {&title, &text, &url}) {
        if (part->empty())
            continue;
        out += (out.empty() ? "" : "\n") + *part;
    }
    return out;
}

void put_shared_link(GtkClipboard* clipboard, shared_link* link) {
    const target_list_ptr list(gtk_target_list_new(nullptr, 0));
    gtk_target_list_add_text_targets(list.get(), form_text);
    gtk_target_list_add(list.get(), gdk_atom_intern_static_string("text/uri-list"), 0,
                        form_uri_list);
    gtk_target_list_add(list.get(), gdk_atom_intern_static_string("text/html"), 0, form_html);
    gint count = 0;
    // A table of entries (each with its own text) that only
    // gtk_target_table_free gives back.
    GtkTargetEntry* targets = gtk_target_table_new_from_list(list.get(), &count);
    gtk_clipboard_set_with_data(
        clipboard, targets, static_cast<guint>(count),
        +[](GtkClipboard*, GtkSelectionData* selection, guint form, gpointer data) {
            const auto* shared = static_cast<shared_link*>(data);
            if (form == form_text) {
                gtk_selection_data_set_text(selection, shared->plain.c_str(), -1);
            } else if (form == form_uri_list) {
                const std::string line = shared->url + "\r\n";
                gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                                       reinterpret_cast<const guchar*>(line.data()),
                                       static_cast<gint>(line.size()));
            } else {
                gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                                       reinterpret_cast<const guchar*>(shared->html.data()),
                                       static_cast<gint>(shared->html.size()));
            }
        },
        +[](GtkClipboard*, gpointer data) { delete static_cast<shared_link*>(data); }, link);
    gtk_target_table_free(targets, count);
    gtk_clipboard_set_can_store(clipboard, nullptr, 0);
}

void show_share_confirmation(GtkWindow* parent) {
    show_notice(parent, GTK_MESSAGE_INFO, "공유",
                "클립보드에 복사되었습니다!\n\n메신저나 메일에 붙여넣기 하세요.");
}

}  // namespace

gtk_desktop::gtk_desktop(std::function<GtkWindow*()> parent) : m_parent(std::move(parent)) {}

gtk_desktop::~gtk_desktop() = default;

outcome gtk_desktop::copy_image(const std::filesystem::path& image_file) {
    // Decoding is slow for a large photo and safe off the main thread.
    gerror_ptr error;
    gobject_ptr<GdkPixbuf> image(gdk_pixbuf_new_from_file(image_file.c_str(), error.out()));
    if (!image) {
        // As on Windows, a file that is no picture leaves the clipboard as
        // it was, and the copy still succeeds.
        return {};
    }
    auto done = wait_on_main<outcome>([&](finisher<outcome> finish) {
        GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
        // The image itself, offered in every format GdkPixbuf writes
        // (image/png first); the clipboard keeps its own reference.
        gtk_clipboard_set_image(clipboard, image.get());
        gtk_clipboard_set_can_store(clipboard, nullptr, 0);
        finish({});
    });
    return done ? *done : std::unexpected(done.error());
}

std::expected<std::string, std::string> gtk_desktop::choose_folder(const std::string& start) {
    using chosen = std::expected<std::string, std::string>;
    auto done = wait_on_main<chosen>([&](finisher<chosen> finish) {
        // GtkFileChooserNative goes through the desktop portal where there
        // is one (sandboxed, or GTK_USE_PORTAL=1), else GTK's own chooser.
        GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
            "폴더 선택", m_parent(), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "선택", "취소");
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start.c_str());
        auto* keep = new finisher<chosen>(std::move(finish));
        g_signal_connect_data(
            chooser, "response",
            G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                // The reference the chooser was made with ends with its answer.
                const gobject_ptr<GtkNativeDialog> owned(dialog);
                auto& reply = *static_cast<finisher<chosen>*>(data);
                if (response != GTK_RESPONSE_ACCEPT) {
                    reply(std::string());
                } else if (const gchar_ptr name(
                               gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
                           name) {
                    reply(std::string(name.get()));
                } else {
                    reply(std::unexpected(std::string("the chosen folder is not a local folder")));
                }
            }),
            keep, +[](gpointer data, GClosure*) { delete static_cast<finisher<chosen>*>(data); },
            GConnectFlags{});
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    });
    return done ? *done : std::unexpected(done.error());
}

outcome gtk_desktop::print_pictures(const std::vector<std::string>& pictures) {
    auto loaded = load_print_pictures(pictures);
    if (!loaded)
        return std::unexpected(loaded.error());
    auto done = wait_on_main<outcome>([&](finisher<outcome> finish) {
        finish(start_print_job(std::move(*loaded), m_parent(), m_print_settings));
    });
    return done ? *done : std::unexpected(done.error());
}

outcome gtk_desktop::show_folder(const std::string& folder) {
    auto done = wait_on_main<outcome>([&](finisher<outcome> finish) {
        gobject_ptr<GFile> file(g_file_new_for_path(folder.c_str()));
        const gchar_ptr uri(g_file_get_uri(file.get()));
        gobject_ptr<GdkAppLaunchContext> context(
            gdk_display_get_app_launch_context(gdk_display_get_default()));
        gerror_ptr error;
        // The desktop's default program for the folder (through the portal in
        // a sandbox). That lookup reads the folder's type, so a folder that
        // is missing goes to the default program for folders instead, whose
        // own affair it then is.
        gboolean launched = g_app_info_launch_default_for_uri(
            uri.get(), G_APP_LAUNCH_CONTEXT(context.get()), error.out());
        if (!launched && error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_NOT_FOUND)) {
            error.reset();
            gobject_ptr<GAppInfo> handler(
                g_app_info_get_default_for_type("inode/directory", FALSE));
            if (handler) {
                GList files{file.get(), nullptr, nullptr};
                launched = g_app_info_launch(handler.get(), &files,
                                             G_APP_LAUNCH_CONTEXT(context.get()), error.out());
            }
        }
        finish(launched ? outcome{}
                        : outcome(std::unexpected(
                              error_text(error, "no program is set up to show folders"))));
    });
    return done ? *done : std::unexpected(done.error());
}

outcome gtk_desktop::share(const std::string& url, const std::string& title,
                           const std::string& text) {
    auto* link =
        new shared_link{share_plain_text(url, title, text), url,
                        "<a href=\"" + html_escaped(url) + "\">" + html_escaped(title) + "</a>"};
    auto done = wait_on_main<outcome>([&](finisher<outcome> finish) {
        put_shared_link(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), link);
        // The box does not hold the command: it answers once the clipboard
        // is set and the box is on its way.
        show_share_confirmation(m_parent());
        finish({});
    });
    return done ? *done : std::unexpected(done.error());
}

}  // namespace brenwick::shell::gtk
