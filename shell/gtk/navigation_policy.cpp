// Where the GTK backend's pages may go: WebKit's policy decisions, failed
// loads of the top document, new windows and the context menu, each held
// to the shared address rules (shell/page_rules.h).
#include <vector>

#include "shell/gtk/gtk_shell.h"
#include "shell/page_rules.h"

namespace brenwick::shell::gtk {

gboolean gtk_shell::on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<gtk_shell*>(data);
    const window_entry* shown = self->entry(view);
    const bool app_window = shown && shown->app_window;
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        // The first moment WebKit says which document a load replaces: only
        // the top document's main resource is held to the rules again.
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (!webkit_response_policy_decision_is_main_frame_main_resource(response))
            return FALSE;
        const char* raw =
            webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
        return self->apply_verdict(
            decision, raw ? raw : "",
            decide_navigation({raw ? raw : "", navigation_target::top_document, app_window},
                              self->app_prefix()));
    }
    auto* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string uri = raw ? raw : "";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // A link with a target of its own.
        webkit_policy_decision_ignore(decision);
        self->new_window_requested(action);
        return TRUE;
    }
    // WebKit does not say here whether the navigation replaces the top
    // document or a frame's (nor which document started it): the response,
    // a failed load or the commit of the top document decide again.
    return self->apply_verdict(
        decision, uri,
        decide_navigation({uri, navigation_target::unknown, app_window}, self->app_prefix()));
}

gboolean gtk_shell::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                    WebKitHitTestResult*, gpointer) {
    static constexpr WebKitContextMenuAction k_editing[] = {
        WEBKIT_CONTEXT_MENU_ACTION_COPY,
        WEBKIT_CONTEXT_MENU_ACTION_CUT,
        WEBKIT_CONTEXT_MENU_ACTION_PASTE,
        WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT,
        WEBKIT_CONTEXT_MENU_ACTION_DELETE,
        WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
        WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS,
        WEBKIT_CONTEXT_MENU_ACTION_UNICODE,
        WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI,
        WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS,
        WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND,
        WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING,
        WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING,
        WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR,
    };
    // Removing an item changes the menu's own list: the walk only picks them.
    std::vector<WebKitContextMenuItem*> removed;
    bool editing_left = false;
    for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next) {
        auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
        const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(entry);
        bool editing = false;
        for (const auto kept : k_editing) editing = editing || action == kept;
        if (editing)
            editing_left = true;
        else if (!webkit_context_menu_item_is_separator(entry))
            removed.push_back(entry);
    }
    for (WebKitContextMenuItem* entry : removed) webkit_context_menu_remove(menu, entry);
    if (!editing_left)
        return TRUE;  // nothing to offer: no menu
    return FALSE;
}

GtkWidget* gtk_shell::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    // window.open (WebKit blocks it before this point when no user gesture
    // started it): no view is made, so the page gets no window.
    static_cast<gtk_shell*>(data)->new_window_requested(action);
    return nullptr;
}

void gtk_shell::new_window_requested(WebKitNavigationAction* action) {
    // No second browser window: a new window the user asked for goes to the
    // system's default program, within the same scope as an explicit open;
    // one no user asked for goes nowhere.
    const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string uri = raw ? raw : "";
    const bool by_user = webkit_navigation_action_is_user_gesture(action) != FALSE;
    if (decide_new_window(uri, by_user, m_options.open_allowed) ==
        navigation_verdict::hand_to_desktop) {
        (void)open_externally(uri);
    }
}

gboolean gtk_shell::apply_verdict(WebKitPolicyDecision* decision, const std::string& uri,
                                  navigation_verdict verdict) {
    if (verdict == navigation_verdict::allow)
        return FALSE;
    webkit_policy_decision_ignore(decision);
    if (verdict == navigation_verdict::hand_to_desktop)
        (void)open_externally(uri);
    return TRUE;
}

gboolean gtk_shell::on_load_failed(WebKitWebView* view, WebKitLoadEvent, const char* failing_uri,
                                   GError*, gpointer data) {
    // Fires for the top document only. A mail or phone link that WebKit was
    // allowed to try (it cannot show one) fails here when it was meant for
    // the top document: only then does it go to the desktop. A frame's
    // attempt fails inside the frame and goes nowhere.
    auto* self = static_cast<gtk_shell*>(data);
    const window_entry* shown = self->entry(view);
    const std::string uri = failing_uri ? failing_uri : "";
    const navigation_verdict verdict = decide_navigation(
        {uri, navigation_target::top_document, shown && shown->app_window}, self->app_prefix());
    if (verdict == navigation_verdict::allow)
        return FALSE;  // WebKit's own error page
    if (verdict == navigation_verdict::hand_to_desktop)
        (void)self->open_externally(uri);
    // No error page in place of the document that stays.
    return TRUE;
}

}  // namespace brenwick::shell::gtk
