/*
 * Lets libzip write an archive into a growable memory source, then reads that source back into a
 * vector. Entries are only registered at first; their bytes are read and compressed when the
 * archive is closed.
 */
#include "tests/unit/updater/support/zip_builder.h"

#include <zip.h>

#include <stdexcept>

namespace brenwick::test {

std::vector<std::uint8_t> build_zip(const std::vector<zip_entry>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) {
        throw std::runtime_error("zip_open_from_source failed");
    }
    // Closing the archive releases its reference to the source; this extra one keeps the finished
    // bytes readable until zip_source_free below.
    zip_source_keep(buffer);
    for (const auto& entry : entries) {
        // The final 0 means libzip does not own the data, so `entries` must stay unchanged until
        // zip_close.
        zip_source_t* data =
            zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            throw std::runtime_error("zip_file_add failed for " + entry.name);
        }
        // For Unix entries the file mode sits in the upper 16 bits of the attributes: 0120000
        // marks a symbolic link and 0777 is its permissions.
        if (entry.symlink) {
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0,
                                             ZIP_OPSYS_UNIX, (0120777u) << 16);
        }
    }
    if (zip_close(archive) != 0) {
        throw std::runtime_error("zip_close failed");
    }
    zip_source_open(buffer);
    zip_source_seek(buffer, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(buffer);
    zip_source_seek(buffer, 0, SEEK_SET);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(size));
    zip_source_read(buffer, out.data(), static_cast<zip_uint64_t>(size));
    zip_source_close(buffer);
    zip_source_free(buffer);
    return out;
}

}  // namespace brenwick::test
