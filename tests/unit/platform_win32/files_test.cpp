// Writing whole files and random bytes on Windows.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>

#include "common/os_error.h"
#include "platform/random_bytes.h"
#include "win32_test_support.h"

namespace brenwick {
namespace {

// Binary mode keeps a carriage return or line feed as stored. A file that cannot be opened gives
// an empty vector, the same as an empty file.
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(write_file, writes_every_byte_unchanged_under_a_korean_name_and_replaces) {
    const test::fresh_folder folder;
    const auto path = folder.path() / L"그림 1.png";
    std::vector<std::uint8_t> bytes(300000);
    // Seven is odd, so the pattern passes through all 256 byte values before it repeats: index 37
    // gives 259, stored as 3.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    bytes[10] = '\n';  // no line-feed translation

    ASSERT_TRUE(platform::write_file(path, bytes).has_value());
    EXPECT_EQ(read_bytes(path), bytes);

    // Three bytes over 300000: any tail left from the longer file would show in the comparison.
    const std::vector<std::uint8_t> shorter{1, 2, 3};
    ASSERT_TRUE(platform::write_file(path, shorter).has_value());
    EXPECT_EQ(read_bytes(path), shorter);

    // The size is asked for here because read_bytes cannot tell an empty file from a missing one,
    // while file_size throws when there is none.
    ASSERT_TRUE(platform::write_file(path, {}).has_value());
    EXPECT_EQ(std::filesystem::file_size(path), 0U);
}

TEST(write_file, failures_carry_the_system_text) {
    const test::fresh_folder folder;
    const std::vector<std::uint8_t> bytes{1};
    // The parent folder was never made, hence the path error and not the file one.
    const auto missing = platform::write_file(folder.path() / L"없음" / L"a.png", bytes);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), os_error_text(ERROR_PATH_NOT_FOUND));

    const auto onto_folder = platform::write_file(folder.path(), bytes);
    ASSERT_FALSE(onto_folder.has_value());
    EXPECT_EQ(onto_folder.error(), os_error_text(ERROR_ACCESS_DENIED));
}

TEST(fill_random, fills_buffers_of_any_size_differently_each_time) {
    std::array<std::uint8_t, 32> first{};
    std::array<std::uint8_t, 32> second{};
    ASSERT_TRUE(platform::fill_random(first).has_value());
    ASSERT_TRUE(platform::fill_random(second).has_value());
    // Equal 32-byte results by chance are too unlikely to matter; two buffers left at zero would
    // fail here.
    EXPECT_NE(first, second);
    std::vector<std::uint8_t> large(1 << 20);
    ASSERT_TRUE(platform::fill_random(large).has_value());
    // 1 MiB of zeros at the end would mean the call stopped short.
    EXPECT_NE(std::count(large.end() - 4096, large.end(), 0), 4096);
    EXPECT_TRUE(platform::fill_random({}).has_value());
}

}  // namespace
}  // namespace brenwick
