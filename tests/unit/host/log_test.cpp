#include "host/log.h"

#include <gtest/gtest.h>

namespace brenwick {
namespace {

struct quoted_case {
    const char* name;
    std::string path;
    std::string expected;
};

TEST(quoted_path, escapes_what_would_break_or_hide_in_a_log_line) {
    const quoted_case cases[] = {
        {"windows path doubles every backslash", R"(C:\Users\a\AppData\Local\x)",
         R"("C:\\Users\\a\\AppData\\Local\\x")"},
        {"posix path unchanged", "/tmp/brenwick_print_images", "\"/tmp/brenwick_print_images\""},
        {"double quote", "a\"b", R"("a\"b")"},
        {"tab, carriage return, line feed", "a\tb\rc\nd", R"("a\tb\rc\nd")"},
        {"Korean and emoji stay printable", "/home/선생님/🧹", "\"/home/선생님/🧹\""},
        {"other control characters",
         std::string("a\x01"
                     "b\x7f",
                     4),
         R"("a\u{1}b\u{7f}")"},
        {"line separator is invisible", "a\u2028b", R"("a\u{2028}b")"},
        {"invalid UTF-8 shows the replacement character",
         "a\xff"
         "b",
         "\"a\uFFFDb\""},
        {"empty", "", "\"\""},
    };
    for (const auto& c : cases) EXPECT_EQ(quoted_path(c.path), c.expected) << c.name;
}

TEST(quoted_list, renders_items_as_quoted_paths_in_brackets) {
    EXPECT_EQ(quoted_list({}), "[]");
    EXPECT_EQ(quoted_list({"/opt/brenwick", "quillo://login?memNo=7"}),
              R"(["/opt/brenwick", "quillo://login?memNo=7"])");
    EXPECT_EQ(quoted_list({R"(C:\b)"}), R"(["C:\\b"])");
}

}  // namespace
}  // namespace brenwick
