/*
 * Packs a later launch's working folder and arguments into one byte string and unpacks it in the
 * running instance. The receiver decodes on the thread that calls it, then posts the handler to
 * the shell and replies from that posted task.
 */
#include "host/single_instance.h"

#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "common/utf8.h"

namespace brenwick {

std::string encode_handover(std::string_view working_folder, const std::vector<std::string>& args) {
    std::string data(working_folder);
    for (const auto& arg : args) {
        data += '|';
        data += arg;
    }
    // Appended as a single character; a "\0" string literal would add nothing. Folder "w" with
    // arguments "app" and "x" gives "w|app|x" plus the NUL.
    data += '\0';
    return data;
}

handover decode_handover(std::string_view data) {
    const std::string text = utf8_lossy(data.substr(0, data.find('\0')));
    handover record;
    std::size_t begin = 0;
    // Runs once more than there are separators, so empty data still yields an empty folder and no
    // arguments, and "w||x" keeps an empty first argument.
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
        try {
            const auto bytes = folder.u8string();
            working_folder.assign(bytes.begin(), bytes.end());
        } catch (const std::exception&) {
            // Windows: a name with an unpaired surrogate has no UTF-8 form.
            working_folder.clear();
        }
        if (!is_valid_utf8(working_folder))
            working_folder.clear();
    }
    return {k_handover_mark, encode_handover(working_folder, args)};
}

platform::message_receiver make_handover_receiver(shell::window_shell& shell,
                                                  second_instance_handler handler) {
    return [&shell, handler = std::move(handler)](platform::instance_message message,
                                                  platform::message_reply reply) {
        if (message.mark != k_handover_mark) {
            // Replying here too releases a sender that waits for an answer.
            reply.send();
            return;
        }
        // Shared ownership keeps the record alive until the posted task has run, and copies of the
        // task share it.
        auto record = std::make_shared<const handover>(decode_handover(message.data));
        // The later launch waits for the answer until the main thread has run
        // the handler, as it would inside SendMessageW on Windows.
        shell.post([handler, record, reply] {
            try {
                handler(*record);
            } catch (...) {
                // The handler's failure must not reach the event loop.
            }
            // Placed after the try block so the reply is sent even when the handler throws.
            reply.send();
        });
    };
}

}  // namespace brenwick
