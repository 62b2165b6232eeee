// A stand-in for the WebView2 runtime: the SDK's interfaces implemented in
// memory. The webview records what is asked of it (settings, handlers,
// filters, scripts, posted messages, navigations) and fires its events into
// the registered handlers on demand; the environment makes responses that
// keep what they were made from.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/webview2/com.h"

// COM objects are deleted only by their own Release, never through an
// interface pointer, so the interfaces' non-virtual destructors are fine.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace brenwick::shell::webview2::fake {

// Texts handed out through LPWSTR* parameters are allocated as the runtime
// allocates them: the caller frees them with CoTaskMemFree.
// A plain value the runtime gives out through an out parameter.
template <typename T, typename V>
HRESULT give_value(V value, T* out) {
    // The pointer is checked before anything is written, so a getter that passes its parameter
    // straight on answers null with E_POINTER and needs no check of its own. The cast lets the
    // stored type differ from the interface's, as where a container's size goes out as UINT32.
    if (!out)
        return E_POINTER;
    *out = static_cast<T>(value);
    // Reached only once the value is written, so S_OK means that `*out` can be read.
    return S_OK;
}

// Converts to UTF-16 and hands out a fresh copy on each call, so the caller may free or change it
// without touching the text stored in the fake. When the allocation fails `*out` is left null.
inline HRESULT give_text(std::string_view utf8, LPWSTR* out) {
    if (!out)
        return E_POINTER;
    // The wide string is local and gone on return, so its characters have to be copied into memory
    // that the caller can own.
    const std::wstring wide = platform::wide_from_utf8(utf8);
    *out = static_cast<LPWSTR>(::CoTaskMemAlloc((wide.size() + 1) * sizeof(wchar_t)));
    if (!*out)
        return E_OUTOFMEMORY;
    // Copies size() + 1 characters because the receiver finds the end by the terminating null.
    // "GET" therefore takes four wchar_t, the last of them zero.
    std::copy(wide.c_str(), wide.c_str() + wide.size() + 1, *out);
    return S_OK;
}

// The way in for texts from the code under test. A null pointer becomes an empty string, so a
// recorded value doesn't show whether null or an empty text was passed.
inline std::string utf8(LPCWSTR text) {
    return text ? platform::utf8_from_wide(text) : std::string();
}

// Hands out one new reference to `object` (which may be null).
template <typename I, typename T>
HRESULT give_object(T* object, I** out) {
    // The interface type is deduced from `out`, so a concrete fake or a com_ptr's raw pointer
    // converts to whichever interface the getter promises.
    if (!out)
        return E_POINTER;
    *out = object;
    // The new reference belongs to the caller, who releases it; the fake keeps its own. A null
    // object still succeeds, with `*out` set to null, which is how a getter reports that nothing
    // has been put yet.
    if (object)
        object->AddRef();
    return S_OK;
}

// QueryInterface of an object whose interface has later versions, each
// deriving from the one before: `versions` lists their IIDs from the first,
// and only the first `newest` are there, as on a runtime of that age.
template <typename I>
HRESULT give_version(REFIID riid, std::span<const IID* const> versions, int newest, I* self,
                     void** out) {
    // `newest` must not exceed the length of `versions`, since the span is indexed without a
    // check.
    if (!out)
        return E_POINTER;
    // IUnknown is answered whatever `newest` says; the loop is then skipped because `known`
    // already holds.
    bool known = IsEqualIID(riid, IID_IUnknown);
    // Versions count from 1 and the list from 0. With `newest` at 3 the loop looks at entries 0 to
    // 2, so the IID of version 4 is not found even though the object implements it.
    for (int version = 1; version <= newest && !known; ++version)
        known = IsEqualIID(riid, *versions[static_cast<std::size_t>(version - 1)]);
    // COM requires the out pointer to be null when the interface is refused, so callers may test
    // either the result or the pointer.
    if (!known) {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    *out = self;
    // One pointer serves each version because the interfaces derive singly from one another. The
    // reference added here is the one the caller must release.
    self->AddRef();
    return S_OK;
}

// IUnknown for one interface. Objects start with the one reference their
// maker owns (see make) and delete themselves when the last one goes.
template <typename I, const IID& iid>
class object : public I {
public:
    // Has to be spelled out: declaring the copy constructor below suppresses the implicit default
    // one, which the derived fakes rely on.
    object() = default;
    // A copy would carry the reference count of another object along, so fakes are shared by
    // reference and not copied.
    object(const object&) = delete;
    object& operator=(const object&) = delete;

    // Knows just IUnknown and the one interface named by `iid`. Fakes that stand for a chain of
    // versions override this with give_version, as otherwise the earlier versions in the chain
    // would be refused.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid)) {
            *out = static_cast<I*>(this);
            // A successful query counts as a new reference, which the caller balances with
            // Release.
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The count is a plain integer without atomic operations, so references to one object must be
    // taken and dropped on one thread at a time.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The new count is kept in a local because the member no longer exists once `delete this`
        // has run.
        const ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    // Virtual so that `delete this` in Release destroys the derived fake with its strings and
    // com_ptrs; protected so that code outside cannot delete through a pointer to this base.
    virtual ~object() = default;

private:
    // Starts at one for the reference that make adopts. Starting at zero would let the first
    // release of that com_ptr wrap the unsigned count instead of deleting the object.
    ULONG m_references = 1;
};

// Creates a fake and adopts its initial reference without adding another, so the object dies with
// the last com_ptr or interface pointer that holds it. Passing the raw pointer to share instead
// would leave one reference that nobody releases.
template <typename T, typename... A>
com_ptr<T> make(A&&... arguments) {
    return com_ptr<T>::adopt(new T(std::forward<A>(arguments)...));
}

// A method the code under test has no business calling.
#define FAKE_WV2_UNUSED(name, ...)                         \
    HRESULT STDMETHODCALLTYPE name(__VA_ARGS__) override { \
        return E_NOTIMPL;                                  \
    }

// ---- settings -------------------------------------------------------------

// One BOOL property: reads what was put, else the runtime's default.
#define FAKE_WV2_SETTING_WITH_DEFAULT(name, runtime_default)        \
    HRESULT STDMETHODCALLTYPE get_##name(BOOL* value) override {    \
        if (!value)                                                 \
            return E_POINTER;                                       \
        const auto it = values.find(#name);                         \
        *value = it == values.end() ? runtime_default : it->second; \
        return S_OK;                                                \
    }                                                               \
    HRESULT STDMETHODCALLTYPE put_##name(BOOL value) override {     \
        values[#name] = value;                                      \
        return S_OK;                                                \
    }
// Shorthand for a property that reads TRUE until something is put. A setting whose default differs
// has to name it through the longer macro.
#define FAKE_WV2_SETTING(name) FAKE_WV2_SETTING_WITH_DEFAULT(name, TRUE)

// The webview's settings as a current runtime has them: ICoreWebView2Settings
// and its later versions up to 6, each a QueryInterface away. With
// `newest` lower, the versions after it are missing, as on an older runtime.
class settings final : public object<ICoreWebView2Settings6, IID_ICoreWebView2Settings6> {
public:
    // The base class would accept only the IID of version 6, whereas callers start from the first
    // version and ask for later ones.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        // The order is part of the logic: the position plus one is the version number that
        // `newest` is compared with, so a new version goes at the end.
        static const IID* const versions[] = {
            &IID_ICoreWebView2Settings,  &IID_ICoreWebView2Settings2, &IID_ICoreWebView2Settings3,
            &IID_ICoreWebView2Settings4, &IID_ICoreWebView2Settings5, &IID_ICoreWebView2Settings6};
        return give_version(riid, versions, newest, static_cast<ICoreWebView2Settings6*>(this),
                            out);
    }

    // Tests lower this, within 1 to 6, before the code under test queries for a version. Pointers
    // already handed out keep working, since the check is made only in QueryInterface.
    int newest = 6;

    // ICoreWebView2Settings2 to 6; the defaults are the reference's.
    FAKE_WV2_UNUSED(get_UserAgent, LPWSTR*)
    FAKE_WV2_UNUSED(put_UserAgent, LPCWSTR)
    FAKE_WV2_SETTING(AreBrowserAcceleratorKeysEnabled)
    FAKE_WV2_SETTING_WITH_DEFAULT(IsPasswordAutosaveEnabled, FALSE)
    FAKE_WV2_SETTING(IsGeneralAutofillEnabled)
    FAKE_WV2_SETTING(IsPinchZoomEnabled)
    FAKE_WV2_SETTING(IsSwipeNavigationEnabled)

    FAKE_WV2_SETTING(IsScriptEnabled)
    FAKE_WV2_SETTING(IsWebMessageEnabled)
    FAKE_WV2_SETTING(AreDefaultScriptDialogsEnabled)
    FAKE_WV2_SETTING(IsStatusBarEnabled)
    FAKE_WV2_SETTING(AreDevToolsEnabled)
    FAKE_WV2_SETTING(AreDefaultContextMenusEnabled)
    FAKE_WV2_SETTING(AreHostObjectsAllowed)
    FAKE_WV2_SETTING(IsZoomControlEnabled)
    FAKE_WV2_SETTING(IsBuiltInErrorPageEnabled)

    // The value put for property `name` ("IsZoomControlEnabled"), if any.
    std::optional<bool> put_value(std::string_view name) const {
        // The map's transparent comparison lets it be searched with a string_view, with no
        // temporary string built.
        const auto it = values.find(name);
        // An empty optional means the property was left alone, which a test can tell apart from
        // one that was explicitly put to FALSE. The getters cannot show that difference, as they
        // fall back to the default.
        return it == values.end() ? std::nullopt : std::optional<bool>(it->second != FALSE);
    }

    // Shared by the getters and putters the macros generate, keyed by the property's name as the
    // macro spells it. Putting a property again overwrites the earlier value, so just the last one
    // is kept.
    std::map<std::string, BOOL, std::less<>> values;
};

#undef FAKE_WV2_SETTING
#undef FAKE_WV2_SETTING_WITH_DEFAULT

// ---- web resources --------------------------------------------------------

class web_resource_response final
    : public object<ICoreWebView2WebResourceResponse, IID_ICoreWebView2WebResourceResponse> {
public:
    // Takes the body as bytes already read from the stream, so the response doesn't depend on the
    // stream living on or keeping its position.
    web_resource_response(std::string body, int status_code, std::string reason_phrase,
                          std::string raw_headers)
        : content(std::move(body)),
          status(status_code),
          reason(std::move(reason_phrase)),
          headers(std::move(raw_headers)) {}

    // The body and headers are read by tests from the members below or through header(); the COM
    // accessors for them are not implemented.
    FAKE_WV2_UNUSED(get_Content, IStream**)
    FAKE_WV2_UNUSED(put_Content, IStream*)
    FAKE_WV2_UNUSED(get_Headers, ICoreWebView2HttpResponseHeaders**)
    HRESULT STDMETHODCALLTYPE get_StatusCode(int* value) override {
        return give_value(status, value);
    }
    HRESULT STDMETHODCALLTYPE put_StatusCode(int value) override {
        // Overwrites the status given at creation, so a test sees the value in force and not the
        // history.
        status = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* value) override {
        return give_text(reason, value);
    }
    HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR value) override {
        // A null phrase is stored as an empty string.
        reason = utf8(value);
        return S_OK;
    }

    // The value of header `name` in the raw "Name: value" lines.
    std::optional<std::string> header(std::string_view name) const {
        // Works through views into `headers`, cutting one line off the front on each pass; only
        // the value found is copied into a new string.
        std::string_view rest = headers;
        while (!rest.empty()) {
            // For a last line without a newline `end` is npos, so the substr below takes the whole
            // rest and `rest` becomes empty, which ends the loop.
            const auto end = rest.find('\n');
            std::string_view line = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            // Lines may end in CRLF or in a bare LF. Without this a CRLF line would return its
            // value with a carriage return at the end.
            if (line.ends_with('\r'))
                line.remove_suffix(1);
            const auto colon = line.find(':');
            // Lines without a colon are skipped, and the name must match exactly, upper and lower
            // case included: asking for "content-type" does not find "Content-Type".
            if (colon == std::string_view::npos || line.substr(0, colon) != name)
                continue;
            // Splits at the first colon only, so a value may contain more of them: "X-Range: a:b"
            // gives "a:b". Spaces before the value are dropped, those after it are kept.
            std::string_view value = line.substr(colon + 1);
            while (value.starts_with(' ')) value.remove_prefix(1);
            // Returns at the first match; a header that occurs twice reports its earlier value.
            return std::string(value);
        }
        // Tells a missing header from one that is present with an empty value, which comes back as
        // an empty string.
        return std::nullopt;
    }

    std::string content;  // the stream's bytes when the response was made
    int status = 0;
    std::string reason;
    std::string headers;  // as given: "Name: value" lines
};

// The request a WebResourceRequested handler reads through its arguments. Only the address and the
// method are available; the body and headers answer E_NOTIMPL, so code that comes to need them
// needs support here first.
class web_resource_request final
    : public object<ICoreWebView2WebResourceRequest, IID_ICoreWebView2WebResourceRequest> {
public:
    explicit web_resource_request(std::string address) : uri(std::move(address)) {}

    // The caller receives its own allocated copy and frees it; `uri` keeps UTF-8.
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override { return give_text(uri, value); }
    HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR value) override {
        uri = utf8(value);
        return S_OK;
    }
    // The method is fixed, so the fake cannot stand for a POST or any other request with a body.
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* value) override { return give_text("GET", value); }
    FAKE_WV2_UNUSED(put_Method, LPCWSTR)
    FAKE_WV2_UNUSED(get_Content, IStream**)
    FAKE_WV2_UNUSED(put_Content, IStream*)
    FAKE_WV2_UNUSED(get_Headers, ICoreWebView2HttpRequestHeaders**)

    std::string uri;
};

// The browser process's end, as the environment reports it.
class browser_process_exited_args final
    : public object<ICoreWebView2BrowserProcessExitedEventArgs,
                    IID_ICoreWebView2BrowserProcessExitedEventArgs> {
public:
    HRESULT STDMETHODCALLTYPE
    get_BrowserProcessExitKind(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND* value) override {
        return give_value(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_NORMAL, value);
    }
    HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* value) override {
        return give_value(4242U, value);
    }
};

// The environment up to its fifth version (BrowserProcessExited), each a
// QueryInterface away; with `newest` lower, as on an older runtime.
class environment final : public object<ICoreWebView2Environment5, IID_ICoreWebView2Environment5> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        static const IID* const versions[] = {
            &IID_ICoreWebView2Environment, &IID_ICoreWebView2Environment2,
            &IID_ICoreWebView2Environment3, &IID_ICoreWebView2Environment4,
            &IID_ICoreWebView2Environment5};
        return give_version(riid, versions, newest, static_cast<ICoreWebView2Environment5*>(this),
                            out);
    }
    int newest = 5;

    // Making a controller is the runtime's work (fake_webview2_runtime.h);
    // without it the binding's tests have no business asking.
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
        return create_controller ? create_controller(parent, handler) : E_NOTIMPL;
    }
    std::function<HRESULT(HWND, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*)>
        create_controller;
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(
        IStream* content, int status_code, LPCWSTR reason_phrase, LPCWSTR raw_headers,
        ICoreWebView2WebResourceResponse** response) override {
        if (!response)
            return E_POINTER;
        const auto made = make<web_resource_response>(read_all(content), status_code,
                                                      utf8(reason_phrase), utf8(raw_headers));
        ++responses_made;
        return give_object(made.get(), response);
    }
    FAKE_WV2_UNUSED(get_BrowserVersionString, LPWSTR*)
    // The runtime raises NewBrowserVersionAvailable on every environment
    // when a newer runtime is installed; the environment goes on with its
    // version until it and every webview made from it are gone.
    HRESULT STDMETHODCALLTYPE
    add_NewBrowserVersionAvailable(ICoreWebView2NewBrowserVersionAvailableEventHandler* handler,
                                   EventRegistrationToken* token) override {
        return add(m_version_handlers, handler, token);
    }
    HRESULT STDMETHODCALLTYPE
    remove_NewBrowserVersionAvailable(EventRegistrationToken token) override {
        return remove(m_version_handlers, token);
    }
    void fire_new_browser_version() {
        const auto handlers = m_version_handlers;
        for (const auto& [token, handler] : handlers)
            (void)static_cast<ICoreWebView2NewBrowserVersionAvailableEventHandler*>(handler.get())
                ->Invoke(this, nullptr);
    }
    FAKE_WV2_UNUSED(CreateWebResourceRequest, LPCWSTR, LPCWSTR, IStream*, LPCWSTR,
                    ICoreWebView2WebResourceRequest**)
    FAKE_WV2_UNUSED(CreateCoreWebView2CompositionController, HWND,
                    ICoreWebView2CreateCoreWebView2CompositionControllerCompletedHandler*)
    FAKE_WV2_UNUSED(CreateCoreWebView2PointerInfo, ICoreWebView2PointerInfo**)
    FAKE_WV2_UNUSED(GetAutomationProviderForWindow, HWND, IUnknown**)
    // Raised once the browser process has ended: after the last webview
    // made from the environment has closed (fake_webview2_runtime.h).
    HRESULT STDMETHODCALLTYPE
    add_BrowserProcessExited(ICoreWebView2BrowserProcessExitedEventHandler* handler,
                             EventRegistrationToken* token) override {
        return add(m_exit_handlers, handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_BrowserProcessExited(EventRegistrationToken token) override {
        return remove(m_exit_handlers, token);
    }
    void fire_browser_process_exited() {
        browser_exited = true;
        const auto args = make<browser_process_exited_args>();
        const auto handlers = m_exit_handlers;
        for (const auto& [token, handler] : handlers)
            (void)static_cast<ICoreWebView2BrowserProcessExitedEventHandler*>(handler.get())
                ->Invoke(this, args.get());
    }
    std::size_t version_handlers() const { return m_version_handlers.size(); }
    bool browser_exited = false;

    int responses_made = 0;

private:
    using handler_list = std::vector<std::pair<std::int64_t, com_ptr<IUnknown>>>;
    HRESULT add(handler_list& list, IUnknown* handler, EventRegistrationToken* token) {
        if (!handler || !token)
            return E_POINTER;
        token->value = ++m_next_token;
        list.emplace_back(token->value, com_ptr<IUnknown>::share(handler));
        return S_OK;
    }
    static HRESULT remove(handler_list& list, EventRegistrationToken token) {
        std::erase_if(list, [&](const auto& entry) { return entry.first == token.value; });
        return S_OK;
    }
    handler_list m_version_handlers, m_exit_handlers;
    std::int64_t m_next_token = 0;

    // Returns the stream's bytes from its beginning. No stream and a stream that cannot seek both
    // give an empty string, so neither makes creating the response fail.
    static std::string read_all(IStream* stream) {
        std::string bytes;
        if (!stream)
            return bytes;
        // Code that has just written a stream leaves the position at its end, and reading from
        // there would yield nothing, hence the seek to offset zero.
        LARGE_INTEGER start{};
        if (FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr)))
            return bytes;
        char chunk[4096];
        ULONG got = 0;
        // A read at the end of a stream may still report success, so the loop also needs `got` to
        // be zero to stop. A 5000 byte memory stream gives 4096, then 904, then 0. Only `got`
        // bytes are appended, since a chunk may be partly filled.
        while (SUCCEEDED(stream->Read(chunk, sizeof chunk, &got)) && got > 0)
            bytes.append(chunk, got);
        return bytes;
    }
};

// ---- event arguments ------------------------------------------------------

class navigation_starting_args final : public object<ICoreWebView2NavigationStartingEventArgs,
                                                     IID_ICoreWebView2NavigationStartingEventArgs> {
public:
    // `id` ties this event to the completion that follows, so both must be built with the same
    // number.
    navigation_starting_args(std::string address, UINT64 id)
        : uri(std::move(address)), navigation(id) {}

    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override { return give_text(uri, value); }
    FAKE_WV2_UNUSED(get_IsUserInitiated, BOOL*)
    FAKE_WV2_UNUSED(get_IsRedirected, BOOL*)
    FAKE_WV2_UNUSED(get_RequestHeaders, ICoreWebView2HttpRequestHeaders**)
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override { return give_value(cancel, value); }
    // One argument object goes to each handler in turn, so the last value put stands. The webview
    // reads `cancel` after the handlers have run.
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
        cancel = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override {
        return give_value(navigation, value);
    }

    std::string uri;
    // Numbered by the webview, starting from 1.
    UINT64 navigation;
    // FALSE lets the navigation go on, which is also the outcome when no handler is registered.
    BOOL cancel = FALSE;
};

// Reports the end of a navigation. The webview builds it either as a success or, for a cancelled
// navigation, as a failure with OPERATION_CANCELED.
class navigation_completed_args final
    : public object<ICoreWebView2NavigationCompletedEventArgs,
                    IID_ICoreWebView2NavigationCompletedEventArgs> {
public:
    // Success and error status are stored as given and not checked against each other, so the
    // caller has to pass a pair that fits.
    navigation_completed_args(UINT64 id, bool succeeded, COREWEBVIEW2_WEB_ERROR_STATUS status)
        : navigation(id), success(succeeded ? TRUE : FALSE), error(status) {}
    HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* value) override {
        return give_value(success, value);
    }
    HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* value) override {
        return give_value(error, value);
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override {
        return give_value(navigation, value);
    }

    // Equals the id in the matching navigation_starting_args, by which a handler tells an outdated
    // completion from the current one.
    UINT64 navigation;
    BOOL success;
    COREWEBVIEW2_WEB_ERROR_STATUS error;
};

// Carries a request for a new window to the handlers and their answer back. It is returned to the
// test after the event, so `handled` and `new_window` can be examined then.
class new_window_requested_args final
    : public object<ICoreWebView2NewWindowRequestedEventArgs,
                    IID_ICoreWebView2NewWindowRequestedEventArgs> {
public:
    new_window_requested_args(std::string address, bool by_user)
        : uri(std::move(address)), user_initiated(by_user ? TRUE : FALSE) {}

    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override { return give_text(uri, value); }
    HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* window) override {
        // The caller keeps the reference it passed in, so the fake takes one of its own; adopting
        // the pointer would release a reference that isn't the fake's.
        new_window = com_ptr<ICoreWebView2>::share(window);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** window) override {
        // Gives null with S_OK as long as no handler has put a window.
        return give_object(new_window.get(), window);
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
        handled = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override {
        return give_value(handled, value);
    }
    // The runtime reports TRUE for a request a user gesture started (a
    // click on a link with a target, window.open in a click handler) and
    // FALSE for one a script started on its own.
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
        return give_value(user_initiated, value);
    }
    FAKE_WV2_UNUSED(GetDeferral, ICoreWebView2Deferral**)
    FAKE_WV2_UNUSED(get_WindowFeatures, ICoreWebView2WindowFeatures**)

    std::string uri;
    BOOL user_initiated = TRUE;
    // Stays FALSE unless a handler puts it; the fake acts on neither value and opens no window
    // itself.
    BOOL handled = FALSE;
    // Holds a reference to the window a handler supplied for as long as these arguments live.
    com_ptr<ICoreWebView2> new_window;
};

// One download the runtime runs: in progress (paused ones too) until it is
// interrupted or completed; StateChanged is raised at each change of state
// (the test moves it with finish()). Cancel interrupts it (USER_CANCELED),
// raised from the message loop. A webview that closes takes the events of
// its downloads with it (detach()); the end of the browser process with
// the environment's last webview interrupts them (USER_SHUTDOWN) unheard.
class download_operation final
    : public object<ICoreWebView2DownloadOperation, IID_ICoreWebView2DownloadOperation> {
public:
    FAKE_WV2_UNUSED(add_BytesReceivedChanged, ICoreWebView2BytesReceivedChangedEventHandler*,
                    EventRegistrationToken*)
    FAKE_WV2_UNUSED(remove_BytesReceivedChanged, EventRegistrationToken)
    FAKE_WV2_UNUSED(add_EstimatedEndTimeChanged, ICoreWebView2EstimatedEndTimeChangedEventHandler*,
                    EventRegistrationToken*)
    FAKE_WV2_UNUSED(remove_EstimatedEndTimeChanged, EventRegistrationToken)
    HRESULT STDMETHODCALLTYPE add_StateChanged(ICoreWebView2StateChangedEventHandler* handler,
                                               EventRegistrationToken* token) override {
        if (!handler || !token)
            return E_POINTER;
        token->value = ++m_next_token;
        m_handlers.emplace_back(token->value,
                                com_ptr<ICoreWebView2StateChangedEventHandler>::share(handler));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE remove_StateChanged(EventRegistrationToken token) override {
        std::erase_if(m_handlers, [&](const auto& entry) { return entry.first == token.value; });
        return S_OK;
    }
    FAKE_WV2_UNUSED(get_Uri, LPWSTR*)
    FAKE_WV2_UNUSED(get_ContentDisposition, LPWSTR*)
    FAKE_WV2_UNUSED(get_MimeType, LPWSTR*)
    FAKE_WV2_UNUSED(get_TotalBytesToReceive, INT64*)
    FAKE_WV2_UNUSED(get_BytesReceived, INT64*)
    FAKE_WV2_UNUSED(get_EstimatedEndTime, LPWSTR*)
    FAKE_WV2_UNUSED(get_ResultFilePath, LPWSTR*)
    HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_DOWNLOAD_STATE* value) override {
        return give_value(state, value);
    }
    HRESULT STDMETHODCALLTYPE
    get_InterruptReason(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON* value) override {
        return give_value(reason, value);
    }
    HRESULT STDMETHODCALLTYPE Cancel() override {
        ++cancels;
        if (state != COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS)
            return S_OK;
        state = COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED;
        reason = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED;
        if (post_later)
            post_later([self = com_ptr<download_operation>::share(this)] { self->raise(); });
        return S_OK;
    }
    FAKE_WV2_UNUSED(Pause)
    FAKE_WV2_UNUSED(Resume)
    FAKE_WV2_UNUSED(get_CanResume, BOOL*)

    // The download ends, whole or interrupted by the network.
    void finish(bool whole) {
        state =
            whole ? COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED : COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED;
        if (!whole)
            reason = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED;
        raise();
    }
    // Its webview closed: no event reaches a handler any more.
    void detach() { m_handlers.clear(); }
    // The browser process ended under it.
    void shut_down() {
        if (state == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS) {
            state = COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED;
            reason = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_SHUTDOWN;
        }
    }
    std::size_t handlers() const { return m_handlers.size(); }

    COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
    COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
    int cancels = 0;
    // How the runtime runs work later on this thread; without it (the
    // binding's tests) a cancel is not raised.
    std::function<void(std::function<void()>)> post_later;

private:
    void raise() {
        const auto handlers = m_handlers;
        for (const auto& [token, handler] : handlers) (void)handler->Invoke(this, nullptr);
    }
    std::vector<std::pair<std::int64_t, com_ptr<ICoreWebView2StateChangedEventHandler>>> m_handlers;
    std::int64_t m_next_token = 0;
};

// A download the page started. The runtime has already chosen where it
// goes: a path in the user's Downloads folder under the server's or the
// page's name, numbered when that name is taken; a handler may change the
// path (a file there is replaced) or cancel the download, which then ends
// without writing anything. Handled hides the runtime's own download
// flyout; both flags start FALSE.
class download_starting_args final : public object<ICoreWebView2DownloadStartingEventArgs,
                                                   IID_ICoreWebView2DownloadStartingEventArgs> {
public:
    explicit download_starting_args(std::string chosen)
        : result_file_path(std::move(chosen)), operation(make<download_operation>()) {}

    HRESULT STDMETHODCALLTYPE
    get_DownloadOperation(ICoreWebView2DownloadOperation** value) override {
        return give_object(static_cast<ICoreWebView2DownloadOperation*>(operation.get()), value);
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override { return give_value(cancel, value); }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
        cancel = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* value) override {
        return give_text(result_file_path, value);
    }
    HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR value) override {
        result_file_path = utf8(value);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override {
        return give_value(handled, value);
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
        handled = value;
        return S_OK;
    }
    FAKE_WV2_UNUSED(GetDeferral, ICoreWebView2Deferral**)

    std::string result_file_path;
    BOOL cancel = FALSE;
    BOOL handled = FALSE;
    com_ptr<download_operation> operation;
};

// A process failure as a current runtime reports it: the second version of
// the arguments adds the exit code (the runtime gives 1 when it has none),
// the reason and the process's description.
class process_failed_args final : public object<ICoreWebView2ProcessFailedEventArgs2,
                                                IID_ICoreWebView2ProcessFailedEventArgs2> {
public:
    process_failed_args(COREWEBVIEW2_PROCESS_FAILED_KIND failed, int code, int newest_version)
        : kind(failed), exit_code(code), newest(newest_version) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        static const IID* const versions[] = {&IID_ICoreWebView2ProcessFailedEventArgs,
                                              &IID_ICoreWebView2ProcessFailedEventArgs2};
        return give_version(riid, versions, newest,
                            static_cast<ICoreWebView2ProcessFailedEventArgs2*>(this), out);
    }
    HRESULT STDMETHODCALLTYPE
    get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* value) override {
        return give_value(kind, value);
    }
    HRESULT STDMETHODCALLTYPE get_Reason(COREWEBVIEW2_PROCESS_FAILED_REASON* value) override {
        return give_value(COREWEBVIEW2_PROCESS_FAILED_REASON_UNEXPECTED, value);
    }
    HRESULT STDMETHODCALLTYPE get_ExitCode(int* value) override {
        return give_value(exit_code, value);
    }
    HRESULT STDMETHODCALLTYPE get_ProcessDescription(LPWSTR* value) override {
        return give_text("", value);
    }
    FAKE_WV2_UNUSED(get_FrameInfosForFailedProcess, ICoreWebView2FrameInfoCollection**)
    COREWEBVIEW2_PROCESS_FAILED_KIND kind;
    int exit_code;
    int newest;
};

// A page's request for a permission, as a current runtime raises it: the
// arguments up to their third version (Handled, then SavesInProfile), each
// a QueryInterface away; with `newest` lower, as on an older runtime.
class permission_requested_args final
    : public object<ICoreWebView2PermissionRequestedEventArgs3,
                    IID_ICoreWebView2PermissionRequestedEventArgs3> {
public:
    permission_requested_args(std::string origin, COREWEBVIEW2_PERMISSION_KIND asked, bool by_user,
                              int newest_version)
        : uri(std::move(origin)),
          kind(asked),
          user_initiated(by_user ? TRUE : FALSE),
          newest(newest_version) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        static const IID* const versions[] = {&IID_ICoreWebView2PermissionRequestedEventArgs,
                                              &IID_ICoreWebView2PermissionRequestedEventArgs2,
                                              &IID_ICoreWebView2PermissionRequestedEventArgs3};
        return give_version(riid, versions, newest,
                            static_cast<ICoreWebView2PermissionRequestedEventArgs3*>(this), out);
    }
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override { return give_text(uri, value); }
    HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* value) override {
        return give_value(kind, value);
    }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
        return give_value(user_initiated, value);
    }
    HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_PERMISSION_STATE* value) override {
        return give_value(state, value);
    }
    HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE value) override {
        state = value;
        return S_OK;
    }
    FAKE_WV2_UNUSED(GetDeferral, ICoreWebView2Deferral**)
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override {
        return give_value(handled, value);
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
        handled = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_SavesInProfile(BOOL* value) override {
        return give_value(saves_in_profile, value);
    }
    HRESULT STDMETHODCALLTYPE put_SavesInProfile(BOOL value) override {
        saves_in_profile = value;
        return S_OK;
    }

    std::string uri;
    COREWEBVIEW2_PERMISSION_KIND kind;
    BOOL user_initiated;
    int newest;
    // The runtime starts every request in the default state, in which it
    // shows its own prompt once the handlers have run.
    COREWEBVIEW2_PERMISSION_STATE state = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
    BOOL handled = FALSE;
    // A state the handlers set is kept in the profile unless they say not
    // to: it outlives the session and answers later requests itself.
    BOOL saves_in_profile = TRUE;
};

// One posted message in the two forms a handler may ask for. Which getter succeeds depends on what
// the page posted: the JSON form is there for each message, the string form only when `text` is
// set.
class web_message_received_args final
    : public object<ICoreWebView2WebMessageReceivedEventArgs,
                    IID_ICoreWebView2WebMessageReceivedEventArgs> {
public:
    // `text` is set when the page posted a string; `json` is the message as
    // JSON either way.
    web_message_received_args(std::string source_address, std::optional<std::string> message_text,
                              std::string message_json)
        : source(std::move(source_address)),
          text(std::move(message_text)),
          json(std::move(message_json)) {}

    // The address of the posting document as the test gave it, independent of the webview's own
    // `source`.
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override {
        return give_text(source, value);
    }
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* value) override {
        return give_text(json, value);
    }
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) override {
        if (!value)
            return E_POINTER;
        // Tests whether a text is there, not whether it is empty: a posted empty string succeeds
        // and gives an empty text.
        if (!text) {
            *value = nullptr;
            return E_INVALIDARG;  // as the runtime answers for a non-string message
        }
        return give_text(*text, value);
    }

    std::string source;
    // Empty optional for a message that isn't a string, which is what makes
    // TryGetWebMessageAsString fail.
    std::optional<std::string> text;
    std::string json;
};

// Joins a request to the answer a handler puts for it. The webview creates one per request that
// passes a filter, fires the event and then looks at `response`.
class web_resource_requested_args final
    : public object<ICoreWebView2WebResourceRequestedEventArgs,
                    IID_ICoreWebView2WebResourceRequestedEventArgs> {
public:
    // The request object is made here, once, so repeated calls of get_Request hand out the same
    // one.
    web_resource_requested_args(std::string address, COREWEBVIEW2_WEB_RESOURCE_CONTEXT kind)
        : request(make<web_resource_request>(std::move(address))), context(kind) {}

    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** value) override {
        return give_object(request.get(), value);
    }
    HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** value) override {
        return give_object(response.get(), value);
    }
    // A later put replaces the earlier response and drops the fake's reference to it. The counter
    // goes up on each call, also for a null response.
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* value) override {
        response = com_ptr<ICoreWebView2WebResourceResponse>::share(value);
        ++responses_put;
        return S_OK;
    }
    FAKE_WV2_UNUSED(GetDeferral, ICoreWebView2Deferral**)
    HRESULT STDMETHODCALLTYPE
    get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* value) override {
        return give_value(context, value);
    }

    com_ptr<web_resource_request> request;
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
    // Null until a handler answers, so that a request left alone can be told from one that was
    // served.
    com_ptr<ICoreWebView2WebResourceResponse> response;
    // Shows what `response` alone cannot: 2 means the request was answered twice and only the
    // second answer remains.
    int responses_put = 0;
};

// ---- context menus ----------------------------------------------------------

class context_menu_item final
    : public object<ICoreWebView2ContextMenuItem, IID_ICoreWebView2ContextMenuItem> {
public:
    // Name and kind are what a handler can tell items apart by here; labels, command ids and
    // submenus answer E_NOTIMPL.
    context_menu_item(std::string item_name, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND item_kind)
        : name(std::move(item_name)), kind(item_kind) {}

    HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* value) override { return give_text(name, value); }
    HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND* value) override {
        return give_value(kind, value);
    }
    FAKE_WV2_UNUSED(get_Label, LPWSTR*)
    FAKE_WV2_UNUSED(get_CommandId, INT32*)
    FAKE_WV2_UNUSED(get_ShortcutKeyDescription, LPWSTR*)
    FAKE_WV2_UNUSED(get_Icon, IStream**)
    FAKE_WV2_UNUSED(put_IsEnabled, BOOL)
    FAKE_WV2_UNUSED(get_IsEnabled, BOOL*)
    FAKE_WV2_UNUSED(put_IsChecked, BOOL)
    FAKE_WV2_UNUSED(get_IsChecked, BOOL*)
    FAKE_WV2_UNUSED(get_Children, ICoreWebView2ContextMenuItemCollection**)
    FAKE_WV2_UNUSED(add_CustomItemSelected, ICoreWebView2CustomItemSelectedEventHandler*,
                    EventRegistrationToken*)
    FAKE_WV2_UNUSED(remove_CustomItemSelected, EventRegistrationToken)

    std::string name;
    // Decides how fire_context_menu_requested reports the item: a separator comes back as "-",
    // whatever its name.
    COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind;
};

// The list of items that handlers may read and shorten. It is one shared object, so removals made
// through the interface are what the test later finds in `items`.
class context_menu_items final : public object<ICoreWebView2ContextMenuItemCollection,
                                               IID_ICoreWebView2ContextMenuItemCollection> {
public:
    HRESULT STDMETHODCALLTYPE get_Count(UINT32* value) override {
        return give_value(items.size(), value);
    }
    HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index,
                                              ICoreWebView2ContextMenuItem** value) override {
        // Valid indexes run from 0 to the count minus 1, so an empty collection refuses each
        // index. A null `value` is caught by give_object.
        if (index >= items.size())
            return E_INVALIDARG;
        return give_object(items[index].get(), value);
    }
    HRESULT STDMETHODCALLTYPE RemoveValueAtIndex(UINT32 index) override {
        if (index >= items.size())
            return E_INVALIDARG;
        // Later items move down by one: after removing index 1 of four, what was at 2 is at 1 and
        // the count is 3. A loop that removes items should run from the end or stay at the same
        // index after a removal.
        items.erase(items.begin() + index);
        return S_OK;
    }
    FAKE_WV2_UNUSED(InsertValueAtIndex, UINT32, ICoreWebView2ContextMenuItem*)

    std::vector<com_ptr<context_menu_item>> items;
};

// Hands the handlers the offered items and records whether they took the menu over.
class context_menu_requested_args final
    : public object<ICoreWebView2ContextMenuRequestedEventArgs,
                    IID_ICoreWebView2ContextMenuRequestedEventArgs> {
public:
    explicit context_menu_requested_args(com_ptr<context_menu_items> offered)
        : menu(std::move(offered)) {}

    HRESULT STDMETHODCALLTYPE
    get_MenuItems(ICoreWebView2ContextMenuItemCollection** value) override {
        // Gives out the collection itself and not a copy, which is how a handler's removals reach
        // the webview.
        return give_object(menu.get(), value);
    }
    FAKE_WV2_UNUSED(get_ContextMenuTarget, ICoreWebView2ContextMenuTarget**)
    FAKE_WV2_UNUSED(get_Location, POINT*)
    FAKE_WV2_UNUSED(put_SelectedCommandId, INT32)
    FAKE_WV2_UNUSED(get_SelectedCommandId, INT32*)
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
        handled = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override {
        return give_value(handled, value);
    }
    FAKE_WV2_UNUSED(GetDeferral, ICoreWebView2Deferral**)

    com_ptr<context_menu_items> menu;
    // Independent of the items: a handler may shorten the menu and leave this FALSE, so that the
    // remaining items are to be shown.
    BOOL handled = FALSE;
};

// ---- the webview ----------------------------------------------------------

// An event: add_ registers a handler under a fresh token, remove_ drops it.
#define FAKE_WV2_EVENT(name, handler_type)                                                     \
    HRESULT STDMETHODCALLTYPE add_##name(handler_type* handler, EventRegistrationToken* token) \
        override {                                                                             \
        return add_handler(#name, handler, token);                                             \
    }                                                                                          \
    HRESULT STDMETHODCALLTYPE remove_##name(EventRegistrationToken token) override {           \
        return remove_handler(#name, token);                                                   \
    }

// The webview as a current runtime has it: ICoreWebView2 and its later
// versions up to 22, each a QueryInterface away. With `newest` lower, the
// versions after it are missing, as on an older runtime.
class webview final : public object<ICoreWebView2_22, IID_ICoreWebView2_22> {
public:
    // The settings exist from the start and live as long as the webview holds them, so tests can
    // adjust them before the code under test asks.
    webview() : m_settings(make<fake::settings>()) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        // Listed from version 1 without gaps, because give_version takes the position as the
        // version number. A missing entry would shift the later ones against `newest`.
        static const IID* const versions[] = {
            &IID_ICoreWebView2,    &IID_ICoreWebView2_2,  &IID_ICoreWebView2_3,
            &IID_ICoreWebView2_4,  &IID_ICoreWebView2_5,  &IID_ICoreWebView2_6,
            &IID_ICoreWebView2_7,  &IID_ICoreWebView2_8,  &IID_ICoreWebView2_9,
            &IID_ICoreWebView2_10, &IID_ICoreWebView2_11, &IID_ICoreWebView2_12,
            &IID_ICoreWebView2_13, &IID_ICoreWebView2_14, &IID_ICoreWebView2_15,
            &IID_ICoreWebView2_16, &IID_ICoreWebView2_17, &IID_ICoreWebView2_18,
            &IID_ICoreWebView2_19, &IID_ICoreWebView2_20, &IID_ICoreWebView2_21,
            &IID_ICoreWebView2_22};
        return give_version(riid, versions, newest, static_cast<ICoreWebView2_22*>(this), out);
    }

    // To be lowered, not raised: the table above has 22 entries. Set to 21, for instance, it makes
    // the filter with request source kinds unavailable and the caller has to use the plain one.
    int newest = 22;

    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** value) override {
        // Returned as the first version of the settings interface; callers reach later ones by
        // QueryInterface, which the settings' own `newest` limits separately from this object's.
        return give_object(m_settings.get(), value);
    }
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override {
        return give_text(source, value);
    }
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
        // Only recorded: no event is fired and `source` doesn't change. A test that needs the
        // events fires them itself.
        navigations.push_back(utf8(uri));
        return S_OK;
    }
    FAKE_WV2_UNUSED(NavigateToString, LPCWSTR)
    FAKE_WV2_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler)
    FAKE_WV2_EVENT(ContentLoading, ICoreWebView2ContentLoadingEventHandler)
    FAKE_WV2_EVENT(SourceChanged, ICoreWebView2SourceChangedEventHandler)
    FAKE_WV2_EVENT(HistoryChanged, ICoreWebView2HistoryChangedEventHandler)
    FAKE_WV2_EVENT(NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler)
    FAKE_WV2_EVENT(FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler)
    FAKE_WV2_EVENT(FrameNavigationCompleted, ICoreWebView2NavigationCompletedEventHandler)
    FAKE_WV2_EVENT(ScriptDialogOpening, ICoreWebView2ScriptDialogOpeningEventHandler)
    FAKE_WV2_EVENT(PermissionRequested, ICoreWebView2PermissionRequestedEventHandler)
    FAKE_WV2_EVENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler)
    // The runtime adds the script asynchronously: it applies to documents
    // created after the completion handler has been called.
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script,
        ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
        // Recorded at the call, before the addition completes, so the presence of a script here
        // doesn't mean that its completion handler has run.
        scripts_added.push_back(utf8(script));
        // A caller may pass no handler; its script is recorded but leaves nothing to complete.
        if (handler)
            m_script_completions.push_back(
                com_ptr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::share(
                    handler));
        return S_OK;
    }
    // Completes every script addition still under way with `result`.
    void complete_script_additions(HRESULT result = S_OK) {
        // The list is taken out before any handler runs. A handler may add another script, which
        // would grow the vector under the loop; that new completion waits for the next call
        // instead.
        auto pending = std::move(m_script_completions);
        // A moved-from vector has no guaranteed content, so it is emptied explicitly before
        // handlers can append to it.
        m_script_completions.clear();
        for (auto& handler : pending)
            (void)handler->Invoke(result, SUCCEEDED(result) ? L"script-id" : nullptr);
    }
    FAKE_WV2_UNUSED(RemoveScriptToExecuteOnDocumentCreated, LPCWSTR)
    HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                            ICoreWebView2ExecuteScriptCompletedHandler*) override {
        // The completion handler is left unnamed and is not called, so code that waits for a
        // script's result gets none from this fake.
        scripts_executed.push_back(utf8(script));
        return S_OK;
    }
    FAKE_WV2_UNUSED(CapturePreview, COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*,
                    ICoreWebView2CapturePreviewCompletedHandler*)
    // The runtime loads the top document again.
    HRESULT STDMETHODCALLTYPE Reload() override {
        // Counts the request only; no navigation events follow from it.
        ++reloads;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR message) override {
        // Kept as the JSON text itself, apart from posted_strings. The order between a JSON
        // message and a string message is therefore not recorded.
        posted_json.push_back(utf8(message));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR message) override {
        posted_strings.push_back(utf8(message));
        return S_OK;
    }
    FAKE_WV2_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler)
    FAKE_WV2_UNUSED(CallDevToolsProtocolMethod, LPCWSTR, LPCWSTR,
                    ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*)
    FAKE_WV2_UNUSED(get_BrowserProcessId, UINT32*)
    FAKE_WV2_UNUSED(get_CanGoBack, BOOL*)
    FAKE_WV2_UNUSED(get_CanGoForward, BOOL*)
    FAKE_WV2_UNUSED(GoBack)
    FAKE_WV2_UNUSED(GoForward)
    FAKE_WV2_UNUSED(GetDevToolsProtocolEventReceiver, LPCWSTR,
                    ICoreWebView2DevToolsProtocolEventReceiver**)
    FAKE_WV2_UNUSED(Stop)
    FAKE_WV2_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler)
    FAKE_WV2_EVENT(DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler)
    FAKE_WV2_UNUSED(get_DocumentTitle, LPWSTR*)
    FAKE_WV2_UNUSED(AddHostObjectToScript, LPCWSTR, VARIANT*)
    FAKE_WV2_UNUSED(RemoveHostObjectFromScript, LPCWSTR)
    FAKE_WV2_UNUSED(OpenDevToolsWindow)
    FAKE_WV2_EVENT(ContainsFullScreenElementChanged,
                   ICoreWebView2ContainsFullScreenElementChangedEventHandler)
    HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* value) override {
        return give_value(contains_full_screen_element, value);
    }
    FAKE_WV2_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler)
    // The plain filter is the one for the documents' own requests.
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(
        const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
        // The source kind is filled in so that both ways of adding a filter end in the same list
        // and can be matched and compared alike.
        filters.push_back(
            {utf8(uri), context, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(
        const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
        // Must build the same three values as the plain add. A filter that was added with other
        // source kinds does not compare equal and is not removed by this.
        return remove_filter(
            {utf8(uri), context, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT});
    }
    FAKE_WV2_EVENT(WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler)

    // ICoreWebView2_2 to 22.
    // ICoreWebView2_2
    FAKE_WV2_UNUSED(add_WebResourceResponseReceived,
                    ICoreWebView2WebResourceResponseReceivedEventHandler*, EventRegistrationToken*)
    FAKE_WV2_UNUSED(remove_WebResourceResponseReceived, EventRegistrationToken)
    FAKE_WV2_UNUSED(NavigateWithWebResourceRequest, ICoreWebView2WebResourceRequest*)
    FAKE_WV2_UNUSED(add_DOMContentLoaded, ICoreWebView2DOMContentLoadedEventHandler*,
                    EventRegistrationToken*)
    FAKE_WV2_UNUSED(remove_DOMContentLoaded, EventRegistrationToken)
    FAKE_WV2_UNUSED(get_CookieManager, ICoreWebView2CookieManager**)
    FAKE_WV2_UNUSED(get_Environment, ICoreWebView2Environment**)
    // ICoreWebView2_3
    FAKE_WV2_UNUSED(TrySuspend, ICoreWebView2TrySuspendCompletedHandler*)
    FAKE_WV2_UNUSED(Resume)
    FAKE_WV2_UNUSED(get_IsSuspended, BOOL*)
    FAKE_WV2_UNUSED(SetVirtualHostNameToFolderMapping, LPCWSTR, LPCWSTR,
                    COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND)
    FAKE_WV2_UNUSED(ClearVirtualHostNameToFolderMapping, LPCWSTR)
    // ICoreWebView2_4
    FAKE_WV2_UNUSED(add_FrameCreated, ICoreWebView2FrameCreatedEventHandler*,
                    EventRegistrationToken*)
    FAKE_WV2_UNUSED(remove_FrameCreated, EventRegistrationToken)
    FAKE_WV2_EVENT(DownloadStarting, ICoreWebView2DownloadStartingEventHandler)
    // ICoreWebView2_5
    FAKE_WV2_UNUSED(add_ClientCertificateRequested,
                    ICoreWebView2ClientCertificateRequestedEventHandler*, EventRegistrationToken*)
    FAKE_WV2_UNUSED(remove_ClientCertificateRequested, EventRegistrationToken)
    // ICoreWebView2_6
    FAKE_WV2_UNUSED(OpenTaskManagerWindow)
    // ICoreWebView2_7
    FAKE_WV2_UNUSED(PrintToPdf, LPCWSTR, ICoreWebView2PrintSettings*,
                    ICoreWebView2PrintToPdfCompletedHandler*)
    // ICoreWebView2_8
    FAKE_WV2_UNUSED(add_IsMutedChanged, ICoreWebView2IsMutedChangedEventHandler*,
                    EventRegistrationToken*)
    FAKE_WV2_UNUSED(remove_IsMutedChanged, EventRegistrationToken)
    FAKE_WV2_UNUSED(get_IsMuted, BOOL*)
    FAKE_WV2_UNUSED(put_IsMuted, BOOL)
    FAKE_WV2_UNUSED(add_IsDocumentPlayingAudioChanged,
                    ICoreWebView2IsDocumentPlayingAudioChangedEventHandler*,
                    EventRegistrationToken*)
    FAKE_WV2_UNUSED(remove_IsDocumentPlayingAudioChanged, EventRegistrationToken)
    FAKE_WV2_UNUSED(get_IsDocumentPlayingAudio, BOOL*)
    // ICoreWebView2_9
    FAKE_WV2_UNUSED(add_IsDefaultDownloadDialogOpenChanged,
                    ICoreWebView2IsDefaultDownloadDialogOpenChangedEventHandler*,
                    EventRegistrationToken*)
    FAKE_WV2_UNUSED(remove_IsDefaultDownloadDialogOpenChanged, EventRegistrationToken)
    FAKE_WV2_UNUSED(get_IsDefaultDownloadDialogOpen, BOOL*)
    FAKE_WV2_UNUSED(OpenDefaultDownloadDialog)
    FAKE_WV2_UNUSED(CloseDefaultDownloadDialog)
    FAKE_WV2_UNUSED(get_DefaultDownloadDialogCornerAlignment,
                    COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT*)
    FAKE_WV2_UNUSED(put_DefaultDownloadDialogCornerAlignment,
                    COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT)
    FAKE_WV2_UNUSED(get_DefaultDownloadDialogMargin, POINT*)
    FAKE_WV2_UNUSED(put_DefaultDownloadDialogMargin, POINT)
    // ICoreWebView2_10
    FAKE_WV2_UNUSED(add_BasicAuthenticationRequested,
                    ICoreWebView2BasicAuthenticationRequestedEventHandler*, EventRegistrationToken*)
    FAKE_WV2_UNUSED(remove_BasicAuthenticationRequested, EventRegistrationToken)
    // ICoreWebView2_11
    FAKE_WV2_UNUSED(CallDevToolsProtocolMethodForSession, LPCWSTR, LPCWSTR, LPCWSTR,
                    ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*)
    FAKE_WV2_EVENT(ContextMenuRequested, ICoreWebView2ContextMenuRequestedEventHandler)
    // ICoreWebView2_12
    FAKE_WV2_UNUSED(add_StatusBarTextChanged, ICoreWebView2StatusBarTextChangedEventHandler*,
                    EventRegistrationToken*)
    FAKE_WV2_UNUSED(remove_StatusBarTextChanged, EventRegistrationToken)
    FAKE_WV2_UNUSED(get_StatusBarText, LPWSTR*)
    // ICoreWebView2_13
    FAKE_WV2_UNUSED(get_Profile, ICoreWebView2Profile**)
    // ICoreWebView2_14
    FAKE_WV2_UNUSED(add_ServerCertificateErrorDetected,
                    ICoreWebView2ServerCertificateErrorDetectedEventHandler*,
                    EventRegistrationToken*)
    FAKE_WV2_UNUSED(remove_ServerCertificateErrorDetected, EventRegistrationToken)
    FAKE_WV2_UNUSED(ClearServerCertificateErrorActions,
                    ICoreWebView2ClearServerCertificateErrorActionsCompletedHandler*)
    // ICoreWebView2_15
    FAKE_WV2_UNUSED(add_FaviconChanged, ICoreWebView2FaviconChangedEventHandler*,
                    EventRegistrationToken*)
    FAKE_WV2_UNUSED(remove_FaviconChanged, EventRegistrationToken)
    FAKE_WV2_UNUSED(get_FaviconUri, LPWSTR*)
    FAKE_WV2_UNUSED(GetFavicon, COREWEBVIEW2_FAVICON_IMAGE_FORMAT,
                    ICoreWebView2GetFaviconCompletedHandler*)
    // ICoreWebView2_16
    FAKE_WV2_UNUSED(Print, ICoreWebView2PrintSettings*, ICoreWebView2PrintCompletedHandler*)
    FAKE_WV2_UNUSED(ShowPrintUI, COREWEBVIEW2_PRINT_DIALOG_KIND)
    FAKE_WV2_UNUSED(PrintToPdfStream, ICoreWebView2PrintSettings*,
                    ICoreWebView2PrintToPdfStreamCompletedHandler*)
    // ICoreWebView2_17
    FAKE_WV2_UNUSED(PostSharedBufferToScript, ICoreWebView2SharedBuffer*,
                    COREWEBVIEW2_SHARED_BUFFER_ACCESS, LPCWSTR)
    // ICoreWebView2_18
    FAKE_WV2_UNUSED(add_LaunchingExternalUriScheme,
                    ICoreWebView2LaunchingExternalUriSchemeEventHandler*, EventRegistrationToken*)
    FAKE_WV2_UNUSED(remove_LaunchingExternalUriScheme, EventRegistrationToken)
    // ICoreWebView2_19
    FAKE_WV2_UNUSED(get_MemoryUsageTargetLevel, COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL*)
    FAKE_WV2_UNUSED(put_MemoryUsageTargetLevel, COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL)
    // ICoreWebView2_20
    FAKE_WV2_UNUSED(get_FrameId, UINT32*)
    // ICoreWebView2_21
    FAKE_WV2_UNUSED(ExecuteScriptWithResult, LPCWSTR,
                    ICoreWebView2ExecuteScriptWithResultCompletedHandler*)
    // ICoreWebView2_22
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilterWithRequestSourceKinds(
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
        COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS sources) override {
        filters.push_back({utf8(uri), context, sources});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilterWithRequestSourceKinds(
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
        COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS sources) override {
        return remove_filter({utf8(uri), context, sources});
    }

    // ---- for the tests ----

    fake::settings& settings() { return *m_settings.get(); }

    // Handlers registered for `event` ("NavigationStarting"), or for all.
    std::size_t handler_count(std::string_view event) const {
        // An event whose handlers have been removed keeps its entry with an empty list, which
        // counts as zero just like an event never used.
        const auto it = m_handlers.find(event);
        return it == m_handlers.end() ? 0 : it->second.size();
    }
    std::size_t handler_count() const {
        // Adds up what is registered now, so it returns to zero when the code under test has
        // removed each handler it added.
        std::size_t count = 0;
        for (const auto& [event, registrations] : m_handlers) count += registrations.size();
        return count;
    }

    // A top-level (or frame) navigation; true when a handler cancelled it.
    // As the runtime does: a javascript: address raises no event (its
    // script runs in the document), and a cancelled navigation is completed
    // at once, unsuccessfully (WebErrorStatus OPERATION_CANCELED).
    bool fire_navigation_starting(std::string_view uri, bool frame = false) {
        if (uri.starts_with("javascript:"))
            return false;
        // Frames and the top document draw from one sequence, and cancelled navigations use up a
        // number too, so an id is not given twice.
        const UINT64 id = ++m_last_navigation;
        const auto args = make<navigation_starting_args>(std::string(uri), id);
        // Handlers run inside this call, so their decision can be read from `args` as soon as it
        // returns.
        fire<ICoreWebView2NavigationStartingEventHandler>(
            frame ? "FrameNavigationStarting" : "NavigationStarting", args.get());
        // Only a top-level navigation that was let through becomes the loading one. If navigation
        // 1 is allowed, 2 belongs to a frame and 3 is cancelled, fire_navigation_completed still
        // reports 1.
        if (args->cancel == FALSE) {
            if (!frame)
                m_loading_navigation = id;
            return false;
        }
        // Carries the id of the navigation just refused, so handlers can see that it is not the
        // document still loading that has ended.
        const auto completed = make<navigation_completed_args>(
            id, false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
        fire<ICoreWebView2NavigationCompletedEventHandler>(
            frame ? "FrameNavigationCompleted" : "NavigationCompleted", completed.get());
        return true;
    }

    // The top document whose navigation started last has loaded.
    void fire_navigation_completed() {
        // Uses the id remembered by fire_navigation_starting, which has to come first: with no
        // navigation let through yet the id is 0. UNKNOWN goes with success here because there is
        // no error to name.
        const auto args = make<navigation_completed_args>(m_loading_navigation, true,
                                                          COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
        fire<ICoreWebView2NavigationCompletedEventHandler>("NavigationCompleted", args.get());
    }

    // A page or frame of `origin` asks for a permission; the state the
    // handlers left it in. A state saved in the profile by an earlier
    // request answers at once: the runtime raises no event for it (its
    // heuristics may skip the event once a state is saved; the fake always
    // does, so a saved refusal shows).
    COREWEBVIEW2_PERMISSION_STATE fire_permission_requested(std::string_view origin,
                                                            COREWEBVIEW2_PERMISSION_KIND kind,
                                                            bool user_initiated) {
        const auto key = std::make_pair(std::string(origin), kind);
        if (const auto saved = saved_permissions.find(key); saved != saved_permissions.end())
            return saved->second;
        const auto args = make<permission_requested_args>(std::string(origin), kind, user_initiated,
                                                          permission_args_version);
        fire<ICoreWebView2PermissionRequestedEventHandler>("PermissionRequested", args.get());
        if (args->state != COREWEBVIEW2_PERMISSION_STATE_DEFAULT && args->saves_in_profile)
            saved_permissions[key] = args->state;
        return args->state;
    }

    // An element of the page enters or leaves full screen (the event has no
    // arguments of its own; the webview's property says which).
    void fire_full_screen_element(bool contains) {
        // Set before the event, since handlers learn the new state only by asking the webview for
        // this property.
        contains_full_screen_element = contains ? TRUE : FALSE;
        // The cast gives the null a pointer type: the template could not deduce `Args` from a bare
        // nullptr.
        fire<ICoreWebView2ContainsFullScreenElementChangedEventHandler>(
            "ContainsFullScreenElementChanged", static_cast<IUnknown*>(nullptr));
    }

    // A process behind the webview failed, as the runtime reports it.
    void fire_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind, int exit_code = 1) {
        const auto args = make<process_failed_args>(kind, exit_code, process_args_version);
        fire<ICoreWebView2ProcessFailedEventHandler>("ProcessFailed", args.get());
    }

    // The user asks for a context menu; the runtime offers the items named
    // (a separator as "-"). The items the handlers left, and whether they
    // took the menu over (then the runtime shows none).
    struct context_menu_outcome {
        // The names in menu order, in the same notation as the input, so the list can be compared
        // directly with the one offered.
        std::vector<std::string> items;
        bool handled = false;
    };
    context_menu_outcome fire_context_menu_requested(const std::vector<std::string>& offered) {
        // Held here as well as by the arguments, so that the items left over can be read after the
        // event.
        const auto menu = make<context_menu_items>();
        for (const std::string& name : offered) {
            menu->items.push_back(
                name == "-"
                    ? make<context_menu_item>("separator",
                                              COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR)
                    : make<context_menu_item>(name, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND));
        }
        // Shares `menu` with the arguments and does not copy the items; a copy would hide the
        // handlers' removals from the loop below.
        const auto args = make<context_menu_requested_args>(menu);
        fire<ICoreWebView2ContextMenuRequestedEventHandler>("ContextMenuRequested", args.get());
        context_menu_outcome outcome;
        // Translates back what the loop above made: offering "copy", "-", "print" to a handler
        // that removes the last item gives "copy", "-".
        for (const auto& item : menu->items)
            outcome.items.push_back(
                item->kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR ? "-" : item->name);
        outcome.handled = args->handled != FALSE;
        return outcome;
    }

    // A page's window.open / target=_blank request, started by a user
    // gesture or not.
    // A download the runtime would save at `chosen`, as the handlers leave it.
    // One the handlers left running is the webview's (downloads) from then.
    com_ptr<download_starting_args> fire_download_starting(std::string_view chosen) {
        auto args = make<download_starting_args>(std::string(chosen));
        args->operation->post_later = post_later;
        fire<ICoreWebView2DownloadStartingEventHandler>("DownloadStarting", args.get());
        if (args->cancel) {
            args->operation->state = COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED;
            args->operation->reason = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED;
        } else {
            downloads.push_back(args->operation);
        }
        return args;
    }
    std::vector<com_ptr<download_operation>> downloads;
    std::function<void(std::function<void()>)> post_later;
    com_ptr<new_window_requested_args> fire_new_window_requested(std::string_view uri,
                                                                 bool user_initiated = true) {
        auto args = make<new_window_requested_args>(std::string(uri), user_initiated);
        fire<ICoreWebView2NewWindowRequestedEventHandler>("NewWindowRequested", args.get());
        return args;
    }

    // A request of a page (or of a worker: `requested_by`); as the runtime does,
    // the handlers hear of it only when a filter matches its address (`*`
    // matches any text), its kind and its source. The response a handler
    // put, or null.
    com_ptr<web_resource_response> fire_web_resource_requested(
        std::string_view uri,
        COREWEBVIEW2_WEB_RESOURCE_CONTEXT context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT,
        COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS requested_by =
            COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT) {
        // One filter has to meet the three conditions together; two filters that each meet a part
        // don't add up. The source kinds are bit flags, so one common bit is enough: a filter for
        // documents only stays silent for a request made by a worker.
        const bool filtered = std::any_of(filters.begin(), filters.end(), [&](const filter& f) {
            return (f.context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL || f.context == context) &&
                   (static_cast<unsigned>(f.sources) & static_cast<unsigned>(requested_by)) != 0 &&
                   wildcard_match(f.uri, uri);
        });
        // A request outside the filters gives null, as does one that the handlers left unanswered.
        // To tell them apart a test has to look at what its handler recorded.
        if (!filtered)
            return {};
        const auto args = make<web_resource_requested_args>(std::string(uri), context);
        fire<ICoreWebView2WebResourceRequestedEventHandler>("WebResourceRequested", args.get());
        // The handlers put an interface pointer, while tests want the fake's members. The cast
        // yields null for a response that did not come from this fake's environment.
        return com_ptr<web_resource_response>::share(
            dynamic_cast<web_resource_response*>(args->response.get()));
    }

    // chrome.webview.postMessage(text) from the document at `source_address`.
    void fire_web_message_text(std::string_view source_address, std::string_view text) {
        // The JSON form is produced by the library so that quotes and escapes are right: the text
        // hi becomes "hi" with its quotes, and a line break in it becomes \n.
        const auto args =
            make<web_message_received_args>(std::string(source_address), std::string(text),
                                            nlohmann::json(std::string(text)).dump());
        fire<ICoreWebView2WebMessageReceivedEventHandler>("WebMessageReceived", args.get());
    }

    // chrome.webview.postMessage(value) with a value that is not a string.
    void fire_web_message_json(std::string_view source_address, const nlohmann::json& value) {
        // Without a text the string getter refuses the message and handlers have to use the JSON
        // form.
        const auto args = make<web_message_received_args>(std::string(source_address), std::nullopt,
                                                          value.dump());
        fire<ICoreWebView2WebMessageReceivedEventHandler>("WebMessageReceived", args.get());
    }

    std::string source;                         // the top document's address
    std::vector<std::string> scripts_added;     // AddScriptToExecuteOnDocumentCreated
    std::vector<std::string> scripts_executed;  // ExecuteScript
    std::vector<std::string> posted_json;
    std::vector<std::string> posted_strings;
    std::vector<std::string> navigations;
    int reloads = 0;
    // The permission states the profile keeps, by origin and kind.
    std::map<std::pair<std::string, COREWEBVIEW2_PERMISSION_KIND>, COREWEBVIEW2_PERMISSION_STATE>
        saved_permissions;
    int permission_args_version = 3;  // the newest arguments' version
    int process_args_version = 2;
    BOOL contains_full_screen_element = FALSE;
    // One registered filter. Its three values together are its identity, there being no token as
    // for event handlers.
    struct filter {
        std::string uri;
        COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
        COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS sources;
        // Compares the three members, which is what remove_filter's search relies on; a member
        // added here becomes part of the match.
        bool operator==(const filter&) const = default;
    };
    // Filled and emptied by the four filter methods and consulted for each request that is fired.
    // Tests may also read it directly.
    std::vector<filter> filters;
    // Names the event as the macro does, without the add_ prefix. Setting it lets a test reach the
    // error path of code that registers several handlers.
    std::string failing_event;  // add_<this event> fails with E_FAIL
    // Successful registrations only. Neither this count nor the one of removals goes down, so
    // their difference equals handler_count().
    int handlers_added = 0;
    int handlers_removed = 0;
    // Only failures are stored. A later success does not clear it, so it covers the webview's
    // whole life unless a test resets it.
    HRESULT last_handler_result = S_OK;  // the last failure a handler returned

private:
    // The last id given out, to any navigation; the next one is this plus one.
    UINT64 m_last_navigation = 0;
    // The id of the last top-level navigation that was not cancelled, or 0 before there is one.
    UINT64 m_loading_navigation = 0;
    std::vector<com_ptr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>>
        m_script_completions;
    // A handler with the token that removes it. It is held as IUnknown so that handlers of
    // different types fit into one map; fire casts it back.
    struct registration {
        std::int64_t token;
        com_ptr<IUnknown> handler;
    };

    // The runtime removes only a filter added with the same values.
    HRESULT remove_filter(const filter& added) {
        // Finds the first equal filter and erases only that one; equal ones after it stay in
        // force.
        const auto it = std::find(filters.begin(), filters.end(), added);
        if (it == filters.end())
            return E_INVALIDARG;
        filters.erase(it);
        return S_OK;
    }

    // Matches the whole text, not a part of it, by recursion on the rest of both strings. Each
    // character but `*` stands for itself. For "a*c" and "abbc" the a matches, then `*` tries to
    // swallow nothing, "b" and "bb", and the last leaves "c" against "c".
    static bool wildcard_match(std::string_view pattern, std::string_view text) {
        // The end of the recursion: a pattern used up matches only if the text is used up too, so
        // "ab" does not match "abc".
        if (pattern.empty())
            return text.empty();
        if (pattern[0] == '*') {
            // Runs up to and including the text's full length, so that `*` may stand for nothing
            // at the start of the range and for the entire rest at its end. With `<` a closing `*`
            // would fail on an empty rest.
            for (std::size_t skip = 0; skip <= text.size(); ++skip) {
                if (wildcard_match(pattern.substr(1), text.substr(skip)))
                    return true;
            }
            return false;
        }
        // The emptiness check has to come first, as text[0] must not be read from an empty view.
        return !text.empty() && pattern[0] == text[0] &&
               wildcard_match(pattern.substr(1), text.substr(1));
    }

    HRESULT add_handler(std::string_view event, IUnknown* handler, EventRegistrationToken* token) {
        // Both are checked before any state changes. The token is required because without it the
        // caller could not remove the handler again.
        if (!handler || !token)
            return E_POINTER;
        // Fails before a token is written or a handler stored, so nothing is left behind that the
        // caller would have to undo.
        if (event == failing_event)
            return E_FAIL;
        // One counter serves every event, so a token is unique in the whole webview and one passed
        // to the wrong remove_ method finds nothing.
        token->value = m_next_token++;
        // The registration keeps its own reference, so the caller may release the handler right
        // after adding it.
        m_handlers[std::string(event)].push_back({token->value, com_ptr<IUnknown>::share(handler)});
        ++handlers_added;
        return S_OK;
    }

    HRESULT remove_handler(std::string_view event, EventRegistrationToken token) {
        const auto list = m_handlers.find(event);
        // Removing from an event that never had a handler counts as success, as does an unknown
        // token below; neither is added to handlers_removed.
        if (list == m_handlers.end())
            return S_OK;
        auto& registrations = list->second;
        const auto it = std::find_if(registrations.begin(), registrations.end(),
                                     [&](const registration& r) { return r.token == token.value; });
        // Only a real removal is counted, so removing the same token twice raises the count once.
        if (it != registrations.end()) {
            registrations.erase(it);
            ++handlers_removed;
        }
        return S_OK;
    }

    // Calls the handlers of `event` in the order they were added (a handler
    // may remove itself meanwhile).
    template <typename Handler, typename Args>
    void fire(std::string_view event, Args* args) {
        const auto list = m_handlers.find(event);
        if (list == m_handlers.end())
            return;
        // A copy is walked because a handler that adds or removes handlers would change the list
        // under the loop. It also holds references, so a handler that removes itself lives until
        // its call is over. One removed by an earlier handler is still called this time, and one
        // added meanwhile waits for the next event.
        const std::vector<registration> registrations = list->second;
        for (const registration& r : registrations) {
            // The cast is unchecked: `Handler` must be the type that FAKE_WV2_EVENT names for this
            // event, or the call goes through the wrong interface.
            const HRESULT hr = static_cast<Handler*>(r.handler.get())->Invoke(this, args);
            // A failing handler does not stop the ones after it; the failure is only noted for the
            // test.
            if (FAILED(hr))
                last_handler_result = hr;
        }
    }

    // Reached by the code under test as an interface through get_Settings and by tests as the
    // concrete fake through settings(); both see the same object.
    com_ptr<fake::settings> m_settings;
    // Keyed by the event's name as the macro spells it, which the fire_ methods have to repeat
    // exactly: a misspelt name finds no handlers and raises no error. The transparent comparison
    // allows lookups by string_view.
    std::map<std::string, std::vector<registration>, std::less<>> m_handlers;
    // Starts at 1, so a token left zero-initialised matches no registration and removing it does
    // nothing.
    std::int64_t m_next_token = 1;
};

#undef FAKE_WV2_EVENT
// FAKE_WV2_UNUSED stays: fake_webview2_runtime.h fills its objects with it.

}  // namespace brenwick::shell::webview2::fake

#pragma GCC diagnostic pop
