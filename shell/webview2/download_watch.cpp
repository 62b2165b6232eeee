#include "shell/webview2/download_watch.h"

#include <algorithm>
#include <utility>

namespace brenwick::shell::webview2 {

download_watch::download_watch(std::function<void(bool completed)> ended)
    : m_ended(std::move(ended)) {}

download_watch::~download_watch() {
    for (auto& one : m_followed) (void)one.operation->remove_StateChanged(one.token);
}

bool download_watch::follow(std::string_view label, ICoreWebView2DownloadOperation* operation) {
    if (!operation)
        return false;
    COREWEBVIEW2_DOWNLOAD_STATE state{};
    if (FAILED(operation->get_State(&state)) || state != COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS)
        return false;
    followed one{std::string(label), com_ptr<ICoreWebView2DownloadOperation>::share(operation), {}};
    // The event has no arguments: the sender is the operation, whose state
    // is read again.
    const HRESULT hr =
        operation->add_StateChanged(make_handler<ICoreWebView2StateChangedEventHandler>(
                                        IID_ICoreWebView2StateChangedEventHandler,
                                        [this](ICoreWebView2DownloadOperation* sender, IUnknown*) {
                                            on_state_changed(sender);
                                            return S_OK;
                                        })
                                        .get(),
                                    &one.token);
    if (FAILED(hr))
        return false;
    m_followed.push_back(std::move(one));
    return true;
}

void download_watch::on_state_changed(ICoreWebView2DownloadOperation* operation) {
    const auto it = std::find_if(m_followed.begin(), m_followed.end(), [&](const followed& one) {
        return one.operation.get() == operation;
    });
    if (it == m_followed.end())
        return;
    COREWEBVIEW2_DOWNLOAD_STATE state{};
    if (FAILED(operation->get_State(&state)) || state == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS)
        return;
    (void)operation->remove_StateChanged(it->token);
    m_followed.erase(it);
    m_ended(state == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED);
}

void download_watch::cancel_all() {
    // A copy: the runtime may report the end inside Cancel.
    std::vector<com_ptr<ICoreWebView2DownloadOperation>> running;
    for (const auto& one : m_followed) running.push_back(one.operation);
    for (const auto& operation : running) (void)operation->Cancel();
}

void download_watch::forget_window(std::string_view label) {
    std::size_t gone = 0;
    std::erase_if(m_followed, [&](followed& one) {
        if (one.label != label)
            return false;
        (void)one.operation->remove_StateChanged(one.token);
        ++gone;
        return true;
    });
    for (; gone > 0; --gone) m_ended(false);
}

}  // namespace brenwick::shell::webview2
