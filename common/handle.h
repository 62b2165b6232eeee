// One RAII owner for C handles (GObject*, GError*, Win32 HANDLE and HKEY, memory
// from LocalAlloc or CoTaskMemAlloc, ...).
#pragma once

#include <memory>
#include <utility>

namespace brenwick {

// Owns a T* released by `Release` (a function object type).
template <typename T, typename Release>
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

    T* get() const { return m_value; }
    T* release() { return std::exchange(m_value, nullptr); }
    T** out() {
        reset();
        return &m_value;
    }
    void reset(T* value = nullptr) {
        if (m_value)
            Release{}(m_value);
        m_value = value;
    }
    explicit operator bool() const { return m_value != nullptr; }
    T* operator->() const { return m_value; }

private:
    T* m_value = nullptr;
};

}  // namespace brenwick
