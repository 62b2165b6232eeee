// What the backend decides for one webview, written against the WebView2
// SDK's interfaces only (no window, no runtime of its own), so that the
// decisions can be held against a fake environment in tests:
//   - the settings (no zoom by keyboard or wheel, developer tools as asked,
//     web messages only where the bridge lives);
//   - the bridge script, injected into the app page's top document of the
//     window made for it and nowhere else;
//   - the app origin, answered from the embedded page with its policy;
//   - which navigations, frame navigations and new windows are allowed or
//     handed to the desktop;
//   - which page messages reach the bridge, and where answers are posted;
//   - that no page or frame is granted a permission (camera, microphone,
//     location, notifications, reading the clipboard, ...);
//   - in release builds, a context menu of editing items only.
// Downloads are the runtime's, which already does most of what the
// launcher wants: the file goes into the user's Downloads folder, under a
// numbered name when one of the same name is there ("a (1).pdf"), its
// download flyout shows it, and nothing downloaded is opened by itself.
// The binding refuses a name the desktop would run and takes out of a
// name the characters that hide what it says; each download it lets run
// goes to the window, which follows it to its end (download_watch.h).
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/bridge_router.h"
#include "shell/crash_recovery.h"
#include "shell/webview2/com.h"

namespace brenwick::shell::webview2 {

struct binding_setup {
    std::string label;                        // "main", "tool"
    bool app_page = false;                    // the window was made for the app's own page
    std::string app_prefix;                   // "http://app.localhost/"
    std::shared_ptr<const std::string> page;  // the expanded embedded page
    std::string content_security_policy;
    // Development builds: the developer tools and the runtime's own browser
    // behaviour. Otherwise (release builds) neither: no browser keys (print,
    // reload, find, back), no status bar, no pinch zoom or swipe back, no
    // password or form autofill.
    bool developer_tools = true;
};

struct binding_callbacks {
    // Carries the app page's messages; null for a window without the bridge.
    bridge_router* router = nullptr;
    // The bridge's token, for the injected script.
    std::string token;
    std::function<bool(std::string_view)> open_allowed;
    std::function<void(std::string_view address)> open_externally;
    // Runs a task later on the UI thread (answers may come from workers);
    // required.
    std::function<void(std::function<void()>)> post;
    // The top document started loading / finished loading.
    std::function<void()> on_navigation_started;
    std::function<void()> on_page_loaded;
    // A process behind the webview failed; posted, never run inside the
    // runtime's event.
    // With the process's exit code where the runtime tells it.
    std::function<void(process_failure, std::optional<int> exit_code)> on_process_failed;
    // The page asked for full screen for one of its elements (a video, a
    // game), or left it; posted.
    std::function<void(bool contains)> on_fullscreen_element;
    // A download was not saved; posted, with the text for the user.
    std::function<void(const std::string& text)> on_download_refused;
    // A download was accepted and runs; called inside the runtime's event
    // (it must not run a loop of its own), with the runtime's operation.
    std::function<void(ICoreWebView2DownloadOperation* operation)> on_download_accepted;
    // The webview cannot serve its window after all (the runtime refused
    // the bridge's script); posted, with the runtime's error.
    std::function<void(const std::string& why)> on_failed;
};

// What the runtime's failure kind means for the window.
process_failure failure_of(COREWEBVIEW2_PROCESS_FAILED_KIND kind);

// The answer to a page of `origin` asking for permission `kind`: several
// downloads at once for a page within the open scope (`open_allowed`),
// nothing else for anyone.
COREWEBVIEW2_PERMISSION_STATE permission_state_for(
    COREWEBVIEW2_PERMISSION_KIND kind, std::string_view origin,
    const std::function<bool(std::string_view)>& open_allowed);

class webview_binding : public std::enable_shared_from_this<webview_binding> {
public:
    // Configures `webview` and subscribes to its events. `environment`
    // makes the app origin's responses. Fails with the runtime's error.
    static std::expected<std::shared_ptr<webview_binding>, std::string> attach(
        ICoreWebView2* webview, ICoreWebView2Environment* environment, binding_setup setup,
        binding_callbacks callbacks);

    webview_binding(const webview_binding&) = delete;
    webview_binding& operator=(const webview_binding&) = delete;
    ~webview_binding();

    // Unsubscribes; later answers are dropped. UI thread.
    void detach();

    // Runs `text` in the top document as it is, without waiting; failures
    // dropped (the shell has ended it so that no value is reported).
    void evaluate(const std::string& text);
    void navigate(const std::string& address);
    // Loads the top document again (after its web process failed).
    void reload();
    // Whether the bridge's script is in place for the next document (or
    // the window has no bridge); a navigation waits until it is.
    bool ready_to_navigate() const { return m_script != script_state::adding; }

    // True while the top document is the app page (of a window made for it).
    bool shows_app_page() const;

private:
    webview_binding(ICoreWebView2* webview, ICoreWebView2Environment* environment,
                    binding_setup setup, binding_callbacks callbacks);
    // The settings, then every event and the app origin's filter in a
    // fixed order, then the bridge's script; the first failure ends it.
    HRESULT subscribe();
    HRESULT configure_settings();
    HRESULT subscribe_events();
    // One step of subscribe_events: a subscription, or the app origin's
    // request filter; `bridge_only` for what only the bridge's window needs.
    struct subscription {
        bool bridge_only;
        HRESULT (*add)(webview_binding&);
    };
    static const subscription k_subscriptions[];
    HRESULT add_bridge_script();
    // The window was made for the app page and carries its messages.
    bool has_bridge() const { return m_setup.app_page && m_callbacks.router != nullptr; }
    static void lock_browser_behaviour(ICoreWebView2Settings* settings);
    // Subscribes `on_event(binding, args)` to one of the events of
    // `source` (the webview, or a later version of its interface) until
    // detach; the handler holds the binding weakly.
    template <typename Handler, typename Source, typename OnEvent>
    HRESULT listen(Source* source, HRESULT (Source::*add)(Handler*, EventRegistrationToken*),
                   HRESULT (Source::*remove)(EventRegistrationToken), const IID& iid,
                   OnEvent on_event);
    template <typename Handler, typename OnEvent>
    HRESULT listen(HRESULT (ICoreWebView2::*add)(Handler*, EventRegistrationToken*),
                   HRESULT (ICoreWebView2::*remove)(EventRegistrationToken), const IID& iid,
                   OnEvent on_event) {
        return listen(m_webview.get(), add, remove, iid, on_event);
    }
    HRESULT serve_app_origin();
    HRESULT reduce_context_menus(ICoreWebView2Settings* settings);

    HRESULT on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args, bool frame);
    HRESULT on_navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args);
    HRESULT on_fullscreen_element_changed();
    HRESULT on_download_starting(ICoreWebView2DownloadStartingEventArgs* args);
    HRESULT on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args);
    HRESULT on_web_resource(ICoreWebView2WebResourceRequestedEventArgs* args);
    HRESULT on_message(ICoreWebView2WebMessageReceivedEventArgs* args);
    HRESULT on_process_failed(ICoreWebView2ProcessFailedEventArgs* args);
    HRESULT on_permission(ICoreWebView2PermissionRequestedEventArgs* args);
    HRESULT on_context_menu(ICoreWebView2ContextMenuRequestedEventArgs* args);
    void on_script_added(HRESULT result);
    // Posts one answer to the page, if it still shows the app page.
    void post_answer(std::uint64_t document, const std::string& id, double sequence,
                     const result& answer);

    com_ptr<ICoreWebView2> m_webview;
    com_ptr<ICoreWebView2Environment> m_environment;
    binding_setup m_setup;
    binding_callbacks m_callbacks;
    // One per event subscribed to; each removes its handler.
    std::vector<std::function<void()>> m_subscriptions;
    // Removes the app origin's request filter, once added.
    std::function<void()> m_remove_filter;
    // The runtime adds the bridge's script asynchronously, and a document
    // that starts before it has done so goes without it: the window's first
    // navigation waits for the completion.
    enum class script_state { none, adding, added, refused };
    script_state m_script = script_state::none;
    std::optional<std::string> m_waiting_navigation;
    // Counts the top documents: every page counts its requests from 1, so
    // an answer is for the document that asked, not a reloaded successor.
    std::uint64_t m_document = 0;
    // The runtime's id of the top document's navigation under way.
    UINT64 m_loading_navigation = 0;
};

template <typename Handler, typename Source, typename OnEvent>
HRESULT webview_binding::listen(Source* source,
                                HRESULT (Source::*add)(Handler*, EventRegistrationToken*),
                                HRESULT (Source::*remove)(EventRegistrationToken), const IID& iid,
                                OnEvent on_event) {
    std::weak_ptr<webview_binding> weak = weak_from_this();
    EventRegistrationToken token{};
    const HRESULT hr =
        (source->*add)(make_handler<Handler>(iid,
                                             [weak, on_event](ICoreWebView2*, auto* args) {
                                                 auto self = weak.lock();
                                                 return self ? on_event(*self, args) : S_OK;
                                             })
                           .get(),
                       &token);
    if (SUCCEEDED(hr)) {
        m_subscriptions.emplace_back([owner = com_ptr<Source>::share(source), remove, token] {
            (void)(owner.get()->*remove)(token);
        });
    }
    return hr;
}

}  // namespace brenwick::shell::webview2
