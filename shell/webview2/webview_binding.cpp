#include "shell/webview2/webview_binding.h"

#include <shlwapi.h>

#include <nlohmann/json.hpp>

#include "shell/app_page.h"
#include "shell/bridge_scripts.h"
#include "shell/page_rules.h"

namespace brenwick::shell::webview2 {
namespace {

// The runtime names its menu items by their English labels in lower camel
// case ("saveAs", "print", "back", "inspectElement"); these edit or copy
// what the user is typing or has selected.
bool is_editing_item(std::string_view name) {
    for (const std::string_view editing :
         {"undo", "redo", "cut", "copy", "paste", "pasteAndMatchStyle", "selectAll", "emoji",
          "spellCheck"}) {
        if (name == editing)
            return true;
    }
    return false;
}

}  // namespace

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

HRESULT webview_binding::subscribe() {
    const bool bridge = m_setup.app_page && m_callbacks.router != nullptr;
    com_ptr<ICoreWebView2Settings> settings;
    HRESULT hr = m_webview->get_Settings(settings.put());
    if (FAILED(hr) || !settings)
        return FAILED(hr) ? hr : E_POINTER;
    // No page zoom by keyboard or wheel; messages only where the bridge is.
    if (FAILED(hr = settings->put_IsZoomControlEnabled(FALSE)) ||
        FAILED(hr = settings->put_AreDevToolsEnabled(m_setup.developer_tools ? TRUE : FALSE)) ||
        FAILED(hr = settings->put_IsWebMessageEnabled(bridge ? TRUE : FALSE)) ||
        FAILED(hr = settings->put_AreHostObjectsAllowed(FALSE))) {
        return hr;
    }
    if (!m_setup.developer_tools) {
        lock_browser_behaviour(settings.get());
        if (FAILED(hr = reduce_context_menus(settings.get())))
            return hr;
    }

    using self_t = webview_binding;
    if (FAILED(hr = listen<ICoreWebView2NavigationStartingEventHandler>(
                   &ICoreWebView2::add_NavigationStarting,
                   &ICoreWebView2::remove_NavigationStarting,
                   IID_ICoreWebView2NavigationStartingEventHandler,
                   [](self_t& self, ICoreWebView2NavigationStartingEventArgs* args) {
                       return self.on_navigation_starting(args, false);
                   })) ||
        FAILED(hr = listen<ICoreWebView2NavigationStartingEventHandler>(
                   &ICoreWebView2::add_FrameNavigationStarting,
                   &ICoreWebView2::remove_FrameNavigationStarting,
                   IID_ICoreWebView2NavigationStartingEventHandler,
                   [](self_t& self, ICoreWebView2NavigationStartingEventArgs* args) {
                       return self.on_navigation_starting(args, true);
                   })) ||
        FAILED(hr = listen<ICoreWebView2NavigationCompletedEventHandler>(
                   &ICoreWebView2::add_NavigationCompleted,
                   &ICoreWebView2::remove_NavigationCompleted,
                   IID_ICoreWebView2NavigationCompletedEventHandler,
                   [](self_t& self, ICoreWebView2NavigationCompletedEventArgs* args) {
                       // The runtime completes a navigation a handler
                       // cancelled too: only the document that did start
                       // loading counts.
                       UINT64 id = 0;
                       if (SUCCEEDED(args->get_NavigationId(&id)) &&
                           id == self.m_loading_navigation && self.m_callbacks.on_page_loaded) {
                           self.m_callbacks.on_page_loaded();
                       }
                       return S_OK;
                   })) ||
        FAILED(hr = listen<ICoreWebView2NewWindowRequestedEventHandler>(
                   &ICoreWebView2::add_NewWindowRequested,
                   &ICoreWebView2::remove_NewWindowRequested,
                   IID_ICoreWebView2NewWindowRequestedEventHandler,
                   [](self_t& self, ICoreWebView2NewWindowRequestedEventArgs* args) {
                       return self.on_new_window(args);
                   })) ||
        FAILED(hr = listen<ICoreWebView2ContainsFullScreenElementChangedEventHandler>(
                   &ICoreWebView2::add_ContainsFullScreenElementChanged,
                   &ICoreWebView2::remove_ContainsFullScreenElementChanged,
                   IID_ICoreWebView2ContainsFullScreenElementChangedEventHandler,
                   [](self_t& self, IUnknown*) {
                       // The runtime changes nothing of the window itself:
                       // filling the screen is the host's to do.
                       BOOL contains = FALSE;
                       if (SUCCEEDED(self.m_webview->get_ContainsFullScreenElement(&contains)) &&
                           self.m_callbacks.on_fullscreen_element) {
                           self.m_callbacks.post([report = self.m_callbacks.on_fullscreen_element,
                                                  on = contains != FALSE] { report(on); });
                       }
                       return S_OK;
                   })) ||
        FAILED(hr = listen<ICoreWebView2PermissionRequestedEventHandler>(
                   &ICoreWebView2::add_PermissionRequested,
                   &ICoreWebView2::remove_PermissionRequested,
                   IID_ICoreWebView2PermissionRequestedEventHandler,
                   [](self_t& self, ICoreWebView2PermissionRequestedEventArgs* args) {
                       return self.on_permission(args);
                   })) ||
        FAILED(hr = listen<ICoreWebView2ProcessFailedEventHandler>(
                   &ICoreWebView2::add_ProcessFailed, &ICoreWebView2::remove_ProcessFailed,
                   IID_ICoreWebView2ProcessFailedEventHandler,
                   [](self_t& self, ICoreWebView2ProcessFailedEventArgs* args) {
                       return self.on_process_failed(args);
                   }))) {
        return hr;
    }

    if (FAILED(hr = serve_app_origin()))
        return hr;
    hr = listen<ICoreWebView2WebResourceRequestedEventHandler>(
        &ICoreWebView2::add_WebResourceRequested, &ICoreWebView2::remove_WebResourceRequested,
        IID_ICoreWebView2WebResourceRequestedEventHandler,
        [](self_t& self, ICoreWebView2WebResourceRequestedEventArgs* args) {
            return self.on_web_resource(args);
        });
    if (FAILED(hr) || !bridge)
        return hr;
    hr = listen<ICoreWebView2WebMessageReceivedEventHandler>(
        &ICoreWebView2::add_WebMessageReceived, &ICoreWebView2::remove_WebMessageReceived,
        IID_ICoreWebView2WebMessageReceivedEventHandler,
        [](self_t& self, ICoreWebView2WebMessageReceivedEventArgs* args) {
            return self.on_message(args);
        });
    if (FAILED(hr))
        return hr;
    const std::wstring script =
        platform::wide_from_utf8(top_frame_bridge_script(m_callbacks.token, m_setup.app_prefix));
    std::weak_ptr<webview_binding> weak = weak_from_this();
    m_script = script_state::adding;
    hr = m_webview->AddScriptToExecuteOnDocumentCreated(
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

HRESULT webview_binding::serve_app_origin() {
    // The app origin is answered here, in every window (a tool window that
    // navigates there gets the page, but no bridge). With the plain filter
    // the runtime raises the event only for requests of the page and its
    // same-origin frames: a service worker's, a shared worker's or a
    // cross-origin frame's request would go out to the network, where the
    // app's host name is this machine's loopback and any local program could
    // answer it. A runtime that can filter by the request's source has it
    // for all of them.
    const std::wstring filter = platform::wide_from_utf8(m_setup.app_prefix + "*");
    if (auto sources = query<ICoreWebView2_22>(m_webview.get(), IID_ICoreWebView2_22)) {
        const HRESULT hr = sources->AddWebResourceRequestedFilterWithRequestSourceKinds(
            filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
            COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
        if (SUCCEEDED(hr)) {
            m_remove_filter = [sources, filter] {
                (void)sources->RemoveWebResourceRequestedFilterWithRequestSourceKinds(
                    filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
                    COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
            };
        }
        return hr;
    }
    const HRESULT hr = m_webview->AddWebResourceRequestedFilter(
        filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    if (SUCCEEDED(hr)) {
        m_remove_filter = [webview = m_webview, filter] {
            (void)webview->RemoveWebResourceRequestedFilter(filter.c_str(),
                                                            COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
        };
    }
    return hr;
}

HRESULT webview_binding::reduce_context_menus(ICoreWebView2Settings* settings) {
    // The runtime's menu is a browser's: Back, Reload, Save as, Print,
    // Inspect. A runtime that lets the host edit it keeps the editing items;
    // an older one shows no menu of its own (the editing keys still work).
    if (auto menus = query<ICoreWebView2_11>(m_webview.get(), IID_ICoreWebView2_11)) {
        return listen<ICoreWebView2ContextMenuRequestedEventHandler>(
            menus.get(), &ICoreWebView2_11::add_ContextMenuRequested,
            &ICoreWebView2_11::remove_ContextMenuRequested,
            IID_ICoreWebView2ContextMenuRequestedEventHandler,
            [](webview_binding& self, ICoreWebView2ContextMenuRequestedEventArgs* args) {
                return self.on_context_menu(args);
            });
    }
    return settings->put_AreDefaultContextMenusEnabled(FALSE);
}

HRESULT webview_binding::on_context_menu(ICoreWebView2ContextMenuRequestedEventArgs* args) {
    com_ptr<ICoreWebView2ContextMenuItemCollection> items;
    UINT32 count = 0;
    if (FAILED(args->get_MenuItems(items.put())) || !items || FAILED(items->get_Count(&count)))
        return S_OK;
    // Which items stay: the editing ones, and a separator only between two
    // groups of them (never first, last or doubled).
    std::vector<bool> keep(count, false);
    bool kept_any = false;
    std::optional<UINT32> separator;  // the last one since the last kept item
    for (UINT32 i = 0; i < count; ++i) {
        com_ptr<ICoreWebView2ContextMenuItem> item;
        COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind{};
        if (FAILED(items->GetValueAtIndex(i, item.put())) || !item ||
            FAILED(item->get_Kind(&kind))) {
            continue;
        }
        if (kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR) {
            if (kept_any)
                separator = i;
            continue;
        }
        if (!is_editing_item(text_property(item.get(), &ICoreWebView2ContextMenuItem::get_Name)))
            continue;
        if (separator)
            keep[*std::exchange(separator, std::nullopt)] = true;
        keep[i] = true;
        kept_any = true;
    }
    UINT32 kept = 0;
    for (UINT32 i = count; i-- > 0;) {
        if (keep[i])
            ++kept;
        else
            (void)items->RemoveValueAtIndex(i);
    }
    // Nothing to offer (a right click on a picture or a link): no empty
    // menu. Handled without a command chosen, the runtime shows none.
    if (kept == 0)
        (void)args->put_Handled(TRUE);
    return S_OK;
}

void webview_binding::lock_browser_behaviour(ICoreWebView2Settings* settings) {
    // The runtime's defaults are a browser's: Ctrl+P prints the launcher, F5
    // reloads it (in the middle of an update), Alt+Left walks a frame back,
    // a status bar shows link addresses, pinch and swipe zoom and go back,
    // and forms offer to save passwords. A runtime too old for a later
    // settings version keeps that version's defaults.
    (void)settings->put_IsStatusBarEnabled(FALSE);
    // Editing keys (copy, cut, paste, select all, undo) stay with the page.
    if (auto v3 = query<ICoreWebView2Settings3>(settings, IID_ICoreWebView2Settings3))
        (void)v3->put_AreBrowserAcceleratorKeysEnabled(FALSE);
    if (auto v4 = query<ICoreWebView2Settings4>(settings, IID_ICoreWebView2Settings4)) {
        (void)v4->put_IsPasswordAutosaveEnabled(FALSE);
        (void)v4->put_IsGeneralAutofillEnabled(FALSE);
    }
    if (auto v5 = query<ICoreWebView2Settings5>(settings, IID_ICoreWebView2Settings5))
        (void)v5->put_IsPinchZoomEnabled(FALSE);
    if (auto v6 = query<ICoreWebView2Settings6>(settings, IID_ICoreWebView2Settings6))
        (void)v6->put_IsSwipeNavigationEnabled(FALSE);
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

HRESULT webview_binding::on_web_resource(ICoreWebView2WebResourceRequestedEventArgs* args) {
    com_ptr<ICoreWebView2WebResourceRequest> request;
    if (FAILED(args->get_Request(request.put())) || !request)
        return S_OK;
    const std::string address =
        text_property(request.get(), &ICoreWebView2WebResourceRequest::get_Uri);
    if (!is_app_address(address, m_setup.app_prefix))
        return S_OK;  // not ours: the runtime goes on as usual
    const std::string_view page =
        m_setup.page ? std::string_view(*m_setup.page) : std::string_view();
    const page_response answer = serve_app_path(app_path_of(address, m_setup.app_prefix), page,
                                                m_setup.content_security_policy);
    std::string headers;
    for (const auto& [name, value] : answer.headers) headers += name + ": " + value + "\r\n";
    com_ptr<IStream> body = com_ptr<IStream>::adopt(::SHCreateMemStream(
        reinterpret_cast<const BYTE*>(answer.body.data()), static_cast<UINT>(answer.body.size())));
    if (!body)
        return E_OUTOFMEMORY;
    com_ptr<ICoreWebView2WebResourceResponse> response;
    const std::wstring reason = platform::wide_from_utf8(answer.reason);
    const std::wstring wide_headers = platform::wide_from_utf8(headers);
    const HRESULT hr = m_environment->CreateWebResourceResponse(
        body.get(), answer.status, reason.c_str(), wide_headers.c_str(), response.put());
    if (FAILED(hr))
        return hr;
    return args->put_Response(response.get());
}

bool webview_binding::shows_app_page() const {
    if (!m_setup.app_page)
        return false;
    const std::string source = text_property(m_webview.get(), &ICoreWebView2::get_Source);
    return is_app_address(source, m_setup.app_prefix);
}

HRESULT webview_binding::on_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
    if (!m_callbacks.router)
        return S_OK;
    const std::string source =
        text_property(args, &ICoreWebView2WebMessageReceivedEventArgs::get_Source);
    LPWSTR raw = nullptr;
    // Anything but a text is not the relay's: dropped without an answer.
    if (FAILED(args->TryGetWebMessageAsString(&raw)) || !raw)
        return S_OK;
    const nlohmann::json envelope = nlohmann::json::parse(take_text(raw), nullptr, false);
    if (!envelope.is_object())
        return S_OK;
    const auto seq = envelope.find("seq");
    const auto doc = envelope.find("doc");
    const auto message = envelope.find("message");
    if (seq == envelope.end() || !seq->is_number() || doc == envelope.end() || !doc->is_string() ||
        doc->get_ref<const std::string&>().size() > 64 || message == envelope.end() ||
        !message->is_string()) {
        return S_OK;
    }
    const message_sender sender{m_setup.label,
                                m_setup.app_page && is_app_address(source, m_setup.app_prefix)};
    std::weak_ptr<webview_binding> weak = weak_from_this();
    const double sequence = seq->get<double>();
    const std::uint64_t document = m_document;
    auto post = m_callbacks.post;
    m_callbacks.router->handle(
        message->get<std::string>(), sender,
        [weak, document, id = doc->get<std::string>(), sequence, post](result answer) {
            post([weak, document, id, sequence, answer = std::move(answer)] {
                if (auto self = weak.lock())
                    self->post_answer(document, id, sequence, answer);
            });
        });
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

void webview_binding::evaluate(const std::string& script) {
    // A trailing `undefined` keeps a returned promise from being reported.
    const std::wstring text = platform::wide_from_utf8(script + "\n; undefined");
    (void)m_webview->ExecuteScript(text.c_str(), nullptr);
}

void webview_binding::evaluate_in_app_page(const std::string& script) {
    if (shows_app_page())
        evaluate(script);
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
        // GPU, utility and other helper processes: the runtime starts them
        // again itself.
        default:
            return process_failure::other_exited;
    }
}

HRESULT webview_binding::on_permission(ICoreWebView2PermissionRequestedEventArgs* args) {
    // Left at its default state the runtime would ask the user in a prompt
    // of its own; WebKitGTK refuses every such request without asking, and
    // so does this. The event comes for frames too: no frame handler of
    // ours marks it handled before it reaches the webview.
    (void)args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
    return S_OK;
}

HRESULT webview_binding::on_process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
    if (FAILED(args->get_ProcessFailedKind(&kind)) || !m_callbacks.on_process_failed)
        return S_OK;
    m_callbacks.post(
        [report = m_callbacks.on_process_failed, failure = failure_of(kind)] { report(failure); });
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
