#include "host/late_updater.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace brenwick {
namespace {

// A module's hooks that note each call and answer it at once with the
// call's name.
struct recording_module {
    std::vector<std::string> calls;

    bridge::updater_hooks hooks() {
        bridge::updater_hooks made;
        made.check = [this](nlohmann::json options, bridge::responder respond) {
            calls.push_back("check " + options.dump());
            respond(nlohmann::json("checked"));
        };
        made.download_and_install = [this](std::uint64_t rid, bridge::update_event_sink sink,
                                           bridge::responder respond) {
            calls.push_back("install " + std::to_string(rid));
            sink({{"event", "Started"}});
            respond(nlohmann::json("installed"));
        };
        return made;
    }
};

// The answers a call got, in order.
struct answers {
    std::vector<bridge::result> got;
    bridge::responder responder() {
        return [this](bridge::result r) { got.push_back(std::move(r)); };
    }
};

TEST(late_updater, calls_made_before_the_module_is_ready_reach_it_in_order_once_it_is) {
    late_updater updates;
    const bridge::updater_hooks hooks = updates.hooks();
    recording_module module;
    answers answered;
    std::vector<nlohmann::json> events;

    hooks.check({{"timeout", 5}}, answered.responder());
    hooks.download_and_install(
        7, [&](nlohmann::json event) { events.push_back(std::move(event)); }, answered.responder());
    EXPECT_TRUE(answered.got.empty()) << "answered before the module was there";

    ASSERT_TRUE(updates.load([&] { return module.hooks(); }));
    EXPECT_EQ(module.calls, (std::vector<std::string>{R"(check {"timeout":5})", "install 7"}));
    ASSERT_EQ(answered.got.size(), 2u);
    EXPECT_EQ(answered.got[0].value(), "checked");
    EXPECT_EQ(answered.got[1].value(), "installed");
    EXPECT_EQ(events.size(), 1u) << "the download's events reach the page's sink";

    // After the load a call goes straight through, on the caller's thread.
    hooks.check(nlohmann::json::object(), answered.responder());
    EXPECT_EQ(module.calls.back(), "check {}");
    EXPECT_EQ(answered.got.back().value(), "checked");
}

TEST(late_updater, a_module_that_fails_to_load_answers_every_call_with_its_failure) {
    late_updater updates;
    const bridge::updater_hooks hooks = updates.hooks();
    answers answered;
    hooks.check(nlohmann::json::object(), answered.responder());

    const auto loaded =
        updates.load([]() -> std::expected<bridge::updater_hooks, platform::module_error> {
            return std::unexpected(
                platform::module_error{true, "cannot start the updater: other build"});
        });
    ASSERT_FALSE(loaded);
    EXPECT_TRUE(loaded.error().other_build);

    hooks.download_and_install(
        1, [](nlohmann::json) {}, answered.responder());
    ASSERT_EQ(answered.got.size(), 2u);
    for (const auto& answer : answered.got) {
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), "cannot start the updater: other build");
    }
}

TEST(late_updater, calls_from_many_threads_while_it_loads_are_each_answered_once) {
    bridge::updater_hooks hooks;
    std::promise<void> release;
    std::thread loading;
    std::atomic<int> answered{0};
    {
        late_updater updates;
        hooks = updates.hooks();
        // The load runs on its own thread, as the program's setup step does,
        // while the calls come from others.
        std::shared_future<void> go = release.get_future().share();
        loading = std::thread([updates, go]() mutable {
            go.wait();
            (void)updates.load([] {
                bridge::updater_hooks module;
                module.check = [](nlohmann::json, bridge::responder respond) {
                    respond(nlohmann::json(true));
                };
                module.download_and_install = [](std::uint64_t, bridge::update_event_sink,
                                                 bridge::responder respond) {
                    respond(nlohmann::json(true));
                };
                return module;
            });
        });
    }
    std::vector<std::thread> callers;
    for (int i = 0; i < 8; ++i) {
        callers.emplace_back([&hooks, &answered] {
            for (int j = 0; j < 50; ++j) {
                hooks.check(nlohmann::json::object(), [&answered](bridge::result r) {
                    if (r)
                        ++answered;
                });
            }
        });
    }
    release.set_value();
    for (auto& caller : callers) caller.join();
    loading.join();
    EXPECT_EQ(answered.load(), 8 * 50);
}

}  // namespace
}  // namespace brenwick
