#include "shell/gtk/downloads.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "platform/known_folders.h"
#include "shell/download_names.h"
#include "shell/gtk/dialogs.h"
#include "shell/gtk/gtk_handles.h"

namespace brenwick::shell::gtk {

// What one download carries from decide-destination to its end; owned by
// the WebKitDownload (its object data).
struct downloads::state {
    downloads* owner;
    WebKitDownload* download;
    std::string name;      // the file name chosen
    std::string folder;    // where it goes
    bool told = false;     // "failed" comes before "finished": one notice
    bool running = false;  // counted in the owner's downloads
};

namespace {

using state = downloads::state;

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
    auto* held = static_cast<state*>(data);
    const std::filesystem::path folder = platform::downloads_folder();
    std::error_code error;
    if (folder.empty() || !std::filesystem::is_directory(folder, error)) {
        held->told = true;
        held->owner->notify("내려받기를 하지 않았습니다: 다운로드 폴더가 없습니다.");
        webkit_download_cancel(download);
        return TRUE;
    }
    // Nothing the desktop would run lands among the user's files.
    if (const std::string refused = refused_download_reason(suggested ? suggested : "");
        !refused.empty()) {
        held->told = true;
        held->owner->notify("파일 저장 실패: " + refused);
        webkit_download_cancel(download);
        return TRUE;
    }
    held->folder = folder.string();
    held->name = free_download_name(suggested ? suggested : "", [&](const std::string& name) {
        std::error_code exists_error;
        // A link, even a broken one, takes its name too.
        return std::filesystem::symlink_status(folder / name, exists_error).type() !=
               std::filesystem::file_type::not_found;
    });
    if (held->name.empty()) {
        held->told = true;
        held->owner->notify("내려받기를 하지 않았습니다: 저장할 이름을 정하지 못했습니다.");
        webkit_download_cancel(download);
        return TRUE;
    }
    const gchar_ptr uri(g_filename_to_uri((folder / held->name).c_str(), nullptr, nullptr));
    // Never over a file that appeared in the meantime.
    webkit_download_set_allow_overwrite(download, FALSE);
    webkit_download_set_destination(download, uri.get());
    held->owner->began(*held);
    return TRUE;
}

void on_failed(WebKitDownload*, GError* error, gpointer data) {
    auto* held = static_cast<state*>(data);
    held->owner->finished(*held, false);
    if (held->told)
        return;
    held->told = true;
    if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))
        return;
    held->owner->notify("내려받기에 실패했습니다.\n\n" + held->name + "\n" +
                        (error ? error->message : ""));
}

void on_finished(WebKitDownload*, gpointer data) {
    auto* held = static_cast<state*>(data);
    // After "failed" this one is no longer counted, and told already.
    held->owner->finished(*held, true);
    if (held->told)
        return;
    held->told = true;
    held->owner->notify("내려받기를 마쳤습니다.\n\n" + held->name + "\n저장 위치: " + held->folder);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    auto* held = new state{static_cast<downloads*>(data), download, {}, {}, false, false};
    g_object_set_data_full(
        G_OBJECT(download), "brenwick-download", held,
        +[](gpointer owned) { delete static_cast<state*>(owned); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), held);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), held);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), held);
}

}  // namespace

downloads::downloads(WebKitWebContext* context, std::function<GtkWindow*()> parent,
                     std::function<void()> started, std::function<void(bool completed)> ended)
    : m_context(context),
      m_parent(std::move(parent)),
      m_began(std::move(started)),
      m_ended(std::move(ended)) {
    m_started_handler =
        g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), this);
}

downloads::~downloads() {
    g_signal_handler_disconnect(m_context, m_started_handler);
    // A download still running outlives this: its handlers go, and with
    // them every report to a shell that is gone.
    for (state* held : m_running) {
        g_signal_handlers_disconnect_by_data(held->download, held);
        g_object_unref(held->download);
    }
}

void downloads::notify(const std::string& text) {
    show_notice(m_parent(), GTK_MESSAGE_INFO, "내려받기", text);
}

void downloads::began(state& download) {
    download.running = true;
    // Held while counted: the context drops its own reference at the end.
    g_object_ref(download.download);
    m_running.push_back(&download);
    m_began();
}

void downloads::finished(state& download, bool completed) {
    if (!std::exchange(download.running, false))
        return;
    std::erase(m_running, &download);
    m_ended(completed);
    // Last: the reference may be the one that keeps `download` alive.
    g_object_unref(download.download);
}

void downloads::cancel_all() {
    // A copy: each cancel ends its download (and leaves the list) at once.
    const std::vector<state*> running = m_running;
    for (state* held : running) {
        held->told = true;  // cancelled as the user chose: no notice
        webkit_download_cancel(held->download);
    }
}

}  // namespace brenwick::shell::gtk
