#include "host/log_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fresh_folder.h"
#include "host/log.h"
#include "host/run_record.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace brenwick {
namespace {

struct mask_case {
    const char* name;
    std::string line;
    std::string expected;
};

TEST(mask_link_values, hides_the_values_of_the_programs_links_and_nothing_else) {
    const mask_case cases[] = {
        {"a quoted list of arguments",
         R"(명령줄 인자: ["/opt/brenwick", "quillo://login?memNo=7&memName=홍길동"])",
         R"(명령줄 인자: ["/opt/brenwick", "quillo://login?memNo=***&memName=***"])"},
        {"a bare link runs to the end of the line, blanks included",
         "딥링크 발견: quillo://login?memNo=7&memName=홍 길동",
         "딥링크 발견: quillo://login?memNo=***&memName=***"},
        {"an escaped quote inside a quoted value does not end the link",
         R"(딥링크 수신(on_open_url): ["quillo://login?memNo=1&memName=a\"b c"])",
         R"(딥링크 수신(on_open_url): ["quillo://login?memNo=***&memName=***"])"},
        {"the scheme in another case", "URL: QUILLO://login?memNo=1",
         "URL: QUILLO://login?memNo=***"},
        {"a part without a name is masked whole", "URL: quillo://login?12345&x",
         "URL: quillo://login?***&***"},
        {"a fragment goes with the last value", "URL: quillo://login?memNo=1#a=b",
         "URL: quillo://login?memNo=***"},
        {"empty values and parts", "URL: quillo://login?memNo=&&x=1",
         "URL: quillo://login?memNo=***&&x=***"},
        {"two links in one line", R"(args: ["quillo://a?k=1", "quillo://b?k=2"])",
         R"(args: ["quillo://a?k=***", "quillo://b?k=***"])"},
        {"a value that carries an ampersand leaves no part of it",
         "딥링크 발견: quillo://login?memNo=1&memName=a&b#c",
         "딥링크 발견: quillo://login?memNo=***&memName=***&***"},
        {"a link without a query stays", "URL: quillo://login", "URL: quillo://login"},
        {"other schemes' other values stay", "파싱된 URL: https://tools.velmora.net/a?x=1",
         "파싱된 URL: https://tools.velmora.net/a?x=1"},
        {"a line without links stays", "🧹 캐시 정리 완료", "🧹 캐시 정리 완료"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mask_link_values(c.line, {"quillo"}), c.expected) << c.name;
    EXPECT_EQ(mask_link_values("quillo://login?x=1", {}), "quillo://login?x=1");
}

// The member's number is the login's token: wherever it appears in an
// address (a tool's, the launcher's own, a page's console line), its value
// and the name's go, and nothing else does.
TEST(mask_link_values, hides_a_members_number_and_name_in_any_address) {
    const mask_case cases[] = {
        {"a tool address", "URL: https://tools.velmora.net/t?memNo=1234&memName=%EA%B9%80&x=1",
         "URL: https://tools.velmora.net/t?memNo=***&memName=***&x=1"},
        {"the launcher's own address, quoted",
         R"(frame: "app://localhost/index.html?memName=a&memNo=666")",
         R"(frame: "app://localhost/index.html?memName=***&memNo=***")"},
        {"a console line without an address", "CONSOLE LOG 딥링크 수신: memNo=1234&memName=김",
         "CONSOLE LOG 딥링크 수신: memNo=***&memName=***"},
        {"the names in any case", "u?MEMNO=1&MemName=2", "u?MEMNO=***&MemName=***"},
        {"a value ends at the fragment", "u?memNo=12#top", "u?memNo=***#top"},
        {"a member name in the fragment", "u#memName=%EA%B9%80", "u#memName=***"},
        {"percent escapes belong to the value", "u?memName=a%26b%23c&n=1", "u?memName=***&n=1"},
        {"a value ends at a blank or a quote", R"(["u?memNo=7", "x"] memNo=8 y)",
         R"(["u?memNo=***", "x"] memNo=*** y)"},
        {"an empty value", "u?memNo=&x=1", "u?memNo=***&x=1"},
        {"a name that continues another stays", "u?xmemNo=1&mem_memName=2&memNos=3",
         "u?xmemNo=1&mem_memName=2&memNos=3"},
        {"after a character that is not ASCII, the value to its end", "번호memNo=1,2 (memName=김)",
         "번호memNo=*** (memName=***"},
        {"a name without a value stays", "memNo 1 memName", "memNo 1 memName"},
        {"a masked line stays as it is", "u?memNo=***&memName=***", "u?memNo=***&memName=***"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mask_link_values(c.line, {"quillo"}), c.expected) << c.name;
        EXPECT_EQ(mask_link_values(c.line, {}), c.expected) << c.name << " without schemes";
        // The file masks what standard output masked already: no change.
        EXPECT_EQ(mask_link_values(c.expected, {"quillo"}), c.expected) << c.name << " again";
    }
}

std::vector<std::string> read_lines(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// Each line as the file writes it: the local time with its offset, then the
// line itself.
const std::regex k_stamped(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d (.*))");

std::string unstamped(const std::string& line) {
    std::smatch match;
    if (!std::regex_match(line, match, k_stamped))
        return "<not stamped: " + line + ">";
    return match[1];
}

class log_file_test : public ::testing::Test {
protected:
    void TearDown() override {
        stop_log_file();
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }

    log_file_options options(std::size_t max_size = 1024 * 1024, std::size_t rotated = 3) {
        log_file_options o;
        o.folder = m_root / "state" / "logs";
        o.max_file_size = max_size;
        o.rotated_files = rotated;
        o.masked_schemes = {"quillo"};
        return o;
    }

    std::filesystem::path m_root = test::fresh_temp_folder("brenwick-log");
};

TEST_F(log_file_test, writes_stamped_masked_lines_into_a_folder_it_creates) {
    ASSERT_TRUE(start_log_file(options()));
    EXPECT_EQ(log_file_path(), m_root / "state" / "logs" / "brenwick.log");
    log_line("🧹 캐시 정리 시작...");
    log_line("딥링크 발견: quillo://login?memNo=1234&memName=김선생");
    stop_log_file();
    const auto lines = read_lines(m_root / "state" / "logs" / "brenwick.log");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(unstamped(lines[0]), "🧹 캐시 정리 시작...");
    EXPECT_EQ(unstamped(lines[1]), "딥링크 발견: quillo://login?memNo=***&memName=***");
    // Stopped: later lines reach standard output only.
    log_line("after the end");
    EXPECT_EQ(read_lines(m_root / "state" / "logs" / "brenwick.log").size(), 2u);
}

// Standard output reaches the user journal on a Linux desktop, so it shows
// the line as the file does.
TEST_F(log_file_test, standard_output_shows_the_lines_masked_as_the_file_does) {
    ASSERT_TRUE(start_log_file(options()));
    const std::string lines[] = {
        "딥링크 발견: quillo://login?memNo=1234&memName=%EA%B9%80",
        "URL: https://tools.velmora.net/t?memNo=1234&memName=%EA%B9%80",
        "🧹 캐시 정리 완료",
    };
    const std::string masked[] = {
        "딥링크 발견: quillo://login?memNo=***&memName=***",
        "URL: https://tools.velmora.net/t?memNo=***&memName=***",
        "🧹 캐시 정리 완료",
    };
    mask_log_links({"quillo"});
    ::testing::internal::CaptureStdout();
    for (const auto& line : lines) log_line(line);
    const std::string out = ::testing::internal::GetCapturedStdout();
    mask_log_links({});
    stop_log_file();
    EXPECT_EQ(out, masked[0] + "\n" + masked[1] + "\n" + masked[2] + "\n");
    const auto written = read_lines(m_root / "state" / "logs" / "brenwick.log");
    ASSERT_EQ(written.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(unstamped(written[i]), masked[i]);
}

TEST_F(log_file_test, rotates_at_the_bound_and_keeps_a_few_files) {
    constexpr std::size_t k_bound = 2000;
    ASSERT_TRUE(start_log_file(options(k_bound, 2)));
    const std::string filler(60, 'x');
    for (int i = 0; i < 300; ++i) write_log_file("line " + std::to_string(i) + " " + filler);
    stop_log_file();
    const auto folder = m_root / "state" / "logs";
    std::uintmax_t total = 0;
    for (const char* name : {"brenwick.log", "brenwick.1.log", "brenwick.2.log"}) {
        ASSERT_TRUE(std::filesystem::exists(folder / name)) << name;
        const auto size = std::filesystem::file_size(folder / name);
        EXPECT_LE(size, k_bound) << name;
        total += size;
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "brenwick.3.log"));
    EXPECT_LE(total, 3 * k_bound);
    // The newest line is in the current file, the older ones before it in
    // the rotated ones, none torn.
    const auto current = read_lines(folder / "brenwick.log");
    ASSERT_FALSE(current.empty());
    EXPECT_EQ(unstamped(current.back()), "line 299 " + filler);
    const auto older = read_lines(folder / "brenwick.1.log");
    ASSERT_FALSE(older.empty());
    EXPECT_EQ(unstamped(older.back()).substr(0, 5), "line ");
    for (const auto& line : older) EXPECT_NE(unstamped(line).substr(0, 1), "<") << line;
}

TEST_F(log_file_test, a_folder_that_cannot_be_made_leaves_the_lines_on_standard_output) {
    // A file where a parent folder would have to be.
    std::ofstream(m_root / "state") << "not a folder";
    const auto started = start_log_file(options());
    ASSERT_FALSE(started);
    EXPECT_NE(started.error().find("state"), std::string::npos) << started.error();
    EXPECT_TRUE(log_file_path().empty());
    log_line("still fine");  // neither throws nor writes anywhere else
}

#ifndef _WIN32
TEST_F(log_file_test, write_failures_are_ignored) {
    // The file is the full device: every write (at the flush) fails.
    const auto folder = m_root / "state" / "logs";
    std::filesystem::create_directories(folder);
    std::filesystem::create_symlink("/dev/full", folder / "brenwick.log");
    ASSERT_TRUE(start_log_file(options()));
    for (int i = 0; i < 2000; ++i) log_line("a line that cannot be kept " + std::to_string(i));
    flush_log_file();
    stop_log_file();

    // A folder the user may no longer write to (not for root, who may).
    if (::geteuid() != 0) {
        const auto locked = m_root / "locked";
        std::filesystem::create_directories(locked / "logs");
        std::filesystem::permissions(locked / "logs", std::filesystem::perms::owner_read |
                                                          std::filesystem::perms::owner_exec);
        auto o = options();
        o.folder = locked / "logs";
        EXPECT_FALSE(start_log_file(o));
        log_line("still fine");
        std::filesystem::permissions(locked / "logs", std::filesystem::perms::owner_all);
    }
}
#endif

TEST_F(log_file_test, lines_from_many_threads_never_mix) {
    // Room for every line in one file.
    ASSERT_TRUE(start_log_file(options(16 * 1024 * 1024)));
    constexpr int k_threads = 4;
    constexpr int k_lines = 2000;
    {
        std::vector<std::jthread> writers;
        for (int t = 0; t < k_threads; ++t) {
            writers.emplace_back([t] {
                for (int i = 0; i < k_lines; ++i) {
                    // Lengths vary so that a torn write would show.
                    log_line(
                        "thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                        std::string(static_cast<std::size_t>(i % 300), static_cast<char>('a' + t)));
                }
            });
        }
    }
    stop_log_file();
    const std::regex whole(R"(thread (\d) line (\d+) ([a-d]*))");
    std::set<std::string> seen;
    for (const auto& line : read_lines(m_root / "state" / "logs" / "brenwick.log")) {
        const std::string text = unstamped(line);
        std::smatch match;
        ASSERT_TRUE(std::regex_match(text, match, whole)) << line;
        const int t = std::stoi(match[1]);
        const int i = std::stoi(match[2]);
        EXPECT_EQ(match[3].str(),
                  std::string(static_cast<std::size_t>(i % 300), static_cast<char>('a' + t)));
        seen.insert(match[1].str() + ":" + match[2].str());
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(k_threads * k_lines));
}

TEST_F(log_file_test, a_run_that_did_not_end_is_reported_at_the_next_start) {
    const auto folder = m_root / "logs";
    std::filesystem::create_directories(folder);
    EXPECT_FALSE(begin_run_record(folder, "1.0.1"));
    end_run_record(folder);
    // Ended as it should: nothing to report.
    EXPECT_FALSE(begin_run_record(folder, "1.0.1"));
    // This run ends without its record being ended (a crash, a kill) and
    // leaves a crash record behind.
    std::ofstream(folder / "crash-20261217-101500-42.dmp") << "MDMP";
    const auto previous = begin_run_record(folder, "1.0.2");
    ASSERT_TRUE(previous);
    EXPECT_EQ(previous->version, "1.0.1");
    EXPECT_TRUE(std::regex_match(previous->started,
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)")))
        << previous->started;
    EXPECT_FALSE(previous->pid.empty());
    EXPECT_EQ(previous->crash_record, "crash-20261217-101500-42.dmp");
    const std::string line = unfinished_run_line(*previous);
    EXPECT_NE(line.find("이전 실행이 정상적으로 끝나지 않았습니다: 버전 1.0.1"), std::string::npos)
        << line;
    EXPECT_NE(line.find("충돌 기록 crash-20261217-101500-42.dmp"), std::string::npos) << line;
    end_run_record(folder);
    EXPECT_FALSE(std::filesystem::exists(folder / "running"));
}

}  // namespace
}  // namespace brenwick
