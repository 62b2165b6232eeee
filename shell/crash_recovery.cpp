#include "shell/crash_recovery.h"

namespace brenwick::shell {

recovery crash_recovery::decide(std::string_view label, process_failure failure,
                                clock::time_point now) {
    recovery wanted = recovery::nothing;
    switch (failure) {
        case process_failure::renderer_exited:
            wanted = recovery::reload;
            break;
        // A busy page is no crash: reloading it would lose the user's work.
        case process_failure::renderer_unresponsive:
            return recovery::nothing;
        case process_failure::browser_exited:
            wanted = recovery::recreate;
            break;
        case process_failure::frame_renderer_exited:
        case process_failure::gpu_exited:
        case process_failure::other_exited:
            return recovery::nothing;
    }
    auto known = m_history.find(label);
    if (known == m_history.end()) {
        m_history.emplace(std::string(label), history{now, false});
        return wanted;
    }
    history& past = known->second;
    if (now - past.last < m_window) {
        if (past.gave_up)
            return recovery::nothing;
        past = {now, true};
        return recovery::give_up;
    }
    past = {now, false};
    return wanted;
}

std::string crash_message() {
    return "화면을 표시하는 과정이 연달아 중단되어 다시 불러오지 않았습니다.\n\n"
           "브렌윅을 닫은 뒤 다시 실행해 주세요.";
}

hang_answer hang_watch::report(std::string_view label, clock::time_point now) {
    auto known = m_hangs.find(label);
    if (known == m_hangs.end() || now - known->second.last > m_gap) {
        // The reports had stopped: the page answered in between.
        m_hangs.insert_or_assign(std::string(label), hang{now, now, false});
        return hang_answer::wait;
    }
    hang& current = known->second;
    current.last = now;
    if (current.asked || now - current.start < m_patience)
        return hang_answer::nothing;
    current.asked = true;
    return hang_answer::ask;
}

bool hang_watch::asked(std::string_view label) const {
    const auto known = m_hangs.find(label);
    return known != m_hangs.end() && known->second.asked;
}

void hang_watch::end(std::string_view label) {
    if (const auto known = m_hangs.find(label); known != m_hangs.end())
        m_hangs.erase(known);
}

bool gpu_exit_watch::exited(clock::time_point now) {
    m_recent.push_back(now);
    while (now - m_recent.front() > m_window) m_recent.pop_front();
    if (static_cast<int>(m_recent.size()) < m_exits)
        return false;
    m_recent.clear();
    return true;
}

std::string hang_question() {
    return "화면이 응답하지 않습니다. 도구가 많은 작업을 하고 있으면 잠시 걸릴 수 있습니다.\n\n"
           "계속 기다리시겠습니까?\n"
           "[예] 기다리기   [아니요] 다시 불러오기 (작업 중인 내용은 사라집니다)";
}

}  // namespace brenwick::shell
