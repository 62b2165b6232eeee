// The delivery script run in node against a stub page function: whatever
// the query holds, the page receives exactly it. Node runs on the build
// machine, so this is a Linux case; the script's text is the same on every
// platform (links_test.cpp).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "host/deep_link.h"
#include "test_env.h"

namespace brenwick {
namespace {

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
    // The fixed seed makes a failing case come back on the next run. The engine's numbers are set
    // by the standard but the distributions' mapping is not, so another standard library may build
    // other queries from the same seed.
    std::mt19937 generator(20240501);
    // Counts pieces, not bytes, with both ends included: an empty query can come up.
    std::uniform_int_distribution<std::size_t> length(0, 40);
    // The upper bound is inclusive, hence the - 1; without it a pick could index one past the last
    // piece.
    std::uniform_int_distribution<std::size_t> pick(0, k_pieces.size() - 1);
    std::vector<std::string> queries;
    for (std::size_t i = 0; i < count; ++i) {
        std::string query;
        // The length is drawn once, in the loop's initialiser, and then counted down.
        for (auto n = length(generator); n > 0; --n) query += k_pieces[pick(generator)];
        queries.push_back(std::move(query));
    }
    return queries;
}

// Runs every delivery script, one after another, in node with a stub
// `window.handleDeepLink` and returns what the stub received.
std::optional<nlohmann::json> run_in_node(const std::vector<std::string>& queries) {
    const auto folder = test::fresh_temp_folder("deeplink-node");
    const auto script = folder / "run.js";
    {
        // Binary mode keeps the bytes as written. The enclosing block closes the stream, and so
        // flushes the file, before node opens it.
        std::ofstream out(script, std::ios::binary);
        // Node has no window of its own, so one is put on the global object for the scripts to
        // find by that name.
        out << "const received = [];\n"
               "globalThis.window = { handleDeepLink: (q) => { received.push(q); } };\n";
        // All scripts share one file, so a query that breaks out of its string with a syntax error
        // stops the whole run, not just its own case.
        for (const auto& query : queries) out << delivery_script(query) << "\n";
        // Printed once at the end as a single JSON array, in the order of the calls.
        out << "process.stdout.write(JSON.stringify(received));\n";
    }
    // Standard error joins the output so that a syntax error's text reaches the failure message.
    // In a successful run node must therefore print nothing besides the array.
    const std::string command = "node " + script.native() + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string output;
    // The pipe is read until fread returns 0, and only then closed; closing earlier would cut off
    // what node still has to write.
    char buffer[4096];
    while (const auto n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    // pclose waits for node and returns its wait status, which is 0 just for a normal exit with
    // code 0.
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
    // The cases with globalThis.hit try to end the string and run code of their own. The one
    // starting with a backslash catches escaping that treats quotes alone: \' would become \\', an
    // escaped backslash followed by a quote that closes the string.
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
    // Checked before the loop, because a missing or extra call would shift the later entries
    // against their queries.
    ASSERT_EQ(received->size(), queries.size());
    for (std::size_t i = 0; i < queries.size(); ++i) {
        // The index is reported since the query itself may hold control characters.
        EXPECT_EQ(received->at(i).get<std::string>(), queries[i]) << "case " << i;
    }
}

}  // namespace
}  // namespace brenwick
