#include "host/dispatcher.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "fake_shell.h"
#include "host/app_state.h"
#include "host/services/command_args.h"
#include "host/services/image_payload.h"
#include "test_support.h"

namespace brenwick {
namespace {

class dispatching : public test::services_fixture {
protected:
    void SetUp() override {
        services_fixture::SetUp();
        m_dispatcher.attach_desktop(m_scripts);
    }

    dispatcher m_dispatcher{m_state};
};

TEST(dispatcher_names, only_the_ten_exact_names_are_handled) {
    app_state state;
    dispatcher d(state);
    const std::pair<std::string, bool> cases[] = {
        {"get_app_version", true},    {"get_last_folder", true},     {"Get_app_version", false},
        {"get_app_version ", false},  {" get_last_folder", false},   {"GET_LAST_FOLDER", false},
        {"print_borderles", false},   {"print_borderless\n", false}, {"", false},
        {"open_tool_windows", false}, {"shareurl", false},           {"Print_borderless", false},
        {"execute_print ", false},    {"toggle_fullScreen", false},
    };
    for (const auto& [name, handled] : cases) {
        bool answered = false;
        const bool result = d.handle(
            {name, nlohmann::json::object(), "main", [&](bridge::result) { answered = true; }});
        EXPECT_EQ(result, handled) << '"' << name << '"';
        EXPECT_EQ(answered, handled) << '"' << name << '"';
    }
}

TEST(dispatcher_names, immediate_commands_answer_inside_the_call) {
    app_state state;
    dispatcher d(state);
    std::optional<bridge::result> answer;
    ASSERT_TRUE(d.handle({"get_app_version", {}, "main", [&](bridge::result r) { answer = r; }}));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(**answer, nlohmann::json("1.0.1"));

    answer.reset();
    ASSERT_TRUE(d.handle({"get_last_folder", {}, "main", [&](bridge::result r) { answer = r; }}));
    EXPECT_EQ(**answer, nlohmann::json(nullptr));
    state.set_last_folder("/home/t/사진");
    ASSERT_TRUE(d.handle({"get_last_folder", {}, "main", [&](bridge::result r) { answer = r; }}));
    EXPECT_EQ(**answer, nlohmann::json("/home/t/사진"));
}

struct args_case {
    std::string command;
    nlohmann::json args;
    std::string expected;
};

TEST_F(dispatching, argument_errors_name_the_first_bad_key_in_reading_order) {
    const args_case cases[] = {
        {"print_borderless", nlohmann::json::object(),
         "invalid args `imageData` for command `print_borderless`: command print_borderless "
         "missing required key imageData"},
        {"copy_image_to_clipboard",
         {{"imageData", nullptr}},
         "invalid args `imageData` for command `copy_image_to_clipboard`: expected a string, "
         "found null"},
        {"save_to_folder", nlohmann::json::object(),
         "invalid args `imageData` for command `save_to_folder`: command save_to_folder missing "
         "required key imageData"},
        {"save_to_folder",
         {{"imageData", "QUJD"}, {"fileName", "x.png"}},
         "invalid args `filename` for command `save_to_folder`: command save_to_folder missing "
         "required key filename"},
        {"share_url",
         {{"url", "https://x.example/"}, {"title", 3}},
         "invalid args `title` for command `share_url`: expected a string, found "
         "the number 3"},
        {"share_url",
         {{"url", true}},
         "invalid args `url` for command `share_url`: expected a string, found "
         "true"},
        {"open_tool_window",
         {{"url", "https://x.example/"}, {"title", {1, 2}}},
         "invalid args `title` for command `open_tool_window`: expected a string, found "
         "an array"},
    };
    for (const auto& c : cases) {
        const auto answer = test::call(m_dispatcher, c.command, c.args);
        ASSERT_TRUE(answer.has_value());
        ASSERT_FALSE(answer->has_value()) << c.command;
        EXPECT_EQ(answer->error(), c.expected);
    }
    EXPECT_TRUE(records().empty());
}

TEST(command_args, values_that_are_not_text_are_named_by_their_json_kind) {
    const std::pair<nlohmann::json, std::string> cases[] = {
        {nullptr, "expected a string, found null"},
        {false, "expected a string, found false"},
        {-3, "expected a string, found the number -3"},
        {18446744073709551615u, "expected a string, found the number 18446744073709551615"},
        {1.5, "expected a string, found the number 1.5"},
        {2.0, "expected a string, found the number 2.0"},
        {nlohmann::json::array(), "expected a string, found an array"},
        {nlohmann::json::object(), "expected a string, found an object"},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(services::not_a_string_text(value), expected) << value.dump();
    }
}

TEST_F(dispatching, extra_keys_are_ignored_and_results_are_json) {
    const auto stored = test::call(m_dispatcher, "print_borderless",
                                   {{"imageData", "QUJD"}, {"extra", 1}, {"filename", 2}});
    ASSERT_TRUE(stored && stored->has_value()) << stored->error();
    EXPECT_EQ(**stored, nlohmann::json(test::text_of(services::print_folder() / "print_001.jpg")));
    const auto shared =
        test::call(m_dispatcher, "share_url",
                   {{"url", "u"}, {"title", "t"}, {"text", "x"}, {"more", nullptr}});
    ASSERT_TRUE(shared && shared->has_value()) << shared->error();
    EXPECT_EQ(**shared, nlohmann::json(nullptr));
    EXPECT_EQ(wait_for_records(1).size(), 1U);
}

// The tool's origin only marks the saved file: a page that gives none, or
// gives something else, still saves.
TEST_F(dispatching, save_to_folder_takes_the_tools_origin_when_it_is_a_text) {
    const auto folder = m_root / "chosen";
    std::filesystem::create_directories(folder);
    test::scoped_env out("BRENWICK_RECORDER_STDOUT", test::text_of(folder) + "\n");
    const nlohmann::json origins[] = {"https://tools.velmora.net", nullptr, 3, ""};
    for (const auto& origin : origins) {
        nlohmann::json args = {{"imageData", "QUJD"}, {"filename", "a.png"}};
        if (!origin.is_null())
            args["sourceUrl"] = origin;
        const auto answer = test::call(m_dispatcher, "save_to_folder", args);
        ASSERT_TRUE(answer.has_value());
        ASSERT_TRUE(answer->has_value()) << origin << ": " << answer->error();
        EXPECT_EQ(**answer, nlohmann::json(test::text_of(folder / "a.png"))) << origin;
    }
}

TEST_F(dispatching, a_waiting_dialog_blocks_neither_other_tasks_nor_immediate_commands) {
    const auto gate = m_root / "gate";
    const auto folder = m_root / "chosen";
    std::filesystem::create_directories(folder);
    test::scoped_env wait("BRENWICK_RECORDER_WAIT_FOR", test::text_of(gate));
    test::scoped_env out("BRENWICK_RECORDER_STDOUT", test::text_of(folder) + "\n");

    auto promise = std::make_shared<std::promise<bridge::result>>();
    auto saved = promise->get_future();
    ASSERT_TRUE(
        m_dispatcher.handle({"save_to_folder",
                             {{"imageData", "QUJD"}, {"filename", "a.png"}},
                             "main",
                             [promise](bridge::result r) { promise->set_value(std::move(r)); }}));

    // While the dialog stand-in waits for the gate, other work completes.
    ASSERT_EQ(wait_for_records(1).size(), 1U);
    test::set_env("BRENWICK_RECORDER_WAIT_FOR", std::nullopt);
    const auto stored = test::call(m_dispatcher, "print_borderless", {{"imageData", "QUJD"}});
    ASSERT_TRUE(stored && stored->has_value());
    EXPECT_EQ(test::call(m_dispatcher, "get_last_folder", {}).value().value(), nullptr);
    EXPECT_EQ(test::call(m_dispatcher, "get_app_version", {}).value().value(), "1.0.1");
    EXPECT_EQ(saved.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    std::ofstream(gate) << "open";
    const auto result = saved.get();
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, nlohmann::json(test::text_of(folder / "a.png")));
    EXPECT_EQ(test::call(m_dispatcher, "get_last_folder", {}).value().value(),
              test::text_of(folder));
}

// The program holds task commands until its start-up cleanup has cleared
// the print folder: a picture stored before that would be removed with it.
TEST_F(dispatching, held_tasks_wait_for_the_release_and_immediate_commands_do_not) {
    dispatcher held(m_state, dispatcher::task_start::held);
    auto promise = std::make_shared<std::promise<bridge::result>>();
    auto answer = promise->get_future();
    ASSERT_TRUE(held.handle(
        {"print_borderless", {{"imageData", "QUJD"}}, "main", [promise](bridge::result r) {
             promise->set_value(std::move(r));
         }}));
    EXPECT_EQ(test::call(held, "get_app_version", {}).value().value(), "1.0.1");
    EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    EXPECT_FALSE(std::filesystem::exists(services::print_folder()));

    held.release_tasks();
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto stored = answer.get();
    ASSERT_TRUE(stored.has_value()) << stored.error();
    EXPECT_TRUE(std::filesystem::exists(platform::path_from_utf8(stored->get<std::string>())));
    // Once released, a task starts at once.
    const auto again = test::call(held, "print_borderless", {{"imageData", "QUJD"}});
    ASSERT_TRUE(again && again->has_value());
}

TEST_F(dispatching, window_commands_use_the_attached_shell_and_calling_window) {
    EXPECT_EQ(test::call(m_dispatcher, "toggle_fullscreen", {})->error(), "window shell not ready");
    test::fake_shell shell;
    m_dispatcher.attach_shell(shell);
    EXPECT_EQ(test::call(m_dispatcher, "toggle_fullscreen", {})->value(), nullptr);
    EXPECT_TRUE(shell.fullscreen);
    EXPECT_EQ(test::call(m_dispatcher, "toggle_fullscreen", {}, "tool")->error(),
              "window not found");

    testing::internal::CaptureStdout();
    const auto opened = test::call(m_dispatcher, "open_tool_window",
                                   {{"url", "https://x.example"}, {"title", "X"}});
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(opened->has_value()) << opened->error();
    ASSERT_EQ(shell.created.size(), 1U);
    EXPECT_EQ(shell.created[0].url, "https://x.example/");
}

}  // namespace
}  // namespace brenwick
