#include "shell/close_guard.h"

namespace brenwick::shell {

void close_guard::download_started() {
    ++m_running;
}

bool close_guard::download_ended(bool completed) {
    // A backend may hear of an end twice (a webview that closes drops its
    // downloads, whose late report comes after): never below zero.
    if (m_running > 0)
        --m_running;
    if (!m_waiting)
        return false;
    if (!completed) {
        // The failure is told in the window; closing it by itself now would
        // take the notice away before she has read it.
        m_waiting = false;
        return false;
    }
    if (m_running > 0)
        return false;
    m_waiting = false;
    return true;
}

close_verdict close_guard::close_requested() {
    if (m_asking)
        return close_verdict::nothing;
    if (m_running == 0)
        return close_verdict::close;
    // Asked again after she chose to wait: a new attempt, a new question.
    m_waiting = false;
    m_asking = true;
    return close_verdict::ask;
}

close_outcome close_guard::answered(bool wait) {
    m_asking = false;
    // Every download ended while the question was shown: nothing is left
    // to wait for or to cancel, and she did want to close.
    if (m_running == 0)
        return close_outcome::close;
    if (wait) {
        m_waiting = true;
        return close_outcome::stay;
    }
    return close_outcome::cancel_and_close;
}

std::string close_question(std::size_t running) {
    const std::string what = running > 1
                                 ? "파일 " + std::to_string(running) + "개를 내려받는 중입니다."
                                 : std::string("파일을 내려받는 중입니다.");
    return what +
           " 끝날 때까지 기다릴까요?\n\n"
           "예: 기다렸다가 내려받기가 끝나면 창을 닫습니다.\n"
           "아니요: 내려받기를 취소하고 지금 닫습니다.";
}

}  // namespace brenwick::shell
