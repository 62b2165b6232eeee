#include "login.h"

#include "common/text.h"

namespace brenwick::service {
namespace {

constexpr std::string_view k_scheme_prefix = "quillo://";

bool is_unreserved(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    return std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos;
}

constexpr std::string_view k_page_style = R"(<style>
body{font-family:sans-serif;background:linear-gradient(135deg,#667eea,#764ba2);min-height:100vh;
margin:0;display:flex;align-items:center;justify-content:center}
.box{background:#fff;border-radius:20px;padding:40px;width:90%;max-width:420px}
h1{color:#4c1d95;font-size:1.5rem;margin:0 0 20px}label{display:block;margin:12px 0 4px;color:#4b5563}
input{width:100%;box-sizing:border-box;padding:10px;border:1px solid #d1d5db;border-radius:8px;font-size:1rem}
button{margin-top:20px;width:100%;padding:14px;border:0;border-radius:10px;color:#fff;font-size:1rem;
font-weight:600;background:linear-gradient(135deg,#6366f1,#8b5cf6);cursor:pointer}
.note{color:#9ca3af;font-size:.8rem;margin-top:15px}
</style>)";

}  // namespace

bool is_allowed_app_url(std::string_view app_url) {
    if (!app_url.starts_with(k_scheme_prefix)) {
        return false;
    }
    for (char c : app_url) {
        auto byte = static_cast<unsigned char>(c);
        // Control characters would split the Location header; spaces and
        // backslashes have no business in a login link.
        if (byte <= 0x20 || byte == 0x7f || c == '\\') {
            return false;
        }
    }
    return true;
}

std::string encode_uri_component(std::string_view text) {
    static constexpr char k_hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (is_unreserved(byte)) {
            out += c;
        } else {
            out += '%';
            out += k_hex[byte >> 4];
            out += k_hex[byte & 0x0f];
        }
    }
    return out;
}

std::expected<std::string, std::string> login_return_address(std::string_view app_url,
                                                             std::string_view mem_no,
                                                             std::string_view mem_name) {
    if (!is_allowed_app_url(app_url)) {
        return std::unexpected("appUrl must be a quillo:// link");
    }
    if (mem_no.empty()) {
        return std::unexpected("member number is empty");
    }
    std::string address(app_url);
    address += app_url.find('?') == std::string_view::npos ? '?' : '&';
    address += "memNo=" + encode_uri_component(mem_no);
    address += "&memName=" + encode_uri_component(mem_name);
    return address;
}

std::string login_page_html(std::string_view app_url) {
    std::string page =
        "<!DOCTYPE html><html lang=\"ko\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">"
        "<title>벨모라 로그인</title>";
    page += k_page_style;
    page +=
        "</head><body><form class=\"box\" method=\"get\" action=\"/login/complete\">"
        "<h1>🔐 벨모라 로그인</h1>"
        "<input type=\"hidden\" name=\"appUrl\" value=\"";
    page += html_escaped(app_url);
    page +=
        "\"><label for=\"memNo\">회원 번호</label>"
        "<input id=\"memNo\" name=\"memNo\" required inputmode=\"numeric\" value=\"1001\">"
        "<label for=\"memName\">이름</label>"
        "<input id=\"memName\" name=\"memName\" value=\"김하늘\">"
        "<button type=\"submit\" id=\"loginSubmit\">로그인</button>"
        "<p class=\"note\">로컬 스탠드인 서비스: 비밀번호 없이 입력한 회원으로 돌아갑니다.</p>"
        "</form></body></html>";
    return page;
}

std::string message_page_html(std::string_view title, std::string_view message) {
    std::string page = "<!DOCTYPE html><html lang=\"ko\"><head><meta charset=\"utf-8\"><title>";
    page += html_escaped(title);
    page += "</title>";
    page += k_page_style;
    page += "</head><body><div class=\"box\"><h1>";
    page += html_escaped(title);
    page += "</h1><p id=\"message\">";
    page += html_escaped(message);
    page += "</p></div></body></html>";
    return page;
}

}  // namespace brenwick::service
