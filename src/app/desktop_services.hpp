#pragma once
// The window's desktop services: native dialogs (and the page's alert and
// confirm), desktop notifications for the page's Notification API, moving
// and maximizing the window from the page, opening links with the desktop's
// opener, and restarting the process.
#include "bridge/dispatcher.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace nolvi::app {

// Hands an http, https or mailto address to the desktop's opener; any other
// address fails with "open_link: only http, https and mailto links open".
bridge::Outcome open_link(const std::string& url);

class DesktopServices {
public:
    // `argv` is what a restart runs again. Under automation the page's dialogs
    // are left to WebKit so that WebDriver can answer them, and the native
    // dialogs are asked as page dialogs for the same reason, unless
    // `native_dialogs`.
    DesktopServices(std::vector<std::string> argv, bool automation, bool native_dialogs);

    // dialog_message, dialog_ask, dialog_open_folder, window_start_drag,
    // window_toggle_maximize, window_close, open_link, app_restart.
    void add_commands(bridge::Dispatcher& dispatcher);
    void attach_to_context(WebKitWebContext* context, const char* origin);
    void attach_to_view(WebKitWebView* view, GtkWindow* window);

    bool notifications_available() const { return notifications_; }

private:
    std::vector<std::string> argv_;
    std::string executable_;
    bool automation_;
    bool ask_in_page_;
    bool notifications_;
    GtkWindow* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    // The pointer press in the page that a window move starts from; button 0
    // once it is released.
    struct Press {
        guint button = 0;
        gdouble x_root = 0;
        gdouble y_root = 0;
        guint32 time = 0;
    } press_;
};

}  // namespace nolvi::app
