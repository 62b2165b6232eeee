#include "updater/minisign.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "common/base64.h"
#include "tests/unit/updater/support/commands.h"
#include "tests/unit/updater/support/temp_folder.h"

namespace brenwick::updater {
namespace {

std::string b64(const std::string& text) {
    return encode_base64(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string join_lines(const std::vector<std::string>& lines, const std::string& end = "\n") {
    std::string out;
    for (const auto& line : lines) {
        out += line + end;
    }
    return out;
}

// Keys and signatures are made once by the real minisign command.
class minisign_verification : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = std::make_unique<test::temp_folder>();
        const auto& dir = s_folder->path();
        const auto signer = test::make_minisign_keys(dir, "signer");
        const auto other = test::make_minisign_keys(dir, "other");
        s_data = "MZ installer bytes\n" + std::string(100000, 'x');
        const auto file = s_folder->write("installer.exe", s_data);
        s_pubkey = test::base64_of_file(signer.public_key);
        s_prehashed = test::read_file(test::minisign_sign(signer, file, false));
        s_legacy = test::read_file(test::minisign_sign(signer, file, true));
        const auto other_file = s_folder->write("other/installer.exe", s_data);
        s_other_key = test::read_file(test::minisign_sign(other, other_file, false));
    }
    static void TearDownTestSuite() { s_folder.reset(); }

    static std::span<const std::uint8_t> bytes(const std::string& s) {
        return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
    }

    static std::expected<std::string, std::string> verify(const std::string& data,
                                                          const std::string& signature_text) {
        return verify_minisign(bytes(data), s_pubkey, b64(signature_text));
    }

    // The signature file with its second line's algorithm tag replaced.
    static std::string with_tag(const std::string& signature_text, const char* tag) {
        auto lines = lines_of(signature_text);
        auto record = *decode_base64(lines[1]);
        record[0] = static_cast<std::uint8_t>(tag[0]);
        record[1] = static_cast<std::uint8_t>(tag[1]);
        lines[1] = encode_base64(record.data(), record.size());
        return join_lines(lines);
    }

    inline static std::unique_ptr<test::temp_folder> s_folder;
    inline static std::string s_data, s_pubkey, s_prehashed, s_legacy, s_other_key;
};

TEST_F(minisign_verification, good_signatures_of_both_algorithms_verify) {
    EXPECT_TRUE(verify(s_data, s_prehashed));
    EXPECT_TRUE(verify(s_data, s_legacy));
    EXPECT_TRUE(verify(s_data, join_lines(lines_of(s_prehashed), "\r\n")));
}

TEST_F(minisign_verification, one_changed_byte_fails) {
    std::string changed = s_data;
    changed[50000] = 'y';
    for (const auto* sig : {&s_prehashed, &s_legacy}) {
        const auto result = verify(changed, *sig);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "The signature verification failed");
    }
}

TEST_F(minisign_verification, algorithm_tag_decides_the_message) {
    // A raw signature relabelled as pre-hashed signs the wrong message.
    const auto result = verify(s_data, with_tag(s_legacy, "ED"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "The signature verification failed");
}

TEST_F(minisign_verification, changed_trusted_comment_fails) {
    auto lines = lines_of(s_prehashed);
    lines[2] += " (edited)";
    const auto result = verify(s_data, join_lines(lines));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "The signature verification failed");
}

TEST_F(minisign_verification, another_key_fails_with_the_key_id_text) {
    const auto result = verify(s_data, s_other_key);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              "The signature was created with a different key than the one provided");
}

TEST_F(minisign_verification, unknown_algorithm_tag) {
    const auto result = verify(s_data, with_tag(s_prehashed, "Xx"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "This signature algorithm is not supported by this implementation");
}

TEST_F(minisign_verification, malformed_signature_texts) {
    const auto lines = lines_of(s_prehashed);
    const std::vector<std::string> malformed = {
        "",
        join_lines({lines[0], lines[1]}),
        join_lines({lines[0], "not base64!", lines[2], lines[3]}),
        join_lines({lines[0], lines[1].substr(0, 20), lines[2], lines[3]}),
        join_lines({lines[0], lines[1], "comment: no prefix", lines[3]}),
        join_lines({lines[0], lines[1], lines[2], lines[3] + "AAAA"}),
    };
    for (const auto& text : malformed) {
        const auto result = verify(s_data, text);
        ASSERT_FALSE(result) << text;
        EXPECT_EQ(result.error(), "Invalid encoding in minisign data") << text;
    }
}

TEST_F(minisign_verification, malformed_public_key) {
    const auto key_text = *decode_base64(s_pubkey);
    auto lines = lines_of(std::string(key_text.begin(), key_text.end()));
    lines[1] = lines[1].substr(4);
    const auto result = verify_minisign(bytes(s_data), b64(join_lines(lines)), b64(s_prehashed));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Invalid encoding in minisign data");
}

TEST_F(minisign_verification, outer_base64_failure_gives_the_decoders_text) {
    const std::string bad = "RWQ=\n";
    const auto result = verify_minisign(bytes(s_data), s_pubkey, bad);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), decode_base64(bad).error());
}

TEST_F(minisign_verification, signature_that_is_not_text) {
    const std::uint8_t latin1[] = {'a', 0xE9, 'b'};
    const auto result = verify_minisign(bytes(s_data), s_pubkey, encode_base64(latin1, 3));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              "the update signature does not decode to UTF-8 text; it should be the Base64 form "
              "of the installer's minisign .sig file");
}

// The digest of a file fed in pieces, however they are split, checks a
// pre-hashed signature as the whole file does; a raw signature signs the
// file itself, so the given digest does not stand in for it.
TEST_F(minisign_verification, digest_of_pieces_verifies_as_the_whole_file) {
    const auto digest_in_pieces = [](const std::string& data, std::size_t piece) {
        minisign_prehash hash;
        for (std::size_t at = 0; at < data.size(); at += piece)
            hash.update(bytes(data).subspan(at, std::min(piece, data.size() - at)));
        return hash.finish();
    };
    std::string changed = s_data;
    changed[50000] = 'y';
    const minisign_digest wrong = digest_in_pieces(changed, changed.size());
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{7}, std::size_t{4096}, s_data.size()}) {
        SCOPED_TRACE(piece);
        const minisign_digest digest = digest_in_pieces(s_data, piece);
        const auto streamed = verify_minisign(bytes(s_data), digest, s_pubkey, b64(s_prehashed));
        const auto whole = verify(s_data, s_prehashed);
        ASSERT_TRUE(streamed) << streamed.error();
        ASSERT_TRUE(whole) << whole.error();
        EXPECT_EQ(*streamed, *whole);
    }
    const auto by_wrong_digest = verify_minisign(bytes(s_data), wrong, s_pubkey, b64(s_prehashed));
    ASSERT_FALSE(by_wrong_digest);
    EXPECT_EQ(by_wrong_digest.error(), "The signature verification failed");
    // The raw signature reads the bytes: a digest of other bytes changes nothing.
    EXPECT_TRUE(verify_minisign(bytes(s_data), wrong, s_pubkey, b64(s_legacy)));
    const auto changed_raw =
        verify_minisign(bytes(changed), digest_in_pieces(changed, 7), s_pubkey, b64(s_legacy));
    ASSERT_FALSE(changed_raw);
    EXPECT_EQ(changed_raw.error(), "The signature verification failed");
}

TEST_F(minisign_verification, tells_a_pre_hashed_signature) {
    EXPECT_TRUE(is_prehashed_signature(b64(s_prehashed)));
    EXPECT_FALSE(is_prehashed_signature(b64(s_legacy)));
    EXPECT_FALSE(is_prehashed_signature(b64(with_tag(s_prehashed, "Ex"))));
    EXPECT_FALSE(is_prehashed_signature("not base64!"));
    EXPECT_FALSE(is_prehashed_signature(""));
}

TEST(utf8_validation, accepts_text_and_rejects_broken_sequences) {
    const auto check = [](std::initializer_list<std::uint8_t> b) {
        const std::vector<std::uint8_t> v(b);
        return is_valid_utf8(v);
    };
    EXPECT_TRUE(check({'a', 0xEB, 0xB8, 0x8C}));    // "a브"
    EXPECT_TRUE(check({0xF0, 0x9F, 0x98, 0x80}));   // U+1F600
    EXPECT_FALSE(check({0xEB, 0xB8}));              // cut short
    EXPECT_FALSE(check({0xC0, 0xAF}));              // overlong "/"
    EXPECT_FALSE(check({0xED, 0xA0, 0x80}));        // surrogate
    EXPECT_FALSE(check({0xF4, 0x90, 0x80, 0x80}));  // beyond U+10FFFF
    EXPECT_FALSE(check({0x80}));
}

}  // namespace
}  // namespace brenwick::updater
