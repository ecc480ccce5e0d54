#pragma once
// The main window's fixed settings.
namespace velmora::window {
inline constexpr const char* kLabel = "main";
inline constexpr const char* kTitle = "Velmora — Kavento";
inline constexpr int kStartWidth = 1360;
inline constexpr int kStartHeight = 840;
inline constexpr int kMinWidth = 1280;
inline constexpr int kMinHeight = 720;
}  // namespace velmora::window
