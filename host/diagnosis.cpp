#include "host/diagnosis.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <span>
#include <system_error>

#include "common/build_identity.h"
#include "host/diagnosis_installation.h"
#include "host/diagnosis_proxy.h"
#include "host/log.h"
#include "host/log_file.h"
#include "platform/files.h"
#include "platform/scheme_registration.h"
#include "platform/shell_open.h"
#include "platform/standard_output.h"
#include "platform/system_info.h"
#include "platform/utf8_path.h"
#include "shell/shell.h"
#include "updater/loader.h"

namespace brenwick {
namespace {

constexpr std::size_t k_kept_reports = 5;

class report_writer {
public:
    void heading(std::string_view text) {
        if (!m_text.empty())
            m_text += '\n';
        m_text += "# ";
        m_text += text;
        m_text += '\n';
    }

    // One "key: value" line; line breaks in the value would start a line
    // of their own, so they are shown as spaces.
    void line(std::string_view key, std::string_view value) {
        m_text += key;
        m_text += ": ";
        for (const char c : value) m_text += (c == '\n' || c == '\r') ? ' ' : c;
        m_text += '\n';
    }

    const std::string& text() const { return m_text; }

private:
    std::string m_text;
};

std::string milliseconds(std::chrono::milliseconds ms) {
    return std::to_string(ms.count()) + " ms";
}

std::string free_space_text(const std::filesystem::path& folder) {
    // The folder may not exist yet: its nearest existing parent's drive.
    std::filesystem::path probe = folder;
    std::error_code ec;
    while (!probe.empty() && !std::filesystem::exists(probe, ec) && probe.has_parent_path() &&
           probe.parent_path() != probe) {
        probe = probe.parent_path();
    }
    const auto space = std::filesystem::space(probe, ec);
    if (ec)
        return "unknown (" + ec.message() + ")";
    char text[64];
    std::snprintf(text, sizeof text, "%.1f GiB",
                  static_cast<double>(space.available) / (1024.0 * 1024.0 * 1024.0));
    return text;
}

// A step's line: its time, or why the check stopped there.
std::string step_text(const std::optional<std::chrono::milliseconds>& at, bool reached_later,
                      const updater::connection_check& check) {
    if (at)
        return "ok, " + milliseconds(*at);
    if (reached_later)
        return "ok";
    return check.timed_out ? "no answer within " + milliseconds(check.took) : "failed";
}

void write_host(report_writer& out, const std::string& key,
                const updater::connection_check& check) {
    const std::string prefix = "host." + key + ".";
    const auto& r = check.report;
    out.line(prefix + "url", check.url);
    for (const auto& [name, value] : proxy_lines(prefix, r.proxy)) out.line(name, value);
    const bool answered = check.status != 0;
    if (r.attempted) {
        out.line(prefix + "resolve",
                 step_text(r.resolved, r.connected.has_value() || answered, check));
    }
    if (r.resolved || r.connected || answered)
        out.line(prefix + "connect",
                 step_text(r.connected, r.secured.has_value() || answered, check));
    if (!r.address.empty())
        out.line(prefix + "address", r.address);
    if (r.connected || answered)
        out.line(prefix + "tls", step_text(r.secured, answered, check));
    if (!r.certificate_issuer.empty())
        out.line(prefix + "tls_issuer", r.certificate_issuer);
    if (!r.certificate_expiry.empty())
        out.line(prefix + "tls_expiry", r.certificate_expiry);
    if (answered) {
        out.line(prefix + "http",
                 check.reason + (r.answered ? ", " + milliseconds(*r.answered) : std::string()));
    }
    if (check.failure.empty()) {
        out.line(prefix + "result", "ok, " + milliseconds(check.took));
    } else if (check.timed_out) {
        out.line(prefix + "result",
                 "no answer within " + milliseconds(check.took) + ": " + check.failure);
    } else {
        out.line(prefix + "result",
                 "failed after " + milliseconds(check.took) + ": " + check.failure);
    }
}

std::string report_file_name() {
    const std::time_t now = std::time(nullptr);
    // The local time, as the report's own time line shows it.
    const std::string stamp = local_time_text(std::chrono::system_clock::from_time_t(now));
    std::string name = "diagnosis-";
    for (const char c : stamp.substr(0, 19)) {
        if (c >= '0' && c <= '9')
            name += c;
        else if (c == 'T')
            name += '-';
    }
    return name + ".txt";
}

}  // namespace

std::string diagnosis_report(const diagnosis_settings& settings) {
    report_writer out;
    out.heading("브렌윅 진단 보고서 (diagnostic report)");
    out.line("report.time", local_time_text(std::chrono::system_clock::now()));

    out.heading("프로그램 (program)");
    out.line("program.name", settings.product_name);
    out.line("program.version", settings.version);
    out.line("program.build", build_identity());
    if (const auto path = platform::current_program_path())
        out.line("program.path", *path);

    out.heading("설치 (installation)");
    for (const auto& [key, value] : installation_lines(settings)) out.line(key, value);

    out.heading("운영 체제 (operating system)");
    out.line("os", platform::operating_system_description());

    out.heading("웹뷰 런타임 (webview runtime)");
    if (auto runtime = shell::describe_webview_runtime())
        out.line("webview.runtime", *runtime);
    else
        out.line("webview.runtime", "unavailable: " + runtime.error().text);

    out.heading("사용자 데이터 (user data)");
    out.line("data.folder", platform::utf8_from_path(settings.data_folder));
    out.line("data.free", free_space_text(settings.data_folder));
    out.line("logs.folder", platform::utf8_from_path(settings.logs_folder));

    std::vector<std::string> urls;
    for (const auto& host : settings.hosts) urls.push_back(host.second);
    auto connections =
        updater::diagnose_connections(urls, settings.extra_ca_file, settings.host_limit);

    out.heading("프록시 (proxy)");
    out.line("proxy", connections ? connections->proxy : "unknown: " + connections.error().text);

    out.heading("서비스 연결 (service hosts)");
    for (std::size_t i = 0; i < settings.hosts.size(); ++i) {
        if (connections) {
            write_host(out, settings.hosts[i].first, connections->checks[i]);
        } else {
            out.line("host." + settings.hosts[i].first + ".url", settings.hosts[i].second);
            out.line("host." + settings.hosts[i].first + ".result",
                     "not checked: " + connections.error().text);
        }
    }

    out.heading("URL 스킴 등록 (link registration)");
    for (const auto& scheme : settings.schemes) {
        auto handler = platform::find_url_scheme_handler(scheme);
        out.line("scheme." + scheme, handler ? *handler : "not registered: " + handler.error());
    }
    return out.text();
}

int run_diagnosis(const diagnosis_settings& settings, bool open) {
    const std::string report = diagnosis_report(settings);
    (void)platform::write_standard_output(report);
    // A folder that cannot be made shows as the file's failure below.
    (void)prepare_log_folder(settings.logs_folder);
    // Room for this one beside the newest of the others.
    platform::keep_newest_files(settings.logs_folder, "diagnosis-", ".txt", k_kept_reports - 1);
    const std::filesystem::path file = settings.logs_folder / report_file_name();
    auto written = platform::write_file(
        file, std::span(reinterpret_cast<const std::uint8_t*>(report.data()), report.size()));
    if (!written) {
        (void)platform::write_standard_output("report.file: not written: " + written.error() +
                                              "\n");
        return 1;
    }
    (void)platform::write_standard_output("report.file: " + platform::utf8_from_path(file) + "\n");
    if (open) {
        if (auto opened = platform::open_document(file); !opened)
            (void)platform::write_standard_output("report.open: failed: " + opened.error() + "\n");
    }
    return 0;
}

}  // namespace brenwick
