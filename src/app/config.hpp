#pragma once
// Build-time configuration of the application window and identity.
namespace nolvi::app::config {

inline constexpr const char* product_name = "Nolvi";
// Also the desktop entry's name, its StartupWMClass and the icon's name.
inline constexpr const char* identifier = "com.quelmark.nolvi";
inline constexpr const char* description = "Nolvi — Claude Code terminal manager";
inline constexpr const char* window_label = "main";
inline constexpr const char* window_title = "Nolvi";
inline constexpr int initial_width = 1280;
inline constexpr int initial_height = 820;
inline constexpr int min_width = 900;
inline constexpr int min_height = 560;

// Served with every page response; the bridge needs no network endpoint
// because it rides on WebKit's script message handler.
inline constexpr const char* content_security_policy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; font-src 'self' data:; connect-src 'self'";

}  // namespace nolvi::app::config
