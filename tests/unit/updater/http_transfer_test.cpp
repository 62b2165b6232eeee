/*
 * Covers three pieces of the HTTP transfer: reading a decimal length, handing a response to its
 * handlers, and wording a timeout. The sink tests fill in sink.head(), push bytes through
 * deliver_piece and compare the recorder's list, so they check both the order and the number of
 * handler calls. A handler that returns false stops the transfer for good.
 */
#include <gtest/gtest.h>

#include "updater/http_client_backend.h"

namespace brenwick::updater {
namespace {

struct decimal_case {
    const char* name;
    const char* text;
    std::optional<std::uint64_t> value;
};

class decimal_values : public testing::TestWithParam<decimal_case> {};

// Blanks are dropped at the ends only: " \t12\r\n" gives 12, "1 2" gives nothing. One above the
// 64-bit maximum is refused instead of wrapping round to 0.
TEST_P(decimal_values, are_digits_only) {
    EXPECT_EQ(parse_decimal(GetParam().text), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    content_lengths, decimal_values,
    testing::Values(decimal_case{"plain", "300000", 300000}, decimal_case{"zero", "0", 0},
                    decimal_case{"blanks_around", " \t12\r\n", 12},
                    decimal_case{"largest", "18446744073709551615", UINT64_MAX},
                    decimal_case{"overflow", "18446744073709551616", std::nullopt},
                    decimal_case{"empty", "", std::nullopt},
                    decimal_case{"blank", "  ", std::nullopt},
                    decimal_case{"negative", "-1", std::nullopt},
                    decimal_case{"plus_sign", "+1", std::nullopt},
                    decimal_case{"list", "12, 12", std::nullopt},
                    decimal_case{"inner_blank", "1 2", std::nullopt},
                    decimal_case{"hexadecimal", "0x10", std::nullopt},
                    decimal_case{"trailing_text", "12abc", std::nullopt}),
    [](const testing::TestParamInfo<decimal_case>& test_info) { return test_info.param.name; });

// What the handlers saw, in order: "head 200" and "piece N" entries.
struct recorder {
    std::vector<std::string> calls;
    bool keep_going = true;
    std::size_t pieces_wanted = static_cast<std::size_t>(-1);  // then the piece handler stops
    // Both handlers capture this, so a recorder must stay where it was built and outlive the sink
    // that calls them; a copy's handlers would still write to the first one.
    head_handler on_head = [this](const http_head& head) {
        calls.push_back("head " + std::to_string(head.status));
        return keep_going;
    };
    piece_handler on_piece = [this](std::span<const std::uint8_t> piece) {
        calls.push_back("piece " + std::to_string(piece.size()));
        // Counts down before it compares. With pieces_wanted at 2 the first piece leaves 1 and
        // goes on, the second leaves 0 and stops. The default is too large to run out in a test.
        return --pieces_wanted > 0;
    };
};

TEST(transfer_sink, delivers_the_head_once_before_the_first_piece) {
    recorder r;
    transfer_sink sink(r.on_head, r.on_piece);
    // Set before the first piece, because that piece triggers the head handler, which records the
    // status it finds then.
    sink.head().status = 200;
    const std::uint8_t bytes[3] = {1, 2, 3};
    EXPECT_TRUE(sink.deliver_piece(bytes));
    EXPECT_TRUE(sink.deliver_piece(std::span(bytes, 1)));
    // The head went out with the first piece, so this call must add no entry.
    sink.deliver_head();
    EXPECT_EQ(r.calls, (std::vector<std::string>{"head 200", "piece 3", "piece 1"}));
}

TEST(transfer_sink, empty_body_gets_its_head_at_the_end) {
    recorder r;
    transfer_sink sink(r.on_head, r.on_piece);
    sink.head().status = 204;
    sink.deliver_head();
    sink.deliver_head();
    EXPECT_EQ(r.calls, (std::vector<std::string>{"head 204"}));
    EXPECT_FALSE(sink.stopped());
}

TEST(transfer_sink, stop_from_the_head_handler_drops_every_piece) {
    recorder r;
    r.keep_going = false;
    transfer_sink sink(r.on_head, r.on_piece);
    sink.head().status = 404;
    const std::uint8_t bytes[2] = {1, 2};
    // This call delivers the head, is told to stop, and so returns false without passing on its
    // own bytes.
    EXPECT_FALSE(sink.deliver_piece(bytes));
    EXPECT_FALSE(sink.deliver_piece(bytes));
    EXPECT_TRUE(sink.stopped());
    EXPECT_EQ(r.calls, (std::vector<std::string>{"head 404"}));
}

TEST(transfer_sink, stop_from_the_piece_handler_drops_the_pieces_after_it) {
    recorder r;
    r.pieces_wanted = 2;
    transfer_sink sink(r.on_head, r.on_piece);
    sink.head().status = 200;
    const std::uint8_t bytes[2] = {1, 2};
    EXPECT_TRUE(sink.deliver_piece(bytes));
    // The piece whose handler says stop has still been handed over, so "piece 1" is in the list;
    // only the next one is dropped.
    EXPECT_FALSE(sink.deliver_piece(std::span(bytes, 1)));
    EXPECT_TRUE(sink.stopped());
    EXPECT_FALSE(sink.deliver_piece(bytes));
    EXPECT_EQ(r.calls, (std::vector<std::string>{"head 200", "piece 2", "piece 1"}));
}

// The limit is given in milliseconds and printed in seconds without trailing zeros: 1500 becomes
// 1.5, 30000 becomes 30 and 1001 keeps all three decimals.
TEST(idle_failure, names_the_limit_in_seconds_and_keeps_the_transports_text) {
    const std::pair<int, const char*> cases[] = {
        {1000, "no answer for 1 s (x)"},     {1500, "no answer for 1.5 s (x)"},
        {30000, "no answer for 30 s (x)"},   {250, "no answer for 0.25 s (x)"},
        {1001, "no answer for 1.001 s (x)"},
    };
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(idle_failure(std::chrono::milliseconds(ms), "x"), text) << ms;
}

}  // namespace
}  // namespace brenwick::updater
