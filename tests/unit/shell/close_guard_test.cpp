#include "shell/close_guard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brenwick::shell {
namespace {

// One step of a close attempt and what the guard answers to it: "close",
// "ask" or "nothing" to a close, "stay", "close" or "cancel" to an answer,
// "closes" or "-" to a download's end, "-" to a start.
struct step {
    const char* event;  // start, whole, failed, close, wait, anyway
    const char* answer;
};

std::string apply(close_guard& guard, const std::string& event) {
    if (event == "start") {
        guard.download_started();
        return "-";
    }
    if (event == "whole" || event == "failed")
        return guard.download_ended(event == "whole") ? "closes" : "-";
    if (event == "close") {
        switch (guard.close_requested()) {
            case close_verdict::close:
                return "close";
            case close_verdict::ask:
                return "ask";
            case close_verdict::nothing:
                return "nothing";
        }
    }
    switch (guard.answered(event == "wait")) {
        case close_outcome::stay:
            return "stay";
        case close_outcome::close:
            return "close";
        case close_outcome::cancel_and_close:
            return "cancel";
    }
    return "?";
}

TEST(close_guard, asks_once_per_close_while_a_download_runs_and_carries_out_the_answer) {
    struct close_case {
        const char* name;
        std::vector<step> steps;
    };
    const close_case cases[] = {
        {"nothing runs: the window closes", {{"close", "close"}}},
        {"a finished download does not hold the window",
         {{"start", "-"}, {"whole", "-"}, {"close", "close"}}},
        {"one runs and she closes anyway: it is cancelled",
         {{"start", "-"}, {"close", "ask"}, {"anyway", "cancel"}}},
        {"a second close while asked does nothing more",
         {{"start", "-"}, {"close", "ask"}, {"close", "nothing"}, {"anyway", "cancel"}}},
        {"she waits: the window closes once the last one is whole",
         {{"start", "-"},
          {"start", "-"},
          {"close", "ask"},
          {"wait", "stay"},
          {"whole", "-"},
          {"whole", "closes"}}},
        {"she waits and one fails: the window stays to show it",
         {{"start", "-"},
          {"start", "-"},
          {"close", "ask"},
          {"wait", "stay"},
          {"failed", "-"},
          {"whole", "-"},
          {"close", "close"}}},
        {"it ends while asked: either answer closes without cancelling",
         {{"start", "-"}, {"close", "ask"}, {"whole", "-"}, {"wait", "close"}}},
        {"it fails while asked: closing anyway has nothing to cancel",
         {{"start", "-"}, {"close", "ask"}, {"failed", "-"}, {"anyway", "close"}}},
        {"closed again after choosing to wait: asked again",
         {{"start", "-"},
          {"close", "ask"},
          {"wait", "stay"},
          {"close", "ask"},
          {"anyway", "cancel"}}},
        {"an end reported twice never counts below nothing",
         {{"start", "-"}, {"failed", "-"}, {"failed", "-"}, {"start", "-"}, {"close", "ask"}}},
    };
    for (const close_case& test : cases) {
        SCOPED_TRACE(test.name);
        close_guard guard;
        for (const step& s : test.steps) EXPECT_EQ(apply(guard, s.event), s.answer) << s.event;
    }
}

TEST(close_guard, the_question_says_what_each_answer_does_and_counts_several_files) {
    const std::string one = close_question(1);
    EXPECT_EQ(one.rfind("파일을 내려받는 중입니다. 끝날 때까지 기다릴까요?", 0), 0u) << one;
    EXPECT_NE(one.find("예: "), std::string::npos);
    EXPECT_NE(one.find("아니요: 내려받기를 취소하고"), std::string::npos);
    EXPECT_EQ(close_question(3).rfind("파일 3개를 내려받는 중입니다.", 0), 0u);
}

}  // namespace
}  // namespace brenwick::shell
