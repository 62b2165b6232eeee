/*
 * Drives webview_binding against a fake WebView2 runtime and compares what the fake and the
 * callbacks recorded with what each rule expects. The fixture supplies the host options, a real
 * bridge router, the setup and the callbacks; a test attaches a binding to a fake::webview and
 * then fires the runtime's events at it. Tasks the binding hands to its post callback wait in the
 * fixture's queue until run_posted, so a test can tell what happens inside an event from what
 * happens after it. Bridge requests go in as a header line followed by their parts, and replies
 * come out as JSON carrying the request's sequence number and document id.
 */
#include "shell/webview2/webview_binding.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "fake_webview2.h"
#include "platform/utf8_path.h"
#include "platform/win32/wide_text.h"
#include "shell/bridge_scripts.h"

namespace brenwick::shell::webview2 {
namespace {

constexpr std::string_view k_app_prefix = "http://app.localhost/";
constexpr std::string_view k_app_page = "http://app.localhost/index.html";
// The id the injected script makes for its document.
constexpr std::string_view k_document = "5f0c2a9e41d7b3c86e1f0a2b4c6d8e90";
constexpr std::string_view k_web_page = "https://www.velmora.net/";
// Holds no frame-ancestors rule, because the binding is expected to append one when it serves the
// page.
constexpr std::string_view k_policy = "default-src 'self'; img-src 'self' https:";
// Compared whole with the error text of a reply, so rewording the router's refusal means changing
// it here too.
constexpr std::string_view k_wrong_token = "bridge message refused: missing or wrong token";

// The router's backend; the binding never reaches it in these tests, but
// the router needs one.
struct recording_backend final : bridge_backend {
    // Answers at once, so no dialog request would be left pending if one came through.
    void show_dialog(std::string_view, dialog_request, responder respond) override {
        respond(nullptr);
    }
    std::expected<void, std::string> open_externally(std::string_view address) override {
        // Separate from the fixture's own `opened`: this list belongs to the router's backend,
        // while the fixture's list is filled by the binding's open_externally callback.
        opened.emplace_back(address);
        return {};
    }
    void deliver_bridge_event(std::string_view, std::string script) override {
        events.push_back(std::move(script));
    }
    std::vector<std::string> opened;
    std::vector<std::string> events;
};

class webview_binding_test : public testing::Test {
protected:
    webview_binding_test() {
        // Returning true says the command was recognised, whether or not it has been answered yet;
        // false leaves the name unknown. The arguments or the window label are noted before the
        // answer, so a test can see that a command ran even when its answer is held back or
        // dropped.
        options.on_command = [this](const command_request& request) {
            if (request.name == "store_picture") {
                stored_args.push_back(request.args);
                request.respond(nullptr);
                return true;
            }
            if (request.name != "get_app_version")
                return false;
            command_windows.push_back(request.window_label);
            // With the flag set the responder is kept and the command returns unanswered. The test
            // then calls the stored responder itself, in whatever order and after whatever change
            // to the webview it wants to examine.
            if (defer_answers)
                pending_answers.push_back(request.respond);
            else
                request.respond(nlohmann::json("1.0.1"));
            return true;
        };
        // The host's rule in short (tested with the host): only what the
        // binding names as the app page gets through.
        options.authorize =
            [](const facility_request& request) -> std::expected<void, std::string> {
            if (!request.from_app_page)
                return std::unexpected(request.operation + " not allowed");
            return {};
        };
        // The binding looks at the webview's current source before it posts an answer. Tests that
        // use this webview therefore start on the app page, while a test that makes its own view
        // and expects an answer has to set the source itself.
        webview->source = k_app_page;
    }

    // Label and kind of window are separate arguments so that tests can pair the label "main" with
    // a window made for a web page. The developer_tools field keeps its default here; tests that
    // depend on it set it on the returned value before attaching.
    binding_setup setup(std::string label = "main", bool app_page = true) const {
        binding_setup s;
        s.label = std::move(label);
        s.app_page = app_page;
        s.app_prefix = k_app_prefix;
        s.page = page;
        s.content_security_policy = k_policy;
        return s;
    }

    // A null router gives a window without the bridge, even when the setup says it is for the app
    // page. The lambdas capture the fixture, so a binding must not call them after the test has
    // ended. The callbacks for process failures, a failed bridge script and full screen stay
    // unset; tests that need one add it before attaching.
    binding_callbacks callbacks(bool with_router = true) {
        binding_callbacks c;
        c.router = with_router ? &router : nullptr;
        c.token = router.token();
        // The open-address scope; it lets file: and javascript: through so
        // that only the binding's own rules keep them from the desktop.
        c.open_allowed = [](std::string_view address) {
            for (const std::string_view prefix :
                 {"https://www.velmora.net/", "mailto:", "tel:", "file:", "javascript:"}) {
                if (address.starts_with(prefix))
                    return true;
            }
            return false;
        };
        c.open_externally = [this](std::string_view address) { opened.emplace_back(address); };
        // Tasks are only queued here. Running them on the spot would hide whether the binding
        // called out from inside a runtime event, which several tests check by looking before and
        // after run_posted.
        c.post = [this](std::function<void()> task) { tasks.push_back(std::move(task)); };
        c.on_navigation_started = [this] { ++navigations_started; };
        c.on_page_loaded = [this] { ++pages_loaded; };
        c.on_download_refused = [this](const std::string& text) { refusals.push_back(text); };
        c.on_download_accepted = [this](ICoreWebView2DownloadOperation* download) {
            accepted.push_back(download);
        };
        return c;
    }

    std::vector<std::string> refusals;
    std::vector<ICoreWebView2DownloadOperation*> accepted;  // followed by the window
    std::vector<nlohmann::json> stored_args;                // of store_picture

    std::shared_ptr<webview_binding> attach_to(fake::webview& view, binding_setup s,
                                               binding_callbacks c) {
        // A failed attach is recorded as a test failure but does not stop the test, and the caller
        // then gets null, so tests that go on to use the pointer may want an ASSERT of their own.
        // The error text is read only on failure, as a successful result holds none.
        auto binding =
            webview_binding::attach(&view, environment.get(), std::move(s), std::move(c));
        EXPECT_TRUE(binding) << (binding ? std::string() : binding.error());
        // The runtime finishes adding the bridge's script soon after.
        if (complete_scripts_at_once)
            view.complete_script_additions();
        return binding ? *binding : nullptr;
    }

    // The window made for the app page, with the bridge.
    std::shared_ptr<webview_binding> attach_main() {
        return attach_to(*webview.get(), setup(), callbacks());
    }

    // Runs what the binding handed to `post`, as the UI thread would later.
    void run_posted() {
        // Each task is taken off the queue before it runs, so a task may post another without
        // disturbing the one in progress. The loop ends only when the queue is empty, so such
        // follow-up tasks run within the same call.
        while (!tasks.empty()) {
            auto task = std::move(tasks.front());
            tasks.pop_front();
            task();
        }
    }

    // The relay's message asking for the host command get_app_version.
    static std::string command_message(std::string_view token) {
        // The token travels inside this text, not in the envelope around it. A wrong token
        // therefore still arrives in a well-formed envelope and can be answered under its sequence
        // number.
        return nlohmann::json{
            {"token", token},
            {"kind", "invoke"},
            {"payload", {{"name", "get_app_version"}, {"args", nlohmann::json::object()}}}}
            .dump();
    }

    // What the injected script posts for one request: the header line,
    // each part's length in UTF-16 code units, then the parts.
    static std::string framed(int seq, const std::vector<std::string>& parts,
                              std::string_view document = k_document) {
        // Lengths are counted on the UTF-16 form although the body is joined as UTF-8. For the
        // parts "ab" and "가" the header says [2,1], while the body is five bytes long: two for
        // "ab" and three for the single Korean character. Starting from an explicit array makes a
        // request without parts say [] rather than null.
        nlohmann::json lengths = nlohmann::json::array();
        std::string body;
        for (const std::string& part : parts) {
            lengths.push_back(platform::wide_from_utf8(part).size());
            body += part;
        }
        return nlohmann::json{{"seq", seq}, {"doc", document}, {"lengths", lengths}}.dump() + "\n" +
               body;
    }
    static std::string envelope(int seq, const std::string& message,
                                std::string_view document = k_document) {
        return framed(seq, {message}, document);
    }

    // The web messages posted to the page, parsed.
    std::vector<nlohmann::json> replies() const {
        // Parsing runs with exceptions turned off. A posted text that is not JSON becomes a
        // discarded value, which fails the comparison in the test instead of ending it with an
        // exception.
        std::vector<nlohmann::json> out;
        for (const std::string& text : webview->posted_json)
            out.push_back(nlohmann::json::parse(text, nullptr, false));
        return out;
    }

    // The text field holds the command's answer as serialised JSON, not the bare value. The string
    // 1.0.1 therefore appears with its own quotation marks, and an empty answer appears as the
    // four letters null.
    static nlohmann::json reply_ok(int seq, std::string text,
                                   std::string_view document = k_document) {
        return {{"brenwickReply", seq},
                {"brenwickDocument", document},
                {"ok", true},
                {"text", std::move(text)}};
    }
    // Unlike the text of a success, the error is the plain message without a second layer of JSON
    // quoting.
    static nlohmann::json reply_error(int seq, std::string_view error,
                                      std::string_view document = k_document) {
        return {{"brenwickReply", seq},
                {"brenwickDocument", document},
                {"ok", false},
                {"error", error}};
    }

    // Shared with each setup made from this fixture, so the served content can be compared with
    // the very same string.
    std::shared_ptr<const std::string> page =
        std::make_shared<const std::string>("<!doctype html><title>App</title><p>page</p>");
    // Members are built in the order of declaration, and the router takes options and backend, so
    // both have to stand before it. The constructor's body fills in on_command and authorize after
    // the router exists; the tests thus rely on the router looking them up in options when a
    // message arrives.
    shell_options options;
    recording_backend backend;
    bridge_router router{options, backend};
    com_ptr<fake::webview> webview = fake::make<fake::webview>();
    com_ptr<fake::environment> environment = fake::make<fake::environment>();

    bool defer_answers = false;
    std::vector<responder> pending_answers;
    std::vector<std::string> command_windows;
    std::deque<std::function<void()>> tasks;
    bool complete_scripts_at_once = true;
    std::vector<std::string> opened;
    // The counters run on for the whole test and are not reset between cases, so a loop has to
    // compare them with the value noted before its event.
    int navigations_started = 0;
    int pages_loaded = 0;
};

// The windows the shell makes: the app page's own (with or without the
// bridge) and windows made for a web page.
struct window_case {
    // The bridge column is the expected result, not an input: it is true only where the window is
    // for the app page and a router is given. Adding a row means working it out by that rule.
    const char* name;
    const char* label;
    bool app_page;
    bool router;
    bool bridge;  // web messages on, relay injected
};

// The last row shares its label with the first two, so a binding that judged a window by its label
// instead of its app_page flag would fail on it.
constexpr window_case k_windows[] = {
    {"app page with the bridge", "main", true, true, true},
    {"app page without a router", "main", true, false, false},
    {"tool window", "tool", false, true, false},
    {"main window made for a web page", "main", false, true, false},
};

// put_value tells a setting that was put to false from one that was not touched at all. Zoom
// control and host objects must thus be switched off explicitly in each kind of window, not merely
// left at the runtime's default. Web messages follow the bridge, and the developer tools follow
// the setup.
TEST_F(webview_binding_test, settings_follow_the_kind_of_window) {
    for (const window_case& window : k_windows) {
        for (const bool developer_tools : {true, false}) {
            SCOPED_TRACE(std::string(window.name) + (developer_tools ? ", dev tools" : ""));
            auto view = fake::make<fake::webview>();
            binding_setup s = setup(window.label, window.app_page);
            s.developer_tools = developer_tools;
            const auto binding = attach_to(*view.get(), std::move(s), callbacks(window.router));
            const fake::settings& settings = view->settings();
            EXPECT_EQ(settings.put_value("IsZoomControlEnabled"), false);
            EXPECT_EQ(settings.put_value("AreDevToolsEnabled"), developer_tools);
            EXPECT_EQ(settings.put_value("IsWebMessageEnabled"), window.bridge);
            EXPECT_EQ(settings.put_value("AreHostObjectsAllowed"), false);
        }
    }
}

TEST_F(webview_binding_test, release_builds_lock_the_browser_behaviour_development_builds_keep_it) {
    struct behaviour {
        const char* setting;
        // Decides whether the setting can be put at all. IsPinchZoomEnabled has version 5, so a
        // release build is expected to put it to false when the settings go up to 6, and to leave
        // it untouched, without failing the attach, when they end at 4.
        int version;  // the settings version that has it
    };
    // Each is put to FALSE in release builds and left at the runtime's
    // default in development builds.
    constexpr behaviour locked[] = {
        {"IsStatusBarEnabled", 1},        {"AreBrowserAcceleratorKeysEnabled", 3},
        {"IsPasswordAutosaveEnabled", 4}, {"IsGeneralAutofillEnabled", 4},
        {"IsPinchZoomEnabled", 5},        {"IsSwipeNavigationEnabled", 6},
    };
    // A current runtime, and an older one whose settings end at version 4.
    for (const int newest : {6, 4}) {
        for (const bool development : {true, false}) {
            for (const window_case& window : k_windows) {
                SCOPED_TRACE(std::string(window.name) +
                             (development ? ", development" : ", release") + ", settings up to " +
                             std::to_string(newest));
                auto view = fake::make<fake::webview>();
                // Has to be set before attaching, because the binding puts its settings during the
                // attach. It limits the settings interface only, not the webview's own, so the
                // context menu event is expected for both values.
                view->settings().newest = newest;
                binding_setup s = setup(window.label, window.app_page);
                s.developer_tools = development;
                const auto binding = attach_to(*view.get(), std::move(s), callbacks(window.router));
                ASSERT_TRUE(binding);
                for (const behaviour& b : locked) {
                    const bool put = !development && b.version <= newest;
                    EXPECT_EQ(view->settings().put_value(b.setting),
                              put ? std::optional<bool>(false) : std::nullopt)
                        << b.setting;
                }
                // The context menu is reduced to its editing items (see
                // below), not switched off.
                EXPECT_EQ(view->settings().put_value("AreDefaultContextMenusEnabled"),
                          std::nullopt);
                EXPECT_EQ(view->handler_count("ContextMenuRequested"), development ? 0u : 1u);
            }
        }
    }
}

// The binding filters the menu in two steps: items that do not edit text go, then separators that
// have lost their neighbours. In the last case dropping "print" from "-, copy, -, -, print, -,
// paste, -" leaves three separators between "copy" and "paste" and one at each end; the result
// keeps a single one in the middle. Items whose names merely begin with "copy", such as copyImage
// or copyLinkToHighlight, do not count as editing.
TEST_F(webview_binding_test, release_builds_offer_only_the_editing_items_of_a_context_menu) {
    struct menu_case {
        const char* what;
        std::vector<std::string> offered;  // as the runtime builds it; "-" a separator
        std::vector<std::string> shown;    // empty: no menu at all
    };
    const menu_case cases[] = {
        {"the page's background",
         {"back", "forward", "reload", "-", "saveAs", "print", "createQrCode", "-",
          "inspectElement"},
         {}},
        {"selected text",
         {"emoji", "-", "copy", "copyLinkToHighlight", "-", "searchWebFor", "print", "-",
          "inspectElement"},
         {"emoji", "-", "copy"}},
        {"a text field",
         {"spellCheck", "-", "emoji", "-", "undo", "redo", "-", "cut", "copy", "paste",
          "pasteAndMatchStyle", "selectAll", "-", "writingDirection", "-", "inspectElement"},
         {"spellCheck", "-", "emoji", "-", "undo", "redo", "-", "cut", "copy", "paste",
          "pasteAndMatchStyle", "selectAll"}},
        {"a link",
         {"openLinkInNewWindow", "saveLinkAs", "copyLinkLocation", "-", "inspectElement"},
         {}},
        {"a picture", {"saveImageAs", "copyImage", "copyImageLocation", "-", "inspectElement"}, {}},
        {"separators in a row and at the edges",
         {"-", "copy", "-", "-", "print", "-", "paste", "-"},
         {"copy", "-", "paste"}},
    };
    // A runtime whose webview has the event, and an older one without it,
    // which shows no menu of its own.
    for (const int newest : {22, 10}) {
        auto view = fake::make<fake::webview>();
        view->newest = newest;
        binding_setup s = setup();
        s.developer_tools = false;
        const auto binding = attach_to(*view.get(), std::move(s), callbacks());
        ASSERT_TRUE(binding);
        // The event arrives with version 11 of the webview interface. Without it a menu cannot be
        // filtered, so the fallback is to switch the default menus off as a whole, and there is no
        // event to fire at the cases below.
        if (newest < 11) {
            EXPECT_EQ(view->settings().put_value("AreDefaultContextMenusEnabled"), false);
            continue;
        }
        for (const menu_case& c : cases) {
            SCOPED_TRACE(c.what);
            const auto outcome = view->fire_context_menu_requested(c.offered);
            EXPECT_EQ(outcome.items, c.shown);
            // Marking the event as handled keeps the runtime from showing a menu. This is expected
            // exactly when no item is left, since an unhandled event would bring up an empty or
            // default menu.
            EXPECT_EQ(outcome.handled, c.shown.empty());
        }
    }
}

TEST_F(webview_binding_test, the_relay_goes_only_into_the_app_page_window_with_the_bridge) {
    for (const window_case& window : k_windows) {
        SCOPED_TRACE(window.name);
        auto view = fake::make<fake::webview>();
        const auto binding =
            attach_to(*view.get(), setup(window.label, window.app_page), callbacks(window.router));
        if (window.bridge) {
            ASSERT_EQ(view->scripts_added.size(), 1u);
            const std::string& script = view->scripts_added[0];
            // The relay needs the token in its text to be able to stamp its requests with it. That
            // is also why the script must be absent from the windows without the bridge, as the
            // other branch checks.
            EXPECT_NE(script.find(router.token()), std::string::npos);
            // It sets itself up only in documents of the app origin.
            EXPECT_NE(script.find("\"http://app.localhost/\""), std::string::npos);
            EXPECT_EQ(view->handler_count("WebMessageReceived"), 1u);
        } else {
            EXPECT_TRUE(view->scripts_added.empty());
            EXPECT_EQ(view->handler_count("WebMessageReceived"), 0u);
        }
        // Attaching on its own must neither run a script nor post anything. The relay has to go in
        // as a script for future documents, so that it is there before a page's own code.
        EXPECT_TRUE(view->scripts_executed.empty());
        EXPECT_TRUE(view->posted_json.empty());
        EXPECT_TRUE(view->posted_strings.empty());
    }
}

// The path alone decides between page and 404: a query or a fragment is ignored, and the bare root
// counts as the page, but "/index.html/" with a slash at its end is another path. An unknown path
// still gets an answer, because a request without one would go on to the network.
TEST_F(webview_binding_test, the_app_origin_is_answered_from_the_embedded_page_in_every_window) {
    struct request_case {
        const char* address;
        bool page;  // 200 with the page and its policy, else 404
    };
    constexpr request_case ours[] = {
        {"http://app.localhost/index.html", true},
        {"http://app.localhost/", true},
        {"http://app.localhost/index.html?from=start#top", true},
        {"http://app.localhost/app.js", false},
        {"http://app.localhost/index.html/", false},
    };
    // Addresses of other origins are left to the runtime: no response.
    constexpr const char* theirs[] = {
        "https://www.velmora.net/",
        "http://app.localhost.evil/index.html",
        "http://app.localhost:8080/index.html",
        "https://app.localhost/index.html",
        "https://www.velmora.net/?next=http://app.localhost/",
    };

    for (const window_case& window : k_windows) {
        SCOPED_TRACE(window.name);
        auto view = fake::make<fake::webview>();
        const auto binding =
            attach_to(*view.get(), setup(window.label, window.app_page), callbacks(window.router));
        ASSERT_EQ(view->filters.size(), 1u);
        // One filter covers every kind of resource and source. The runtime raises the request
        // event only for addresses that match a filter, so a narrower one would let some requests
        // for the app origin pass unanswered.
        EXPECT_EQ(
            view->filters[0],
            (fake::webview::filter{"http://app.localhost/*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
                                   COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL}));

        for (const request_case& request : ours) {
            SCOPED_TRACE(request.address);
            const auto response = view->fire_web_resource_requested(request.address);
            ASSERT_TRUE(response);
            if (request.page) {
                EXPECT_EQ(response->status, 200);
                EXPECT_EQ(response->reason, "OK");
                EXPECT_EQ(response->content, *page);
                // No other page may frame it: the runtime holds a framing
                // document to either header.
                EXPECT_EQ(response->header("Content-Security-Policy"),
                          std::string(k_policy) + "; frame-ancestors 'none'");
                EXPECT_EQ(response->header("X-Frame-Options"), "DENY");
                // Only the beginning is compared, which leaves room for a charset after the media
                // type. An absent header turns into an empty text and fails the check.
                EXPECT_TRUE(response->header("Content-Type").value_or("").starts_with("text/html"));
            } else {
                EXPECT_EQ(response->status, 404);
                EXPECT_EQ(response->reason, "Not Found");
                EXPECT_EQ(response->content, "");
                EXPECT_EQ(response->header("Content-Security-Policy"), std::nullopt);
            }
        }
        for (const char* address : theirs)
            EXPECT_FALSE(view->fire_web_resource_requested(address)) << address;
        // Leaving a foreign request alone is not an error: the handler has to report success to
        // the runtime even when it sets no response.
        EXPECT_EQ(view->last_handler_result, S_OK);
    }
}

TEST_F(webview_binding_test,
       the_app_origin_is_answered_to_workers_where_the_runtime_can_filter_them) {
    // Requests of a service worker or a shared worker (and, on current
    // runtimes, of cross-origin frames) reach the handlers only through a
    // filter for their source; unanswered, they would go to the loopback
    // address the app's host name resolves to.
    struct runtime_case {
        int newest;  // the newest webview interface the runtime has
        COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS filtered;
        bool workers_answered;
    };
    constexpr runtime_case runtimes[] = {
        {22, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL, true},
        {21, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT, false},
    };
    // Filtering by source needs version 22 of the webview interface. With 21 the binding falls
    // back to the older filter, which covers documents only; the page itself is still answered
    // there, but the two worker kinds are not.
    for (const runtime_case& runtime : runtimes) {
        SCOPED_TRACE("webview interfaces up to " + std::to_string(runtime.newest));
        auto view = fake::make<fake::webview>();
        view->newest = runtime.newest;
        auto binding = attach_to(*view.get(), setup(), callbacks());
        ASSERT_TRUE(binding);
        ASSERT_EQ(view->filters.size(), 1u);
        EXPECT_EQ(view->filters[0].sources, runtime.filtered);
        EXPECT_TRUE(view->fire_web_resource_requested(k_app_page));
        for (const auto source : {COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SERVICE_WORKER,
                                  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SHARED_WORKER}) {
            const auto response = view->fire_web_resource_requested(
                k_app_page, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH, source);
            EXPECT_EQ(static_cast<bool>(response), runtime.workers_answered);
        }
        // Detaching removes the filter it added (the runtime removes only a
        // filter named with the same values).
        binding->detach();
        EXPECT_TRUE(view->filters.empty());
    }
}

TEST_F(webview_binding_test, navigations_of_the_page_and_its_frames_follow_the_address_rules) {
    // What happens to a navigation of the app page's top document and of one
    // of its frames.
    enum outcome { loads, refused, to_desktop };
    struct navigation_case {
        const char* address;
        outcome top;
        outcome frame;
    };
    // The two columns are nearly opposites. The top document may load only the app page, while a
    // frame may load web pages and the blank, data and blob addresses but not the app page itself.
    // Mail and telephone links leave for the desktop only from the top document; from a frame they
    // are cancelled without further effect.
    constexpr navigation_case cases[] = {
        // The launcher itself, never inside a frame.
        {"http://app.localhost/index.html", loads, refused},
        {"http://app.localhost/index.html?again", loads, refused},
        // A frame that sends the top document elsewhere raises the top's event.
        {"https://www.velmora.net/help", refused, loads},
        {"about:blank", refused, loads},
        {"data:text/html,<p>x</p>", refused, loads},
        {"blob:http://app.localhost/0c6a-11", refused, loads},
        {"file:///C:/Windows/win.ini", refused, refused},
        {"quillo://login?memNo=1", refused, refused},
        {"", refused, refused},
        {"mailto:help@velmora.net", to_desktop, refused},
        {"tel:+15550100", to_desktop, refused},
    };
    const auto binding = attach_main();
    // One binding serves all the cases in turn, so what an earlier case left behind must not
    // count. The list of opened addresses is emptied and the start counter noted before each
    // event.
    for (const bool frame : {false, true}) {
        for (const navigation_case& navigation : cases) {
            SCOPED_TRACE(std::string(frame ? "frame: " : "top: ") + navigation.address);
            const outcome expected = frame ? navigation.frame : navigation.top;
            opened.clear();
            const int started = navigations_started;
            // The fake returns whether the handler cancelled the navigation, hence the comparison
            // with "anything but loads".
            EXPECT_EQ(webview->fire_navigation_starting(navigation.address, frame),
                      expected != loads);
            EXPECT_TRUE(opened.empty()) << "not from inside the runtime's event";
            run_posted();
            EXPECT_EQ(opened, expected == to_desktop ? std::vector<std::string>{navigation.address}
                                                     : std::vector<std::string>{});
            // Only a top document that really starts loading is reported.
            EXPECT_EQ(navigations_started - started, !frame && expected == loads ? 1 : 0);
        }
    }
    // Cancelling must be the binding's whole reaction; it must not send the webview to another
    // address instead.
    EXPECT_TRUE(webview->navigations.empty());
    // The cancelled navigations were completed (unsuccessfully) by the
    // runtime; none of them is a page that loaded.
    EXPECT_EQ(pages_loaded, 0);
    webview->fire_navigation_completed();
    EXPECT_EQ(pages_loaded, 1);

    // A refused navigation while the page is still loading leaves it loading.
    ASSERT_FALSE(webview->fire_navigation_starting(k_app_page));
    ASSERT_TRUE(webview->fire_navigation_starting("https://www.velmora.net/help"));
    EXPECT_EQ(pages_loaded, 1);
    webview->fire_navigation_completed();
    EXPECT_EQ(pages_loaded, 2);
}

TEST_F(webview_binding_test, a_tool_window_shows_web_pages_and_hands_no_link_to_the_desktop) {
    struct navigation_case {
        const char* address;
        bool cancelled;
    };
    // The top document of such a window may move to any web host and to about:blank, which the app
    // page's window refuses at the top. The expected result is the same for the top document and
    // for a frame, so one column is enough.
    constexpr navigation_case cases[] = {
        {"https://tools.velmora.net/photo", false},
        {"https://elsewhere.example/", false},
        {"about:blank", false},
        {"mailto:help@velmora.net", true},
        {"tel:+15550100", true},
        {"file:///C:/Windows/win.ini", true},
    };
    auto view = fake::make<fake::webview>();
    const auto binding = attach_to(*view.get(), setup("tool", false), callbacks(false));
    for (const bool frame : {false, true}) {
        for (const navigation_case& navigation : cases) {
            SCOPED_TRACE(std::string(frame ? "frame: " : "top: ") + navigation.address);
            EXPECT_EQ(view->fire_navigation_starting(navigation.address, frame),
                      navigation.cancelled);
        }
    }
    EXPECT_TRUE(opened.empty());
}

TEST_F(webview_binding_test,
       new_windows_never_open_and_only_a_users_in_scope_request_goes_to_the_desktop) {
    struct window_request {
        const char* address;
        bool in_scope;  // goes to the desktop when a user asked for it
    };
    // The file and javascript rows pass the fixture's open_allowed and must still be held back,
    // which shows that the scope is a second condition and not a replacement for the binding's own
    // check of the scheme. An address leaves for the desktop only if it passes both and a user
    // asked for it.
    constexpr window_request cases[] = {
        {"https://www.velmora.net/help", true},
        {"mailto:help@velmora.net", true},
        {"tel:+15550100", true},
        {"https://elsewhere.example/", false},       // outside the scope
        {"http://app.localhost/index.html", false},  // outside the scope
        {"file:///C:/Windows/win.ini", false},       // in the scope, but no web address
        {"javascript:alert(1)", false},
        {"about:blank", false},
        {"", false},
    };
    struct window_kind {
        const char* label;
        bool app_page;
    };
    for (const window_kind kind : {window_kind{"main", true}, window_kind{"tool", false}}) {
        auto view = fake::make<fake::webview>();
        const auto binding =
            attach_to(*view.get(), setup(kind.label, kind.app_page), callbacks(kind.app_page));
        for (const bool by_user : {true, false}) {
            for (const window_request& request : cases) {
                SCOPED_TRACE(std::string(kind.label) + (by_user ? " click " : " script ") +
                             request.address);
                opened.clear();
                const auto args = view->fire_new_window_requested(request.address, by_user);
                // Handled without a new window given is what stops the runtime from opening a
                // popup of its own. It is expected for every request, including those that are
                // passed on to the desktop.
                EXPECT_EQ(args->handled, TRUE);
                EXPECT_FALSE(args->new_window);
                EXPECT_TRUE(opened.empty()) << "not from inside the runtime's event";
                run_posted();
                EXPECT_EQ(opened, by_user && request.in_scope
                                      ? std::vector<std::string>{request.address}
                                      : std::vector<std::string>{});
            }
        }
        EXPECT_TRUE(view->navigations.empty());
    }
}

// Follows one request all the way: the event hands the text to the router, on_command answers at
// once, and the binding turns that answer into a single posted task. Only this task posts the
// reply to the page.
TEST_F(webview_binding_test,
       a_message_from_the_app_page_reaches_the_command_and_its_answer_is_posted) {
    const auto binding = attach_main();
    webview->fire_web_message_text(k_app_page, envelope(1, command_message(router.token())));
    EXPECT_EQ(command_windows, std::vector<std::string>{"main"});
    // The answer goes through `post`, never straight from the router's call.
    EXPECT_TRUE(webview->posted_json.empty());
    ASSERT_EQ(tasks.size(), 1u);

    run_posted();
    EXPECT_EQ(replies(), std::vector<nlohmann::json>{reply_ok(1, "\"1.0.1\"")});
    EXPECT_TRUE(webview->posted_strings.empty());
}

TEST_F(webview_binding_test, a_message_without_the_token_is_answered_with_the_refusal) {
    const auto binding = attach_main();
    // As long as the real token, so comparing lengths alone would not be enough to refuse it.
    const std::string other(router.token().size(), '0');
    const std::vector<std::string> messages{
        command_message(other),
        command_message(""),
        nlohmann::json{{"kind", "invoke"}, {"payload", {{"name", "get_app_version"}}}}.dump(),
        "not json",
    };
    std::vector<nlohmann::json> expected;
    int seq = 0;
    // The four messages cover a wrong token, an empty one, a request without the field and a text
    // that is not JSON. Each sits in a valid envelope, so each must get the same refusal under its
    // own number, 1 to 4, and none may reach the command.
    for (const std::string& message : messages) {
        webview->fire_web_message_text(k_app_page, envelope(++seq, message));
        expected.push_back(reply_error(seq, k_wrong_token));
    }
    run_posted();
    EXPECT_EQ(replies(), expected);
    EXPECT_TRUE(command_windows.empty());
}

TEST_F(webview_binding_test, a_foreign_top_page_gets_no_command_and_no_answer) {
    // Even with the token (were it ever to leak), a page of another origin
    // in the top frame does not count as the app page.
    const auto binding = attach_main();
    webview->source = k_web_page;
    webview->fire_web_message_text(k_web_page, envelope(1, command_message(router.token())));
    EXPECT_TRUE(command_windows.empty());
    EXPECT_EQ(tasks.size(), 1u) << "the router answers with its refusal";
    // The task runs but posts nothing, because the webview no longer shows the app page. Two
    // checks are at work here: the router refuses the command, and the binding keeps even the
    // refusal from the foreign page.
    run_posted();
    EXPECT_TRUE(webview->posted_json.empty());
    EXPECT_TRUE(webview->posted_strings.empty());
}

TEST_F(webview_binding_test, messages_that_are_not_the_relays_are_dropped) {
    const auto binding = attach_main();
    const std::string message = command_message(router.token());

    // A value that is not a text, even one shaped like an envelope.
    webview->fire_web_message_json(k_app_page, {{"seq", 1}, {"message", message}});
    webview->fire_web_message_json(k_app_page, 12);
    // Texts that are not the script's: a header line {seq: number, doc: text,
    // lengths: [count...]} whose parts fill the rest exactly.
    const auto with_header = [&](const nlohmann::json& header, std::string_view rest) {
        return header.dump() + "\n" + std::string(rest);
    };
    // Rows that build a header spoil one thing in it: a field left out, a wrong type, a document
    // id of 65 characters, or a count that does not fit. In these braces {n} is an array with one
    // number while a bare n is just the number, which is why the row with the bare n must be
    // refused.
    const std::size_t n = message.size();  // ASCII: as many UTF-16 code units
    for (const std::string& text : {
             std::string("not json"),
             std::string("[]"),
             nlohmann::json(message).dump(),
             message,
             nlohmann::json{{"seq", 1}, {"doc", k_document}, {"message", message}}.dump(),
             with_header({{"seq", 1}, {"doc", k_document}}, message),
             with_header({{"doc", k_document}, {"lengths", {n}}}, message),
             with_header({{"seq", "1"}, {"doc", k_document}, {"lengths", {n}}}, message),
             with_header({{"seq", 1}, {"lengths", {n}}}, message),  // no document
             with_header({{"seq", 1}, {"doc", 7}, {"lengths", {n}}}, message),
             with_header({{"seq", 1}, {"doc", std::string(65, 'a')}, {"lengths", {n}}}, message),
             with_header({{"seq", 1}, {"doc", k_document}, {"lengths", n}}, message),
             with_header({{"seq", 1}, {"doc", k_document}, {"lengths", nlohmann::json::array()}},
                         message),
             with_header({{"seq", 1}, {"doc", k_document}, {"lengths", {-1}}}, message),
             with_header(
                 {{"seq", 1}, {"doc", k_document}, {"lengths", {static_cast<double>(n) + 0.5}}},
                 message),
             with_header({{"seq", 1}, {"doc", k_document}, {"lengths", {"1"}}}, message),
             // Parts that fall short of the rest, or run past it.
             with_header({{"seq", 1}, {"doc", k_document}, {"lengths", {n - 1}}}, message),
             with_header({{"seq", 1}, {"doc", k_document}, {"lengths", {n, 1}}}, message),
             with_header({{"seq", 1}, {"doc", k_document}, {"lengths", {n + 1}}}, message),
             std::string("[1]\n") + message,
         }) {
        webview->fire_web_message_text(k_app_page, text);
    }
    // The router answers every message it gets, so no task means it got none.
    EXPECT_TRUE(tasks.empty());
    EXPECT_TRUE(command_windows.empty());
    EXPECT_TRUE(webview->posted_json.empty());
    EXPECT_TRUE(webview->posted_strings.empty());
}

// A long text follows the message's text as it is and reaches the command
// whole: the lengths count UTF-16 code units, so Korean text and a character
// beyond the BMP (two units) are cut where the page cut them.
TEST_F(webview_binding_test, long_texts_after_the_message_reach_the_command_whole) {
    const auto binding = attach_main();
    std::string picture = "data:image/png;base64,";
    // The text is split into three literals because a hexadecimal escape takes in every hex digit
    // that follows, so an "A" right after \x80 would become part of it. Each round adds 8 bytes of
    // UTF-8 but 4 UTF-16 units (1 + 1 + 2). With the 22 characters in front, the picture has
    // 240022 bytes and 120022 units, so cutting by bytes would give a wrong result.
    for (int i = 0; i < 30000; ++i)
        picture +=
            "\xea\xb0\x80"
            "A"
            "\xf0\x9f\x98\x80";  // 가A😀
    const std::string second(70000, 'B');
    const std::string mark = long_text_mark(router.token());
    // An object with the mark as its key stands for a long text, and its number counts the parts
    // after the message: 0 is the picture and 1 the second text, although they are parts 1 and 2
    // of the frame. One mark is a direct argument and the other sits inside an array, so the
    // replacement has to reach nested values.
    const std::string message =
        nlohmann::json{{"token", router.token()},
                       {"kind", "invoke"},
                       {"payload",
                        {{"name", "store_picture"},
                         {"args",
                          {{"imageData", {{mark, 0}}},
                           {"more", nlohmann::json::array({nlohmann::json{{mark, 1}}})}}}}}}
            .dump();
    webview->fire_web_message_text(k_app_page, framed(4, {message, picture, second}));
    run_posted();
    ASSERT_EQ(stored_args.size(), 1u);
    EXPECT_EQ(stored_args[0]["imageData"], picture);
    EXPECT_EQ(stored_args[0]["more"], nlohmann::json::array({second}));
    // The command answered with null, which arrives as the text "null" under the sequence number
    // of the frame, 4. Only the message gets a reply; the long texts are not requests of their
    // own.
    EXPECT_EQ(replies(), (std::vector<nlohmann::json>{reply_ok(4, "null")}));
}

TEST_F(webview_binding_test, late_answers_carry_their_own_sequence) {
    defer_answers = true;
    const auto binding = attach_main();
    webview->fire_web_message_text(k_app_page, envelope(7, command_message(router.token())));
    webview->fire_web_message_text(k_app_page, envelope(8, command_message(router.token())));
    ASSERT_EQ(pending_answers.size(), 2u);
    // Answered in reverse order, so a binding that matched answers to requests by arrival would
    // swap them. The failure also shows that an answer given late with an error takes the error
    // form of the reply.
    pending_answers[1](nlohmann::json("second"));
    pending_answers[0](std::unexpected(std::string("failed")));
    run_posted();
    EXPECT_EQ(replies(),
              (std::vector<nlohmann::json>{reply_ok(8, "\"second\""), reply_error(7, "failed")}));
}

TEST_F(webview_binding_test, an_answer_names_the_document_that_asked_even_across_a_reload) {
    // The page is reloading: the runtime has raised NavigationStarting, and
    // a message the old document sent just before arrives after it. Its
    // answer goes out with the old document's id, which the new document's
    // script (counting its own requests from 1 again) does not take.
    const auto binding = attach_main();
    // False means the reload was not cancelled, so from here on the binding counts the old
    // document as leaving. A request that arrives after this point is still answered; one that
    // arrived before it is not, as the reload case of the next test shows.
    ASSERT_FALSE(webview->fire_navigation_starting(k_app_page));
    webview->fire_web_message_text(k_app_page,
                                   envelope(1, command_message(router.token()), "old-document"));
    run_posted();
    ASSERT_EQ(replies().size(), 1u);
    EXPECT_EQ(replies()[0], reply_ok(1, "\"1.0.1\"", "old-document"));

    webview->fire_web_message_text(k_app_page,
                                   envelope(1, command_message(router.token()), "new-document"));
    run_posted();
    // Both requests carry the number 1, so only the document id tells their replies apart. It is
    // taken from each request's own header rather than from any notion of the current document.
    ASSERT_EQ(replies().size(), 2u);
    EXPECT_EQ(replies()[1], reply_ok(1, "\"1.0.1\"", "new-document"));
}

TEST_F(webview_binding_test, an_answer_is_posted_only_while_the_app_page_is_still_there) {
    struct late_case {
        const char* name;
        // Runs between the request and its answer. The binding is passed by reference to the
        // shared pointer so that a case can release the last owner, not just a copy.
        std::function<void(fake::webview&, std::shared_ptr<webview_binding>&)> meanwhile;
        bool posted;
    };
    const late_case cases[] = {
        {"nothing changed", [](fake::webview&, std::shared_ptr<webview_binding>&) {}, true},
        {"the top document went to a web page",
         [](fake::webview& view, std::shared_ptr<webview_binding>&) { view.source = k_web_page; },
         false},
        {"the top document went to a look-alike origin",
         [](fake::webview& view, std::shared_ptr<webview_binding>&) {
             view.source = "http://app.localhost.evil/index.html";
         },
         false},
        {"the app page was reloaded (its requests count from 1 again)",
         [](fake::webview& view, std::shared_ptr<webview_binding>&) {
             EXPECT_FALSE(view.fire_navigation_starting(k_app_page));
         },
         false},
        {"the binding was detached",
         [](fake::webview&, std::shared_ptr<webview_binding>& binding) { binding->detach(); },
         false},
        {"the binding is gone",
         [](fake::webview&, std::shared_ptr<webview_binding>& binding) { binding.reset(); }, false},
    };
    // Holding the answer back opens the gap in which each case makes its change. The responder can
    // outlive the binding, as in the last case, so answering must do no harm once the binding is
    // detached or destroyed.
    defer_answers = true;
    for (const late_case& late : cases) {
        SCOPED_TRACE(late.name);
        auto view = fake::make<fake::webview>();
        view->source = k_app_page;
        // The list belongs to the fixture and still holds the responder of the previous case;
        // without clearing it, index 0 would answer the wrong request.
        pending_answers.clear();
        auto binding = attach_to(*view.get(), setup(), callbacks());
        view->fire_web_message_text(k_app_page, envelope(1, command_message(router.token())));
        ASSERT_EQ(pending_answers.size(), 1u);

        late.meanwhile(*view.get(), binding);
        pending_answers[0](nlohmann::json("1.0.1"));
        run_posted();
        EXPECT_EQ(view->posted_json.size(), late.posted ? 1u : 0u);
    }
}

TEST_F(
    webview_binding_test,
    permissions_are_refused_without_a_prompt_or_a_saved_state_but_several_downloads_within_the_scope) {
    constexpr COREWEBVIEW2_PERMISSION_KIND kinds[] = {
        COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION,
        COREWEBVIEW2_PERMISSION_KIND_MICROPHONE,
        COREWEBVIEW2_PERMISSION_KIND_CAMERA,
        COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION,
        COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS,
        COREWEBVIEW2_PERMISSION_KIND_OTHER_SENSORS,
        COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ,
        COREWEBVIEW2_PERMISSION_KIND_MULTIPLE_AUTOMATIC_DOWNLOADS,
        COREWEBVIEW2_PERMISSION_KIND_FILE_READ_WRITE,
        COREWEBVIEW2_PERMISSION_KIND_AUTOPLAY,
        COREWEBVIEW2_PERMISSION_KIND_LOCAL_FONTS,
        COREWEBVIEW2_PERMISSION_KIND_MIDI_SYSTEM_EXCLUSIVE_MESSAGES,
        COREWEBVIEW2_PERMISSION_KIND_WINDOW_MANAGEMENT,
    };
    // Four windows, three origins, thirteen kinds and two values of by_user make 312 requests.
    // Just 8 of them are allowed: several downloads from the one origin in scope, in each window,
    // with or without a user's click.
    for (const window_case& window : k_windows) {
        auto view = fake::make<fake::webview>();
        const auto binding =
            attach_to(*view.get(), setup(window.label, window.app_page), callbacks(window.router));
        // The app page itself, a framed tool and any other page alike; only
        // a page within the open scope may download several files at once.
        for (const char* origin :
             {"http://app.localhost/", "https://www.velmora.net/", "https://elsewhere.example/"}) {
            // Follows the fixture's open_allowed, the same callback that limits links to the
            // desktop. The app's own origin is not in that scope, so the app page is refused
            // several downloads like any page outside it.
            const bool in_scope = std::string_view(origin) == "https://www.velmora.net/";
            for (const auto kind : kinds) {
                const bool allowed =
                    in_scope && kind == COREWEBVIEW2_PERMISSION_KIND_MULTIPLE_AUTOMATIC_DOWNLOADS;
                for (const bool by_user : {true, false}) {
                    EXPECT_EQ(view->fire_permission_requested(origin, kind, by_user),
                              allowed ? COREWEBVIEW2_PERMISSION_STATE_ALLOW
                                      : COREWEBVIEW2_PERMISSION_STATE_DENY)
                        << window.name << " " << origin << " kind " << kind;
                }
            }
        }
        // Nothing was kept in the profile: each request was answered anew
        // by the rule as it is now.
        EXPECT_TRUE(view->saved_permissions.empty()) << window.name;
    }
}

TEST_F(webview_binding_test, a_runtime_without_saves_in_profile_keeps_the_answers_it_is_given) {
    // Before the arguments' third version the runtime keeps every state set
    // in the profile: the answers are still the rule's.
    struct version_case {
        int arguments;
        bool saved;
    };
    // Two requests are made for each version, one refused and one allowed. The older arguments
    // cannot be told to keep an answer out of the profile, so both are saved there; with version 3
    // the count must be 0. The answers themselves are the same for all three.
    for (const version_case version :
         {version_case{1, true}, version_case{2, true}, version_case{3, false}}) {
        auto view = fake::make<fake::webview>();
        view->permission_args_version = version.arguments;
        const auto binding = attach_to(*view.get(), setup("main", true), callbacks());
        EXPECT_EQ(view->fire_permission_requested("https://elsewhere.example/",
                                                  COREWEBVIEW2_PERMISSION_KIND_CAMERA, true),
                  COREWEBVIEW2_PERMISSION_STATE_DENY);
        EXPECT_EQ(view->fire_permission_requested(
                      "https://www.velmora.net/",
                      COREWEBVIEW2_PERMISSION_KIND_MULTIPLE_AUTOMATIC_DOWNLOADS, false),
                  COREWEBVIEW2_PERMISSION_STATE_ALLOW);
        EXPECT_EQ(view->saved_permissions.size(), version.saved ? 2U : 0U) << version.arguments;
    }
}

TEST_F(webview_binding_test, process_failures_reach_the_window_after_the_event_by_kind) {
    struct failure_case {
        COREWEBVIEW2_PROCESS_FAILED_KIND kind;
        process_failure reported;
    };
    // Several kinds of the runtime may share one report: the utility process and an unknown one
    // both come out as other_exited. An unresponsive renderer has its own value because its
    // process is still there, unlike the ones that exited.
    constexpr failure_case cases[] = {
        {COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED, process_failure::browser_exited},
        {COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED, process_failure::renderer_exited},
        {COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE,
         process_failure::renderer_unresponsive},
        {COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED,
         process_failure::frame_renderer_exited},
        {COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED, process_failure::other_exited},
        {COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED, process_failure::gpu_exited},
        {COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED, process_failure::other_exited},
    };
    std::vector<process_failure> reported;
    std::optional<int> code;
    auto c = callbacks();
    c.on_process_failed = [&](process_failure failure, std::optional<int> exit_code) {
        reported.push_back(failure);
        code = exit_code;
    };
    const auto binding = attach_to(*webview.get(), setup(), std::move(c));
    for (const auto& failure : cases) {
        reported.clear();
        // A negative code checks that the number reaches the callback as a signed value and
        // unchanged.
        webview->fire_process_failed(failure.kind, -1073741819);
        EXPECT_TRUE(reported.empty()) << "not inside the runtime's event";
        run_posted();
        EXPECT_EQ(reported, std::vector<process_failure>{failure.reported}) << failure.kind;
        EXPECT_EQ(code, std::optional<int>(-1073741819)) << failure.kind;
    }
    // A runtime before the arguments' second version tells no exit code.
    webview->process_args_version = 1;
    // The 5 given here must not come through. The variable still holds the number of the last
    // case, so finding it empty proves that this failure was reported, and reported without a
    // code.
    webview->fire_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED, 5);
    run_posted();
    EXPECT_EQ(code, std::nullopt);
    // Reloading is the runtime's own Reload, not a navigation of ours.
    binding->reload();
    EXPECT_EQ(webview->reloads, 1);
    EXPECT_TRUE(webview->navigations.empty());
}

TEST_F(webview_binding_test, the_first_navigation_waits_until_the_bridge_script_is_in_place) {
    complete_scripts_at_once = false;
    const auto binding = attach_main();
    // The address is remembered, not dropped. Once the runtime confirms the script, the binding
    // navigates from inside that confirmation, so the check further down needs no run_posted.
    binding->navigate(std::string(k_app_page));
    EXPECT_TRUE(webview->navigations.empty()) << "a document now would go without the bridge";
    EXPECT_FALSE(binding->ready_to_navigate());
    webview->complete_script_additions(S_OK);
    EXPECT_EQ(webview->navigations, std::vector<std::string>{std::string(k_app_page)});
    EXPECT_TRUE(binding->ready_to_navigate());

    // A window without the bridge has nothing to wait for.
    auto tool = fake::make<fake::webview>();
    const auto tool_binding = attach_to(*tool.get(), setup("tool", false), callbacks(false));
    tool_binding->navigate("https://tools.velmora.net/a/");
    EXPECT_EQ(tool->navigations, std::vector<std::string>{"https://tools.velmora.net/a/"});
}

TEST_F(webview_binding_test, a_refused_bridge_script_fails_the_window_and_loads_nothing) {
    complete_scripts_at_once = false;
    std::vector<std::string> failures;
    auto c = callbacks();
    c.on_failed = [&](const std::string& why) { failures.push_back(why); };
    const auto binding = attach_to(*webview.get(), setup(), std::move(c));
    // Asked for while the script is still pending, so the address is waiting when the failure
    // arrives. The failure has to discard it, and the later call to navigate must be ignored as
    // well: a page without the bridge would load but could not reach the host.
    binding->navigate(std::string(k_app_page));
    webview->complete_script_additions(E_FAIL);
    EXPECT_TRUE(failures.empty()) << "told after the runtime's handler, not inside it";
    run_posted();
    ASSERT_EQ(failures.size(), 1u);
    // Looks only for the hexadecimal form of E_FAIL in the message, which leaves the wording
    // around it free to change.
    EXPECT_NE(failures[0].find("0x80004005"), std::string::npos) << failures[0];
    binding->navigate(std::string(k_app_page));
    EXPECT_TRUE(webview->navigations.empty());
}

TEST_F(webview_binding_test, a_pages_full_screen_element_reaches_the_window_after_the_event) {
    std::vector<bool> asked;
    auto c = callbacks();
    c.on_fullscreen_element = [&](bool on) { asked.push_back(on); };
    const auto binding = attach_to(*webview.get(), setup(), std::move(c));
    webview->fire_full_screen_element(true);
    EXPECT_TRUE(asked.empty()) << "not inside the runtime's event";
    // Run between the two events, so each change is reported by its own task before the state
    // changes again.
    run_posted();
    webview->fire_full_screen_element(false);
    run_posted();
    EXPECT_EQ(asked, (std::vector<bool>{true, false}));
}

TEST_F(webview_binding_test, detach_removes_every_handler_it_added) {
    for (const window_case& window : k_windows) {
        SCOPED_TRACE(window.name);
        auto view = fake::make<fake::webview>();
        auto binding =
            attach_to(*view.get(), setup(window.label, window.app_page), callbacks(window.router));
        for (const std::string_view event :
             {"NavigationStarting", "FrameNavigationStarting", "NavigationCompleted",
              "NewWindowRequested", "ContainsFullScreenElementChanged", "PermissionRequested",
              "ProcessFailed", "DownloadStarting", "WebResourceRequested"}) {
            EXPECT_EQ(view->handler_count(event), 1u) << event;
        }
        // Nine events are listed above, and the bridge adds WebMessageReceived as the tenth. The
        // total is checked besides the list so that a newly added subscription fails here until it
        // is entered. ContextMenuRequested is not among them, as the setup's default leaves it
        // out.
        ASSERT_EQ(view->handlers_added, window.bridge ? 10 : 9);

        binding->detach();
        EXPECT_EQ(view->handler_count(), 0u);
        EXPECT_EQ(view->handlers_removed, view->handlers_added);
        // Nothing of the binding answers the webview any more.
        EXPECT_FALSE(view->fire_navigation_starting("file:///C:/Windows/win.ini"));
        EXPECT_FALSE(view->fire_web_resource_requested(k_app_page));

        // A second detach and the release that follows must find nothing left to do. Removing a
        // handler twice would push the count of removals above that of additions.
        binding->detach();
        binding.reset();
        EXPECT_EQ(view->handlers_removed, view->handlers_added);
    }

    // Releasing the binding detaches it too.
    auto binding = attach_main();
    EXPECT_GT(webview->handler_count(), 0u);
    binding.reset();
    EXPECT_EQ(webview->handler_count(), 0u);
}

// Attaches directly instead of through attach_to, which would count the expected failure as a
// failed test. Whichever event refuses its handler, those subscribed before it must be removed
// again, because the caller gets no binding that could detach them later.
TEST_F(webview_binding_test, a_failed_subscription_fails_the_attach_and_leaves_no_handler) {
    for (const char* event :
         {"NavigationStarting", "FrameNavigationStarting", "NavigationCompleted",
          "NewWindowRequested", "PermissionRequested", "ProcessFailed", "DownloadStarting",
          "WebResourceRequested", "WebMessageReceived"}) {
        SCOPED_TRACE(event);
        auto view = fake::make<fake::webview>();
        view->failing_event = event;
        const auto binding =
            webview_binding::attach(view.get(), environment.get(), setup(), callbacks());
        ASSERT_FALSE(binding);
        EXPECT_NE(binding.error().find("0x80004005"), std::string::npos) << binding.error();
        EXPECT_EQ(view->handler_count(), 0u);
    }
}

TEST_F(webview_binding_test, scripts_and_addresses_reach_the_webview_as_they_are) {
    const auto binding = attach_main();
    // The script mixes Korean text, a line comment and a line break. Wrapping it in other code,
    // joining its lines or converting it with the wrong encoding would change it and show up in
    // the comparison.
    binding->evaluate("window.title = '한국어' // set\n; undefined");
    EXPECT_EQ(webview->scripts_executed,
              (std::vector<std::string>{"window.title = '한국어' // set\n; undefined"}));

    // The last character must arrive as it is, not percent-encoded. The address goes out at once
    // because attach_main has already completed the bridge script.
    binding->navigate("https://www.velmora.net/help?q=한");
    EXPECT_EQ(webview->navigations, std::vector<std::string>{"https://www.velmora.net/help?q=한"});
}

TEST_F(webview_binding_test, the_app_page_is_shown_only_under_its_origin_in_its_window) {
    struct shown_case {
        const char* name;
        bool app_page_window;
        std::string_view source;
        bool runs;
    };
    // Both conditions are needed: the window was made for the app page, and its current source
    // begins with the app prefix. Any path under the origin will do. An empty source, as before
    // the first page, counts as not showing it.
    constexpr shown_case cases[] = {
        {"app page", true, k_app_page, true},
        {"another path of the app origin", true, "http://app.localhost/", true},
        {"web page in the app page's window", true, k_web_page, false},
        {"look-alike origin", true, "http://app.localhost.evil/", false},
        {"no page yet", true, "", false},
        {"app origin in a window made for a web page", false, k_app_page, false},
    };
    for (const shown_case& shown : cases) {
        SCOPED_TRACE(shown.name);
        auto view = fake::make<fake::webview>();
        const auto binding =
            attach_to(*view.get(), setup("main", shown.app_page_window), callbacks());
        // Set after the attach, so the answer has to come from the source at the time of asking
        // and not from one remembered earlier.
        view->source = shown.source;
        EXPECT_EQ(binding->shows_app_page(), shown.runs);
    }
}

TEST_F(webview_binding_test,
       downloads_the_desktop_would_run_are_not_saved_and_names_lose_hidden_marks) {
    const auto folder = std::filesystem::temp_directory_path() / L"brenwick-downloads-\uB0B4\uB824";
    // Works on the real file system, since the choice of a free name depends on which files exist.
    // Anything left by an interrupted run is cleared first, as an old file could change the number
    // that is added to a name.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::ofstream(folder / L"photogpj.png") << "the user's own";
    const auto in_folder = [&](std::wstring_view name) {
        return platform::utf8_from_path(folder / std::wstring(name));
    };
    struct download_case {
        const char* name;
        std::wstring chosen;  // the name the runtime chose
        bool cancelled;
        std::wstring saved;  // where it goes, when not cancelled
        const char* told;    // the refusal, when cancelled
    };
    // Hidden marks are removed before the name is judged. The override makes "photo", mark,
    // "gpj.exe" look like "photoexe.jpg", yet its real ending is .exe and it is refused. The same
    // trick with .png is harmless once the mark is gone: the name becomes "photogpj.png", which
    // the folder already holds, so " (1)" is put before the ending. Endings are compared without
    // regard to case, and the refusal names them in small letters.
    const download_case cases[] = {
        {"a worksheet", L"worksheet.pdf", false, L"worksheet.pdf", ""},
        {"a program", L"tool.exe", true, L"",
         "파일 저장 실패: 실행되거나 해석될 수 있는 파일 형식입니다 (.exe)"},
        {"a program behind a picture's name", L"photo.jpg.EXE", true, L"",
         "파일 저장 실패: 실행되거나 해석될 수 있는 파일 형식입니다 (.exe)"},
        {"a program behind a right-to-left override", L"photo\u202Egpj.exe", true, L"",
         "파일 저장 실패: 실행되거나 해석될 수 있는 파일 형식입니다 (.exe)"},
        {"the folder settings", L"desktop.ini", true, L"",
         "파일 저장 실패: 바탕 화면이 설정으로 읽는 파일 이름입니다 (desktop.ini)"},
        // Shown as "photogpj.png" either way, and beside the user's own file.
        {"a picture with an override", L"photo\u202Egpj.png", false, L"photogpj (1).png", ""},
        {"a zero-width space", L"work\u200Bsheet.pdf", false, L"worksheet.pdf", ""},
    };
    const auto binding = attach_main();
    for (const download_case& c : cases) {
        SCOPED_TRACE(c.name);
        refusals.clear();
        accepted.clear();
        const auto args = webview->fire_download_starting(in_folder(c.chosen));
        run_posted();
        EXPECT_EQ(args->cancel != FALSE, c.cancelled);
        if (c.cancelled) {
            EXPECT_EQ(refusals, std::vector<std::string>{c.told});
            EXPECT_TRUE(accepted.empty()) << "a refused download is not waited for";
        } else {
            EXPECT_EQ(args->result_file_path, in_folder(c.saved));
            EXPECT_TRUE(refusals.empty());
            // Compares pointers: the window must be given the very operation of this download, as
            // it follows its progress through that object.
            const std::vector<ICoreWebView2DownloadOperation*> its_own{args->operation.get()};
            EXPECT_EQ(accepted, its_own) << "the window follows the running download";
        }
        EXPECT_EQ(args->handled, FALSE) << "the runtime's flyout still shows the download";
    }
    std::filesystem::remove_all(folder);

    // A runtime without the event saves as it chose.
    auto old = fake::make<fake::webview>();
    // The download event belongs to version 4 of the webview interface. With 3 the attach must
    // still succeed, and even the program is saved under the name the runtime chose, because the
    // binding has no event in which to cancel it.
    old->newest = 3;
    const auto older = attach_to(*old.get(), setup(), callbacks());
    EXPECT_EQ(old->fire_download_starting(in_folder(L"tool.exe"))->cancel, FALSE);
}

}  // namespace
}  // namespace brenwick::shell::webview2
