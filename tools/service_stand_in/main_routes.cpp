#include "common/text.h"
#include "login.h"
#include "routes.h"

namespace brenwick::service {
namespace {

void send_html(httplib::Response& res, int status, const std::string& page) {
    res.status = status;
    res.set_content(page, "text/html; charset=utf-8");
}

void show_login(const httplib::Request& req, httplib::Response& res) {
    std::string app_url = req.get_param_value("appUrl");
    if (!is_allowed_app_url(app_url)) {
        send_html(res, 400,
                  message_page_html("로그인할 수 없습니다",
                                    "돌아갈 주소(appUrl)는 quillo:// 링크여야 합니다."));
        return;
    }
    send_html(res, 200, login_page_html(app_url));
}

void complete_login(const httplib::Request& req, httplib::Response& res) {
    auto address = login_return_address(req.get_param_value("appUrl"), req.get_param_value("memNo"),
                                        req.get_param_value("memName"));
    if (!address) {
        send_html(res, 400, message_page_html("로그인할 수 없습니다", address.error()));
        return;
    }
    // The redirect hands the link to the desktop's scheme handler; the page
    // body is for browsers that ask before following it.
    res.set_redirect(*address, 302);
    std::string page = message_page_html("로그인되었습니다", "브렌윅으로 돌아갑니다.");
    page.insert(page.rfind("</div>"), "<p><a id=\"returnLink\" href=\"" + html_escaped(*address) +
                                          "\">브렌윅 열기</a></p>");
    res.set_content(page, "text/html; charset=utf-8");
}

}  // namespace

void add_main_routes(httplib::Server& server, const route_context&) {
    server.Get("/", [](const httplib::Request&, httplib::Response& res) {
        send_html(res, 200,
                  message_page_html("벨모라", "브렌윅 스탠드인 서비스의 메인 사이트입니다."));
    });
    server.Get("/login", show_login);
    server.Get("/login/complete", complete_login);
}

}  // namespace brenwick::service
