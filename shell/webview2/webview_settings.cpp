// The webview's settings and its context menu: what a browser would offer
// that the launcher keeps away from the page.
#include "shell/webview2/webview_binding.h"

namespace brenwick::shell::webview2 {
namespace {

// The runtime names its menu items by their English labels in lower camel
// case ("saveAs", "print", "back", "inspectElement"); these edit or copy
// what the user is typing or has selected.
bool is_editing_item(std::string_view name) {
    for (const std::string_view editing :
         {"undo", "redo", "cut", "copy", "paste", "pasteAndMatchStyle", "selectAll", "emoji",
          "spellCheck"}) {
        if (name == editing)
            return true;
    }
    return false;
}

}  // namespace

HRESULT webview_binding::configure_settings() {
    com_ptr<ICoreWebView2Settings> settings;
    HRESULT hr = m_webview->get_Settings(settings.put());
    if (FAILED(hr) || !settings)
        return FAILED(hr) ? hr : E_POINTER;
    // No page zoom by keyboard or wheel; messages only where the bridge is.
    if (FAILED(hr = settings->put_IsZoomControlEnabled(FALSE)) ||
        FAILED(hr = settings->put_AreDevToolsEnabled(m_setup.developer_tools ? TRUE : FALSE)) ||
        FAILED(hr = settings->put_IsWebMessageEnabled(has_bridge() ? TRUE : FALSE)) ||
        FAILED(hr = settings->put_AreHostObjectsAllowed(FALSE))) {
        return hr;
    }
    if (m_setup.developer_tools)
        return S_OK;
    lock_browser_behaviour(settings.get());
    return reduce_context_menus(settings.get());
}

void webview_binding::lock_browser_behaviour(ICoreWebView2Settings* settings) {
    // The runtime's defaults are a browser's: Ctrl+P prints the launcher, F5
    // reloads it (in the middle of an update), Alt+Left walks a frame back,
    // a status bar shows link addresses, pinch and swipe zoom and go back,
    // and forms offer to save passwords. A runtime too old for a later
    // settings version keeps that version's defaults.
    (void)settings->put_IsStatusBarEnabled(FALSE);
    // Editing keys (copy, cut, paste, select all, undo) stay with the page.
    if (auto v3 = query<ICoreWebView2Settings3>(settings, IID_ICoreWebView2Settings3))
        (void)v3->put_AreBrowserAcceleratorKeysEnabled(FALSE);
    if (auto v4 = query<ICoreWebView2Settings4>(settings, IID_ICoreWebView2Settings4)) {
        (void)v4->put_IsPasswordAutosaveEnabled(FALSE);
        (void)v4->put_IsGeneralAutofillEnabled(FALSE);
    }
    if (auto v5 = query<ICoreWebView2Settings5>(settings, IID_ICoreWebView2Settings5))
        (void)v5->put_IsPinchZoomEnabled(FALSE);
    if (auto v6 = query<ICoreWebView2Settings6>(settings, IID_ICoreWebView2Settings6))
        (void)v6->put_IsSwipeNavigationEnabled(FALSE);
}

HRESULT webview_binding::reduce_context_menus(ICoreWebView2Settings* settings) {
    // The runtime's menu is a browser's: Back, Reload, Save as, Print,
    // Inspect. A runtime that lets the host edit it keeps the editing items;
    // an older one shows no menu of its own (the editing keys still work).
    if (auto menus = query<ICoreWebView2_11>(m_webview.get(), IID_ICoreWebView2_11)) {
        return listen<ICoreWebView2ContextMenuRequestedEventHandler>(
            menus.get(), &ICoreWebView2_11::add_ContextMenuRequested,
            &ICoreWebView2_11::remove_ContextMenuRequested,
            IID_ICoreWebView2ContextMenuRequestedEventHandler,
            [](webview_binding& self, ICoreWebView2ContextMenuRequestedEventArgs* args) {
                return self.on_context_menu(args);
            });
    }
    return settings->put_AreDefaultContextMenusEnabled(FALSE);
}

HRESULT webview_binding::on_context_menu(ICoreWebView2ContextMenuRequestedEventArgs* args) {
    com_ptr<ICoreWebView2ContextMenuItemCollection> items;
    UINT32 count = 0;
    if (FAILED(args->get_MenuItems(items.put())) || !items || FAILED(items->get_Count(&count)))
        return S_OK;
    // Which items stay: the editing ones, and a separator only between two
    // groups of them (never first, last or doubled).
    std::vector<bool> keep(count, false);
    bool kept_any = false;
    std::optional<UINT32> separator;  // the last one since the last kept item
    for (UINT32 i = 0; i < count; ++i) {
        com_ptr<ICoreWebView2ContextMenuItem> item;
        COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind{};
        if (FAILED(items->GetValueAtIndex(i, item.put())) || !item ||
            FAILED(item->get_Kind(&kind))) {
            continue;
        }
        if (kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR) {
            if (kept_any)
                separator = i;
            continue;
        }
        if (!is_editing_item(text_property(item.get(), &ICoreWebView2ContextMenuItem::get_Name)))
            continue;
        if (separator)
            keep[*std::exchange(separator, std::nullopt)] = true;
        keep[i] = true;
        kept_any = true;
    }
    UINT32 kept = 0;
    for (UINT32 i = count; i-- > 0;) {
        if (keep[i])
            ++kept;
        else
            (void)items->RemoveValueAtIndex(i);
    }
    // Nothing to offer (a right click on a picture or a link): no empty
    // menu. Handled without a command chosen, the runtime shows none.
    if (kept == 0)
        (void)args->put_Handled(TRUE);
    return S_OK;
}

}  // namespace brenwick::shell::webview2
