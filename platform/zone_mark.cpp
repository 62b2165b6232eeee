#include "platform/zone_mark.h"

#include "platform/file_names.h"

namespace brenwick::platform {

std::string internet_zone_text(std::string_view host_address) {
    std::string text = "[ZoneTransfer]\r\nZoneId=3\r\n";
    const std::string address = without_hidden_characters(host_address);
    if (!address.empty())
        text += "HostUrl=" + address + "\r\n";
    return text;
}

std::filesystem::path zone_identifier_stream(const std::filesystem::path& file) {
    auto stream = file;
    stream += ":Zone.Identifier";
    return stream;
}

}  // namespace brenwick::platform
