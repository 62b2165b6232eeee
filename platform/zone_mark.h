// The mark a browser gives a file it saved from the web: on Windows the
// Internet zone, in the file's "Zone.Identifier" stream, so that opening it
// goes through SmartScreen and Office's protected view as any download.
// Other platforms keep no such mark.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace brenwick::platform {

// The stream's text: "[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=<address>\r\n",
// the address without control and invisible formatting characters (a line
// break would add lines of its own); without the HostUrl line when the
// address is empty.
std::string internet_zone_text(std::string_view host_address);

// Where the mark of `file` is kept: the file's path + ":Zone.Identifier".
std::filesystem::path zone_identifier_stream(const std::filesystem::path& file);

// Marks the existing `file` as come from `host_address` on the Internet
// (replacing an earlier mark). Fails with the system's text when the stream
// cannot be written (a file system without streams: FAT, a network share);
// nothing on platforms without the mark.
std::expected<void, std::string> mark_from_internet(const std::filesystem::path& file,
                                                    std::string_view host_address);

}  // namespace brenwick::platform
