// The desktop window: GTK + WebKitGTK, the embedded interface served from the
// app's own scheme, the page side of the command bridge, and the window's
// services (single instance, dialogs, notifications, restart).
#include "app/window.hpp"

#include "app/assets.hpp"
#include "app/config.hpp"
#include "app/desktop_services.hpp"
#include "app/single_instance.hpp"
#include "bridge/dispatcher.hpp"
#include "bridge/events.hpp"
#include "bridge/lines.hpp"
#include "bridge/request.hpp"
#include "build_info.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace nolvi::app {

namespace {

using bridge::Json;
using bridge::Outcome;

constexpr const char* scheme = "nolvi";
constexpr const char* origin = "nolvi://app";

struct Window {
    bridge::Dispatcher dispatcher;
    bridge::EventQueue events;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    std::size_t batch_bytes = 0;
    int evaluating = 0;  // batches of events handed to the page and not yet run
    std::atomic<bool> drain_pending = false;
    gint64 last_reload_us = 0;  // when the page was last reloaded after a crash
    guint close_timer = 0;      // closes the window if the page does not take up a close
};

// ---- serving the interface ----

void serve_asset(WebKitURISchemeRequest* request, gpointer) {
    std::string path = webkit_uri_scheme_request_get_path(request);
    std::string uri = webkit_uri_scheme_request_get_uri(request);
    if (path.empty() || path == "/") path = "/index.html";
    auto asset = uri.rfind(std::string(origin) + "/", 0) == 0 ? find_asset(path) : std::nullopt;
    if (!asset) {
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s not found", path.c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    auto size = static_cast<gint64>(asset->bytes.size());
    auto* held = new std::string(std::move(asset->bytes));
    GBytes* bytes = g_bytes_new_with_free_func(held->data(), held->size(),
                                               [](gpointer p) { delete static_cast<std::string*>(p); }, held);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    webkit_uri_scheme_response_set_content_type(response, asset->mime_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", config::content_security_policy);
    soup_message_headers_append(headers, "Content-Type", asset->mime_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

bool is_own_page(const std::string& uri) { return uri.rfind(std::string(origin) + "/", 0) == 0; }

gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    auto* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_own_page(uri)) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    // Links the page follows leave the window for the desktop's opener.
    (void)open_link(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// ---- the page's own menu and crashes ----

// WebKit's page menu offers Back, Forward, Stop and Reload, none of which
// means anything here (a reload would start the page over). Text fields keep
// their editing items.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit, gpointer) {
    if (!webkit_hit_test_result_context_is_editable(hit)) return TRUE;
    GList* items = g_list_copy(webkit_context_menu_get_items(menu));
    for (GList* item = items; item; item = item->next) {
        auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
        switch (webkit_context_menu_item_get_stock_action(entry)) {
            case WEBKIT_CONTEXT_MENU_ACTION_CUT:
            case WEBKIT_CONTEXT_MENU_ACTION_COPY:
            case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
            case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL: break;
            default: webkit_context_menu_remove(menu, entry);
        }
    }
    g_list_free(items);
    return webkit_context_menu_get_n_items(menu) == 0;
}

// A page that crashed comes back on its own, and adopts the sessions that
// kept running. Crashing again within this time means it would only crash
// again: the user decides instead.
constexpr gint64 min_reload_interval_us = 5 * G_USEC_PER_SEC;

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, Window* w) {
    const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "it ran out of memory"
                      : reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API ? "it was ended"
                                                                         : "it crashed";
    std::fprintf(stderr, "[nolvi] the interface stopped (%s); reloading it\n", why);
    // Batches in the dead page's hands are gone; their bytes are in the replays.
    w->evaluating = 0;
    gint64 now = g_get_monotonic_time();
    bool looping = w->last_reload_us != 0 && now - w->last_reload_us < min_reload_interval_us;
    w->last_reload_us = now;
    if (!looping) {
        webkit_web_view_reload(view);
        return;
    }
    GtkWidget* dialog = gtk_message_dialog_new(w->window ? GTK_WINDOW(w->window) : nullptr, GTK_DIALOG_MODAL,
                                               GTK_MESSAGE_ERROR, GTK_BUTTONS_NONE,
                                               "The interface keeps stopping (%s).", why);
    gtk_message_dialog_format_secondary_text(
        GTK_MESSAGE_DIALOG(dialog), "Your sessions are still running. Reload the interface to see them again.");
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Quit", GTK_RESPONSE_CLOSE, "_Reload", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    int answer = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    if (answer == GTK_RESPONSE_ACCEPT) {
        w->last_reload_us = g_get_monotonic_time();
        webkit_web_view_reload(view);
    } else if (w->window) {
        gtk_widget_destroy(w->window);
    }
}

// ---- the command bridge, page side ----

// Replies are handed to the page on the main thread, whatever thread
// answered (background jobs answer from their worker).
struct PendingReply {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    std::string json;
};

gboolean deliver_reply(gpointer data) {
    std::unique_ptr<PendingReply> p(static_cast<PendingReply*>(data));
    JSCValue* value = jsc_value_new_from_json(p->context, p->json.c_str());
    webkit_script_message_reply_return_value(p->reply, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(p->reply);
    g_object_unref(p->context);
    return G_SOURCE_REMOVE;
}

bridge::Reply reply_to_page(WebKitScriptMessageReply* reply, JSCContext* context) {
    webkit_script_message_reply_ref(reply);
    g_object_ref(context);
    auto pending = std::make_shared<PendingReply*>(new PendingReply{reply, context, {}});
    return [pending](Outcome outcome) {
        PendingReply* p = *pending;
        *pending = nullptr;
        if (!p) return;  // answered already
        p->json = outcome.is_ok() ? R"({"ok":)" + outcome.text() + "}" : bridge::to_line(Json{{"err", outcome.error()}});
        g_main_context_invoke(nullptr, deliver_reply, p);
    };
}

gboolean on_call(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, Window* w) {
    char* text = jsc_value_to_json(message, 0);
    std::string error;
    Json call = bridge::parse_request(text ? text : "null", error);
    g_free(text);
    auto answer = reply_to_page(reply, jsc_value_get_context(message));
    if (!error.empty()) {
        answer(Outcome::fail(error));
        return TRUE;
    }
    if (!call.is_object() || !call.contains("cmd") || !call["cmd"].is_string()) {
        answer(Outcome::fail("a call must be an object with a string \"cmd\""));
        return TRUE;
    }
    bridge::Payload payload;
    payload.is_bytes = call.value("bytes", false);
    if (auto args = call.find("args"); args != call.end() && !payload.is_bytes) payload.json = *args;
    w->dispatcher.dispatch(call["cmd"].get<std::string>(), payload, std::move(answer));
    return TRUE;
}

// ---- events, backend to page ----

void drain_events(Window* w);

void batch_evaluated(GObject* view, GAsyncResult* result, gpointer data) {
    auto* w = static_cast<Window*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value) g_object_unref(value);
    if (error) g_error_free(error);  // a page that is reloading loses these, as any listener-less event
    if (w->evaluating > 0) --w->evaluating;
    drain_events(w);
}

// Several events travel in one evaluation; each keeps its own payload and
// order. At most two batches are in the page's hands at once (one running,
// one on its way), so a slow page holds the queue and, through it, the
// children writing to their terminals.
constexpr int max_batches_in_flight = 2;

void drain_events(Window* w) {
    w->drain_pending = false;
    if (w->evaluating >= max_batches_in_flight || !w->view) return;
    std::vector<bridge::Event> batch;
    w->events.drain(batch, w->batch_bytes);
    if (batch.empty()) return;
    std::string script = "window.__nolvi_deliver&&window.__nolvi_deliver([";
    for (std::size_t i = 0; i < batch.size(); ++i) {
        if (i) script += ',';
        script += '[' + Json(batch[i].name).dump() + ',' + batch[i].payload + ']';
    }
    script += "])";
    ++w->evaluating;
    webkit_web_view_evaluate_javascript(w->view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, batch_evaluated, w);
}

void schedule_drain(Window* w) {
    if (w->drain_pending.exchange(true)) return;
    g_main_context_invoke(
        nullptr,
        [](gpointer data) {
            drain_events(static_cast<Window*>(data));
            return G_SOURCE_REMOVE;
        },
        w);
}

// ---- closing ----

// The page decides what a close does to the running sessions (it may ask the
// user), then closes the window with window_close. A page that cannot answer
// (gone, or hung) does not keep the window open: the sessions keep running.
constexpr guint page_close_limit_ms = 3000;

void close_now(Window* w) {
    if (w->close_timer) g_source_remove(w->close_timer);
    w->close_timer = 0;
    if (w->window) gtk_widget_destroy(w->window);
}

void close_taken_up(GObject* view, GAsyncResult* result, gpointer data) {
    auto* w = static_cast<Window*>(data);
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
    bool taken = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
    if (value) g_object_unref(value);
    if (!taken) return close_now(w);
    if (w->close_timer) g_source_remove(w->close_timer);
    w->close_timer = 0;
}

gboolean on_delete(GtkWidget*, GdkEvent*, Window* w) {
    if (!w->view || w->close_timer) return !w->view ? FALSE : TRUE;
    w->close_timer = g_timeout_add(page_close_limit_ms, [](gpointer data) {
        auto* w = static_cast<Window*>(data);
        w->close_timer = 0;
        close_now(w);
        return G_SOURCE_REMOVE;
    }, w);
    const char* script = "window.__nolvi_close_requested ? (window.__nolvi_close_requested(), true) : false";
    webkit_web_view_evaluate_javascript(w->view, script, -1, nullptr, nullptr, nullptr, close_taken_up, w);
    return TRUE;
}

// ---- automation (WebDriver) ----

WebKitWebView* automation_view(WebKitAutomationSession*, Window* w) { return w->view; }

void automation_started(WebKitWebContext*, WebKitAutomationSession* session, Window* w) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, config::product_name);
    webkit_application_info_set_version(info, build_info::version_major, build_info::version_minor,
                                        build_info::version_patch);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(automation_view), w);
}

// ---- window ----

void present(GtkWidget* window) {
    gtk_window_deiconify(GTK_WINDOW(window));
    gtk_widget_show(window);
    gtk_window_present(GTK_WINDOW(window));
}

gboolean on_hand_off(gint, GIOCondition, gpointer data) {
    auto* pair = static_cast<std::pair<SingleInstance*, Window*>*>(data);
    if (pair->first->accept_hand_off() && pair->second->window) present(pair->second->window);
    return G_SOURCE_CONTINUE;
}

// Without a GPU render node, GL compositing runs on the CPU rasterizer and
// draws terminals several times slower (and with three times the memory) than
// WebKit's non-composited path, so it is only used where a GPU exists.
// The window's icon comes from the same pictures the install puts in the icon
// theme, so the task bar shows it even when run from a build folder.
void set_default_icon() {
    GList* icons = nullptr;
    for (const auto& file : packaging_files()) {
        if (!file.path.ends_with(".png") || file.path.find("/512x512/") != std::string::npos) continue;
        GInputStream* stream = g_memory_input_stream_new_from_data(file.bytes.data(), file.bytes.size(), nullptr);
        if (GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr)) icons = g_list_append(icons, pixbuf);
        g_object_unref(stream);
    }
    gtk_window_set_default_icon_list(icons);
    g_list_free_full(icons, g_object_unref);
}

bool has_gpu_render_node() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        if (entry.path().filename().string().starts_with("renderD")) return true;
    }
    return false;
}

WebKitWebView* create_view(Window* w, WebKitWebContext* context, bool automation) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "nolvi", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::nolvi", G_CALLBACK(on_call), w);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                              content, "is-controlled-by-automation", automation, nullptr));
    g_object_unref(content);
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    if (!has_gpu_render_node()) {
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), nullptr);
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), w);
    return view;
}

}  // namespace

int run_window(int argc, char** argv, const WindowOptions& options) {
    const bool automation = options.automation;
    // A second start only hands its arguments to the running instance, so
    // it checks before anything else exists.
    std::unique_ptr<SingleInstance> instance;
    try {
        instance = std::make_unique<SingleInstance>(config::identifier);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[nolvi] failed to set up the single-instance lock: %s\n", e.what());
        return 1;
    }
    if (!instance->is_primary()) {
        HandOff message;
        for (int i = 1; i < argc; ++i) message.args.emplace_back(argv[i]);
        if (char* cwd = getcwd(nullptr, 0)) {
            message.cwd = cwd;
            free(cwd);
        }
        instance->hand_off(message);
        return 0;
    }
    std::vector<std::string> restart_argv(argv, argv + argc);
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "[nolvi] failed to open the display: is DISPLAY or WAYLAND_DISPLAY set?\n");
        return 1;
    }
    // The application id names the desktop entry, so the task bar matches the
    // window to its entry and icon (Wayland's app id, X11's WM_CLASS).
    g_set_prgname(config::identifier);
    gdk_set_program_class(config::identifier);
    g_set_application_name(config::product_name);
    set_default_icon();

    // Lives until the process ends: reader threads may still hold its event
    // queue while the process exits.
    static Window& w = *new Window;
    std::pair<SingleInstance*, Window*> hand_off{instance.get(), &w};
    g_unix_fd_add(instance->listen_fd(), G_IO_IN, on_hand_off, &hand_off);

    DesktopServices services(restart_argv, automation, options.native_dialogs);
    w.batch_bytes = options.batch_bytes;
    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(context, scheme, serve_asset, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    services.attach_to_context(context, origin);
    if (automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(automation_started), &w);
    }

    w.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_name(w.window, config::window_label);
    gtk_window_set_title(GTK_WINDOW(w.window), config::window_title);
    gtk_window_set_default_size(GTK_WINDOW(w.window), config::initial_width, config::initial_height);
    GdkGeometry hints{};
    hints.min_width = config::min_width;
    hints.min_height = config::min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(w.window), nullptr, &hints, GDK_HINT_MIN_SIZE);

    w.view = create_view(&w, context, automation);
    // The page counts the panes waiting for the user in its title ("(2) Nolvi");
    // the window list and the task bar should show it too.
    g_signal_connect(w.view, "notify::title", G_CALLBACK(+[](WebKitWebView* view, GParamSpec*, GtkWindow* window) {
                         const char* title = webkit_web_view_get_title(view);
                         gtk_window_set_title(window, title && *title ? title : config::window_title);
                     }),
                     w.window);
    services.attach_to_view(w.view, GTK_WINDOW(w.window));
    gtk_container_add(GTK_CONTAINER(w.window), GTK_WIDGET(w.view));
    g_signal_connect_swapped(w.view, "close", G_CALLBACK(gtk_widget_destroy), w.window);
    g_signal_connect(w.window, "delete-event", G_CALLBACK(on_delete), &w);
    g_signal_connect(w.window, "destroy", G_CALLBACK(+[](GtkWidget*, Window* win) {
                         win->view = nullptr;
                         win->window = nullptr;
                         gtk_main_quit();
                     }),
                     &w);
    // The web processes start with the load and take a good part of a second
    // to get ready: the commands are registered meanwhile (the session host
    // started among them). No call of the page can arrive before: the page's
    // messages come through this thread's main loop.
    webkit_web_view_load_uri(w.view, (std::string(origin) + "/index.html").c_str());
    gtk_widget_show_all(w.window);
    options.catalogue(w.dispatcher, w.events);
    services.add_commands(w.dispatcher);
    // Terminals draw with WebGL only where the window itself is accelerated.
    w.dispatcher.add({"gpu_rendering", {}, [](const bridge::Args&) { return Outcome::ok(has_gpu_render_node()); }});
    w.events.on_ready([] { schedule_drain(&w); });
    gtk_main();

    // Reader threads waiting for room in the queue must not hold up the exit.
    w.events.close();
    g_object_unref(context);
    return 0;
}

}  // namespace nolvi::app
