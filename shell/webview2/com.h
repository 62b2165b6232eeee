// Small COM helpers for the WebView2 backend: an owning interface pointer,
// event and completion handlers made from lambdas, and texts the runtime
// allocates.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <objbase.h>
#include <windows.h>
// The SDK's header uses the Windows types declared above.
#include <WebView2.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>

#include "common/os_error.h"
#include "platform/win32/wide_text.h"

namespace brenwick::shell::webview2 {

// Owns one reference to a COM interface.
template <typename T>
class com_ptr {
public:
    com_ptr() = default;
    // Takes over a reference the caller already holds.
    static com_ptr adopt(T* raw) {
        com_ptr p;
        p.m_raw = raw;
        return p;
    }
    // Adds a reference of its own.
    static com_ptr share(T* raw) {
        if (raw)
            raw->AddRef();
        return adopt(raw);
    }
    com_ptr(const com_ptr& other) : m_raw(other.m_raw) {
        if (m_raw)
            m_raw->AddRef();
    }
    com_ptr(com_ptr&& other) noexcept : m_raw(std::exchange(other.m_raw, nullptr)) {}
    com_ptr& operator=(com_ptr other) noexcept {
        std::swap(m_raw, other.m_raw);
        return *this;
    }
    ~com_ptr() {
        if (m_raw)
            m_raw->Release();
    }
    T* get() const { return m_raw; }
    T* operator->() const { return m_raw; }
    explicit operator bool() const { return m_raw != nullptr; }
    // For calls that hand out a new reference: T** out parameters.
    T** put() {
        *this = com_ptr();
        return &m_raw;
    }

private:
    T* m_raw = nullptr;
};

// Another interface of `object` (a later version of its interface, as
// ICoreWebView2_11 of an ICoreWebView2), or null where the runtime in use
// is too old to have it.
template <typename T, typename From>
com_ptr<T> query(From* object, const IID& iid) {
    com_ptr<T> out;
    if (object && FAILED(object->QueryInterface(iid, reinterpret_cast<void**>(out.put()))))
        out = com_ptr<T>();
    return out;
}

namespace detail {

// One handler interface (any of the SDK's ...Handler interfaces, which all
// have a single Invoke) implemented by a function. (x64 has one calling
// convention, so the member pointer is matched without it.)
template <typename I, typename Method = decltype(&I::Invoke)>
class handler;

// COM interfaces have no virtual destructor: objects go through Release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
template <typename I, typename... Args>
class handler<I, HRESULT (I::*)(Args...)> final : public I {
public:
    using function = std::function<HRESULT(Args...)>;

    handler(const IID& iid, function fn) : m_iid(iid), m_fn(std::move(fn)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, m_iid)) {
            *out = static_cast<I*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    // Nothing may escape into the runtime.
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
        try {
            return m_fn(args...);
        } catch (...) {
            return E_FAIL;
        }
    }

private:
    ~handler() = default;
    const IID m_iid;
    function m_fn;
    std::atomic<ULONG> m_refs{1};
};
#pragma GCC diagnostic pop

}  // namespace detail

// A handler object for interface `I` (IID `iid`) that runs `fn`; the caller
// owns the one reference it starts with.
template <typename I, typename F>
com_ptr<I> make_handler(const IID& iid, F&& fn) {
    return com_ptr<I>::adopt(new detail::handler<I>(iid, std::forward<F>(fn)));
}

// A text the runtime allocated with CoTaskMemAlloc, as UTF-8; freed here.
inline std::string take_text(LPWSTR text) {
    if (!text)
        return {};
    std::string out = platform::utf8_from_wide(text);
    ::CoTaskMemFree(text);
    return out;
}

// A text property of a runtime object (`get_Uri`, `get_Source`, ...) as
// UTF-8; empty when it cannot be read.
template <typename T, typename Object>
std::string text_property(Object* object, HRESULT (STDMETHODCALLTYPE T::*get)(LPWSTR*)) {
    LPWSTR raw = nullptr;
    return SUCCEEDED((object->*get)(&raw)) ? take_text(raw) : std::string();
}

}  // namespace brenwick::shell::webview2
