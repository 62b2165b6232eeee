// RFC 3339 date-times ("2025-03-01T09:30:00.5+09:00").
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace brenwick::updater {

struct rfc3339_time {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;          // 60 only for a leap second at 23:59
    std::string fraction;    // digits after the decimal point, at most 9
    int offset_minutes = 0;  // east of UTC
};

// Parses `text` as an RFC 3339 date-time: full date, "T" (either case), time
// with optional fraction, "Z" (either case) or a numeric offset. Fails with
// a text naming the component that could not be read or is out of range.
std::expected<rfc3339_time, std::string> parse_rfc3339(std::string_view text);

// Writes `time` back in RFC 3339 form: fraction without trailing zeros (and
// none when zero), a zero offset as "Z".
std::string format_rfc3339(const rfc3339_time& time);

}  // namespace brenwick::updater
