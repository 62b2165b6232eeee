#include "host/services/command_args.h"

#include <cmath>
#include <sstream>

namespace brenwick::services {
namespace {

std::string float_text(double value) {
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e16) {
        // Whole floats keep a ".0", as a float is written by the reader.
        std::ostringstream out;
        out.precision(17);
        out << value << ".0";
        return out.str();
    }
    return nlohmann::json(value).dump();
}

}  // namespace

std::string not_a_string_text(const nlohmann::json& value) {
    std::string found;
    switch (value.type()) {
        case nlohmann::json::value_t::null:
            found = "null";
            break;
        case nlohmann::json::value_t::boolean:
            found = std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
            break;
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
            found = "integer `" + value.dump() + "`";
            break;
        case nlohmann::json::value_t::number_float:
            found = "floating point `" + float_text(value.get<double>()) + "`";
            break;
        case nlohmann::json::value_t::array:
            found = "sequence";
            break;
        case nlohmann::json::value_t::object:
            found = "map";
            break;
        default:
            found = "unexpected value";
            break;
    }
    return "invalid type: " + found + ", expected a string";
}

std::expected<std::string, std::string> read_text_arg(const nlohmann::json& args,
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
    return found->get<std::string>();
}

}  // namespace brenwick::services
