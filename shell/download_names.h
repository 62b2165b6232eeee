// The file name a download is saved under in the user's Downloads folder:
// the name the page or server suggested, cut to a plain file name, and
// numbered when that name is taken, so a download never replaces a file
// the user already has.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace brenwick::shell {

// A plain file name from `suggested`: only its last part (after any "/" or
// "\"), control and invisible formatting characters dropped
// (platform::without_hidden_characters), the characters Windows forbids in names
// (< > : " | ? *) replaced by "_", leading dots and spaces and trailing dots
// and spaces removed, at most 200 bytes (whole UTF-8 characters, the
// extension kept); "download" when nothing is left.
std::string plain_download_name(std::string_view suggested);

// Why a download of `suggested` is not saved (the desktop would run or
// interpret its plain name: platform::runnable_name_reason), or an empty
// text when it may be.
std::string refused_download_reason(std::string_view suggested);

// plain_download_name(suggested), or "stem (1).ext", "stem (2).ext", ... the
// first name `taken` says is free; empty when none of the first 9999 is.
std::string free_download_name(std::string_view suggested,
                               const std::function<bool(const std::string&)>& taken);

}  // namespace brenwick::shell
