#include "documents.h"

#include <cstdio>
#include <ctime>

namespace brenwick::service {
namespace {

using namespace std::chrono;

struct sample_tool {
    const char* id;
    const char* name;
    const char* description;
    const char* category;
    const char* path;      // under the content origin
    const char* icon_url;  // "" = none; "/..." = path; "@..." = absolute under the origin
    const char* icon;      // same rule, or an emoji
};

// Icons are written three ways on purpose: absolute, "/"-rooted and emoji, in
// both `iconUrl` and `icon`, because the launcher resolves each differently.
constexpr sample_tool k_tools[] = {
    {"photo-print", "사진 인쇄", "사진을 꾸며 바로 인쇄해요", "사진", "/tools/photo/",
     "@/static/icons/camera.png", "📷"},
    {"photo-split", "사진 쪼개기", "큰 사진을 여러 장으로 나눠요", "사진",
     "/tools/photo/?layout=split", "", "✂️"},
    {"photo-frame", "사진 액자", "반 친구들 사진에 액자를 씌워요", "사진",
     "/tools/sample/?tool=frame", "/static/icons/frame.svg", ""},
    {"garland", "가랜드 만들기", "교실을 꾸밀 가랜드를 만들어요", "꾸미기",
     "/tools/sample/?tool=garland", "/static/icons/garland.svg", ""},
    {"sticker", "스티커 꾸미기", "칭찬 스티커판을 만들어요", "꾸미기",
     "/tools/sample/?tool=sticker", "", "⭐"},
    {"board", "환경판 꾸미기", "<b>굵게</b> & \"따옴표\" 그대로 보여요", "꾸미기",
     "/tools/sample/?tool=board#top", "", "🌈"},
    {"calligraphy", "캘리그래피", "예쁜 손글씨 문구를 만들어요", "글씨",
     "/tools/sample/?tool=calligraphy", "", "/static/icons/brush.png"},
    {"nametag", "이름표 만들기", "아이들 이름표를 한 번에", "글씨", "/tools/sample/?tool=nametag",
     "", "🏷️"},
    {"dictation", "받아쓰기 카드", "", "글씨", "/tools/sample/?tool=dictation", "", ""},
    {"bingo", "빙고 놀이", "주제별 빙고판을 만들어요", "놀이", "/tools/sample/?tool=bingo", "",
     "@/static/icons/bingo.svg"},
    {"dice", "주사위 놀이", "숫자·그림 주사위", "놀이", "/tools/sample/?tool=dice", "", "🎲"},
    {"coloring", "색칠 놀이", "색칠 도안을 인쇄해요", "놀이", "/tools/sample/?tool=coloring", "",
     "🖍️"},
    {"hostcheck", "연결 확인", "앱 연결 상태를 확인해요", "점검", "/tools/hostcheck/", "", "🔌"},
};

std::string resolve(const std::string& origin, const char* value) {
    std::string text = value;
    return text.starts_with('@') ? origin + text.substr(1) : text;
}

}  // namespace

nlohmann::json catalogue_document(const std::string& content_origin) {
    nlohmann::json tools = nlohmann::json::array();
    for (const auto& tool : k_tools) {
        nlohmann::json entry = {{"id", tool.id},
                                {"name", tool.name},
                                {"category", tool.category},
                                {"url", content_origin + tool.path}};
        if (*tool.description != '\0') {
            entry["description"] = tool.description;
        }
        if (*tool.icon_url != '\0') {
            entry["iconUrl"] = resolve(content_origin, tool.icon_url);
        }
        if (*tool.icon != '\0') {
            entry["icon"] = resolve(content_origin, tool.icon);
        }
        tools.push_back(std::move(entry));
    }
    return {{"categories", {"사진", "꾸미기", "글씨", "놀이"}}, {"tools", std::move(tools)}};
}

nlohmann::json notice_document(const std::string& content_origin, system_clock::time_point now) {
    return {
        {"id", 7},
        {"show", true},
        {"title", "브렌윅 체험판 안내"},
        {"message",
         "이 공지는 로컬 스탠드인 서비스가 보냅니다.\n줄바꿈과   여러 칸 띄어쓰기도\n그대로 "
         "보여요."},
        {"startDate", rfc3339_utc(now - days{1})},
        {"endDate", rfc3339_utc(now + days{30})},
        {"image", "/static/notice/banner.svg"},
        {"url", content_origin + "/notice/"},
    };
}

sys_days schedule_monday(year_month_day today) {
    sys_days day{today};
    weekday wd{day};
    // The launcher steps back to Monday; Sunday counts as the end of the week.
    unsigned back = wd == Sunday ? 6U : wd.c_encoding() - 1U;
    return day - days{back};
}

std::string date_text(year_month_day date) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return buffer;
}

std::string rfc3339_utc(system_clock::time_point when) {
    std::time_t t = system_clock::to_time_t(when);
    std::tm parts{};
    gmtime_r(&t, &parts);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return buffer;
}

nlohmann::json events_document(year_month_day today) {
    struct sample_event {
        int offset;  // days from Monday of the shown week
        const char* time;
        const char* title;
    };
    static constexpr sample_event k_events[] = {
        {-3, "10:00", "지난주 금요일 행사"},
        {0, "09:30", "주간 계획 회의"},
        {2, "10:00", "현장학습 안내문 보내기"},
        {2, "13:00", "생일잔치 준비"},
        {2, "15:30", "학부모 상담"},
        {4, "11:00", "미술 활동 사진 인쇄"},
        {4, "14:00", "주간 놀이 기록"},
        {7, "09:00", "다음 주 월요일 행사"},
    };
    sys_days monday = schedule_monday(today);
    nlohmann::json events = nlohmann::json::array();
    int id = 1;
    for (const auto& event : k_events) {
        events.push_back({{"id", id++},
                          {"date", date_text(year_month_day{monday + days{event.offset}})},
                          {"time", event.time},
                          {"title", event.title}});
    }
    return {{"events", std::move(events)}};
}

nlohmann::json update_manifest(const update_offer& offer) {
    nlohmann::json manifest = {
        {"version", offer.version},
        {"notes", "브렌윅 " + offer.version + " (스탠드인 서비스의 시험용 업데이트)"},
        {"pub_date", rfc3339_utc(offer.pub_date)},
    };
    nlohmann::json target = {{"url", offer.url}, {"signature", offer.signature}};
    if (offer.layout == manifest_layout::platforms) {
        manifest["platforms"] = {{"windows-x86_64", std::move(target)}};
    } else {
        manifest.update(target);
    }
    return manifest;
}

}  // namespace brenwick::service
