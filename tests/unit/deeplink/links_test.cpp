// Link recognition, query extraction and the delivery script, the last one
// checked by running it in node against a stub page function.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>

#include "host/deep_link.h"

namespace brenwick {
namespace {

struct prefix_case {
    std::string text;
    bool deep;
    bool login;
};

TEST(deep_link_prefixes, are_byte_exact_and_case_sensitive) {
    const std::vector<prefix_case> cases = {
        {"quillo://login?memNo=7", true, true},
        {"quillo://login", true, true},
        {"quillo://loginX", true, true},
        {"quillo://login/", true, true},
        {"quillo://other?a=1", true, false},
        {"quillo://", true, false},
        {"quillo:/login?a", false, false},
        {"QUILLO://login?a", false, false},
        {"Quillo://login?a", false, false},
        {"quillo://LOGIN?a", true, false},
        {" quillo://login?a", false, false},
        {"quillo:", false, false},
        {"", false, false},
        {"/usr/bin/brenwick", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_deep_link(c.text), c.deep) << c.text;
        EXPECT_EQ(is_login_link(c.text), c.login) << c.text;
    }
}

struct query_case {
    std::string link;
    std::optional<std::string> query;
};

TEST(login_query, is_the_undecoded_text_between_the_first_two_question_marks) {
    const std::vector<query_case> cases = {
        {"quillo://login?memNo=7", "memNo=7"},
        {"quillo://login", std::nullopt},
        {"quillo://loginX", std::nullopt},
        {"quillo://login/path", std::nullopt},
        {"quillo://login?", ""},
        {"quillo://login??", ""},
        {"quillo://login?a=1?b=2", "a=1"},
        {"quillo://login?a=1?b=2?c=3", "a=1"},
        {"quillo://login?memNo=7#frag?x", "memNo=7#frag"},
        {"quillo://login#x?memNo=7", "memNo=7"},
        {"quillo://login?name=%ED%99%8D+%EA%B8%B8", "name=%ED%99%8D+%EA%B8%B8"},
        {"quillo://login?memName=홍길동&memNo=7", "memName=홍길동&memNo=7"},
        {"quillo://loginX?a=1", "a=1"},
        {"quillo://login/x?a", "a"},
        {"quillo://other?a=1", std::nullopt},
        {"Quillo://login?a=1", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = login_query(c.link);
        ASSERT_EQ(got.has_value(), c.query.has_value()) << c.link;
        if (got) {
            EXPECT_EQ(*got, *c.query) << c.link;
        }
    }
}

TEST(delivery_script, escapes_exactly_the_six_characters) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"memNo=7", "window.handleDeepLink('memNo=7');"},
        {"", "window.handleDeepLink('');"},
        {"it's", R"(window.handleDeepLink('it\'s');)"},
        {R"(a\b)", R"(window.handleDeepLink('a\\b');)"},
        {"a\nb\rc", R"(window.handleDeepLink('a\nb\rc');)"},
        {"a\xE2\x80\xA8"
         "b\xE2\x80\xA9"
         "c",
         R"(window.handleDeepLink('a\u2028b\u2029c');)"},
        {"\"tab\t`${x}`</script>", "window.handleDeepLink('\"tab\t`${x}`</script>');"},
        {"한글 😀 \xE2\x80\xA7", "window.handleDeepLink('한글 😀 \xE2\x80\xA7');"},
        {R"(\')", R"(window.handleDeepLink('\\\'');)"},
    };
    for (const auto& [query, script] : cases) EXPECT_EQ(delivery_script(query), script);
}

// Random texts over the characters that matter to a single-quoted script
// string, plus some that must pass untouched.
std::vector<std::string> random_queries(std::size_t count) {
    static const std::vector<std::string> k_pieces = {"a",
                                                      "Z",
                                                      "0",
                                                      "=",
                                                      "&",
                                                      "%",
                                                      "+",
                                                      "#",
                                                      "?",
                                                      " ",
                                                      "'",
                                                      "\"",
                                                      "`",
                                                      "\\",
                                                      "\n",
                                                      "\r",
                                                      "\t",
                                                      "$",
                                                      "{",
                                                      "}",
                                                      "/",
                                                      "<",
                                                      ">",
                                                      "\xE2\x80\xA8",
                                                      "\xE2\x80\xA9",
                                                      "한",
                                                      "😀",
                                                      "\x01",
                                                      "\x7F",
                                                      "\xC2\x85",
                                                      ");alert(1);//",
                                                      "\\u2028",
                                                      "\\'"};
    std::mt19937 generator(20240501);
    std::uniform_int_distribution<std::size_t> length(0, 40);
    std::uniform_int_distribution<std::size_t> pick(0, k_pieces.size() - 1);
    std::vector<std::string> queries;
    for (std::size_t i = 0; i < count; ++i) {
        std::string query;
        for (auto n = length(generator); n > 0; --n) query += k_pieces[pick(generator)];
        queries.push_back(std::move(query));
    }
    return queries;
}

// Runs every delivery script, one after another, in node with a stub
// `window.handleDeepLink` and returns what the stub received.
std::optional<nlohmann::json> run_in_node(const std::vector<std::string>& queries) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("deeplink-node-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto script = folder / "run.js";
    {
        std::ofstream out(script, std::ios::binary);
        out << "const received = [];\n"
               "globalThis.window = { handleDeepLink: (q) => { received.push(q); } };\n";
        for (const auto& query : queries) out << delivery_script(query) << "\n";
        out << "process.stdout.write(JSON.stringify(received));\n";
    }
    const std::string command = "node " + script.native() + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string output;
    char buffer[4096];
    while (const auto n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    const int status = ::pclose(pipe);
    std::filesystem::remove_all(folder);
    if (status != 0) {
        ADD_FAILURE() << "node failed: " << output;
        return std::nullopt;
    }
    return nlohmann::json::parse(output);
}

TEST(delivery_script, hands_the_page_exactly_the_query) {
    if (std::system("node --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "node not found";
    std::vector<std::string> queries = {"memNo=7",
                                        "",
                                        "it's",
                                        "\\",
                                        "\\\\'",
                                        "'",
                                        "a\nb",
                                        "a\r\nb",
                                        "\xE2\x80\xA8",
                                        "\xE2\x80\xA9",
                                        "');globalThis.hit=1;('",
                                        "\\');globalThis.hit=1;//",
                                        "memName=%ED%99%8D+a#x"};
    const auto random = random_queries(300);
    queries.insert(queries.end(), random.begin(), random.end());

    const auto received = run_in_node(queries);
    ASSERT_TRUE(received.has_value());
    ASSERT_EQ(received->size(), queries.size());
    for (std::size_t i = 0; i < queries.size(); ++i) {
        EXPECT_EQ(received->at(i).get<std::string>(), queries[i]) << "case " << i;
    }
}

}  // namespace
}  // namespace brenwick
