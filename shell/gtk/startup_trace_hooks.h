// The start-up trace's phases that only WebKitGTK can tell (see
// platform/startup_trace.h): the web process launched, the main page's load
// started (the web process is up and asks for it), committed, its
// DOMContentLoaded and the first time GTK paints the view after that.
// Between the launch and the load's start the program only waits: that
// time is the web process's own start-up.
#pragma once

#include <webkit2/webkit2.h>

namespace brenwick::shell::gtk {

// Attaches the trace to the web context, when the trace is on: its first
// web process launch is written once.
void trace_web_process_launch(WebKitWebContext* context);

// Writes "main view made" and attaches the trace to the main page's view,
// when the trace is on: each phase is written once.
void trace_page_phases(WebKitWebView* view);

}  // namespace brenwick::shell::gtk
