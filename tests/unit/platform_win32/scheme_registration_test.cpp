// The Windows scheme registration against the real HKEY_CURRENT_USER, under
// a scheme of its own ("brenwick-test-<random>") that each test removes
// again: what the host builds lands where the Windows shell looks for a URL
// scheme, reads back byte for byte (REG_SZ, one terminating NUL), follows a
// moved program, and stops at the first failure.
#include "host/scheme_registration.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/scheme_registration.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_handles.h"

namespace brenwick {
namespace {

using platform::registry_value;

// The type is kept beside the text so that a value stored under another registry type is noticed
// even when its bytes match.
struct stored_value {
    DWORD type = REG_NONE;
    std::wstring bytes;  // as stored, terminating NUL included
};

// The value as the registry holds it, or nothing when the key or the value
// does not exist.
std::optional<stored_value> read_value(std::string_view key, std::string_view name) {
    // Closes the key on every return below, including the early ones.
    platform::unique_key opened;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, platform::wide_from_utf8(key).c_str(), 0,
                        KEY_QUERY_VALUE, opened.out()) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    const std::wstring value_name = platform::wide_from_utf8(name);
    stored_value value;
    DWORD size = 0;
    // With no buffer this call only reports the type and the size, and the size counts bytes, not
    // characters.
    if (::RegQueryValueExW(opened.get(), value_name.c_str(), nullptr, &value.type, nullptr,
                           &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    // Rounds up so that an odd byte count still fits: 5 bytes get 3 wide characters, 6 bytes also
    // get 3.
    value.bytes.resize((size + 1) / sizeof(wchar_t));
    if (::RegQueryValueExW(opened.get(), value_name.c_str(), nullptr, &value.type,
                           reinterpret_cast<BYTE*>(value.bytes.data()), &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    // Cuts back to the whole characters really read, terminator included: "written" takes 16 bytes
    // and leaves 8 characters.
    value.bytes.resize(size / sizeof(wchar_t));
    return value;
}

// Any failure to open the key counts as absent, not just a key that was never made.
bool key_exists(std::string_view key) {
    platform::unique_key opened;
    return ::RegOpenKeyExW(HKEY_CURRENT_USER, platform::wide_from_utf8(key).c_str(), 0,
                           KEY_QUERY_VALUE, opened.out()) == ERROR_SUCCESS;
}

// A failed ASSERT here leaves only this helper, so the calling test goes on to its next value.
// Empty data is expected as a single NUL, which tells it apart from a value stored with no bytes.
void expect_stored(const registry_value& expected, std::string_view context) {
    const auto stored = read_value(expected.key, expected.name);
    ASSERT_TRUE(stored) << context << ": " << expected.key << " [" << expected.name << "]";
    EXPECT_EQ(stored->type, static_cast<DWORD>(REG_SZ)) << context << ": " << expected.key;
    EXPECT_EQ(stored->bytes, platform::wide_from_utf8(expected.data) + L'\0')
        << context << ": " << expected.key << " [" << expected.name << "]";
}

// Each test gets a new fixture object and so a new random scheme, which keeps tests and parallel
// runs out of each other's keys.
class win32_scheme_registration_test : public testing::Test {
protected:
    // Runs after a failed ASSERT in the test body too. The delete takes the root key with
    // everything below it; its result is not looked at because the check that follows shows
    // whether the key is gone.
    void TearDown() override {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, platform::wide_from_utf8(m_root).c_str());
        EXPECT_FALSE(key_exists(m_root)) << "left behind: " << m_root;
    }

    // Goes through the host's own builder, so the tests that use it check the building and the
    // writing together.
    platform::url_scheme_registration registration_for(std::string_view program) const {
        return build_scheme_registration({"net.velmora.brenwick", "브렌윅", {m_scheme}}, program);
    }

    static std::string random_scheme() {
        std::random_device random;
        return "brenwick-test-" + std::to_string(random()) + std::to_string(random());
    }

    const std::string m_scheme = random_scheme();
    // Built from m_scheme, which must stay declared above it because members are initialized in
    // declaration order. This branch belongs to the current user, so writing it needs no
    // administrator rights.
    const std::string m_root = "Software\\Classes\\" + m_scheme;
};

TEST_F(win32_scheme_registration_test, writes_the_url_scheme_where_the_windows_shell_reads_it) {
    // Spaces, Korean names, a network share, and characters with a meaning in a command line or in
    // the shell's placeholders; each must arrive unchanged.
    const std::vector<std::string> programs = {
        "C:\\Program Files\\Brenwick\\brenwick.exe",
        "C:\\Users\\김선생\\AppData\\Local\\브렌윅\\brenwick.exe",
        "\\\\server\\share\\tools\\brenwick.exe",
        "C:\\odd, names %1 & \"here\"\\brenwick.exe",
    };
    // All programs share one root, so from the second on each registration also overwrites the one
    // before.
    for (const auto& program : programs) {
        ASSERT_TRUE(platform::write_url_scheme_registration(registration_for(program))) << program;
        // The shell takes a key for a URL scheme when "URL Protocol" exists, even though it is
        // empty. It puts the URL in place of %1, and the quotes keep a path or URL with spaces in
        // one piece. The ",0" picks the program's first icon.
        const std::vector<registry_value> expected = {
            {m_root, "", "URL:net.velmora.brenwick protocol"},
            {m_root, "URL Protocol", ""},
            {m_root + "\\DefaultIcon", "", program + ",0"},
            {m_root + "\\shell\\open\\command", "", "\"" + program + "\" \"%1\""},
        };
        for (const auto& value : expected) expect_stored(value, program);
    }
}

TEST_F(win32_scheme_registration_test, writes_each_value_as_given) {
    // The order matters: "\a\b\c" needs its parent keys made on the way, and the last value then
    // goes into "\a", which already exists.
    const std::vector<registry_value> values = {
        {m_root, "", "기본값"},
        {m_root, "named", "text with \"quotes\" and %1"},
        {m_root, "empty", ""},
        {m_root + "\\a\\b\\c", "", "three keys deep"},
        {m_root + "\\a", "한글 이름", "C:\\경로\\파일.exe,0"},
    };
    platform::url_scheme_registration registration;
    registration.registry = values;
    ASSERT_TRUE(platform::write_url_scheme_registration(registration));
    for (const auto& value : values) expect_stored(value, "as given");
}

// Both values that hold the path are checked; one left behind would show the old icon or start the
// old program.
TEST_F(win32_scheme_registration_test, a_later_registration_replaces_the_program_path) {
    const std::string moved = "D:\\새 폴더\\brenwick.exe";
    ASSERT_TRUE(platform::write_url_scheme_registration(registration_for("C:\\old\\brenwick.exe")));
    ASSERT_TRUE(platform::write_url_scheme_registration(registration_for(moved)));
    expect_stored({m_root + "\\DefaultIcon", "", moved + ",0"}, "moved");
    expect_stored({m_root + "\\shell\\open\\command", "", "\"" + moved + "\" \"%1\""}, "moved");
}

TEST_F(win32_scheme_registration_test, the_first_failure_ends_the_registration_and_names_its_key) {
    // A key name longer than the registry's 255-character limit cannot be made.
    const std::string too_long = m_root + "\\" + std::string(300, 'k');
    platform::url_scheme_registration registration;
    // The failing entry stands between two that could be written, so the test sees both what
    // happens before it and what happens after.
    registration.registry = {
        {m_root, "before", "written"},
        {too_long, "", "never"},
        {m_root, "after", "never"},
    };
    const auto written = platform::write_url_scheme_registration(registration);
    ASSERT_FALSE(written);
    // The text starts with the full key and ends with the system's error number in parentheses;
    // the wording between them depends on the system language and is not compared.
    EXPECT_TRUE(written.error().starts_with(too_long + ": ")) << written.error();
    EXPECT_TRUE(written.error().ends_with(")")) << written.error();
    EXPECT_NE(written.error().find("(os error "), std::string::npos) << written.error();
    // Nothing is rolled back: values written before the failure stay.
    expect_stored({m_root, "before", "written"}, "before the failure");
    // This value's key exists and can be written, so its absence shows that the writing stopped at
    // the failure.
    EXPECT_FALSE(read_value(m_root, "after"));
}

}  // namespace
}  // namespace brenwick
