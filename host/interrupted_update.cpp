#include "host/interrupted_update.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "common/os_error.h"
#include "host/log.h"
#include "platform/utf8_path.h"

namespace brenwick {
namespace {

namespace fs = std::filesystem;

// What the installer recorded in the state file. It writes the file whole
// (a new file, flushed, renamed over the old one), so anything but its two
// words means the file was damaged some other way.
struct recorded_state {
    enum class kind { none, swap, rollback, unreadable } what = kind::none;
    std::string why;  // for unreadable: what was found
};

recorded_state unreadable(std::string why) {
    return {recorded_state::kind::unreadable, std::move(why)};
}

recorded_state read_state(const fs::path& file) {
    std::error_code ec;
    const auto status = fs::status(file, ec);
    if (status.type() == fs::file_type::not_found)
        return {};
    if (ec || status.type() != fs::file_type::regular)
        return unreadable("not a readable file");
    std::ifstream in(file, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.is_open() || in.bad())
        return unreadable("cannot be read");
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    if (text == "swap")
        return {recorded_state::kind::swap, {}};
    if (text == "rollback")
        return {recorded_state::kind::rollback, {}};
    if (text.empty())
        return unreadable("empty");
    return unreadable("holds " + quoted_path(text.substr(0, 16)));
}

class mover {
public:
    explicit mover(update_repair& report) : m_report(report) {}

    // Moves `from` to `to` when `from` is there; false when that failed.
    bool move(const fs::path& from, const fs::path& to) {
        std::error_code ec;
        if (!fs::exists(from, ec))
            return true;
        fs::rename(from, to, ec);
        if (ec) {
            fail("cannot move " + platform::utf8_from_path(from) + ": " + os_error_text(ec));
            return false;
        }
        return true;
    }

    void fail(std::string why) { m_report.failures.push_back(std::move(why)); }

private:
    update_repair& m_report;
};

}  // namespace

update_repair repair_interrupted_update(const fs::path& install_folder,
                                        const fs::path& program_file_name) {
    update_repair report;
    const fs::path update = install_folder / ".update";
    std::error_code ec;
    if (!fs::is_directory(update, ec))
        return report;
    const fs::path incoming = update / "new";
    const fs::path displaced = update / "old";
    const recorded_state state = read_state(update / "state");
    mover files(report);
    // Each file of `from` takes its place, the one in its place (if it was
    // not set aside already) going to `aside`, never over a file that could
    // not be set aside.
    const auto carry = [&](const fs::path& from, const fs::path& aside) {
        fs::create_directories(aside, ec);
        for (const auto& entry : fs::directory_iterator(from, ec)) {
            const fs::path name = entry.path().filename();
            const fs::path target = install_folder / name;
            if (fs::exists(target, ec) && !fs::exists(aside / name, ec) &&
                !files.move(target, aside / name)) {
                continue;
            }
            if (files.move(entry.path(), target) && name == program_file_name)
                report.program_replaced = true;
        }
    };
    using kind = recorded_state::kind;
    if (state.what == kind::swap) {
        // Forward, as the installer does: the new files in, the old aside.
        carry(incoming, displaced);
        report.done = update_repair::outcome::finished;
    } else if (state.what == kind::rollback) {
        // Back: the old files in again, the new ones back where they came from.
        carry(displaced, incoming);
        report.done = update_repair::outcome::undone;
    } else if (state.what == kind::none) {
        // Never recorded (the new files were not complete, nothing was set
        // aside), or removed first once an update was done and the rest of
        // the folder could not go.
        report.done = update_repair::outcome::cleared;
    } else {
        // The set-aside files may be the only copy of the old ones: neither
        // way is known to be right, so both folders stay as they are.
        report.done = update_repair::outcome::kept;
        files.fail("update state " + platform::utf8_from_path(update / "state") + " " + state.why);
    }
    if (!report.failures.empty())
        return report;  // kept for the next start
    // Done: without its state the folder is only removed, now or later.
    fs::remove(update / "state", ec);
    fs::remove_all(update, ec);
    if (ec)
        report.left_behind =
            "cannot remove " + platform::utf8_from_path(update) + ": " + os_error_text(ec);
    return report;
}

}  // namespace brenwick
