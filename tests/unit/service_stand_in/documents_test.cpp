#include "documents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "options.h"

namespace brenwick::service {
namespace {

using namespace std::chrono;

// Dates are YYYY-MM-DD text. A weekend day belongs to the week that has just ended: Saturday
// 2026-12-19 expects Monday 2026-12-14, not the 21st.
struct week_case {
    const char* today;
    const char* monday;
    const char* friday;
};

class schedule_week : public testing::TestWithParam<week_case> {};

// The events must land in the week the launcher draws for the same day, or
// the strip shows nothing on weekends and across month ends.
TEST_P(schedule_week, events_fall_on_the_days_the_launcher_shows) {
    const auto& c = GetParam();
    auto parsed = parse_date(c.today);
    ASSERT_TRUE(parsed.has_value());
    year_month_day today = *parsed;
    EXPECT_EQ(date_text(year_month_day{schedule_monday(today)}), c.monday);

    // Counted by date text, so the lookups below must build their keys with date_text in the same
    // form as the events' own "date" values.
    std::map<std::string, int> counts;
    const nlohmann::json doc = events_document(today);
    for (const auto& event : doc["events"]) {
        counts[event["date"].get<std::string>()]++;
    }
    sys_days monday = schedule_monday(today);
    // Takes an offset in days from Monday. The map's operator[] adds a zero for a date without
    // events, so an empty day reads as 0. For 2026-01-01 the Monday is 2025-12-29, and on(4) looks
    // up 2026-01-02.
    auto on = [&](int offset) { return counts[date_text(year_month_day{monday + days{offset}})]; };
    EXPECT_EQ(on(0), 1);
    EXPECT_EQ(on(1), 0);
    EXPECT_EQ(on(2), 3);
    EXPECT_EQ(on(3), 0);
    EXPECT_EQ(on(4), 2);
    EXPECT_EQ(date_text(year_month_day{monday + days{4}}), c.friday);
    // Offset -3 is the Friday before and 7 the Monday after: 2026-12-11 and 2026-12-21 for the
    // week of 2026-12-14.
    EXPECT_EQ(on(-3), 1) << "one event just before the week";
    EXPECT_EQ(on(7), 1) << "one event just after the week";
}

INSTANTIATE_TEST_SUITE_P(
    days, schedule_week,
    testing::Values(week_case{"2026-12-16", "2026-12-14", "2026-12-18"},    // Wednesday
                    week_case{"2026-12-14", "2026-12-14", "2026-12-18"},    // Monday
                    week_case{"2026-12-18", "2026-12-14", "2026-12-18"},    // Friday
                    week_case{"2026-12-19", "2026-12-14", "2026-12-18"},    // Saturday
                    week_case{"2026-12-20", "2026-12-14", "2026-12-18"},    // Sunday
                    week_case{"2025-10-01", "2025-09-29", "2025-10-03"},    // across a month
                    week_case{"2026-01-01", "2025-12-29", "2026-01-02"},    // across a year
                    week_case{"2024-02-29", "2024-02-26", "2024-03-01"}));  // leap day

TEST(catalogue, has_every_icon_form_and_one_tool_outside_the_categories) {
    auto doc = catalogue_document("https://localhost:47802");
    std::set<std::string> categories;
    for (const auto& c : doc["categories"]) {
        categories.insert(c.get<std::string>());
    }
    EXPECT_EQ(categories, (std::set<std::string>{"사진", "꾸미기", "글씨", "놀이"}));

    int outside = 0;
    int absolute_icon = 0;
    int rooted_icon = 0;
    int emoji_only = 0;
    std::set<std::string> ids;
    for (const auto& tool : doc["tools"]) {
        ids.insert(tool["id"].get<std::string>());
        EXPECT_TRUE(tool["url"].get<std::string>().starts_with("https://localhost:47802/"));
        outside += categories.contains(tool["category"].get<std::string>()) ? 0 : 1;
        // An iconUrl wins; otherwise icon counts as an image if it starts with "/" or "http". Any
        // other icon text, such as an emoji, leaves image empty and the tool is counted in
        // emoji_only. The "" default stands in for a missing key.
        std::string image = tool.value("iconUrl", "");
        if (image.empty() && tool.value("icon", "").starts_with("/")) {
            image = tool["icon"];
        }
        if (image.empty() && tool.value("icon", "").starts_with("http")) {
            image = tool["icon"];
        }
        absolute_icon += image.starts_with("https://localhost:47802/static/") ? 1 : 0;
        rooted_icon += image.starts_with("/static/") ? 1 : 0;
        emoji_only += image.empty() ? 1 : 0;
    }
    // Lower bounds let the catalogue grow without touching this test, but a second tool outside
    // the listed categories would break the exact count of outside.
    EXPECT_GE(doc["tools"].size(), 12U);
    EXPECT_EQ(ids.size(), doc["tools"].size()) << "tool ids are unique";
    EXPECT_EQ(outside, 1);
    EXPECT_GE(absolute_icon, 2);
    EXPECT_GE(rooted_icon, 2);
    EXPECT_GE(emoji_only, 2);
}

TEST(notice, window_surrounds_now_and_image_is_a_rooted_path) {
    // The window runs from one day before now to 30 days after it, keeping the time of day: 16
    // December 09:00 gives 15 December and 15 January, both at 09:00.
    auto now = sys_days{2026y / 12 / 16} + hours{9};
    auto doc = notice_document("https://localhost:47802", now);
    EXPECT_EQ(doc["startDate"], "2026-12-15T09:00:00Z");
    EXPECT_EQ(doc["endDate"], "2027-01-15T09:00:00Z");
    EXPECT_TRUE(doc["show"].get<bool>());
    EXPECT_TRUE(doc["id"].is_number());
    EXPECT_EQ(doc["image"], "/static/notice/banner.svg");
    EXPECT_EQ(doc["url"], "https://localhost:47802/notice/");
}

TEST(update_manifest, flat_and_platform_layouts) {
    update_offer offer{"1.2.0", "https://localhost:47802/download/brenwick-setup.exe", "c2ln",
                       sys_days{2026y / 12 / 16}, manifest_layout::flat};
    auto flat = update_manifest(offer);
    EXPECT_EQ(flat["version"], "1.2.0");
    EXPECT_EQ(flat["pub_date"], "2026-12-16T00:00:00Z");
    EXPECT_EQ(flat["url"], offer.url);
    EXPECT_EQ(flat["signature"], "c2ln");
    EXPECT_FALSE(flat.contains("platforms"));

    // Only the layout changes, so every difference comes from it: url and signature move under the
    // platform's key, and the top-level url must be gone.
    offer.layout = manifest_layout::platforms;
    auto nested = update_manifest(offer);
    EXPECT_FALSE(nested.contains("url"));
    EXPECT_EQ(nested["platforms"]["windows-x86_64"]["url"], offer.url);
    EXPECT_EQ(nested["platforms"]["windows-x86_64"]["signature"], "c2ln");
}

}  // namespace
}  // namespace brenwick::service
