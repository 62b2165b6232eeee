#include "updater/zip_extract.h"

#include <zip.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "common/os_error.h"
#include "platform/utf8_path.h"

namespace brenwick::updater {
namespace {

struct zip_archive_deleter {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct zip_file_deleter {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using zip_archive_ptr = std::unique_ptr<zip_t, zip_archive_deleter>;
using zip_file_ptr = std::unique_ptr<zip_file_t, zip_file_deleter>;

constexpr std::uint32_t k_unix_type_mask = 0170000;
constexpr std::uint32_t k_unix_symlink = 0120000;

struct planned_entry {
    zip_uint64_t index = 0;
    std::filesystem::path relative;
    bool directory = false;
};

// The entry's path below the folder, or nothing when its name could reach
// outside: absolute names, drive or stream colons, ".." anywhere.
std::optional<std::filesystem::path> safe_relative_path(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.front() == '\\' ||
        name.find(':') != name.npos) {
        return std::nullopt;
    }
    std::filesystem::path out;
    std::size_t start = 0;
    while (start <= name.size()) {
        const auto end = name.find_first_of("/\\", start);
        const std::string_view part =
            name.substr(start, end == name.npos ? name.npos : end - start);
        if (part == "..") {
            return std::nullopt;
        }
        if (!part.empty() && part != ".") {
            // Entry names are UTF-8; a plain string would be read through
            // the ANSI code page on Windows.
            out /= platform::path_from_utf8(part);
        }
        if (end == name.npos) {
            break;
        }
        start = end + 1;
    }
    if (out.empty()) {
        return std::nullopt;
    }
    return out;
}

bool is_symlink_entry(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) {
        return false;
    }
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & k_unix_type_mask) == k_unix_symlink;
}

// Checks every entry first, so a refused archive leaves nothing behind.
std::expected<std::vector<planned_entry>, std::string> plan_entries(zip_t* archive) {
    std::vector<planned_entry> plan;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        const char* raw = zip_get_name(archive, i, ZIP_FL_ENC_GUESS);
        const std::string_view name = raw ? raw : "";
        auto relative = safe_relative_path(name);
        if (!relative) {
            return std::unexpected("the update archive holds an entry outside its folder: \"" +
                                   std::string(name) + "\"");
        }
        if (is_symlink_entry(archive, i)) {
            return std::unexpected("the update archive holds a symbolic link: \"" +
                                   std::string(name) + "\"");
        }
        plan.push_back({i, std::move(*relative), name.ends_with('/') || name.ends_with('\\')});
    }
    return plan;
}

std::expected<void, std::string> write_entry(zip_t* archive, const planned_entry& entry,
                                             const std::filesystem::path& target) {
    zip_file_ptr file(zip_fopen_index(archive, entry.index, 0));
    if (!file) {
        return std::unexpected("could not read the update archive: " +
                               std::string(zip_strerror(archive)));
    }
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) {
        // The C runtime reports through errno, which on Windows is not the
        // system's last error.
        return std::unexpected("could not write \"" + platform::utf8_from_path(target) + "\": " +
                               os_error_text(std::error_code(errno, std::generic_category())));
    }
    std::array<char, 64 * 1024> buffer{};
    zip_int64_t read = 0;
    while ((read = zip_fread(file.get(), buffer.data(), buffer.size())) > 0) {
        out.write(buffer.data(), static_cast<std::streamsize>(read));
    }
    if (read < 0) {
        return std::unexpected("could not read the update archive: " +
                               std::string(zip_file_strerror(file.get())));
    }
    if (!out.flush()) {
        return std::unexpected("could not write \"" + platform::utf8_from_path(target) + "\"");
    }
    return {};
}

std::expected<zip_archive_ptr, std::string> open_archive(std::span<const std::uint8_t> bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        return std::unexpected("could not read the update archive: " + text);
    }
    zip_archive_ptr archive(zip_open_from_source(source, ZIP_RDONLY, &error));
    if (!archive) {
        zip_source_free(source);  // still ours when opening failed
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        return std::unexpected("could not read the update archive: " + text);
    }
    zip_error_fini(&error);
    return archive;
}

}  // namespace

std::expected<std::vector<zip_plan_entry>, std::string> plan_zip(
    std::span<const std::uint8_t> bytes) {
    auto archive = open_archive(bytes);
    if (!archive) {
        return std::unexpected(archive.error());
    }
    auto plan = plan_entries(archive->get());
    if (!plan) {
        return std::unexpected(plan.error());
    }
    std::vector<zip_plan_entry> out;
    out.reserve(plan->size());
    for (auto& entry : *plan) {
        out.push_back({std::move(entry.relative), entry.directory});
    }
    return out;
}

std::expected<void, std::string> extract_zip(std::span<const std::uint8_t> bytes,
                                             const std::filesystem::path& folder) {
    auto opened = open_archive(bytes);
    if (!opened) {
        return std::unexpected(opened.error());
    }
    zip_archive_ptr archive = std::move(*opened);
    auto plan = plan_entries(archive.get());
    if (!plan) {
        return std::unexpected(plan.error());
    }
    for (const auto& entry : *plan) {
        const std::filesystem::path target = folder / entry.relative;
        std::error_code ec;
        std::filesystem::create_directories(entry.directory ? target : target.parent_path(), ec);
        if (ec) {
            return std::unexpected("could not create \"" + platform::utf8_from_path(target) +
                                   "\": " + os_error_text(ec));
        }
        if (entry.directory) {
            continue;
        }
        if (auto written = write_entry(archive.get(), entry, target); !written) {
            return written;
        }
    }
    return {};
}

}  // namespace brenwick::updater
