#include "shell/crash_recovery.h"

namespace brenwick::shell {

recovery crash_recovery::decide(std::string_view label, process_failure failure,
                                clock::time_point now) {
    recovery wanted = recovery::nothing;
    switch (failure) {
        case process_failure::renderer_exited:
        case process_failure::renderer_unresponsive:
            wanted = recovery::reload;
            break;
        case process_failure::browser_exited:
            wanted = recovery::recreate;
            break;
        case process_failure::frame_renderer_exited:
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

}  // namespace brenwick::shell
