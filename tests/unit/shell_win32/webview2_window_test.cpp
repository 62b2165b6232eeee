/*
 * Runs the shell against a fake WebView2 runtime and checks a window from its first request to its
 * close: start order, retries after failed creation, a page that stops answering, focus and keys.
 * Each test resets the shared fake, builds a shell, and sets up a poller before calling run(),
 * which holds the thread until the windows are gone. The poller's function does the acting: it
 * finds controllers by window title, waits for key handlers as the sign of a finished webview,
 * then fires events and closes the window. Results are collected in locals and checked after run()
 * returns.
 */
#include <gtest/gtest.h>

#include "window_test_support.h"

namespace brenwick::shell::webview2 {
namespace {

using namespace window_tests;

// Lets creation fail at each of its four points: the environment's call or completion, and the
// controller's call or completion. Each failure that may pass has to cost one more environment,
// since the shell starts over rather than asking the same one again. A folder in use with other
// options will not change by waiting, so it ends at the first failure with a message.
TEST(webview2_window, a_failed_creation_starts_again_from_a_new_environment_unless_it_cannot_pass) {
    // HRESULT_FROM_WIN32 puts the error's low 16 bits behind 0x8007: ERROR_BUSY is 170, or 0xAA,
    // which gives the code the message box has to show.
    constexpr HRESULT folder_held = HRESULT_FROM_WIN32(ERROR_BUSY);             // 0x800700AA
    constexpr HRESULT other_options = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);  // 0x8007139F
    struct creation_case {
        const char* name;
        // Results to hand out in order, one for each attempt. The calls' queues hold what the call
        // itself returns, the completions' queues what its handler is given later. An empty queue
        // means success.
        std::deque<HRESULT> environment_calls, environment_completions;
        std::deque<HRESULT> controller_calls, controller_completions;
        bool starts;
        // One for the first attempt and one for each new start. Two failing controllers therefore
        // give three: two environments given up and the third that works.
        int environments_requested;
        std::vector<std::string> told;  // parts of the message box's text
    };
    // In the last case the four queued failures have to cover all k_creation_attempts; with fewer,
    // a later attempt would find the queue empty and the shell would start after all.
    const creation_case cases[] = {
        {"the last run's browser process still holds the folder",
         {},
         {},
         {},
         {folder_held},
         true,
         2,
         {}},
        {"the environment answers S_OK and its controllers fail twice",
         {},
         {},
         {},
         {E_FAIL, E_FAIL},
         true,
         3,
         {}},
        {"the controller's call fails", {}, {}, {E_UNEXPECTED}, {}, true, 2, {}},
        {"the environment's completion fails", {}, {E_FAIL}, {}, {}, true, 2, {}},
        {"the environment's call fails", {E_FAIL}, {}, {}, {}, true, 2, {}},
        {"the folder is in use with other options",
         {},
         {},
         {},
         {other_options},
         false,
         1,
         {"창(main)의 WebView를 만들지 못했습니다", "사용자 데이터 폴더: C:\\profile\\브렌윅",
          "0x8007139F"}},
        {"the environment finds the folder in use with other options",
         {},
         {other_options},
         {},
         {},
         false,
         1,
         {"WebView2 실행 환경을 시작하지 못했습니다", "0x8007139F"}},
        {"the folder stays held",
         {},
         {},
         {},
         {folder_held, folder_held, folder_held, folder_held},
         false,
         k_creation_attempts,
         {"사용자 데이터 폴더: C:\\profile\\브렌윅", "0x800700AA"}},
    };
    for (const creation_case& test : cases) {
        SCOPED_TRACE(test.name);
        auto& runtime = fake::runtime();
        runtime.reset();
        // Filled after the reset and before run(), so that the first request already meets the
        // planned results.
        runtime.environment_calls = test.environment_calls;
        runtime.environment_completions = test.environment_completions;
        runtime.controller_calls = test.controller_calls;
        runtime.controller_completions = test.controller_completions;
        shell_options options = launcher_options();
        options.profile_data_dir = "C:\\profile\\브렌윅";
        webview2_shell shell(std::move(options), fake_runtime_finder());
        std::string told;
        bool had_webview = false;
        const auto deadline = ::GetTickCount64() + 20000;
        const poller drive([&] {
            // A message box means that the shell has given up. It is answered and its text kept,
            // and no close is asked for: run() has to end by itself with an error.
            if (const std::string box = answer_message_box(); !box.empty()) {
                told = box;
                return true;
            }
            const fake::controller* main = controller_of(L"브렌윅");
            // Set anew on each poll, so the value left for the checks is that of the last poll
            // before the window closed.
            had_webview = main && main->key_handlers() > 0;
            if (had_webview || ::GetTickCount64() > deadline) {
                shell.close_window("main");
                return true;
            }
            return false;
        });
        const auto status = shell.run();
        // The -1 is only printed on a failure, in place of an exit code that is not there.
        EXPECT_EQ(status.has_value(), test.starts) << status.value_or(-1);
        EXPECT_EQ(had_webview, test.starts);
        EXPECT_EQ(count_of(runtime.events, "environment requested"), test.environments_requested);
        for (const std::string& part : test.told)
            EXPECT_NE(told.find(part), std::string::npos) << told;
        // A start that worked in the end must not have bothered the user with a message about the
        // failed attempts.
        if (test.told.empty()) {
            EXPECT_EQ(told, "");
        }
        // Every failed environment was let go, and none was handed back.
        EXPECT_LE(runtime.environments_made, test.environments_requested);
    }
}

// Keeps the launcher's page busy and counts the questions and reloads that follow. A page that
// answers in time causes neither; one that outlasts the patience causes a single question, and the
// answer decides on the reload. A renderer that exits is reloaded without asking.
TEST(webview2_window, a_busy_page_is_waited_for_and_the_user_asked_once_never_told_it_failed) {
    // How the hang ends: the page answers, its renderer exits, or it stays busy until the shell
    // reloads it.
    enum class then { answers, exits, stays_busy };
    struct hang_case {
        const char* name;
        int reports;  // before the renderer answers or exits
        then after;
        int button;  // the user's answer to a question
        int questions;
        int reloads;
        int patience_ms;
    };
    // The page is waited for 300 ms or 8 s here (10 s on a real machine)
    // and reported every 50 ms (every few seconds): a busy test machine
    // slows the reports, never the patience.
    const hang_case cases[] = {
        {"it answers before the patience ends", 2, then::answers, IDYES, 0, 0, 8000},
        {"it answers after the user chose to wait", 20, then::answers, IDYES, 1, 0, 300},
        {"the user chose to load it again", 0, then::stays_busy, IDNO, 1, 1, 300},
        {"its renderer exits while it is busy", 2, then::exits, IDYES, 0, 1, 8000},
    };
    for (const hang_case& test : cases) {
        SCOPED_TRACE(test.name);
        auto& runtime = fake::runtime();
        runtime.reset();
        webview2_shell shell(launcher_options(), fake_runtime_finder(),
                             hang_timing{std::chrono::milliseconds(test.patience_ms),
                                         std::chrono::milliseconds(10000)});
        // Made once the webview is set up, so that the reports reach a shell that is already
        // listening.
        std::optional<fake::renderer_hang> hang;
        std::vector<std::string> told;
        int reloads = 0;
        // Zero while the outcome is still open; afterwards the tick at which the test closes the
        // window.
        ULONGLONG settle = 0;  // when the outcome is complete
        const auto deadline = ::GetTickCount64() + 20000;
        const poller drive([&] {
            // Done before anything else on each poll, so that a question is answered whatever
            // state the hang is in. Every box is kept, since a second one is a failure too.
            if (const std::string box = answer_message_box(test.button); !box.empty())
                told.push_back(box);
            fake::controller* main = controller_of(L"브렌윅");
            const auto now = ::GetTickCount64();
            // The reload count is read here, before the close takes the view away, and the hang is
            // ended first because it was made on that view.
            if (now > deadline || (settle && now > settle)) {
                if (main)
                    reloads = main->view->reloads;
                hang.reset();
                shell.close_window("main");
                return true;
            }
            if (!main || main->key_handlers() == 0 || settle)
                return false;
            if (!hang) {
                hang.emplace(*main->view.get(), 50);
                return false;
            }
            // Where the page stays busy the number of reports does not matter: the reload itself
            // is awaited, which comes from the user's answer. The other cases end after their
            // planned number of reports.
            const bool done = test.after == then::stays_busy ? main->view->reloads > 0
                                                             : hang->reports() >= test.reports;
            if (done) {
                hang->answer();
                if (test.after == then::exits)
                    main->view->fire_process_failed(
                        COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
                // Long enough for a question that should not come.
                settle = now + 800;
            }
            return false;
        });
        const auto status = shell.run();
        ASSERT_TRUE(status.has_value()) << status.error();
        EXPECT_EQ(static_cast<int>(told.size()), test.questions);
        // The wording is compared whole, so a message that the page had failed would not pass as
        // the question.
        for (const std::string& text : told) EXPECT_EQ(text, hang_question());
        EXPECT_EQ(reloads, test.reloads);
    }
}

// Follows one start from the request for the environment to the loaded page, through three views
// of it: the fake's list of events, the startup trace on stderr, and the state the controller was
// left in.
TEST(webview2_window,
     the_environment_is_asked_for_before_the_windows_and_each_gets_its_webview_once_it_is_there) {
    // The trace reads its switch once per process; ctest runs each test in
    // a process of its own.
    ASSERT_EQ(::_putenv_s("BRENWICK_TRACE_STARTUP", "1"), 0);
    // Begun before the shell is made, so that the first phases of the trace are caught as well.
    testing::internal::CaptureStderr();
    auto& runtime = fake::runtime();
    runtime.reset();
    // The -1 stays if the environment is never asked for, so that this is not taken for a request
    // made with no windows open.
    int windows_at_request = -1;
    runtime.on_environment_requested = [&] { windows_at_request = shell_windows(); };

    shell_options options = launcher_options();
    options.profile_data_dir = "C:\\profile\\브렌윅";
    // Written into the fake's own list, so that its place among the runtime's events can be
    // compared.
    options.on_ready = [&] { runtime.events.emplace_back("windows made"); };
    webview2_shell shell(std::move(options), fake_runtime_finder());

    // The runtime completes the bridge script's addition later; once the
    // page has been asked for, the window closes, and the loop ends with it
    // (or after 20 s, when the test has failed).
    const auto deadline = ::GetTickCount64() + 20000;
    bool closing = false;
    const poller drive([&] {
        if (!runtime.controllers.empty()) {
            auto& view = *runtime.controllers.front()->view.get();
            view.complete_script_additions();
            // A navigation appears once the script addition above has completed. The flag keeps
            // the page from being noted and loaded twice.
            if (!view.navigations.empty() && !closing) {
                runtime.events.emplace_back("page asked for");
                // The runtime starts the navigation and, later, completes it.
                view.fire_navigation_starting(view.navigations.front());
                view.fire_navigation_completed();
                closing = true;
            }
        }
        if (closing || ::GetTickCount64() > deadline) {
            shell.close_window("main");
            return true;
        }
        return false;
    });
    const auto status = shell.run();
    // Taken before the first assertion, because a failed ASSERT leaves the test at once and would
    // leave stderr captured.
    const auto phases = traced_phases(testing::internal::GetCapturedStderr());

    ASSERT_TRUE(status.has_value()) << status.error();
    EXPECT_EQ(*status, 0);
    // Requested before any window existed; the windows are built while it
    // comes, and each window's webview is asked for once it has.
    EXPECT_EQ(windows_at_request, 0);
    // The whole list is compared, so a repeated or additional event fails as well as a wrong
    // order.
    EXPECT_EQ(runtime.events, (std::vector<std::string>{"environment requested", "windows made",
                                                        "environment ready", "controller requested",
                                                        "controller ready", "page asked for"}));
    // The trace shows the same order on a real machine, and the app page's
    // first load.
    EXPECT_EQ(phases,
              (std::vector<std::string>{"web environment requested", "toolkit initialised",
                                        "window created", "web environment ready", "webview ready",
                                        "page load started", "page loaded"}));
    EXPECT_EQ(runtime.user_data_folder, L"C:\\profile\\브렌윅");
    // Stops here unless there is exactly one controller, because the next line reads the first.
    ASSERT_EQ(runtime.controllers.size(), 1U);
    const auto& made = *runtime.controllers.front().get();
    // The window was on screen when its webview was asked for; the webview
    // fills it, is shown, and went with it.
    EXPECT_EQ(runtime.parent_visible_at_request, std::vector<bool>{true});
    ASSERT_TRUE(made.bounds.has_value());
    EXPECT_GT(made.bounds->right - made.bounds->left, 0);
    EXPECT_GT(made.bounds->bottom - made.bounds->top, 0);
    // Compared as an optional, so the check also fails if the shell never set the visibility at
    // all.
    EXPECT_EQ(made.visible, std::optional<BOOL>(TRUE));
    EXPECT_EQ(made.view->navigations, std::vector<std::string>{std::string(k_main_page)});
    EXPECT_TRUE(made.closed);
}

// Counts how often the shell moves the focus into the launcher's page, taking a new baseline
// before each activation. First Windows activates the launcher by itself when a tool window
// closes, then the test sends the messages for a click and for going inactive.
TEST(webview2_window, the_page_gets_the_focus_whenever_its_window_is_activated) {
    auto& runtime = fake::runtime();
    runtime.reset();
    webview2_shell shell(launcher_options(), fake_runtime_finder());
    // Each step waits for what it needs, then acts; the last closes.
    int step = 0;
    int moves_before = 0;
    std::vector<std::string> seen;
    const auto give_up = [&] { shell.close_window("main"); };
    const poller drive(in_steps(step, seen, give_up, [&] {
        fake::controller* main = controller_of(L"브렌윅");
        switch (step) {
            case 0: {  // the launcher's webview exists: a tool window over it
                if (!main || main->key_handlers() == 0)
                    return false;
                // Taken before the tool window exists, so the moves from the launcher's own start
                // do not count as the focus coming back.
                moves_before = main->focus_moves;
                window_setup tool;
                tool.label = "tool";
                tool.title = "도구";
                tool.url = "https://tools.example/";
                (void)shell.create_window(tool);
                step = 1;
                return false;
            }
            case 1:  // the tool window has its webview: it closes
                // The tool must be fully there before it closes; otherwise the launcher might
                // never have lost the activation it is to regain.
                if (!controller_of(L"도구"))
                    return false;
                shell.close_window("tool");
                step = 2;
                return false;
            case 2:  // Windows activates the launcher again
                // The test sends no activation here. The move has to come from the one Windows
                // makes once the tool window is gone.
                if (shell.has_window("tool") || main->focus_moves == moves_before)
                    return false;
                seen.emplace_back("focus back in the launcher's page");
                // And when it is activated by the user (a click, Alt+Tab).
                moves_before = main->focus_moves;
                ::SendMessageW(main->parent, WM_ACTIVATE, WA_CLICKACTIVE, 0);
                // SendMessageW returns after the window has handled the message, so the count can
                // be compared at once, without another poll.
                if (main->focus_moves > moves_before)
                    seen.emplace_back("focus in the page on a click");
                moves_before = main->focus_moves;
                ::SendMessageW(main->parent, WM_ACTIVATE, WA_INACTIVE, 0);
                // Going inactive must leave the count alone; moving the focus then would pull it
                // back from the window the user is changing to.
                if (main->focus_moves == moves_before)
                    seen.emplace_back("nothing when it goes inactive");
                shell.close_window("main");
                return true;
            default:
                return true;
        }
    }));
    const auto status = shell.run();
    ASSERT_TRUE(status.has_value()) << status.error();
    EXPECT_EQ(seen, (std::vector<std::string>{"focus back in the launcher's page",
                                              "focus in the page on a click",
                                              "nothing when it goes inactive"}));
}

// Presses keys inside the page and checks which ones the window takes for itself. Only Alt+F4 may
// be taken from those pressed here, and it has to close the launcher without the test asking for
// it.
TEST(webview2_window, alt_f4_and_alt_space_in_the_page_reach_the_window) {
    auto& runtime = fake::runtime();
    runtime.reset();
    webview2_shell shell(launcher_options(), fake_runtime_finder());
    struct key_case {
        COREWEBVIEW2_KEY_EVENT_KIND kind;
        UINT key;
        bool taken;
    };
    // The page keeps its own keys (Alt alone, Alt+letters for its access
    // keys, F4 without Alt, the key's release) and Alt+Tab never comes.
    constexpr key_case page_keys[] = {
        {COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, VK_F4, false},
        {COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN, 'A', false},
        {COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN, VK_MENU, false},
        {COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP, VK_F4, false},
        {COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, VK_ESCAPE, false},
    };
    std::vector<std::string> failures;
    // Set once Alt+F4 has been pressed. It stops further presses and tells the two kinds of
    // timeout apart.
    bool closing = false;
    const auto deadline = ::GetTickCount64() + 20000;
    const poller drive([&] {
        fake::controller* main = controller_of(L"브렌윅");
        // Checked before the wait below, since that returns on every poll once the key is pressed.
        // If the key did not close the window, this is what ends the run.
        if (::GetTickCount64() > deadline) {
            failures.emplace_back(closing ? "Alt+F4 did not close the window" : "timed out");
            shell.close_window("main");
            return true;
        }
        // Until the window has gone, or the deadline above.
        if (closing || !main || main->key_handlers() == 0)
            return false;
        // Pressed before Alt+F4 and in the same poll, while the window is certain to be open. A
        // key that is wrongly taken is noted by its number and the rest are still tried.
        for (const key_case& key : page_keys) {
            if (main->press(key.kind, key.key))
                failures.push_back("the window took key " + std::to_string(key.key));
        }
        if (!main->press(COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN, VK_F4))
            failures.emplace_back("Alt+F4 stayed with the page");
        // The window closes from its own message loop, as with Alt+F4 on the frame.
        closing = true;
        // The polling goes on after the key, so that the deadline still guards the close.
        return false;
    });
    const auto status = shell.run();
    ASSERT_TRUE(status.has_value()) << status.error();
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(failures, std::vector<std::string>{});
    EXPECT_FALSE(shell.has_window("main")) << "Alt+F4 closed the launcher";
    // Alt+Space is taken for the window menu the same way (not opened here:
    // the menu's own loop would wait for a person).
    EXPECT_EQ(window_command_for(COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN, VK_SPACE)
                  .value_or(window_command{})
                  .command,
              static_cast<WPARAM>(SC_KEYMENU));
}

// Presses each key in a release and in a developer build, each time with a runtime that honours
// the accelerator setting and one that ignores it. A release build must hold back the browser's
// keys in both, so it cannot rely on the setting alone; the page's editing and moving keys must
// get through in either build.
TEST(webview2_window, release_builds_keep_the_browsers_keys_whether_or_not_the_runtime_does) {
    constexpr auto down = COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN;
    constexpr auto alt_down = COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN;
    struct key_case {
        const char* name;
        COREWEBVIEW2_KEY_EVENT_KIND kind;
        UINT key;
        // Alt has no flag here because the kind carries it: a system key is one pressed with Alt.
        bool control, shift;
        bool browser_key;  // kept from the runtime in a release build
    };
    // The same key can fall on either side depending on what is held with it: Alt+Left goes back
    // in the browser, while Ctrl+Left moves by a word in the page's text.
    const key_case keys[] = {
        {"F5", down, VK_F5, false, false, true},
        {"Ctrl+R", down, 'R', true, false, true},
        {"Ctrl+Shift+R", down, 'R', true, true, true},
        {"Ctrl+P", down, 'P', true, false, true},
        {"Ctrl+F", down, 'F', true, false, true},
        {"F3", down, VK_F3, false, false, true},
        {"Ctrl+S", down, 'S', true, false, true},
        {"Ctrl+H", down, 'H', true, false, true},
        {"Ctrl+Plus", down, VK_OEM_PLUS, true, false, true},
        {"Ctrl+Minus", down, VK_OEM_MINUS, true, false, true},
        {"Ctrl+0", down, '0', true, false, true},
        {"F12", down, VK_F12, false, false, true},
        {"Ctrl+Shift+I", down, 'I', true, true, true},
        {"Ctrl+Shift+C", down, 'C', true, true, true},
        {"Alt+Left", alt_down, VK_LEFT, false, false, true},
        {"Alt+Right", alt_down, VK_RIGHT, false, false, true},
        {"the keyboard's Back key", down, VK_BROWSER_BACK, false, false, true},
        {"Ctrl+C", down, 'C', true, false, false},
        {"Ctrl+V", down, 'V', true, false, false},
        {"Ctrl+X", down, 'X', true, false, false},
        {"Ctrl+A", down, 'A', true, false, false},
        {"Ctrl+Z", down, 'Z', true, false, false},
        {"Ctrl+Left", down, VK_LEFT, true, false, false},
        {"Home", down, VK_HOME, false, false, false},
        {"Escape", down, VK_ESCAPE, false, false, false},
    };
    for (const bool release : {true, false}) {
        SCOPED_TRACE(release ? "release build" : "developer build");
        auto& runtime = fake::runtime();
        runtime.reset();
        shell_options options = launcher_options();
        // The one option that differs between the two builds.
        options.developer_tools = !release;
        webview2_shell shell(std::move(options), fake_runtime_finder());
        // All wrong keys are collected instead of stopping at the first, so one run shows the
        // whole list. A build makes 50 presses: 25 keys under two settings.
        std::vector<std::string> wrong;
        const auto deadline = ::GetTickCount64() + 20000;
        const poller drive([&] {
            fake::controller* main = controller_of(L"브렌윅");
            if (::GetTickCount64() > deadline) {
                wrong.emplace_back("timed out");
                shell.close_window("main");
                return true;
            }
            if (!main || main->key_handlers() == 0)
                return false;
            for (const bool honoured : {true, false}) {
                // Changed on the live controller, so both kinds of runtime are tried against the
                // same window and the handlers it already has.
                main->honours_accelerator_setting = honoured;
                for (const key_case& key : keys) {
                    const auto outcome =
                        main->press_held(key.kind, key.key, key.control, key.shift);
                    // For Ctrl+P a release build expects handled and no browser action, a
                    // developer build the reverse. For Ctrl+C both values are false in either
                    // build, as the key belongs to the page.
                    const bool kept = release && key.browser_key;
                    // A developer build leaves the browser's keys on.
                    const bool browser_acts = !release && key.browser_key;
                    // Both halves count: a key can be left unhandled and still do nothing in the
                    // browser when the setting is honoured, which would hide a missing handler.
                    if (outcome.handled != kept || outcome.browser_acted != browser_acts)
                        wrong.push_back(std::string(key.name) +
                                        (honoured ? " (setting honoured)" : " (setting ignored)") +
                                        ": handled " + std::to_string(outcome.handled) +
                                        ", browser acted " + std::to_string(outcome.browser_acted));
                    // The release of a key is always the page's.
                    if (main->press(key.kind == down ? COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP
                                                     : COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP,
                                    key.key))
                        wrong.push_back(std::string(key.name) + " released: handled");
                }
            }
            // All presses are made within this one poll, so the window can be closed as soon as
            // the loops end.
            shell.close_window("main");
            return true;
        });
        const auto status = shell.run();
        ASSERT_TRUE(status.has_value()) << status.error();
        EXPECT_EQ(wrong, std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace brenwick::shell::webview2
