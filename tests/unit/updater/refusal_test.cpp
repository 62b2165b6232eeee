// A check the host refuses (a policy turned updates off, an administrator
// updates this installation) answers "no update" without asking the
// service, and says why in the host's log; an offered one still asks.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <mutex>

#include "tests/unit/updater/network_fixture.h"
#include "updater/facility.h"

namespace brenwick::updater {
namespace {

using json = nlohmann::json;

class refused_check : public test::network_test {
protected:
    void SetUp() override {
        network_test::SetUp();
        // A newer version is there: only a refusal can make the answer null.
        const json manifest = {{"version", "1.0.2"},
                               {"url", server().url("/installer.exe")},
                               {"signature", "c2lnbmF0dXJl"}};
        server().on("/update.json", [body = manifest.dump()](const auto&, httplib::Response& r) {
            serve_json(r, body);
        });
    }

    bridge::result check(std::optional<std::string> refusal) {
        auto c = config({server().url("/update.json")});
        c.refusal = [this, refusal] {
            ++m_asked;
            return refusal;
        };
        c.log = [this](std::string_view line) {
            std::lock_guard guard(m_lock);
            m_logged.emplace_back(line);
        };
        const auto hooks = make_updater_hooks(std::move(c));
        std::promise<bridge::result> answer;
        hooks.check(nullptr, [&](bridge::result r) { answer.set_value(std::move(r)); });
        return answer.get_future().get();
    }

    std::size_t manifest_requests() {
        const auto seen = server().requests();
        return static_cast<std::size_t>(std::count_if(
            seen.begin(), seen.end(), [](const auto& r) { return r.path == "/update.json"; }));
    }

    std::mutex m_lock;
    std::vector<std::string> m_logged;
    int m_asked = 0;
};

struct refusal_case {
    const char* name;
    const char* reason;  // null: offered
};

class refused_check_cases : public refused_check,
                            public testing::WithParamInterface<refusal_case> {};

TEST_P(refused_check_cases, answers_null_without_a_request_and_logs_why) {
    const auto answer = check(std::string(GetParam().reason));
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_TRUE(answer->is_null()) << answer->dump();
    EXPECT_EQ(manifest_requests(), 0U);
    EXPECT_TRUE(server().requests().empty());
    EXPECT_EQ(m_asked, 1);
    EXPECT_EQ(m_logged, std::vector<std::string>{GetParam().reason});
}

INSTANTIATE_TEST_SUITE_P(
    refused_check, refused_check_cases,
    testing::Values(refusal_case{"by_policy",
                                 "업데이트가 정책으로 꺼져 있습니다 (DisableUpdates): "
                                 "HKLM\\SOFTWARE\\Policies\\Velmora\\Brenwick"},
                    refusal_case{"per_machine",
                                 "관리자가 설치한 브렌윅은 관리자가 업데이트합니다"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(refused_check, an_offered_check_asks_the_service_and_logs_nothing) {
    const auto answer = check(std::nullopt);
    ASSERT_TRUE(answer) << answer.error();
    ASSERT_TRUE(answer->is_object()) << answer->dump();
    EXPECT_EQ((*answer)["version"], "1.0.2");
    EXPECT_EQ(manifest_requests(), 1U);
    EXPECT_TRUE(m_logged.empty());
}

}  // namespace
}  // namespace brenwick::updater
