#include "app/desktop_services.hpp"

#include "app/config.hpp"
#include "state/state_file.hpp"

#include <libnotify/notify.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace nolvi::app {

namespace {

using bridge::Args;
using bridge::ArgType;
using bridge::Outcome;
using bridge::Reply;

// Without a session bus nothing can be shown. Probe only an existing bus:
// letting GLib autolaunch one would leave a daemon behind.
bool session_bus_available() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        struct stat st {};
        if (!runtime || stat((std::string(runtime) + "/bus").c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
    }
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_error_free(error);
        return false;
    }
    g_object_unref(bus);
    return true;
}

GtkWidget* message_dialog(GtkWindow* parent, GtkMessageType type, GtkButtonsType buttons, const std::string& text) {
    GtkWidget* dialog = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type, buttons,
                                               "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), config::product_name);
    return dialog;
}

// Runs `on_response` with the dialog's answer, then destroys it. Never
// blocks: the page keeps drawing while a dialog is open.
template <typename F>
void show_async(GtkWidget* dialog, F on_response) {
    auto* callback = new F(std::move(on_response));
    g_signal_connect_data(
        dialog, "response",
        G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
            (*static_cast<F*>(data))(d, response);
            gtk_widget_destroy(GTK_WIDGET(d));
        }),
        callback, [](gpointer data, GClosure*) { delete static_cast<F*>(data); }, GConnectFlags{});
    gtk_widget_show(dialog);
}

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, DesktopServices* services);

// Under automation a native dialog would be out of WebDriver's reach: the
// question goes to the page's confirm or prompt instead, which WebDriver can
// read and answer. `script` is a call whose arguments are already literals.
void ask_in_page(WebKitWebView* view, const std::string& script, Reply reply) {
    auto* pending = new Reply(std::move(reply));
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), -1, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Reply> done(static_cast<Reply*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (!value) {
                (*done)(Outcome::fail(std::string("failed to ask in the page: ") + error->message));
                g_error_free(error);
                return;
            }
            bridge::Json answer;
            if (jsc_value_is_boolean(value)) answer = jsc_value_to_boolean(value) != FALSE;
            else if (jsc_value_is_string(value)) {
                char* text = jsc_value_to_string(value);
                if (*text) answer = text;
                g_free(text);
            }
            g_object_unref(value);
            (*done)(Outcome::ok(std::move(answer)));
        },
        pending);
}

// A JavaScript string literal of `text`.
std::string js_string(const std::string& text) { return bridge::Json(text).dump(); }

// The address comes from a program's output: only the schemes a click should
// open, and nothing the opener could read as an option or a second argument.
bool is_openable_link(const std::string& url) {
    if (url.size() > 8192) return false;
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7f) return false;
    }
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) return false;
    std::string scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    bool web = (scheme == "http" || scheme == "https") && host && *host;
    bool mail = scheme == "mailto" && *g_uri_get_path(uri);
    g_uri_unref(uri);
    return web || mail;
}

}  // namespace

Outcome open_link(const std::string& url) {
    if (!is_openable_link(url)) return Outcome::fail("open_link: only http, https and mailto links open");
    // An argument vector, never a shell line: the link is data.
    const gchar* argv[] = {"xdg-open", url.c_str(), nullptr};
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                       &error)) {
        std::string reason = std::string("open_link: ") + error->message;
        std::fprintf(stderr, "[nolvi] failed to open %s: %s\n", url.c_str(), error->message);
        g_error_free(error);
        return Outcome::fail(reason);
    }
    return Outcome::ok();
}

DesktopServices::DesktopServices(std::vector<std::string> argv, bool automation, bool native_dialogs)
    : argv_(std::move(argv)),
      automation_(automation),
      ask_in_page_(automation && !native_dialogs),
      notifications_(session_bus_available()) {
    // Resolved now: once an update has renamed a new file over ours,
    // /proc/self/exe names the old, deleted one.
    std::error_code error;
    executable_ = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (notifications_) notifications_ = notify_init(config::product_name);
}

void DesktopServices::add_commands(bridge::Dispatcher& d) {
    d.add({"dialog_message", {{"text", ArgType::string}}, [this](const Args& a) {
               show_async(message_dialog(window_, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, a.string("text")),
                          [](GtkDialog*, gint) {});
               return Outcome::ok();
           }});
    d.add({"dialog_ask",
           {{"question", ArgType::string}, {"title", ArgType::string}},
           {},
           bridge::Runs::in_order,
           [this](const Args& a, Reply reply) {
               if (ask_in_page_ && view_) {
                   ask_in_page(view_, "confirm(" + js_string(a.string("title") + "\n" + a.string("question")) + ")", reply);
                   return;
               }
               GtkWidget* dialog = message_dialog(window_, GTK_MESSAGE_WARNING, GTK_BUTTONS_YES_NO, a.string("question"));
               gtk_window_set_title(GTK_WINDOW(dialog), a.string("title").c_str());
               show_async(dialog, [reply](GtkDialog*, gint response) { reply(Outcome::ok(response == GTK_RESPONSE_YES)); });
           }});
    d.add({"dialog_open_folder", {}, {}, bridge::Runs::in_order, [this](const Args&, Reply reply) {
               if (ask_in_page_ && view_) {
                   ask_in_page(view_, "prompt(" + js_string("Choose a folder") + ", '')", reply);
                   return;
               }
               GtkWidget* chooser = gtk_file_chooser_dialog_new("Choose a folder", window_,
                                                                GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
                                                                GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
               gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), FALSE);
               gtk_window_set_modal(GTK_WINDOW(chooser), TRUE);
               show_async(chooser, [reply](GtkDialog* dialog, gint response) {
                   char* path = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))
                                                                : nullptr;
                   reply(Outcome::ok(path ? bridge::Json(path) : bridge::Json()));
                   g_free(path);
               });
           }});
    d.add({"window_start_drag", {}, [this](const Args&) {
               // The page asks once the pointer has moved with the button
               // down; a button already released would leave the window
               // stuck to the pointer.
               if (window_ && press_.button != 0)
                   gtk_window_begin_move_drag(window_, gint(press_.button), gint(press_.x_root), gint(press_.y_root),
                                              press_.time);
               return Outcome::ok();
           }});
    d.add({"window_toggle_maximize", {}, [this](const Args&) {
               if (!window_) return Outcome::ok();
               if (gtk_window_is_maximized(window_)) gtk_window_unmaximize(window_);
               else gtk_window_maximize(window_);
               return Outcome::ok();
           }});
    d.add({"open_link", {{"url", ArgType::string}}, [](const Args& a) { return open_link(a.string("url")); }});
    d.add({"window_close", {}, [this](const Args&) {
               // The page has settled what happens to the sessions; a save
               // still on its way to the disk would die with the process.
               state::wait_for_saves();
               if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
               return Outcome::ok();
           }});
    d.add({"app_restart", {}, [this](const Args&) {
               std::vector<char*> argv;
               for (auto& arg : argv_) argv.push_back(arg.data());
               argv.push_back(nullptr);
               // Our own descriptors are close-on-exec, so the new copy takes
               // the single-instance lock afresh. A save still on its way to
               // the disk would die with this image. The path, not
               // /proc/self/exe, so that an installed update is what starts.
               state::wait_for_saves();
               execv(executable_.empty() ? "/proc/self/exe" : executable_.c_str(), argv.data());
               return Outcome::fail(std::string("failed to restart: ") + std::strerror(errno));
           }});
}

void DesktopServices::attach_to_context(WebKitWebContext* context, const char* origin) {
    g_object_set_data_full(G_OBJECT(context), "nolvi-origin", g_strdup(origin), g_free);
    g_signal_connect(context, "initialize-notification-permissions",
                     G_CALLBACK(+[](WebKitWebContext* ctx, DesktopServices* self) {
                         WebKitSecurityOrigin* own = webkit_security_origin_new_for_uri(
                             static_cast<const char*>(g_object_get_data(G_OBJECT(ctx), "nolvi-origin")));
                         GList* list = g_list_append(nullptr, own);
                         // Without a bus the page reads "denied" and never asks.
                         if (self->notifications_available())
                             webkit_web_context_initialize_notification_permissions(ctx, list, nullptr);
                         else
                             webkit_web_context_initialize_notification_permissions(ctx, nullptr, list);
                         g_list_free(list);
                         webkit_security_origin_unref(own);
                     }),
                     this);
}

void DesktopServices::attach_to_view(WebKitWebView* view, GtkWindow* window) {
    window_ = window;
    view_ = view;
    if (!notifications_) {
        // WebKit forgets a denial between reads; the page must see the same
        // answer every time it asks.
        WebKitUserScript* script = webkit_user_script_new(
            "if (window.Notification) Object.defineProperty(Notification, 'permission', "
            "{ get: () => 'denied', configurable: true });",
            WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
        webkit_user_script_unref(script);
    }
    g_signal_connect(view, "permission-request",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request, DesktopServices* self) -> gboolean {
                         if (!WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
                             webkit_permission_request_deny(request);
                             return TRUE;
                         }
                         if (self->notifications_available()) webkit_permission_request_allow(request);
                         else webkit_permission_request_deny(request);
                         return TRUE;
                     }),
                     this);
    g_signal_connect(view, "show-notification",
                     G_CALLBACK(+[](WebKitWebView*, WebKitNotification* n, DesktopServices* self) -> gboolean {
                         if (!self->notifications_available()) return TRUE;
                         NotifyNotification* shown =
                             notify_notification_new(webkit_notification_get_title(n), webkit_notification_get_body(n), nullptr);
                         GError* error = nullptr;
                         if (!notify_notification_show(shown, &error)) {
                             std::fprintf(stderr, "[nolvi] failed to show a notification: %s\n", error->message);
                             g_error_free(error);
                         }
                         g_object_unref(shown);
                         return TRUE;
                     }),
                     this);
    if (!automation_) g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), this);
    // Seen before the page gets them (the handlers let them through).
    auto* on_press = +[](GtkWidget*, GdkEventButton* e, Press* press) -> gboolean {
        if (e->type == GDK_BUTTON_PRESS) *press = {e->button, e->x_root, e->y_root, e->time};
        return FALSE;
    };
    auto* on_release = +[](GtkWidget*, GdkEventButton* e, Press* press) -> gboolean {
        if (e->button == press->button) press->button = 0;
        return FALSE;
    };
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_press), &press_);
    g_signal_connect(view, "button-release-event", G_CALLBACK(on_release), &press_);
}

namespace {

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, DesktopServices*) {
    auto type = webkit_script_dialog_get_dialog_type(dialog);
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
    webkit_script_dialog_ref(dialog);
    bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
    GtkWidget* box = message_dialog(nullptr, confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                                    confirm ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK,
                                    webkit_script_dialog_get_message(dialog));
    show_async(box, [dialog, confirm](GtkDialog*, gint response) {
        if (confirm) webkit_script_dialog_confirm_set_confirmed(dialog, response == GTK_RESPONSE_OK);
        webkit_script_dialog_close(dialog);
        webkit_script_dialog_unref(dialog);
    });
    return TRUE;
}

}  // namespace

}  // namespace nolvi::app
