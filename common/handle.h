// One RAII owner for C handles (GObject*, GError*, Win32 HANDLE and HKEY, memory
// from LocalAlloc or CoTaskMemAlloc, ...). The release function is part of
// the type, as a value: each kind of handle is one alias line,
// `using gerror_ptr = handle<GError, g_error_free>;`, with no functor type
// written for it.
#pragma once

#include <utility>

namespace brenwick {

// Owns a T* that `Release(T*)` gives back; `Release` is a function (or a
// pointer to one) whose parameter a T* converts to. Moving hands the
// ownership over; the moved-from handle holds null.
template <typename T, auto Release>
class handle {
public:
    handle() = default;
    explicit handle(T* value) : m_value(value) {}
    handle(const handle&) = delete;
    handle& operator=(const handle&) = delete;
    handle(handle&& other) noexcept : m_value(std::exchange(other.m_value, nullptr)) {}
    handle& operator=(handle&& other) noexcept {
        if (this != &other)
            reset(std::exchange(other.m_value, nullptr));
        return *this;
    }
    ~handle() { reset(); }

    // The owned value, still owned; null when empty.
    T* get() const { return m_value; }

    // Gives up ownership without releasing; the caller now owns the value.
    T* release() { return std::exchange(m_value, nullptr); }

    // Releases what is held and answers where a C call may write the next
    // value to own (an out parameter).
    T** out() {
        reset();
        return &m_value;
    }

    // Releases what is held (if anything) and owns `value` instead.
    void reset(T* value = nullptr) {
        if (m_value)
            Release(m_value);
        m_value = value;
    }

    explicit operator bool() const { return m_value != nullptr; }
    T* operator->() const { return m_value; }

private:
    T* m_value = nullptr;
};

}  // namespace brenwick
