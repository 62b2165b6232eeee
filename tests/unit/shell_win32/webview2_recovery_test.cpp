// The WebView2 window when the runtime changes under it: GPU exits, a new
// runtime version, downloads running at a close, and the record of the
// browser process's end.
#include <gtest/gtest.h>

#include "window_test_support.h"

namespace brenwick::shell::webview2 {
namespace {

using namespace window_tests;

// Reports the same GPU exit one, two or three times to one launcher window and counts what the
// runtime was asked for. Below three the counts have to stay at one environment and one
// controller; the third exit has to bring a second of each.
TEST(webview2_window, gpu_exits_again_and_again_make_the_webview_again) {
    struct gpu_case {
        const char* name;
        int exits;
        bool made_again;
    };
    const gpu_case cases[] = {
        {"one exit: the runtime copes", 1, false},
        {"two exits: still the runtime's", 2, false},
        {"three exits within a minute", 3, true},
    };
    for (const gpu_case& test : cases) {
        SCOPED_TRACE(test.name);
        auto& runtime = fake::runtime();
        // The fake runtime is shared by the cases, so events and controllers left from the case
        // before would be counted in this one.
        runtime.reset();
        webview2_shell shell(launcher_options(), fake_runtime_finder());
        int fired = 0;
        // The earliest tick at which the next exit may be fired, or, after the last one, at which
        // the outcome may be judged. Three exits fall at about 0, 700 and 1400 ms, well within the
        // minute.
        ULONGLONG next = 0;
        // On a timeout the window is still closed, so run() returns and the checks below report
        // the failure instead of the test hanging.
        const auto deadline = ::GetTickCount64() + 20000;
        const poller drive([&] {
            const auto now = ::GetTickCount64();
            // The runtime adds the bridge's script; the page is asked for then.
            for (auto& made : runtime.controllers) made->view->complete_script_additions();
            // Looked up again on each poll, because the third exit replaces the controller and a
            // pointer kept from before would be to the old one.
            const fake::controller* main = controller_of(L"브렌윅");
            // The 700 ms after the last exit give an unwanted second webview time to show up in
            // the cases that expect none. Where one is expected, the key handlers tell that the
            // launcher has a working webview again.
            const bool settled = fired == test.exits && now > next;
            if (now > deadline || (settled && main && main->key_handlers() > 0)) {
                shell.close_window("main");
                return true;
            }
            // An exit is fired only at a webview that is fully set up, which the attached key
            // handlers show.
            if (fired == test.exits || now < next || !main || main->key_handlers() == 0)
                return false;
            // One exit as the runtime reports it; the next after a while.
            runtime.controllers.front()->view->fire_process_failed(
                COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED, -1073741819);
            ++fired;
            next = now + 700;
            return false;
        });
        const auto status = shell.run();
        ASSERT_TRUE(status.has_value()) << status.error();
        // Fewer exits than planned means that the deadline cut the case short, and the counts
        // below would then say nothing.
        EXPECT_EQ(fired, test.exits);
        EXPECT_EQ(count_of(runtime.events, "environment requested"), test.made_again ? 2 : 1);
        ASSERT_EQ(runtime.controllers.size(), test.made_again ? 2U : 1U);
        // The new webview shows the launcher's page again.
        EXPECT_EQ(runtime.controllers.back()->view->navigations,
                  std::vector<std::string>{std::string(k_main_page)});
    }
}

// Announces a newer runtime once with only the launcher open and once with a tool window beside
// it. Idle, the launcher's webview is replaced straight away; with the tool open, both webviews
// have to stay until the tool has closed.
TEST(webview2_window, a_new_runtime_version_is_taken_once_no_tool_is_open) {
    for (const bool tool_open : {false, true}) {
        SCOPED_TRACE(tool_open ? "while a tool window is open" : "while idle");
        auto& runtime = fake::runtime();
        runtime.reset();
        // Whether the old browser process had ended when the next
        // environment was asked for.
        std::vector<bool> old_process_gone;
        // The first request finds no environment yet and records nothing. Each later one adds an
        // entry, so a single change of version leaves exactly one.
        runtime.on_environment_requested = [&] {
            if (runtime.environment)
                old_process_gone.push_back(runtime.environment->browser_exited);
        };
        webview2_shell shell(launcher_options(), fake_runtime_finder());
        int step = 0;
        ULONGLONG waited = 0;
        std::vector<std::string> seen;
        const auto give_up = [&] { shell.close_window("main"); };
        const poller drive(in_steps(step, seen, give_up, [&] {
            const auto now = ::GetTickCount64();
            // Repeated on each poll because the replacement webview appears later and has its own
            // script addition to complete; until then its page is not asked for.
            for (auto& made : runtime.controllers) made->view->complete_script_additions();
            fake::controller* main = controller_of(L"브렌윅");
            switch (step) {
                case 0:  // the launcher is there; a tool window, maybe
                    if (!main || main->key_handlers() == 0)
                        return false;
                    if (tool_open) {
                        window_setup tool;
                        tool.label = "tool";
                        tool.title = "도구";
                        tool.url = "https://tools.example/";
                        (void)shell.create_window(tool);
                    }
                    step = 1;
                    return false;
                case 1:  // a newer runtime is installed
                    // The tool's webview must exist before the new version is announced, or the
                    // shell could still count as idle.
                    if (tool_open && !controller_of(L"도구"))
                        return false;
                    runtime.environment->fire_new_browser_version();
                    // Time for a wrong early change to happen. Only the run with a tool window
                    // waits for it; the idle run goes straight on to step 3.
                    waited = now + 600;
                    step = 2;
                    return false;
                case 2:  // nothing moves while the tool is open
                    if (tool_open) {
                        if (now < waited)
                            return false;
                        // Checked before the tool is closed, since closing it is what lets the
                        // change begin. The first controller made is the launcher's. If the check
                        // fails nothing is added, and the comparison with the wanted list fails.
                        if (runtime.environments_made == 1 && !runtime.controllers.front()->closed)
                            seen.emplace_back("the webviews stayed while the tool was open");
                        shell.close_window("tool");
                    }
                    step = 3;
                    return false;
                case 3:  // then the launcher's webview is made again
                    // The old webview also has key handlers and a navigation, so the second
                    // environment has to be there before the launcher's webview counts as the new
                    // one.
                    if (runtime.environments_made < 2 || !main || main->key_handlers() == 0 ||
                        main->view->navigations.empty())
                        return false;
                    seen.emplace_back("the launcher's page is back in a new webview");
                    shell.close_window("main");
                    return true;
                default:
                    return true;
            }
        }));
        const auto status = shell.run();
        ASSERT_TRUE(status.has_value()) << status.error();
        std::vector<std::string> wanted{"the launcher's page is back in a new webview"};
        if (tool_open)
            wanted.insert(wanted.begin(), "the webviews stayed while the tool was open");
        EXPECT_EQ(seen, wanted);
        // One entry shows that one further environment was asked for, and its value that the old
        // browser process had ended by then.
        EXPECT_EQ(old_process_gone, std::vector<bool>{true});
        EXPECT_EQ(runtime.controllers.back()->view->navigations,
                  std::vector<std::string>{std::string(k_main_page)});
    }
}

// Closes the launcher with and without a running download and follows the question that comes up.
// The steps are noted in order in seen, so the list tells both what happened and when the window
// went.
TEST(webview2_window, closing_the_launcher_during_a_download_asks_once_and_does_as_answered) {
    // What happens between the question appearing and its answer.
    enum class meanwhile { nothing, closed_again, download_ends };
    struct close_case {
        const char* name;
        bool downloading;
        meanwhile while_asked;
        // IDYES waits for the download, IDNO closes anyway and cancels it.
        int button;  // the answer to the question
        std::vector<std::string> seen;
        int cancels;
    };
    const close_case cases[] = {
        {"nothing downloads: it closes at once", false, meanwhile::nothing, IDYES, {"closed"}, 0},
        {"she waits: it stays, and closes once the file is whole",
         true,
         meanwhile::nothing,
         IDYES,
         {"asked", "stayed", "closed"},
         0},
        {"she closes anyway: the download is cancelled",
         true,
         meanwhile::nothing,
         IDNO,
         {"asked", "closed"},
         1},
        {"a second close while asked asks nothing more",
         true,
         meanwhile::closed_again,
         IDNO,
         {"asked", "closed"},
         1},
        {"the download ends while asked: waiting closes, nothing cancelled",
         true,
         meanwhile::download_ends,
         IDYES,
         {"asked", "closed"},
         0},
    };
    for (const close_case& test : cases) {
        SCOPED_TRACE(test.name);
        auto& runtime = fake::runtime();
        runtime.reset();
        webview2_shell shell(launcher_options(), fake_runtime_finder());
        // Held by the test so that its count of cancels can still be read after the window has
        // gone. It stays empty in the case without a download.
        com_ptr<fake::download_operation> download;
        HWND launcher = nullptr;
        std::vector<std::string> seen;
        int step = 0;
        ULONGLONG settle = 0;
        // An open question is answered first, since the window is waiting on it. The close then
        // carries k_close_unasked, unlike the plain closes with 0 below, so that it does not raise
        // the question again.
        const auto give_up = [&] {
            (void)answer_message_box(IDNO);
            ::PostMessageW(launcher, WM_CLOSE, k_close_unasked, 0);
        };
        const poller drive(in_steps(step, seen, give_up, [&] {
            const auto now = ::GetTickCount64();
            fake::controller* main = controller_of(L"브렌윅");
            switch (step) {
                case 0:  // the launcher is up; a worksheet downloads, maybe
                    if (!main || main->key_handlers() == 0)
                        return false;
                    launcher = main->parent;
                    if (test.downloading)
                        download =
                            main->view->fire_download_starting(R"(C:\Users\t\Downloads\a.pdf)")
                                ->operation;
                    ::PostMessageW(launcher, WM_CLOSE, 0, 0);
                    step = 1;
                    return false;
                case 1:  // the question, with what happens while it is shown
                    // Without a download no question comes, so that case stays in this step until
                    // the window has closed and run() returns, leaving only "closed" in the list.
                    if (!message_box_shown())
                        return false;
                    if (test.while_asked == meanwhile::closed_again)
                        ::PostMessageW(launcher, WM_CLOSE, 0, 0);
                    if (test.while_asked == meanwhile::download_ends)
                        download->finish(true);
                    // The answer waits for a later poll, so that the posted second close or the
                    // finished download can take effect while the question is still open.
                    step = 2;
                    return false;
                case 2:
                    // The text must be the question for one running download. Any other text is
                    // noted as it is, so that a failure shows what was asked.
                    if (const std::string text = answer_message_box(test.button); !text.empty())
                        seen.emplace_back(text == close_question(1) ? "asked" : text);
                    settle = now + 400;
                    step = 3;
                    return false;
                case 3:  // no second question; the window stays if she waits
                    if (!answer_message_box(test.button).empty())
                        seen.emplace_back("asked again");
                    if (now < settle)
                        return false;
                    // Reached only if the window outlived the 400 ms. Where the answer closes it,
                    // run() has ended before this and "stayed" is missing from the list.
                    seen.emplace_back("stayed");
                    // No further close is posted: the end of the download alone must now close the
                    // window, as the answer to wait promised.
                    download->finish(true);
                    step = 4;
                    return false;
                default:
                    return false;
            }
        }));
        const auto status = shell.run();
        ASSERT_TRUE(status.has_value()) << status.error();
        // Added after run() has returned, so it comes last. A user who waits gives asked, stayed,
        // closed.
        seen.emplace_back("closed");
        EXPECT_EQ(seen, test.seen);
        EXPECT_EQ(download ? download->cancels : 0, test.cancels);
        EXPECT_EQ(shell_windows(), 0);
    }
}

// Announces a newer runtime while a file is downloading. Changing the webview then would break off
// the download, so the change has to come after the file is whole, with no cancel on the way.
TEST(webview2_window, a_new_runtime_version_waits_for_a_running_download) {
    auto& runtime = fake::runtime();
    runtime.reset();
    webview2_shell shell(launcher_options(), fake_runtime_finder());
    com_ptr<fake::download_operation> download;
    int step = 0;
    ULONGLONG waited = 0;
    std::vector<std::string> seen;
    // A download may still be running when the test gives up, and a plain close would then stop at
    // the question.
    const auto give_up = [] {
        fake::controller* main = controller_of(L"브렌윅");
        ::PostMessageW(main ? main->parent : nullptr, WM_CLOSE, k_close_unasked, 0);
    };
    const poller drive(in_steps(step, seen, give_up, [&] {
        const auto now = ::GetTickCount64();
        for (auto& made : runtime.controllers) made->view->complete_script_additions();
        fake::controller* main = controller_of(L"브렌윅");
        switch (step) {
            case 0:  // a worksheet downloads; then a newer runtime is installed
                if (!main || main->key_handlers() == 0)
                    return false;
                download =
                    main->view->fire_download_starting(R"(C:\Users\t\Downloads\a.pdf)")->operation;
                // Announced after the download has begun. In the other order the launcher would be
                // idle and could take the new version at once.
                runtime.environment->fire_new_browser_version();
                waited = now + 600;
                step = 1;
                return false;
            case 1:  // the webviews stay while it runs
                if (now < waited)
                    return false;
                if (runtime.environments_made == 1 && !runtime.controllers.front()->closed)
                    seen.emplace_back("the webview stayed while the file came");
                // Nothing else is done to start the change, so the second environment awaited
                // below must follow from the download's end.
                download->finish(true);
                step = 2;
                return false;
            default:  // then the new version is taken
                if (runtime.environments_made < 2 || !main || main->key_handlers() == 0)
                    return false;
                seen.emplace_back("the new version once the file was whole");
                shell.close_window("main");
                return true;
        }
    }));
    const auto status = shell.run();
    ASSERT_TRUE(status.has_value()) << status.error();
    EXPECT_EQ(seen, (std::vector<std::string>{"the webview stayed while the file came",
                                              "the new version once the file was whole"}));
    // The -1 makes the check fail if no download was ever started, which would otherwise pass as
    // no cancels.
    EXPECT_EQ(download ? download->cancels : -1, 0);
}

// Runs one start and close over a real profile folder and looks for the file that records the
// browser process's end. The process must still be alive just before the close and gone once run()
// has returned.
TEST(webview2_window, a_clean_exit_records_that_the_browser_process_ended_for_the_next_start) {
    auto& runtime = fake::runtime();
    runtime.reset();
    const auto profile = std::filesystem::temp_directory_path() / L"brenwick-profile-\uBE0C";
    // A record left by an earlier run would let the last check pass without anything having been
    // written.
    std::filesystem::remove_all(profile);
    std::filesystem::create_directories(profile);
    shell_options options = launcher_options();
    // The folder's name has a Korean letter, so the path must survive the way to UTF-8 and back
    // for the file to land in the same folder.
    options.profile_data_dir = platform::utf8_from_path(profile);
    webview2_shell shell(std::move(options), fake_runtime_finder());
    // Starts as true so that the test fails if the poll never gets to read the real state.
    bool exited_before_the_end = true;
    const auto deadline = ::GetTickCount64() + 20000;
    const poller drive([&] {
        fake::controller* main = controller_of(L"브렌윅");
        if (::GetTickCount64() < deadline && (!main || main->key_handlers() == 0))
            return false;
        exited_before_the_end = runtime.environment && runtime.environment->browser_exited;
        shell.close_window("main");
        return true;
    });
    const auto status = shell.run();
    ASSERT_TRUE(status.has_value()) << status.error();
    EXPECT_FALSE(exited_before_the_end) << "the browser process ends after the last webview";
    // Stops here if no environment was made, because the next line reads through it.
    ASSERT_TRUE(runtime.environment);
    EXPECT_TRUE(runtime.environment->browser_exited);
    EXPECT_TRUE(std::filesystem::exists(profile / L"browser-process-exited"));
    std::filesystem::remove_all(profile);
}

}  // namespace
}  // namespace brenwick::shell::webview2
