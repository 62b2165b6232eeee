// The webview's events: navigations, new windows, full screen, permissions,
// failed processes and the page's messages (the settings and menus are in
// webview_settings.cpp, the app origin's answers in webview_app_origin.cpp).
#include "shell/webview2/webview_binding.h"

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/handle.h"
#include "platform/utf8_path.h"
#include "shell/bridge_scripts.h"
#include "shell/download_names.h"
#include "shell/page_rules.h"

namespace brenwick::shell::webview2 {

webview_binding::webview_binding(ICoreWebView2* webview, ICoreWebView2Environment* environment,
                                 binding_setup setup, binding_callbacks callbacks)
    : m_webview(com_ptr<ICoreWebView2>::share(webview)),
      m_environment(com_ptr<ICoreWebView2Environment>::share(environment)),
      m_setup(std::move(setup)),
      m_callbacks(std::move(callbacks)) {}

webview_binding::~webview_binding() {
    detach();
}

std::expected<std::shared_ptr<webview_binding>, std::string> webview_binding::attach(
    ICoreWebView2* webview, ICoreWebView2Environment* environment, binding_setup setup,
    binding_callbacks callbacks) {
    if (!webview || !environment || !callbacks.post)
        return std::unexpected(
            std::string("the webview binding needs a webview, its environment "
                        "and a way to reach the window thread"));
    std::shared_ptr<webview_binding> binding(
        new webview_binding(webview, environment, std::move(setup), std::move(callbacks)));
    if (const HRESULT hr = binding->subscribe(); FAILED(hr)) {
        binding->detach();
        return std::unexpected("the webview refused its configuration: " + hresult_error_text(hr));
    }
    return binding;
}

HRESULT webview_binding::subscribe() {
    HRESULT hr = configure_settings();
    if (SUCCEEDED(hr))
        hr = subscribe_events();
    if (SUCCEEDED(hr) && has_bridge())
        hr = add_bridge_script();
    return hr;
}

// Every event the binding listens to, in the order it subscribes: the app
// origin's request filter comes before its handler, and the page's
// messages are the bridge's alone.
const webview_binding::subscription webview_binding::k_subscriptions[] = {
    {false,
     [](webview_binding& b) {
         return b.listen<ICoreWebView2NavigationStartingEventHandler>(
             &ICoreWebView2::add_NavigationStarting, &ICoreWebView2::remove_NavigationStarting,
             IID_ICoreWebView2NavigationStartingEventHandler,
             [](webview_binding& self, ICoreWebView2NavigationStartingEventArgs* args) {
                 return self.on_navigation_starting(args, false);
             });
     }},
    {false,
     [](webview_binding& b) {
         return b.listen<ICoreWebView2NavigationStartingEventHandler>(
             &ICoreWebView2::add_FrameNavigationStarting,
             &ICoreWebView2::remove_FrameNavigationStarting,
             IID_ICoreWebView2NavigationStartingEventHandler,
             [](webview_binding& self, ICoreWebView2NavigationStartingEventArgs* args) {
                 return self.on_navigation_starting(args, true);
             });
     }},
    {false,
     [](webview_binding& b) {
         return b.listen<ICoreWebView2NavigationCompletedEventHandler>(
             &ICoreWebView2::add_NavigationCompleted, &ICoreWebView2::remove_NavigationCompleted,
             IID_ICoreWebView2NavigationCompletedEventHandler,
             [](webview_binding& self, ICoreWebView2NavigationCompletedEventArgs* args) {
                 return self.on_navigation_completed(args);
             });
     }},
    {false,
     [](webview_binding& b) {
         return b.listen<ICoreWebView2NewWindowRequestedEventHandler>(
             &ICoreWebView2::add_NewWindowRequested, &ICoreWebView2::remove_NewWindowRequested,
             IID_ICoreWebView2NewWindowRequestedEventHandler,
             [](webview_binding& self, ICoreWebView2NewWindowRequestedEventArgs* args) {
                 return self.on_new_window(args);
             });
     }},
    {false,
     [](webview_binding& b) {
         return b.listen<ICoreWebView2ContainsFullScreenElementChangedEventHandler>(
             &ICoreWebView2::add_ContainsFullScreenElementChanged,
             &ICoreWebView2::remove_ContainsFullScreenElementChanged,
             IID_ICoreWebView2ContainsFullScreenElementChangedEventHandler,
             [](webview_binding& self, IUnknown*) { return self.on_fullscreen_element_changed(); });
     }},
    {false,
     [](webview_binding& b) {
         return b.listen<ICoreWebView2PermissionRequestedEventHandler>(
             &ICoreWebView2::add_PermissionRequested, &ICoreWebView2::remove_PermissionRequested,
             IID_ICoreWebView2PermissionRequestedEventHandler,
             [](webview_binding& self, ICoreWebView2PermissionRequestedEventArgs* args) {
                 return self.on_permission(args);
             });
     }},
    {false,
     [](webview_binding& b) {
         return b.listen<ICoreWebView2ProcessFailedEventHandler>(
             &ICoreWebView2::add_ProcessFailed, &ICoreWebView2::remove_ProcessFailed,
             IID_ICoreWebView2ProcessFailedEventHandler,
             [](webview_binding& self, ICoreWebView2ProcessFailedEventArgs* args) {
                 return self.on_process_failed(args);
             });
     }},
    {false,
     [](webview_binding& b) -> HRESULT {
         // A runtime before the event saves every download as it chose.
         const auto downloads = query<ICoreWebView2_4>(b.m_webview.get(), IID_ICoreWebView2_4);
         if (!downloads)
             return S_OK;
         return b.listen<ICoreWebView2DownloadStartingEventHandler>(
             downloads.get(), &ICoreWebView2_4::add_DownloadStarting,
             &ICoreWebView2_4::remove_DownloadStarting,
             IID_ICoreWebView2DownloadStartingEventHandler,
             [](webview_binding& self, ICoreWebView2DownloadStartingEventArgs* args) {
                 return self.on_download_starting(args);
             });
     }},
    {false, [](webview_binding& b) { return b.serve_app_origin(); }},
    {false,
     [](webview_binding& b) {
         return b.listen<ICoreWebView2WebResourceRequestedEventHandler>(
             &ICoreWebView2::add_WebResourceRequested, &ICoreWebView2::remove_WebResourceRequested,
             IID_ICoreWebView2WebResourceRequestedEventHandler,
             [](webview_binding& self, ICoreWebView2WebResourceRequestedEventArgs* args) {
                 return self.on_web_resource(args);
             });
     }},
    {true,
     [](webview_binding& b) {
         return b.listen<ICoreWebView2WebMessageReceivedEventHandler>(
             &ICoreWebView2::add_WebMessageReceived, &ICoreWebView2::remove_WebMessageReceived,
             IID_ICoreWebView2WebMessageReceivedEventHandler,
             [](webview_binding& self, ICoreWebView2WebMessageReceivedEventArgs* args) {
                 return self.on_message(args);
             });
     }},
};

HRESULT webview_binding::subscribe_events() {
    const bool bridge = has_bridge();
    for (const auto& [bridge_only, add] : k_subscriptions) {
        if (bridge_only && !bridge)
            continue;
        if (const HRESULT hr = add(*this); FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT webview_binding::add_bridge_script() {
    const std::wstring script =
        platform::wide_from_utf8(top_frame_bridge_script(m_callbacks.token, m_setup.app_prefix));
    std::weak_ptr<webview_binding> weak = weak_from_this();
    m_script = script_state::adding;
    const HRESULT hr = m_webview->AddScriptToExecuteOnDocumentCreated(
        script.c_str(),
        make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
            IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
            [weak](HRESULT result, LPCWSTR) {
                if (auto self = weak.lock())
                    self->on_script_added(result);
                return S_OK;
            })
            .get());
    if (FAILED(hr))
        m_script = script_state::refused;
    return hr;
}

HRESULT webview_binding::on_navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args) {
    // The runtime completes a navigation a handler cancelled too: only the
    // document that did start loading counts.
    UINT64 id = 0;
    if (SUCCEEDED(args->get_NavigationId(&id)) && id == m_loading_navigation &&
        m_callbacks.on_page_loaded) {
        m_callbacks.on_page_loaded();
    }
    return S_OK;
}

HRESULT webview_binding::on_download_starting(ICoreWebView2DownloadStartingEventArgs* args) {
    // The runtime has chosen a free name in the Downloads folder from the
    // server's or the page's; what the desktop would run is not saved at
    // all, and a name with characters that hide what it says is saved
    // without them.
    const std::filesystem::path chosen = platform::path_from_utf8(
        text_property(args, &ICoreWebView2DownloadStartingEventArgs::get_ResultFilePath));
    const std::string name = platform::utf8_from_path(chosen.filename());
    if (const std::string refused = refused_download_reason(name); !refused.empty()) {
        (void)args->put_Cancel(TRUE);
        if (m_callbacks.on_download_refused) {
            m_callbacks.post([report = m_callbacks.on_download_refused,
                              text = "파일 저장 실패: " + refused] { report(text); });
        }
        return S_OK;
    }
    if (plain_download_name(name) != name) {
        const std::filesystem::path folder = chosen.parent_path();
        const std::string free = free_download_name(name, [&](const std::string& candidate) {
            std::error_code error;
            return std::filesystem::exists(folder / platform::path_from_utf8(candidate), error);
        });
        if (free.empty()) {
            (void)args->put_Cancel(TRUE);
            return S_OK;
        }
        // The path's own form: wide, as every Windows path is.
        if (const HRESULT hr =
                args->put_ResultFilePath((folder / platform::path_from_utf8(free)).c_str());
            FAILED(hr))
            return hr;
    }
    // Followed from now on, inside the event: its first change of state
    // comes later, from the message loop.
    com_ptr<ICoreWebView2DownloadOperation> operation;
    if (m_callbacks.on_download_accepted && SUCCEEDED(args->get_DownloadOperation(operation.put())))
        m_callbacks.on_download_accepted(operation.get());
    return S_OK;
}

HRESULT webview_binding::on_fullscreen_element_changed() {
    // The runtime changes nothing of the window itself: filling the screen
    // is the host's to do.
    BOOL contains = FALSE;
    if (SUCCEEDED(m_webview->get_ContainsFullScreenElement(&contains)) &&
        m_callbacks.on_fullscreen_element) {
        m_callbacks.post(
            [report = m_callbacks.on_fullscreen_element, on = contains != FALSE] { report(on); });
    }
    return S_OK;
}

void webview_binding::detach() {
    for (const auto& unsubscribe : m_subscriptions) unsubscribe();
    m_subscriptions.clear();
    if (auto remove = std::exchange(m_remove_filter, nullptr))
        remove();
}

HRESULT webview_binding::on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args,
                                                bool frame) {
    const std::string address =
        text_property(args, &ICoreWebView2NavigationStartingEventArgs::get_Uri);
    // The runtime says which document a navigation replaces (a frame's
    // script that sends the top document elsewhere raises the top's event)
    // but not which document started it.
    const navigation_verdict verdict = decide_navigation(
        {address, frame ? navigation_target::frame : navigation_target::top_document,
         m_setup.app_page},
        m_setup.app_prefix);
    if (verdict != navigation_verdict::allow) {
        // The runtime then raises NavigationCompleted for the cancelled
        // navigation (not successful); the document stays as it was.
        (void)args->put_Cancel(TRUE);
        if (verdict == navigation_verdict::hand_to_desktop && m_callbacks.open_externally) {
            // Not inside the runtime's event: starting a program may wait.
            m_callbacks.post([open = m_callbacks.open_externally, address] { open(address); });
        }
        return S_OK;
    }
    if (!frame) {
        UINT64 id = 0;
        (void)args->get_NavigationId(&id);
        m_loading_navigation = id;
        ++m_document;
        if (m_callbacks.on_navigation_started)
            m_callbacks.on_navigation_started();
    }
    return S_OK;
}

HRESULT webview_binding::on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args) {
    // No second browser window: handled here, so window.open gets nothing.
    // The runtime leaves popup blocking to the host (a handled request opens
    // nothing, whoever started it) and says whether a user gesture started
    // the request; only such a request may reach the desktop.
    (void)args->put_Handled(TRUE);
    BOOL user_initiated = FALSE;
    if (FAILED(args->get_IsUserInitiated(&user_initiated)))
        user_initiated = FALSE;
    const std::string address =
        text_property(args, &ICoreWebView2NewWindowRequestedEventArgs::get_Uri);
    if (decide_new_window(address, user_initiated != FALSE, m_callbacks.open_allowed) ==
            navigation_verdict::hand_to_desktop &&
        m_callbacks.open_externally) {
        // Not inside the runtime's event: starting a program may wait.
        m_callbacks.post([open = m_callbacks.open_externally, address] { open(address); });
    }
    return S_OK;
}

bool webview_binding::shows_app_page() const {
    if (!m_setup.app_page)
        return false;
    const std::string source = text_property(m_webview.get(), &ICoreWebView2::get_Source);
    return is_app_address(source, m_setup.app_prefix);
}

namespace {

// One request of the injected script (top_frame_bridge_script).
struct relay_request {
    double sequence = 0;
    std::string document;
    std::string text;                     // the relay's message text
    std::vector<std::string> long_texts;  // its long texts, in order
};

// The request in a posted text: a header line {"seq": n, "doc": id,
// "lengths": [...]}, then the parts it measures in UTF-16 code units, which
// must fill the rest exactly. None for a text that is not the script's.
// Each part is turned into UTF-8 once, straight from the runtime's text:
// a picture's data URL is neither unescaped nor parsed on its way.
std::optional<relay_request> read_relay_request(std::wstring_view posted) {
    const auto header_end = posted.find(L'\n');
    if (header_end == std::wstring_view::npos)
        return std::nullopt;
    const nlohmann::json header = nlohmann::json::parse(
        platform::utf8_from_wide(posted.substr(0, header_end)), nullptr, false);
    if (!header.is_object())
        return std::nullopt;
    const auto seq = header.find("seq");
    const auto doc = header.find("doc");
    const auto lengths = header.find("lengths");
    if (seq == header.end() || !seq->is_number() || doc == header.end() || !doc->is_string() ||
        doc->get_ref<const std::string&>().size() > 64 || lengths == header.end() ||
        !lengths->is_array() || lengths->empty())
        return std::nullopt;
    std::wstring_view rest = posted.substr(header_end + 1);
    std::vector<std::wstring_view> parts;
    for (const nlohmann::json& length : *lengths) {
        if (!length.is_number_unsigned() || length.get<std::uint64_t>() > rest.size())
            return std::nullopt;
        const auto size = static_cast<std::size_t>(length.get<std::uint64_t>());
        parts.push_back(rest.substr(0, size));
        rest.remove_prefix(size);
    }
    if (!rest.empty())
        return std::nullopt;
    relay_request request{
        seq->get<double>(), doc->get<std::string>(), platform::utf8_from_wide(parts.front()), {}};
    request.long_texts.reserve(parts.size() - 1);
    for (std::size_t i = 1; i < parts.size(); ++i)
        request.long_texts.push_back(platform::utf8_from_wide(parts[i]));
    return request;
}

}  // namespace

HRESULT webview_binding::on_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
    if (!m_callbacks.router)
        return S_OK;
    const std::string source =
        text_property(args, &ICoreWebView2WebMessageReceivedEventArgs::get_Source);
    LPWSTR raw = nullptr;
    // Anything but a text is not the relay's: dropped without an answer.
    if (FAILED(args->TryGetWebMessageAsString(&raw)) || !raw)
        return S_OK;
    const handle<wchar_t, ::CoTaskMemFree> posted(raw);
    std::optional<relay_request> request = read_relay_request(posted.get());
    if (!request)
        return S_OK;
    const message_sender sender{m_setup.label,
                                m_setup.app_page && is_app_address(source, m_setup.app_prefix)};
    std::weak_ptr<webview_binding> weak = weak_from_this();
    const std::uint64_t document = m_document;
    auto post = m_callbacks.post;
    responder respond = [weak, document, id = request->document, sequence = request->sequence,
                         post](result answer) {
        post([weak, document, id, sequence, answer = std::move(answer)] {
            if (auto self = weak.lock())
                self->post_answer(document, id, sequence, answer);
        });
    };
    // The long texts are moved into the request, not copied.
    if (request->long_texts.empty())
        m_callbacks.router->handle(request->text, sender, respond);
    else
        m_callbacks.router->handle(request->text, std::move(request->long_texts), sender, respond);
    return S_OK;
}

void webview_binding::post_answer(std::uint64_t document, const std::string& id, double sequence,
                                  const result& answer) {
    if (m_subscriptions.empty())
        return;  // detached: the window is going
    // The top document may have changed since the request: an answer is
    // for the document that asked, and only while it is the app page.
    if (document != m_document || !shows_app_page())
        return;
    // The document's own id goes back with the answer: a message that
    // arrived after a reload began was still the old document's, and the
    // new one must not take its answer for one of its own requests.
    nlohmann::json reply{
        {"brenwickReply", sequence}, {"brenwickDocument", id}, {"ok", answer.has_value()}};
    if (answer)
        reply["text"] = answer->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    else
        reply["error"] = answer.error();
    const std::wstring text = platform::wide_from_utf8(
        reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    (void)m_webview->PostWebMessageAsJson(text.c_str());
}

void webview_binding::evaluate(const std::string& text) {
    const std::wstring wide = platform::wide_from_utf8(text);
    (void)m_webview->ExecuteScript(wide.c_str(), nullptr);
}

void webview_binding::reload() {
    (void)m_webview->Reload();
}

process_failure failure_of(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    switch (kind) {
        // The webview is closed with its browser process; only a new one
        // (environment and controller) shows anything again.
        case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
            return process_failure::browser_exited;
        // The runtime starts a new render process and shows its error page
        // in place of the document; Reload brings the document back.
        case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
            return process_failure::renderer_exited;
        // Raised again every few seconds while the document does not
        // answer (a script in an endless loop, a busy machine).
        case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
            return process_failure::renderer_unresponsive;
        // Only some frames' content is replaced by an error page.
        case COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED:
            return process_failure::frame_renderer_exited;
        // The runtime starts a new GPU process itself; the window watches
        // how often (a lost graphics context can leave it blank).
        case COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED:
            return process_failure::gpu_exited;
        // Utility and other helper processes: the runtime starts them
        // again itself.
        default:
            return process_failure::other_exited;
    }
}

HRESULT webview_binding::on_permission(ICoreWebView2PermissionRequestedEventArgs* args) {
    // Left at its default state the runtime would ask the user in a prompt
    // of its own; WebKitGTK refuses such requests without asking, and so
    // does this. The event comes for frames too: no frame handler of ours
    // marks it handled before it reaches the webview.
    COREWEBVIEW2_PERMISSION_KIND kind{};
    (void)args->get_PermissionKind(&kind);
    const std::string origin =
        text_property(args, &ICoreWebView2PermissionRequestedEventArgs::get_Uri);
    (void)args->put_State(permission_state_for(kind, origin, m_callbacks.open_allowed));
    // Kept in the profile, a refusal would outlive a later change of this
    // rule for every teacher who met it once; asked again, the rule
    // answers as it is now.
    if (auto v3 = query<ICoreWebView2PermissionRequestedEventArgs3>(
            args, IID_ICoreWebView2PermissionRequestedEventArgs3))
        (void)v3->put_SavesInProfile(FALSE);
    return S_OK;
}

COREWEBVIEW2_PERMISSION_STATE permission_state_for(
    COREWEBVIEW2_PERMISSION_KIND kind, std::string_view origin,
    const std::function<bool(std::string_view)>& open_allowed) {
    // A tool of the service offers several worksheets at once; a page from
    // elsewhere gets the first download only.
    if (kind == COREWEBVIEW2_PERMISSION_KIND_MULTIPLE_AUTOMATIC_DOWNLOADS && open_allowed &&
        open_allowed(origin))
        return COREWEBVIEW2_PERMISSION_STATE_ALLOW;
    return COREWEBVIEW2_PERMISSION_STATE_DENY;
}

HRESULT webview_binding::on_process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
    if (FAILED(args->get_ProcessFailedKind(&kind)) || !m_callbacks.on_process_failed)
        return S_OK;
    std::optional<int> exit_code;
    if (auto v2 = query<ICoreWebView2ProcessFailedEventArgs2>(
            args, IID_ICoreWebView2ProcessFailedEventArgs2)) {
        int code = 0;
        if (SUCCEEDED(v2->get_ExitCode(&code)))
            exit_code = code;
    }
    m_callbacks.post([report = m_callbacks.on_process_failed, failure = failure_of(kind),
                      exit_code] { report(failure, exit_code); });
    return S_OK;
}

void webview_binding::on_script_added(HRESULT result) {
    if (m_script != script_state::adding)
        return;
    if (FAILED(result)) {
        // The app page without its bridge would not work: the window gives up.
        m_script = script_state::refused;
        m_waiting_navigation.reset();
        if (m_callbacks.on_failed) {
            m_callbacks.post([report = m_callbacks.on_failed,
                              why = "the bridge's script was refused: " +
                                    hresult_error_text(result)] { report(why); });
        }
        return;
    }
    m_script = script_state::added;
    if (auto address = std::exchange(m_waiting_navigation, std::nullopt))
        navigate(*address);
}

void webview_binding::navigate(const std::string& address) {
    if (m_script == script_state::adding) {
        m_waiting_navigation = address;
        return;
    }
    if (m_script == script_state::refused)
        return;
    const std::wstring wide = platform::wide_from_utf8(address);
    (void)m_webview->Navigate(wide.c_str());
}

}  // namespace brenwick::shell::webview2
