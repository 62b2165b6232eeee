#include "shell/bridge_router.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "shell/bridge_scripts.h"

namespace brenwick::shell {
namespace {

// Records what the router asks of the backend.
struct recording_backend final : bridge_backend {
    void show_dialog(std::string_view window_label, dialog_request request,
                     responder respond) override {
        dialog_window = window_label;
        dialog = request;
        respond(dialog_answer);
    }
    std::expected<void, std::string> open_externally(std::string_view address) override {
        opened.emplace_back(address);
        if (open_failure.empty())
            return {};
        return std::unexpected(open_failure);
    }
    void deliver_bridge_event(std::string_view window_label, std::string script) override {
        events.emplace_back(std::string(window_label), std::move(script));
    }

    std::string dialog_window;
    std::optional<dialog_request> dialog;
    result dialog_answer = true;
    std::vector<std::string> opened;
    std::string open_failure;
    std::vector<std::pair<std::string, std::string>> events;
};

class bridge_router_test : public testing::Test {
protected:
    bridge_router_test() {
        options.on_command = [this](const command_request& request) {
            if (request.name == "throws")
                throw std::runtime_error("boom");
            if (request.name != "get_app_version")
                return false;
            commands.push_back(request);
            request.respond(nlohmann::json("1.0.1"));
            return true;
        };
        options.authorize =
            [this](const facility_request& request) -> std::expected<void, std::string> {
            authorized.push_back(request);
            if (request.operation == refused_operation)
                return std::unexpected(request.operation + " not allowed");
            return {};
        };
        options.open_allowed = [](std::string_view address) {
            return address.starts_with("https://");
        };
        options.current_deep_link = [] {
            return nlohmann::json::array({"quillo://login?memNo=1"});
        };
        options.updater.check = [this](nlohmann::json check_options, responder respond) {
            check_options_seen = check_options;
            respond(nullptr);
        };
        options.updater.download_and_install = [this](std::uint64_t rid, update_event_sink sink,
                                                      responder respond) {
            install_rid = rid;
            sink({{"event", "Started"}, {"data", {{"contentLength", 12}}}});
            respond(nullptr);
        };
    }

    // Sends one message and returns the answer it got.
    result send(const nlohmann::json& message, message_sender sender = {"main", true}) {
        return send_text(message.dump(), std::move(sender));
    }

    result send_text(const std::string& text, message_sender sender = {"main", true}) {
        std::optional<result> answer;
        int calls = 0;
        router.handle(text, sender, [&](result r) {
            ++calls;
            answer = std::move(r);
        });
        EXPECT_EQ(calls, 1) << text;
        return answer.value_or(result(std::unexpected(std::string("no answer"))));
    }

    nlohmann::json message(const std::string& kind, nlohmann::json payload) {
        return {{"token", router.token()}, {"kind", kind}, {"payload", std::move(payload)}};
    }

    shell_options options;
    recording_backend backend;
    bridge_router router{options, backend};
    std::vector<command_request> commands;
    std::vector<facility_request> authorized;
    std::string refused_operation;
    nlohmann::json check_options_seen;
    std::optional<std::uint64_t> install_rid;
};

TEST_F(bridge_router_test, refuses_messages_without_the_token) {
    const std::string refused = "bridge message refused: missing or wrong token";
    const std::string other(router.token().size(), '0');
    for (const std::string& text :
         {std::string("not json"), std::string("[]"), std::string("\"text\""),
          nlohmann::json{{"kind", "invoke"}, {"payload", {{"name", "get_app_version"}}}}.dump(),
          nlohmann::json{{"token", other}, {"kind", "invoke"}}.dump(),
          nlohmann::json{{"token", router.token() + "0"}, {"kind", "invoke"}}.dump(),
          nlohmann::json{{"token", 12}, {"kind", "invoke"}}.dump()}) {
        const result answer = send_text(text);
        ASSERT_FALSE(answer) << text;
        EXPECT_EQ(answer.error(), refused);
    }
    EXPECT_TRUE(commands.empty());
    EXPECT_TRUE(authorized.empty());
    EXPECT_EQ(router.token().size(), 64u);
}

TEST_F(bridge_router_test, carries_commands_from_the_app_page_of_main) {
    const result answer =
        send(message("invoke", {{"name", "get_app_version"}, {"args", {{"a", 1}}}}));
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, "1.0.1");
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].window_label, "main");
    EXPECT_EQ(commands[0].args, nlohmann::json({{"a", 1}}));

    // Arguments that are not an object arrive as an empty object.
    (void)send(message("invoke", {{"name", "get_app_version"}, {"args", "x"}}));
    EXPECT_EQ(commands.back().args, nlohmann::json::object());
}

// A relay that sends long texts apart leaves {"<mark>": i} in their place;
// the router puts text i back there, and leaves anything that is not such
// a mark (another key, a wrong index, one more key) as it came.
TEST_F(bridge_router_test, puts_long_texts_back_at_their_marks) {
    const std::string mark = long_text_mark(router.token());
    const std::string picture = "data:image/png;base64," + std::string(70000, 'A');
    struct mark_case {
        const char* what;
        nlohmann::json args;
        nlohmann::json expected;
    };
    const mark_case cases[] = {
        {"a picture", {{"imageData", {{mark, 0}}}}, {{"imageData", picture}}},
        {"the second of two",
         {{"imageData", {{mark, 1}}}, {"filename", {{mark, 0}}}},
         {{"imageData", "second"}, {"filename", picture}}},
        {"in an array", {{"list", {1, {{mark, 0}}}}}, {{"list", {1, picture}}}},
        {"another token's mark",
         {{"imageData", {{long_text_mark(std::string(64, '0')), 0}}}},
         {{"imageData", {{long_text_mark(std::string(64, '0')), 0}}}}},
        {"an index past the texts", {{"imageData", {{mark, 2}}}}, {{"imageData", {{mark, 2}}}}},
        {"an index that is no number",
         {{"imageData", {{mark, "0"}}}},
         {{"imageData", {{mark, "0"}}}}},
        {"one key more",
         {{"imageData", {{mark, 0}, {"x", 1}}}},
         {{"imageData", {{mark, 0}, {"x", 1}}}}},
    };
    for (const mark_case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text =
            message("invoke", {{"name", "get_app_version"}, {"args", c.args}}).dump();
        int calls = 0;
        router.handle(text, {picture, "second"}, {"main", true}, [&](result) { ++calls; });
        EXPECT_EQ(calls, 1);
        ASSERT_FALSE(commands.empty());
        EXPECT_EQ(commands.back().args, c.expected);
    }
    // Without texts beside it, a mark is only an object of the page's.
    (void)send(
        message("invoke", {{"name", "get_app_version"}, {"args", {{"imageData", {{mark, 0}}}}}}));
    EXPECT_EQ(commands.back().args, nlohmann::json({{"imageData", {{mark, 0}}}}));
}

TEST_F(bridge_router_test, asks_the_access_rule_for_commands_too) {
    // The sender goes to the rule as it is; the rule's refusal is the answer.
    refused_operation = "command:get_app_version";
    const result answer = send(message("invoke", {{"name", "get_app_version"}}), {"tool", true});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "command:get_app_version not allowed");
    ASSERT_EQ(authorized.size(), 1u);
    EXPECT_EQ(authorized[0].operation, "command:get_app_version");
    EXPECT_EQ(authorized[0].window_label, "tool");
    EXPECT_TRUE(authorized[0].from_app_page);
    EXPECT_TRUE(commands.empty());
}

TEST_F(bridge_router_test, allows_nothing_without_an_access_rule) {
    options.authorize = nullptr;
    for (const auto& [kind, payload] :
         {std::pair{"invoke", nlohmann::json{{"name", "get_app_version"}}},
          std::pair{"dialog.message", nlohmann::json{{"text", "hi"}}},
          std::pair{"deepLink.getCurrent", nlohmann::json::object()}}) {
        const result answer = send(message(kind, payload));
        ASSERT_FALSE(answer) << kind;
        EXPECT_TRUE(answer.error().ends_with(" not allowed: no access rule")) << answer.error();
    }
    EXPECT_TRUE(commands.empty());
    EXPECT_FALSE(backend.dialog);
}

TEST_F(bridge_router_test, names_unknown_commands_and_catches_failures) {
    const result unknown = send(message("invoke", {{"name", "format_disk"}}));
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "Command format_disk not found");

    const result thrown = send(message("invoke", {{"name", "throws"}}));
    ASSERT_FALSE(thrown);
    EXPECT_EQ(thrown.error(), "bridge request failed: boom");
}

TEST_F(bridge_router_test, asks_the_capability_for_every_facility) {
    std::vector<std::pair<std::string, std::string>> kinds{
        {"window.close", "unknown:window.close"},
    };
    for (const auto& known : facility_operations()) kinds.emplace_back(known.kind, known.operation);
    for (const auto& [kind, operation] : kinds) {
        refused_operation = operation;
        authorized.clear();
        const result answer = send(message(kind, nlohmann::json::object()), {"tool", false});
        ASSERT_FALSE(answer) << kind;
        EXPECT_EQ(answer.error(), std::string(operation) + " not allowed");
        ASSERT_EQ(authorized.size(), 1u);
        EXPECT_EQ(authorized[0].operation, operation);
        EXPECT_EQ(authorized[0].window_label, "tool");
        EXPECT_FALSE(authorized[0].from_app_page);
    }
    EXPECT_FALSE(backend.dialog);
    EXPECT_TRUE(backend.opened.empty());
}

TEST_F(bridge_router_test, shows_the_dialogs_asked) {
    ASSERT_EQ(
        send(message("dialog.ask",
                     {{"message", "로그아웃 할까요?"}, {"title", "확인"}, {"kind", "warning"}})),
        result(true));
    EXPECT_EQ(backend.dialog_window, "main");
    EXPECT_EQ(backend.dialog->kind, dialog_kind::ask);
    EXPECT_EQ(backend.dialog->text, "로그아웃 할까요?");
    EXPECT_EQ(backend.dialog->title, "확인");
    EXPECT_EQ(backend.dialog->level, "warning");

    backend.dialog_answer = nullptr;
    ASSERT_EQ(send(message("dialog.message", {{"text", "저장했습니다"}})), result(nullptr));
    EXPECT_EQ(backend.dialog->kind, dialog_kind::message);
    EXPECT_EQ(backend.dialog->text, "저장했습니다");
    EXPECT_EQ(backend.dialog->title, "");

    backend.dialog_answer = false;
    ASSERT_EQ(send(message("dialog.confirm", {{"text", 7}})), result(false));
    EXPECT_EQ(backend.dialog->kind, dialog_kind::confirm);
    EXPECT_EQ(backend.dialog->text, "");  // not a text: nothing shown of it
    EXPECT_EQ(backend.dialog->level, "info");
}

TEST_F(bridge_router_test, opens_only_within_the_scope) {
    EXPECT_EQ(send(message("shell.open", {{"address", "https://www.velmora.net/"}})),
              result(nullptr));
    const result outside = send(message("shell.open", {{"address", "file:///etc/passwd"}}));
    ASSERT_FALSE(outside);
    EXPECT_EQ(
        outside.error(),
        "external:open refused: the address is outside the allowed scope: file:///etc/passwd");
    backend.open_failure = "no handler";
    const result failed = send(message("shell.open", {{"address", "https://x.y/"}}));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "no handler");
    EXPECT_EQ(backend.opened,
              (std::vector<std::string>{"https://www.velmora.net/", "https://x.y/"}));
}

TEST_F(bridge_router_test, carries_updater_requests_and_events) {
    EXPECT_EQ(send(message("updater.check", {{"options", {{"timeout", 5}}}})), result(nullptr));
    EXPECT_EQ(check_options_seen, nlohmann::json({{"timeout", 5}}));
    (void)send(message("updater.check", {{"options", "x"}}));
    EXPECT_EQ(check_options_seen, nlohmann::json::object());

    for (const nlohmann::json& rid : {nlohmann::json(), nlohmann::json(-1), nlohmann::json("3")}) {
        nlohmann::json payload{{"channel", "update-1"}};
        if (!rid.is_null())
            payload["rid"] = rid;
        const result missing = send(message("updater.downloadAndInstall", payload));
        ASSERT_FALSE(missing) << rid;
        EXPECT_EQ(missing.error(), "update:download_and_install needs the update's record id");
    }
    EXPECT_FALSE(install_rid);

    EXPECT_EQ(send(message("updater.downloadAndInstall", {{"rid", 3}, {"channel", "update-9"}})),
              result(nullptr));
    EXPECT_EQ(install_rid, 3u);
    ASSERT_EQ(backend.events.size(), 1u);
    EXPECT_EQ(backend.events[0].first, "main");
    EXPECT_EQ(backend.events[0].second,
              "window.__brenwickBridgeEvent(\"update-9\", "
              "{\"data\":{\"contentLength\":12},\"event\":\"Started\"})");
}

TEST_F(bridge_router_test, answers_the_deep_link_and_refuses_unknown_kinds) {
    EXPECT_EQ(send(message("deepLink.getCurrent", nlohmann::json::object())),
              result(nlohmann::json::array({"quillo://login?memNo=1"})));
    const result unknown = send(message("window.close", nlohmann::json::object()));
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "unknown bridge request: window.close");
}

}  // namespace
}  // namespace brenwick::shell
