// Small helpers shared by the fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace brenwick::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A broken property: print what differs and abort, which libFuzzer reports
// as a crash and saves the input for.
[[noreturn]] inline void fail(const char* what, std::string_view a, std::string_view b = {}) {
    std::fprintf(stderr, "property failed: %s\n  first:  \"%.*s\"\n  second: \"%.*s\"\n", what,
                 static_cast<int>(a.size()), a.data(), static_cast<int>(b.size()), b.data());
    std::abort();
}

// Splits the input at the first occurrences of `separator`: each call takes
// the next piece (the rest when no separator is left).
class pieces {
public:
    pieces(std::string_view text, char separator) : m_rest(text), m_separator(separator) {}
    std::string_view next() {
        const auto at = m_rest.find(m_separator);
        const auto piece = m_rest.substr(0, at);
        m_rest = at == std::string_view::npos ? std::string_view{} : m_rest.substr(at + 1);
        return piece;
    }

private:
    std::string_view m_rest;
    char m_separator;
};

}  // namespace brenwick::fuzz
