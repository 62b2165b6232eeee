/* The floor of the picture round trip: a bare GTK 3 + WebKitGTK program
 * that does nothing else. Its page builds the same data URL the benchmark's
 * tool builds and sends it to a native message handler with a reply, the
 * form the launcher's bridge uses; the handler reads the text into native
 * memory, as any host that stores the picture must, and answers a short
 * text. Each answer is awaited before the next message.
 *   payload_roundtrip_floor SIZES COUNT    (SIZES: MB list, "1,4,10")
 * Prints "floor-size {megabytes, length, ms}" per size, then exits 0. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char* k_page =
    "<!DOCTYPE html><html><body><script>\n"
    "function dataUrl(megabytes) {\n"
    "  const bytes = new Uint8Array(3 * 8192);\n"
    "  const parts = [];\n"
    "  for (let left = megabytes * 1048576; left > 0; left -= bytes.length) {\n"
    "    crypto.getRandomValues(bytes);\n"
    "    const piece = left < bytes.length ? bytes.subarray(0, left) : bytes;\n"
    "    parts.push(btoa(String.fromCharCode.apply(null, piece)));\n"
    "  }\n"
    "  return 'data:image/png;base64,' + parts.join('');\n"
    "}\n"
    "const handler = window.webkit.messageHandlers.x;\n"
    "const report = window.webkit.messageHandlers.report;\n"
    "async function handOver(text) {\n"
    "  const started = performance.now();\n"
    "  await handler.postMessage(text);\n"
    "  return performance.now() - started;\n"
    "}\n"
    "async function run(sizes, count) {\n"
    "  for (const megabytes of sizes) {\n"
    "    const text = dataUrl(megabytes);\n"
    "    await handOver(text);\n"
    "    const ms = [];\n"
    "    for (let i = 0; i < count; i += 1) ms.push(await handOver(text));\n"
    "    report.postMessage(JSON.stringify({ megabytes, length: text.length, ms }));\n"
    "  }\n"
    "  report.postMessage('done');\n"
    "}\n"
    "</script></body></html>";

struct floor_state {
    const char* sizes;
    int count;
    int failed;
};

/* The text arrives in the UI process as a JavaScript string of this
 * process's own context; jsc_value_to_string gives it as UTF-8 in memory
 * of ours, the one copy a host that keeps the bytes pays. */
static gboolean on_message(WebKitUserContentManager* manager, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer data) {
    (void)manager;
    (void)data;
    char* text = jsc_value_to_string(value);
    char answer[32];
    snprintf(answer, sizeof answer, "%zu", text ? strlen(text) : 0);
    g_free(text);
    JSCValue* js = jsc_value_new_string(jsc_value_get_context(value), answer);
    webkit_script_message_reply_return_value(reply, js);
    g_object_unref(js);
    return TRUE;
}

/* In the 4.1 API this signal still carries a WebKitJavascriptResult. */
static void on_report(WebKitUserContentManager* manager, WebKitJavascriptResult* result,
                      gpointer data) {
    (void)manager;
    (void)data;
    char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
    if (text && strcmp(text, "done") == 0) {
        gtk_main_quit();
    } else {
        printf("floor-size %s\n", text ? text : "");
        fflush(stdout);
    }
    g_free(text);
}

static void on_run_finished(GObject* source, GAsyncResult* result, gpointer data) {
    struct floor_state* state = data;
    GError* error = NULL;
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (error) {
        fprintf(stderr, "floor: the page's run failed: %s\n", error->message);
        g_error_free(error);
        state->failed = 1;
        gtk_main_quit();
        return;
    }
    g_clear_object(&value);
}

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    struct floor_state* state = data;
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    char* call = g_strdup_printf("run([%s], %d); undefined", state->sizes, state->count);
    webkit_web_view_evaluate_javascript(view, call, -1, NULL, NULL, NULL, on_run_finished, state);
    g_free(call);
}

int main(int argc, char** argv) {
    struct floor_state state = {argc > 1 ? argv[1] : "1,4,10", argc > 2 ? atoi(argv[2]) : 10, 0};
    gtk_init(&argc, &argv);
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "x", NULL);
    webkit_user_content_manager_register_script_message_handler(manager, "report");
    g_signal_connect(manager, "script-message-with-reply-received::x", G_CALLBACK(on_message),
                     NULL);
    g_signal_connect(manager, "script-message-received::report", G_CALLBACK(on_report), NULL);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    GtkWidget* view = webkit_web_view_new_with_user_content_manager(manager);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &state);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), k_page, "https://localhost/");
    gtk_widget_show_all(window);
    gtk_main();
    return state.failed;
}
