// The window bookkeeping both backends share, held against a small fake
// backend that records what the toolkit was asked to do. Posted tasks run
// only when the test says so, as a main loop would run them later.
#include "shell/window_shell_base.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace brenwick::shell {
namespace {

constexpr const char* k_app_page = "app://localhost/index.html";

struct fake_window final : window_record {
    bool shows_app = false;
    std::vector<std::string> evaluated;
    std::vector<std::string> bridged;
    int focused = 0;
    int unminimized = 0;
    int close_requests = 0;
};

shell_options options_for(std::vector<window_setup> windows = {}) {
    shell_options options;
    options.main_page_url = k_app_page;
    options.windows = std::move(windows);
    return options;
}

class fake_backend final : public window_shell_base {
public:
    explicit fake_backend(shell_options options = options_for())
        : window_shell_base(std::move(options)) {}

    void post(std::function<void()> task) override { m_posted.push_back(std::move(task)); }
    std::expected<void, std::string> open_externally(std::string_view) override { return {}; }

    // Runs what was posted, as the loop would.
    void run_posted() {
        while (!m_posted.empty()) {
            auto task = std::move(m_posted.front());
            m_posted.pop_front();
            task();
        }
    }
    fake_window* window(std::string_view label) { return static_cast<fake_window*>(find(label)); }
    void set_running(bool running) { m_running = running; }

    using window_shell_base::page_load_started;
    using window_shell_base::page_loaded;
    using window_shell_base::window_destroyed;

    std::string start_failure;
    std::string make_failure;
    std::vector<std::string> steps;  // the start-up as the toolkit saw it
    int loop_status = 0;
    std::vector<std::string> made;
    std::vector<std::string> shown;
    int quits = 0;

private:
    std::expected<void, std::string> start_toolkit() override {
        steps.push_back("toolkit");
        if (!start_failure.empty())
            return std::unexpected(start_failure);
        return {};
    }
    void initial_windows_made() override { steps.push_back("windows made"); }
    std::expected<int, std::string> run_loop() override {
        steps.push_back(m_running ? "loop while running" : "loop while not running");
        return loop_status;
    }
    void show_dialog(std::string_view, dialog_request, responder respond) override {
        respond(nullptr);
    }
    std::expected<std::unique_ptr<window_record>, std::string> make_window(
        const window_setup& setup, bool) override {
        if (!make_failure.empty())
            return std::unexpected(make_failure);
        made.push_back(setup.label);
        steps.push_back("make " + setup.label);
        return std::make_unique<fake_window>();
    }
    void show_window(window_record& window, const window_setup&) override {
        shown.push_back(window.label);
    }
    void close_native(window_record& window) override {
        ++static_cast<fake_window&>(window).close_requests;
    }
    void focus_native(window_record& window) override {
        ++static_cast<fake_window&>(window).focused;
    }
    void unminimize_native(window_record& window) override {
        ++static_cast<fake_window&>(window).unminimized;
    }
    void apply_fullscreen(window_record& window, bool on) override { window.fullscreen = on; }
    bool shows_app_page(const window_record& window) override {
        return static_cast<const fake_window&>(window).shows_app;
    }
    void evaluate_native(window_record& window, const std::string& script) override {
        static_cast<fake_window&>(window).evaluated.push_back(script);
    }
    void evaluate_bridge_native(window_record& window, const std::string& script) override {
        static_cast<fake_window&>(window).bridged.push_back(script);
    }
    void quit_loop() override { ++quits; }

    std::deque<std::function<void()>> m_posted;
};

window_setup setup_for(std::string label, std::string url) {
    window_setup setup;
    setup.label = std::move(label);
    setup.title = "브렌윅";
    setup.url = std::move(url);
    return setup;
}

class window_shell_base_test : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(shell.create_window(setup_for("main", std::string(k_app_page) + "?x=1")));
        ASSERT_TRUE(shell.create_window(setup_for("tool", "https://tools.velmora.net/a/")));
    }
    fake_backend shell;
};

TEST_F(window_shell_base_test, records_each_window_once_by_its_label) {
    EXPECT_EQ(shell.made, (std::vector<std::string>{"main", "tool"}));
    EXPECT_EQ(shell.shown, (std::vector<std::string>{"main", "tool"}));
    EXPECT_TRUE(shell.window("main")->app_window);
    EXPECT_FALSE(shell.window("tool")->app_window);
    EXPECT_TRUE(shell.has_window("tool"));

    const auto again = shell.create_window(setup_for("tool", "https://other.example/"));
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "the label \"tool\" is still in use by another window");
    EXPECT_EQ(shell.made.size(), 2u) << "no second native window for a taken label";
}

TEST_F(window_shell_base_test, a_window_the_toolkit_cannot_make_is_not_recorded) {
    shell.make_failure = "CreateWindowExW failed";
    const auto made = shell.create_window(setup_for("help", "https://help.example/"));
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), "CreateWindowExW failed");
    EXPECT_FALSE(shell.has_window("help"));
}

TEST_F(window_shell_base_test, a_label_without_a_window_is_answered_the_same_everywhere) {
    EXPECT_FALSE(shell.has_window("gone"));
    EXPECT_FALSE(shell.focus_window("gone"));
    EXPECT_FALSE(shell.unminimize_window("gone"));
    const auto state = shell.is_fullscreen("gone");
    ASSERT_FALSE(state);
    EXPECT_EQ(state.error(), "window not found: gone");
    const auto set = shell.set_fullscreen("gone", true);
    ASSERT_FALSE(set);
    EXPECT_EQ(set.error(), "window not found: gone");
    shell.close_window("gone");
    shell.when_page_loaded("gone", [] { FAIL() << "no window, no task"; });
    shell.evaluate_script("gone", "x()");
    shell.run_posted();

    EXPECT_TRUE(shell.focus_window("tool"));
    EXPECT_TRUE(shell.unminimize_window("tool"));
    EXPECT_EQ(shell.window("tool")->focused, 1);
    EXPECT_EQ(shell.window("tool")->unminimized, 1);
    ASSERT_TRUE(shell.set_fullscreen("tool", true));
    EXPECT_EQ(shell.is_fullscreen("tool"), true);
    shell.close_window("tool");
    EXPECT_EQ(shell.window("tool")->close_requests, 0) << "closing is a request for later";
    shell.run_posted();
    EXPECT_EQ(shell.window("tool")->close_requests, 1);
}

TEST_F(window_shell_base_test, tasks_wait_for_the_page_and_run_in_order) {
    std::vector<int> ran;
    shell.when_page_loaded("main", [&] { ran.push_back(1); });
    shell.when_page_loaded("main", [&] { ran.push_back(2); });
    shell.run_posted();
    EXPECT_TRUE(ran.empty()) << "the page has not loaded yet";

    shell.page_loaded(*shell.window("main"));
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));

    shell.when_page_loaded("main", [&] { ran.push_back(3); });
    shell.run_posted();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3})) << "a loaded page runs the task at once";

    // A reload: later tasks wait for the new document.
    shell.page_load_started(*shell.window("main"));
    shell.when_page_loaded("main", [&] { ran.push_back(4); });
    shell.run_posted();
    EXPECT_EQ(ran.size(), 3u);
    shell.page_loaded(*shell.window("main"));
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(window_shell_base_test, tasks_of_a_window_that_goes_before_its_page_loads_are_dropped) {
    bool ran = false;
    shell.when_page_loaded("tool", [&] { ran = true; });
    shell.run_posted();
    shell.window_destroyed("tool");
    EXPECT_FALSE(shell.has_window("tool"));
    EXPECT_FALSE(ran);
}

struct gate_case {
    const char* label;
    bool shows_app_page;
    bool script_delivered;
    bool bridge_delivered;
};

TEST_F(window_shell_base_test, scripts_reach_the_app_window_only_while_it_shows_the_app_page) {
    const gate_case cases[] = {
        {"main", true, true, true},
        // The app window showing anything else (a page a frame sent it to,
        // about:blank) hears nothing meant for the app page.
        {"main", false, false, false},
        // Other windows take scripts whatever they show, never the bridge's.
        {"tool", false, true, false},
        {"tool", true, true, false},
    };
    for (const auto& c : cases) {
        fake_window& window = *shell.window(c.label);
        window.shows_app = c.shows_app_page;
        window.evaluated.clear();
        window.bridged.clear();
        shell.evaluate_script(c.label, "handleDeepLink('x')");
        shell.evaluate_in_bridge(c.label, "answer(1)");
        shell.run_posted();
        // Whatever a script ends with, no value of it is reported back.
        EXPECT_EQ(window.evaluated,
                  c.script_delivered ? std::vector<std::string>{"handleDeepLink('x')\n; undefined"}
                                     : std::vector<std::string>{})
            << c.label << " showing the app page: " << c.shows_app_page;
        EXPECT_EQ(window.bridged, c.bridge_delivered
                                      ? std::vector<std::string>{"answer(1)\n; undefined"}
                                      : std::vector<std::string>{})
            << c.label << " showing the app page: " << c.shows_app_page;
    }
}

TEST_F(window_shell_base_test, the_loop_ends_with_the_last_window_while_it_runs) {
    shell.set_running(true);
    shell.window_destroyed("tool");
    EXPECT_EQ(shell.quits, 0);
    shell.window_destroyed("main");
    EXPECT_EQ(shell.quits, 1);

    // Windows that go before the loop runs (start-up) end nothing.
    fake_backend starting;
    ASSERT_TRUE(starting.create_window(setup_for("main", k_app_page)));
    starting.window_destroyed("main");
    EXPECT_EQ(starting.quits, 0);
}

TEST(window_shell_base_start, runs_the_toolkit_steps_in_order_around_the_ready_hook) {
    std::vector<std::string>* steps = nullptr;
    shell_options options =
        options_for({setup_for("main", k_app_page), setup_for("tool", "https://t/")});
    options.on_ready = [&] { steps->push_back("ready"); };
    fake_backend shell(std::move(options));
    steps = &shell.steps;
    shell.loop_status = 7;
    EXPECT_EQ(shell.run(), 7);
    EXPECT_EQ(shell.steps,
              (std::vector<std::string>{"toolkit", "make main", "make tool", "windows made",
                                        "ready", "loop while running"}));
}

TEST(window_shell_base_start, ends_before_the_loop_when_it_cannot_start) {
    struct start_case {
        const char* name;
        std::string start_failure;
        std::string make_failure;
        bool ready_closes_everything;
        std::expected<int, std::string> result;
        std::vector<std::string> steps;
    };
    const start_case cases[] = {
        {"toolkit fails",
         "cannot open the display",
         "",
         false,
         std::unexpected(std::string("cannot open the display")),
         {"toolkit"}},
        {"a window fails",
         "",
         "CreateWindowExW failed",
         false,
         std::unexpected(
             std::string("failed to create the window \"main\": CreateWindowExW failed")),
         {"toolkit"}},
        {"the ready hook leaves no window",
         "",
         "",
         true,
         0,
         {"toolkit", "make main", "windows made"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_backend* made = nullptr;
        shell_options options = options_for({setup_for("main", k_app_page)});
        if (c.ready_closes_everything)
            options.on_ready = [&] { made->window_destroyed("main"); };
        fake_backend shell(std::move(options));
        made = &shell;
        shell.start_failure = c.start_failure;
        shell.make_failure = c.make_failure;
        EXPECT_EQ(shell.run(), c.result);
        EXPECT_EQ(shell.steps, c.steps);
        EXPECT_EQ(shell.quits, 0);
    }
}

}  // namespace
}  // namespace brenwick::shell
