#include "updater/minisign.h"

#include <sodium.h>

#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "common/base64.h"

namespace brenwick::updater {
namespace {

constexpr std::string_view k_invalid_encoding = "Invalid encoding in minisign data";
constexpr std::string_view k_bad_signature_text =
    "the update signature does not decode to UTF-8 text; it should be the Base64 form of the "
    "installer's minisign .sig file";
constexpr std::size_t k_key_id_size = 8;

struct public_key {
    std::array<std::uint8_t, k_key_id_size> key_id{};
    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> key{};
};

struct signature {
    bool prehashed = false;
    std::array<std::uint8_t, k_key_id_size> key_id{};
    std::array<std::uint8_t, crypto_sign_BYTES> sig{};
    std::string trusted_comment;
    std::array<std::uint8_t, crypto_sign_BYTES> global_sig{};
};

// Splits `text` into lines on "\n", dropping a "\r" before it.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        text = end == text.npos ? std::string_view{} : text.substr(end + 1);
    }
    return lines;
}

// Base64 inside a minisign file: any failure there is an encoding error.
std::optional<std::vector<std::uint8_t>> decode_inner(std::string_view line, std::size_t size) {
    auto bytes = decode_base64(line);
    if (!bytes || bytes->size() != size) {
        return std::nullopt;
    }
    return std::move(*bytes);
}

std::expected<public_key, std::string> parse_public_key(std::string_view text) {
    const auto lines = split_lines(text);
    const auto record = lines.size() >= 2
                            ? decode_inner(lines[1], 2 + k_key_id_size + crypto_sign_PUBLICKEYBYTES)
                            : std::nullopt;
    if (!record || (*record)[0] != 'E' || (*record)[1] != 'd') {
        return std::unexpected(std::string(k_invalid_encoding));
    }
    public_key key;
    std::memcpy(key.key_id.data(), record->data() + 2, k_key_id_size);
    std::memcpy(key.key.data(), record->data() + 2 + k_key_id_size, key.key.size());
    return key;
}

std::expected<signature, std::string> parse_signature(std::string_view text) {
    constexpr std::string_view prefix = "trusted comment: ";
    const auto lines = split_lines(text);
    if (lines.size() < 4 || !lines[2].starts_with(prefix)) {
        return std::unexpected(std::string(k_invalid_encoding));
    }
    const auto first = decode_inner(lines[1], 2 + k_key_id_size + crypto_sign_BYTES);
    const auto global = decode_inner(lines[3], crypto_sign_BYTES);
    if (!first || !global) {
        return std::unexpected(std::string(k_invalid_encoding));
    }
    const std::string_view tag(reinterpret_cast<const char*>(first->data()), 2);
    if (tag != "Ed" && tag != "ED") {
        return std::unexpected(
            std::string("This signature algorithm is not supported by this implementation"));
    }
    signature sig;
    sig.prehashed = tag == "ED";
    std::memcpy(sig.key_id.data(), first->data() + 2, k_key_id_size);
    std::memcpy(sig.sig.data(), first->data() + 2 + k_key_id_size, sig.sig.size());
    sig.trusted_comment = std::string(lines[2].substr(prefix.size()));
    std::memcpy(sig.global_sig.data(), global->data(), sig.global_sig.size());
    return sig;
}

// Outer Base64 layer of the key and the signature: the decoder's own text on
// failure; the bytes must then be UTF-8 text.
std::expected<std::string, std::string> decode_text(std::string_view base64,
                                                    std::string_view not_text_error) {
    auto bytes = decode_base64(base64);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    if (!is_valid_utf8(*bytes)) {
        return std::unexpected(std::string(not_text_error));
    }
    return std::string(bytes->begin(), bytes->end());
}

// Checks both signatures; `digest` is the file's BLAKE2b-512 digest when it
// was computed beforehand, else the pre-hashed algorithm hashes `data` here.
bool verify_signatures(std::span<const std::uint8_t> data, const minisign_digest* digest,
                       const public_key& key, const signature& sig) {
    minisign_digest computed{};
    std::span<const std::uint8_t> message = data;
    if (sig.prehashed) {
        if (digest == nullptr) {
            crypto_generichash(computed.data(), computed.size(), data.data(), data.size(), nullptr,
                               0);
            digest = &computed;
        }
        message = *digest;
    }
    if (crypto_sign_verify_detached(sig.sig.data(), message.data(), message.size(),
                                    key.key.data()) != 0) {
        return false;
    }
    std::vector<std::uint8_t> global(sig.sig.begin(), sig.sig.end());
    global.insert(global.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
    return crypto_sign_verify_detached(sig.global_sig.data(), global.data(), global.size(),
                                       key.key.data()) == 0;
}

// Both forms of verify_minisign: `digest` as verify_signatures takes it.
std::expected<std::string, std::string> verify_with(std::span<const std::uint8_t> data,
                                                    const minisign_digest* digest,
                                                    std::string_view pubkey_base64,
                                                    std::string_view signature_base64) {
    if (sodium_init() < 0) {
        return std::unexpected(std::string("could not initialise the signature library"));
    }
    auto key_text = decode_text(pubkey_base64, k_invalid_encoding);
    if (!key_text) {
        return std::unexpected(key_text.error());
    }
    auto sig_text = decode_text(signature_base64, k_bad_signature_text);
    if (!sig_text) {
        return std::unexpected(sig_text.error());
    }
    auto key = parse_public_key(*key_text);
    if (!key) {
        return std::unexpected(key.error());
    }
    auto sig = parse_signature(*sig_text);
    if (!sig) {
        return std::unexpected(sig.error());
    }
    if (sig->key_id != key->key_id) {
        return std::unexpected(
            std::string("The signature was created with a different key than the one provided"));
    }
    if (!verify_signatures(data, digest, *key, *sig)) {
        return std::unexpected(std::string("The signature verification failed"));
    }
    return std::move(sig->trusted_comment);
}

}  // namespace

bool is_valid_utf8(std::span<const std::uint8_t> bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t lead = bytes[i];
        std::size_t extra = 0;
        std::uint32_t min = 0;
        std::uint32_t cp = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, min = 0x80, cp = lead & 0x1Fu;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, min = 0x800, cp = lead & 0x0Fu;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000, cp = lead & 0x07u;
        } else {
            return false;
        }
        if (i + extra >= bytes.size()) {
            return false;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (bytes[i + k] & 0x3Fu);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

struct minisign_prehash::state {
    crypto_generichash_state hash;
};

minisign_prehash::minisign_prehash() : m_state(std::make_unique<state>()) {
    // Idempotent and thread-safe; it picks the hash's fastest code for this
    // processor. Should it fail, verify_minisign fails with its own text
    // before the digest is used.
    [[maybe_unused]] const int initialised = sodium_init();
    crypto_generichash_init(&m_state->hash, nullptr, 0, std::tuple_size_v<minisign_digest>);
}

minisign_prehash::~minisign_prehash() = default;

void minisign_prehash::update(std::span<const std::uint8_t> piece) {
    crypto_generichash_update(&m_state->hash, piece.data(), piece.size());
}

minisign_digest minisign_prehash::finish() {
    minisign_digest digest{};
    crypto_generichash_final(&m_state->hash, digest.data(), digest.size());
    return digest;
}

bool is_prehashed_signature(std::string_view signature_base64) {
    const auto text = decode_text(signature_base64, k_bad_signature_text);
    if (!text) {
        return false;
    }
    const auto sig = parse_signature(*text);
    return sig && sig->prehashed;
}

std::expected<std::string, std::string> verify_minisign(std::span<const std::uint8_t> data,
                                                        std::string_view pubkey_base64,
                                                        std::string_view signature_base64) {
    return verify_with(data, nullptr, pubkey_base64, signature_base64);
}

std::expected<std::string, std::string> verify_minisign(std::span<const std::uint8_t> data,
                                                        const minisign_digest& digest,
                                                        std::string_view pubkey_base64,
                                                        std::string_view signature_base64) {
    return verify_with(data, &digest, pubkey_base64, signature_base64);
}

}  // namespace brenwick::updater
