// Downloads started in any window (a tool offering a worksheet as a file):
// saved into the user's Downloads folder under a name that replaces no file
// there (shell/download_names.h), never run, and told to the user in a
// small message box when done or failed. The downloads that run are
// counted, so that closing the launcher can ask about them first
// (shell/close_guard.h), and can be cancelled all at once.
//
// WebKitGTK raises "download-started" on the web context, then
// "decide-destination" (a download is running once it has one), and at
// its end "finished", after "failed" for one that did not complete
// (webkit_download_cancel ends it so, with CANCELLED_BY_USER). A tool
// that offers several files at once gets them all: WebKitGTK asks for no
// permission for automatic downloads, unlike WebView2.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace brenwick::shell::gtk {

class downloads {
public:
    // Takes every download of `context` from now on. `parent` gives the
    // window the notices belong to (null for none); it is asked when a
    // notice shows. `started` hears of each download that runs, `ended`
    // of its end once, whole (`completed`) or not.
    downloads(WebKitWebContext* context, std::function<GtkWindow*()> parent,
              std::function<void()> started, std::function<void(bool completed)> ended);
    downloads(const downloads&) = delete;
    downloads& operator=(const downloads&) = delete;
    // Stops taking downloads and reporting them.
    ~downloads();

    // Cancels every download that runs; each ends (not whole) through
    // `ended`, without a notice.
    void cancel_all();
    std::size_t running() const { return m_running.size(); }

    // For the signal handlers (downloads.cpp).
    struct state;
    void notify(const std::string& text);
    void began(state& download);
    void finished(state& download, bool completed);

private:
    WebKitWebContext* m_context;
    gulong m_started_handler = 0;
    std::function<GtkWindow*()> m_parent;
    std::function<void()> m_began;
    std::function<void(bool)> m_ended;
    std::vector<state*> m_running;  // each owned by its WebKitDownload
};

}  // namespace brenwick::shell::gtk
