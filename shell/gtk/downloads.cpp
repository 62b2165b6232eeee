#include "shell/gtk/downloads.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/known_folders.h"
#include "shell/download_names.h"
#include "shell/gtk/dialogs.h"
#include "shell/gtk/gtk_handles.h"

namespace brenwick::shell::gtk {
namespace {

// Lives as long as the context, which lives as long as the shell.
struct download_handler {
    std::function<GtkWindow*()> parent;
};

// What one download carries from decide-destination to its end.
struct download_state {
    download_handler* handler;
    std::string name;    // the file name chosen
    std::string folder;  // where it goes
    bool told = false;   // "failed" comes before "finished": one notice
};

void tell(download_handler& handler, const std::string& text) {
    show_notice(handler.parent(), GTK_MESSAGE_INFO, "내려받기", text);
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
    auto* state = static_cast<download_state*>(data);
    const std::filesystem::path folder = platform::downloads_folder();
    std::error_code error;
    if (folder.empty() || !std::filesystem::is_directory(folder, error)) {
        state->told = true;
        tell(*state->handler, "내려받기를 하지 않았습니다: 다운로드 폴더가 없습니다.");
        webkit_download_cancel(download);
        return TRUE;
    }
    // Nothing the desktop would run lands among the user's files.
    if (const std::string refused = refused_download_reason(suggested ? suggested : "");
        !refused.empty()) {
        state->told = true;
        tell(*state->handler, "파일 저장 실패: " + refused);
        webkit_download_cancel(download);
        return TRUE;
    }
    state->folder = folder.string();
    state->name = free_download_name(suggested ? suggested : "", [&](const std::string& name) {
        std::error_code exists_error;
        // A link, even a broken one, takes its name too.
        return std::filesystem::symlink_status(folder / name, exists_error).type() !=
               std::filesystem::file_type::not_found;
    });
    if (state->name.empty()) {
        state->told = true;
        tell(*state->handler, "내려받기를 하지 않았습니다: 저장할 이름을 정하지 못했습니다.");
        webkit_download_cancel(download);
        return TRUE;
    }
    const gchar_ptr uri(g_filename_to_uri((folder / state->name).c_str(), nullptr, nullptr));
    // Never over a file that appeared in the meantime.
    webkit_download_set_allow_overwrite(download, FALSE);
    webkit_download_set_destination(download, uri.get());
    return TRUE;
}

void on_failed(WebKitDownload*, GError* error, gpointer data) {
    auto* state = static_cast<download_state*>(data);
    if (state->told)
        return;
    state->told = true;
    if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))
        return;
    tell(*state->handler,
         "내려받기에 실패했습니다.\n\n" + state->name + "\n" + (error ? error->message : ""));
}

void on_finished(WebKitDownload*, gpointer data) {
    auto* state = static_cast<download_state*>(data);
    if (state->told)
        return;
    state->told = true;
    tell(*state->handler,
         "내려받기를 마쳤습니다.\n\n" + state->name + "\n저장 위치: " + state->folder);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    auto* state = new download_state{static_cast<download_handler*>(data), {}, {}, false};
    g_object_set_data_full(
        G_OBJECT(download), "brenwick-download", state,
        +[](gpointer held) { delete static_cast<download_state*>(held); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), state);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), state);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), state);
}

}  // namespace

void handle_downloads(WebKitWebContext* context, std::function<GtkWindow*()> parent) {
    auto* handler = new download_handler{std::move(parent)};
    g_signal_connect_data(
        context, "download-started", G_CALLBACK(on_download_started), handler,
        +[](gpointer held, GClosure*) { delete static_cast<download_handler*>(held); },
        GConnectFlags{});
}

}  // namespace brenwick::shell::gtk
