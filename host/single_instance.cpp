#include "host/single_instance.h"

#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

namespace brenwick {
namespace {

constexpr std::string_view k_replacement = "\xEF\xBF\xBD";  // U+FFFD

// `text` with every invalid UTF-8 sequence replaced by U+FFFD, following the
// WHATWG decoder (one replacement per maximal invalid subpart). Sets
// `replaced` when anything was replaced.
std::string utf8_lossy(std::string_view text, bool& replaced) {
    std::string out;
    out.reserve(text.size());
    replaced = false;
    std::size_t start = 0;
    int needed = 0;
    int seen = 0;
    unsigned lower = 0x80;
    unsigned upper = 0xBF;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (needed == 0) {
            start = i;
            if (byte <= 0x7F) {
                out += static_cast<char>(byte);
            } else if (byte >= 0xC2 && byte <= 0xDF) {
                needed = 1;
            } else if (byte >= 0xE0 && byte <= 0xEF) {
                needed = 2;
                lower = byte == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
                upper = byte == 0xED ? 0x9F : 0xBF;  // no surrogates
            } else if (byte >= 0xF0 && byte <= 0xF4) {
                needed = 3;
                lower = byte == 0xF0 ? 0x90 : 0x80;
                upper = byte == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
            } else {
                out += k_replacement;
                replaced = true;
            }
            continue;
        }
        if (byte < lower || byte > upper) {
            // The broken sequence ends before this byte, which starts afresh.
            out += k_replacement;
            replaced = true;
            needed = seen = 0;
            lower = 0x80;
            upper = 0xBF;
            --i;
            continue;
        }
        lower = 0x80;
        upper = 0xBF;
        if (++seen == needed) {
            out += text.substr(start, i - start + 1);
            needed = seen = 0;
        }
    }
    if (needed != 0) {
        out += k_replacement;
        replaced = true;
    }
    return out;
}

}  // namespace

std::string encode_handover(std::string_view working_folder, const std::vector<std::string>& args) {
    std::string data(working_folder);
    for (const auto& arg : args) {
        data += '|';
        data += arg;
    }
    data += '\0';
    return data;
}

handover decode_handover(std::string_view data) {
    bool replaced = false;
    const std::string text = utf8_lossy(data.substr(0, data.find('\0')), replaced);
    handover record;
    std::size_t begin = 0;
    for (bool first = true;; first = false) {
        const auto end = text.find('|', begin);
        auto piece = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        if (first) {
            record.working_folder = std::move(piece);
        } else {
            record.args.push_back(std::move(piece));
        }
        if (end == std::string::npos)
            break;
        begin = end + 1;
    }
    return record;
}

platform::instance_message current_handover_message(const std::vector<std::string>& args) {
    std::error_code ec;
    const auto folder = std::filesystem::current_path(ec);
    std::string working_folder;
    if (!ec) {
        const auto bytes = folder.u8string();
        working_folder.assign(bytes.begin(), bytes.end());
        bool replaced = false;
        (void)utf8_lossy(working_folder, replaced);
        if (replaced)
            working_folder.clear();
    }
    return {k_handover_mark, encode_handover(working_folder, args)};
}

platform::message_receiver make_handover_receiver(shell::window_shell& shell,
                                                  second_instance_handler handler) {
    return [&shell, handler = std::move(handler)](platform::instance_message message,
                                                  platform::message_reply reply) {
        if (message.mark != k_handover_mark) {
            reply.send();
            return;
        }
        auto record = std::make_shared<const handover>(decode_handover(message.data));
        // The later launch waits for the answer until the main thread has run
        // the handler, as it would inside SendMessageW on Windows.
        shell.post([handler, record, reply] {
            try {
                handler(*record);
            } catch (...) {
                // The handler's failure must not reach the event loop.
            }
            reply.send();
        });
    };
}

}  // namespace brenwick
