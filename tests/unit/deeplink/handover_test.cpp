// The hand-over record: its bytes, how the running instance reads them back,
// and the receiver that runs the handler on the main thread before answering.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "fake_shell.h"
#include "host/single_instance.h"
#include "platform/utf8_path.h"

namespace brenwick {
namespace {

using namespace std::string_literals;

// The literals in these tables carry the std::string suffix s, so an explicit \0 counts as a byte
// of the value. Without the suffix the text would stop at the first NUL and the terminator would
// go untested.
struct encode_case {
    std::string folder;
    std::vector<std::string> args;
    std::string bytes;
};

// An empty folder still leaves its leading bar, while an empty argument list leaves no bar at all.
// Bars inside an argument are not escaped: "x|y" goes out as it stands, and a reader sees two
// arguments there.
TEST(handover_record, is_folder_and_arguments_joined_by_bars_and_ended_by_nul) {
    const std::vector<encode_case> cases = {
        {"/home/a",
         {"/usr/bin/brenwick", "quillo://login?memNo=7"},
         "/home/a|/usr/bin/brenwick|quillo://login?memNo=7\0"s},
        {"", {"brenwick"}, "|brenwick\0"s},
        {"/tmp", {}, "/tmp\0"s},
        {"/폴더", {"b", "", "x|y"}, "/폴더|b||x|y\0"s},
    };
    for (const auto& c : cases) EXPECT_EQ(encode_handover(c.folder, c.args), c.bytes);
}

// name is printed when a case fails, since the raw bytes may not be printable.
struct decode_case {
    std::string name;
    std::string bytes;
    handover record;
};

// Decoding accepts arbitrary bytes and turns invalid UTF-8 into U+FFFD. The number of replacements
// matters: ED 95 is the start of a valid sequence cut short and becomes one mark, whereas C0 AF
// can never be valid and becomes two, one for each byte. A bar after a truncated sequence still
// splits, so a broken argument does not swallow its neighbour.
TEST(handover_record, is_read_up_to_the_first_nul_and_split_at_every_bar) {
    // U+FFFD in UTF-8. Being a std::string, it can be joined to literals with +, and its hex
    // escapes cannot run into the letters that follow.
    const std::string fffd = "\xEF\xBF\xBD";
    const std::vector<decode_case> cases = {
        {"ordinary",
         "/home/a|brenwick|quillo://login?memNo=7\0"s,
         {"/home/a", {"brenwick", "quillo://login?memNo=7"}}},
        {"bar inside an argument splits it",
         "/w|brenwick|quillo://login?a=1|b=2\0"s,
         {"/w", {"brenwick", "quillo://login?a=1", "b=2"}}},
        {"nothing after the folder", "/w\0"s, {"/w", {}}},
        {"empty folder and empty argument", "|brenwick|\0"s, {"", {"brenwick", ""}}},
        {"no terminating nul", "/w|a"s, {"/w", {"a"}}},
        {"bytes after the nul ignored", "/w|a\0|b|c"s, {"/w", {"a"}}},
        {"empty data", ""s, {"", {}}},
        {"korean kept", "/홈|브렌윅\0"s, {"/홈", {"브렌윅"}}},
        {"lone continuation byte", "/w|a\x80z\0"s, {"/w", {"a" + fffd + "z"}}},
        {"truncated sequence then bar", "/w|\xED\x95|b\0"s, {"/w", {fffd, "b"}}},
        {"overlong form", "/w|\xC0\xAF\0"s, {"/w", {fffd + fffd}}},
        {"surrogate", "/w|\xED\xA0\x80\0"s, {"/w", {fffd + fffd + fffd}}},
        {"beyond U+10FFFF", "/w|\xF4\x90\x80\x80\0"s, {"/w", {fffd + fffd + fffd + fffd}}},
        {"invalid byte at the end", "/w|ab\xF0\0"s, {"/w", {"ab" + fffd}}},
        {"four-byte sequence kept", "/w|\xF0\x9F\x98\x80\0"s, {"/w", {"\xF0\x9F\x98\x80"}}},
    };
    for (const auto& c : cases) {
        const auto got = decode_handover(c.bytes);
        EXPECT_EQ(got.working_folder, c.record.working_folder) << c.name;
        EXPECT_EQ(got.args, c.record.args) << c.name;
    }
}

TEST(handover_record, of_this_launch_carries_the_mark_and_the_working_folder) {
    const auto message = current_handover_message({"/usr/bin/brenwick", "quillo://login?a"});
    // Written as a number and not as k_handover_mark, so that a changed mark fails here instead of
    // moving both sides of the comparison.
    EXPECT_EQ(message.mark, 1542u);
    const auto record = decode_handover(message.data);
    EXPECT_EQ(record.working_folder, platform::utf8_from_path(std::filesystem::current_path()));
    EXPECT_EQ(record.args, (std::vector<std::string>{"/usr/bin/brenwick", "quillo://login?a"}));
}

TEST(handover_receiver, runs_the_handler_on_the_main_thread_before_answering) {
    test::fake_shell shell;
    std::vector<handover> handled;
    auto receive = make_handover_receiver(shell, [&](const handover& h) { handled.push_back(h); });
    std::atomic<int> answers = 0;
    receive({k_handover_mark, encode_handover("/w", {"b", "quillo://login?x"})},
            platform::message_reply([&] { ++answers; }));
    EXPECT_TRUE(handled.empty());  // waits for the main thread
    // The sender has no answer yet either: it comes with the posted work that run_posted carries
    // out below.
    EXPECT_EQ(answers, 0);
    shell.run_posted();
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0].working_folder, "/w");
    EXPECT_EQ(handled[0].args, (std::vector<std::string>{"b", "quillo://login?x"}));
    EXPECT_EQ(answers, 1);
}

// 1541 and 1543 are the direct neighbours of the accepted 1542, and 0 and 0xFFFFFFFF are the ends
// of the 32-bit range. The data is a valid record each time, so the mark alone decides.
TEST(handover_receiver, answers_other_marks_at_once_and_ignores_them) {
    test::fake_shell shell;
    int handled = 0;
    auto receive = make_handover_receiver(shell, [&](const handover&) { ++handled; });
    for (const std::uint32_t mark : {0u, 1u, 1541u, 1543u, 0xFFFFFFFFu}) {
        // A fresh counter for each mark, so the check is for exactly one answer and not a running
        // total.
        std::atomic<int> answers = 0;
        receive({mark, encode_handover("/w", {"b"})}, platform::message_reply([&] { ++answers; }));
        EXPECT_EQ(answers, 1) << mark;
    }
    // Nothing was queued, so the answer came from within the receive call and run_posted is not
    // needed here.
    EXPECT_EQ(shell.posted_total(), 0u);
    EXPECT_EQ(handled, 0);
}

// The exception must not come out of run_posted, or the test would fail before the answer is
// counted.
TEST(handover_receiver, answers_even_when_the_handler_throws) {
    test::fake_shell shell;
    auto receive =
        make_handover_receiver(shell, [](const handover&) { throw std::runtime_error("x"); });
    std::atomic<int> answers = 0;
    receive({k_handover_mark, encode_handover("/w", {"b"})},
            platform::message_reply([&] { ++answers; }));
    shell.run_posted();
    EXPECT_EQ(answers, 1);
}

}  // namespace
}  // namespace brenwick
