#include "updater/rfc3339.h"

#include <algorithm>
#include <cstdio>

namespace brenwick::updater {
namespace {

constexpr std::size_t k_max_fraction_digits = 9;

bool is_leap_year(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap_year(year) ? 29 : days[month - 1];
}

// Reads components left to right. The first failure sticks: later reads
// are skipped, so the parse can be written as a straight line and checked once.
class reader {
public:
    explicit reader(std::string_view text) : m_text(text) {}

    int number(std::string_view name, std::size_t width, int min, int max) {
        int value = 0;
        for (std::size_t i = 0; i < width && ok(); ++i) {
            if (m_pos >= m_text.size() || m_text[m_pos] < '0' || m_text[m_pos] > '9') {
                fail("the date-time's " + std::string(name) + " must be " + std::to_string(width) +
                     " digits");
                return 0;
            }
            value = value * 10 + (m_text[m_pos++] - '0');
        }
        if (ok() && (value < min || value > max)) {
            fail("the date-time's " + std::string(name) + " is out of range");
        }
        return value;
    }

    // Consumes one of `chars`.
    char literal(std::string_view chars) {
        if (!ok()) {
            return '\0';
        }
        if (m_pos >= m_text.size() || chars.find(m_text[m_pos]) == std::string_view::npos) {
            fail("the date-time needs one of \"" + std::string(chars) + "\" at character " +
                 std::to_string(m_pos + 1));
            return '\0';
        }
        return m_text[m_pos++];
    }

    // Consumes "." and the fraction digits when present.
    std::string fraction() {
        std::string out;
        if (!ok() || m_pos >= m_text.size() || m_text[m_pos] != '.') {
            return out;
        }
        for (++m_pos; m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9';) {
            out += m_text[m_pos++];
        }
        if (out.empty()) {
            fail("the date-time's fraction of a second has no digits");
        }
        return out;
    }

    int offset() {
        const char sign = literal("Zz+-");
        if (!ok() || sign == 'Z' || sign == 'z') {
            return 0;
        }
        const int hours = number("offset hour", 2, 0, 23);
        literal(":");
        const int total = hours * 60 + number("offset minute", 2, 0, 59);
        return sign == '-' ? -total : total;
    }

    void expect_end() {
        if (ok() && m_pos != m_text.size()) {
            fail("the date-time has extra text after its offset");
        }
    }

    void fail(std::string text) {
        if (ok()) {
            m_error = std::move(text);
        }
    }
    bool ok() const { return m_error.empty(); }
    const std::string& error() const { return m_error; }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
    std::string m_error;
};

}  // namespace

std::expected<rfc3339_time, std::string> parse_rfc3339(std::string_view text) {
    reader in(text);
    rfc3339_time t;
    t.year = in.number("year", 4, 0, 9999);
    in.literal("-");
    t.month = in.number("month", 2, 1, 12);
    in.literal("-");
    t.day = in.number("day", 2, 1, 31);
    if (in.ok() && t.day > days_in_month(t.year, t.month)) {
        in.fail("the date-time's day is out of range");
    }
    in.literal("Tt");
    t.hour = in.number("hour", 2, 0, 23);
    in.literal(":");
    t.minute = in.number("minute", 2, 0, 59);
    in.literal(":");
    t.second = in.number("second", 2, 0, 60);
    t.fraction = in.fraction();
    t.offset_minutes = in.offset();
    in.expect_end();
    // A leap second is only ever inserted at the end of a UTC day.
    if (in.ok() && t.second == 60) {
        const int utc_minutes = ((t.hour * 60 + t.minute - t.offset_minutes) % 1440 + 1440) % 1440;
        if (utc_minutes != 23 * 60 + 59) {
            in.fail("the date-time's second is out of range");
        }
    }
    if (!in.ok()) {
        return std::unexpected(in.error());
    }
    t.fraction.resize(std::min(t.fraction.size(), k_max_fraction_digits));
    return t;
}

std::string format_rfc3339(const rfc3339_time& time) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", time.year, time.month,
                  time.day, time.hour, time.minute, time.second);
    std::string out = buffer;
    std::string fraction = time.fraction;
    while (!fraction.empty() && fraction.back() == '0') {
        fraction.pop_back();
    }
    if (!fraction.empty()) {
        out += "." + fraction;
    }
    if (time.offset_minutes == 0) {
        return out + "Z";
    }
    const int magnitude = time.offset_minutes < 0 ? -time.offset_minutes : time.offset_minutes;
    std::snprintf(buffer, sizeof buffer, "%c%02d:%02d", time.offset_minutes < 0 ? '-' : '+',
                  magnitude / 60, magnitude % 60);
    return out + buffer;
}

}  // namespace brenwick::updater
