#include "shell/webview2/window_icon.h"

#include <cstdint>
#include <vector>

#include "shell/logo.h"

namespace brenwick::shell::webview2 {

HICON logo_icon(int size) {
    const std::vector<std::uint8_t> rgba = logo_rgba(size);
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = size;
    header.bV5Height = -size;  // rows from the top
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    const HDC screen = ::GetDC(nullptr);
    const HBITMAP colour = ::CreateDIBSection(screen, reinterpret_cast<const BITMAPINFO*>(&header),
                                              DIB_RGB_COLORS, &bits, nullptr, 0);
    ::ReleaseDC(nullptr, screen);
    const HBITMAP mask = ::CreateBitmap(size, size, 1, 1, nullptr);
    HICON icon = nullptr;
    if (colour && mask && bits) {
        auto* out = static_cast<std::uint8_t*>(bits);
        for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
            out[i] = rgba[i + 2];
            out[i + 1] = rgba[i + 1];
            out[i + 2] = rgba[i];
            out[i + 3] = rgba[i + 3];
        }
        ICONINFO info{TRUE, 0, 0, mask, colour};
        icon = ::CreateIconIndirect(&info);
    }
    if (colour)
        ::DeleteObject(colour);
    if (mask)
        ::DeleteObject(mask);
    // 32512 is IDI_APPLICATION, spelled for the wide call.
    return icon ? icon : ::LoadIconW(nullptr, MAKEINTRESOURCEW(32512));
}

}  // namespace brenwick::shell::webview2
