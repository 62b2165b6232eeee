#include "host/services/command_args.h"

namespace brenwick::services {

std::string not_a_string_text(const nlohmann::json& value) {
    std::string found;
    switch (value.type()) {
        case nlohmann::json::value_t::null:
            found = "null";
            break;
        case nlohmann::json::value_t::boolean:
            found = value.get<bool>() ? "true" : "false";
            break;
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
        case nlohmann::json::value_t::number_float:
            // Written as JSON, so 2.0 stays "2.0" and the page sees its own value.
            found = "the number " + value.dump();
            break;
        case nlohmann::json::value_t::array:
            found = "an array";
            break;
        case nlohmann::json::value_t::object:
            found = "an object";
            break;
        // read_text_arg never gets here with a string, as it calls this for other types only.
        default:
            found = "a value of another kind";
            break;
    }
    return "expected a string, found " + found;
}

std::expected<std::string_view, std::string> read_text_arg(const nlohmann::json& args,
                                                           std::string_view command,
                                                           std::string_view key) {
    const std::string prefix =
        "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: ";
    const auto found = args.is_object() ? args.find(key) : args.end();
    if (!args.is_object() || found == args.end()) {
        return std::unexpected(prefix + "command " + std::string(command) +
                               " missing required key " + std::string(key));
    }
    if (!found->is_string()) {
        return std::unexpected(prefix + not_a_string_text(*found));
    }
    return std::string_view(found->get_ref<const std::string&>());
}

}  // namespace brenwick::services
