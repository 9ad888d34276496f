#pragma once

#include <functional>

class QWidget;

// Runs `then` once, right after `window` has first been painted on the screen (or after
// `fallback_ms`, should the window system never show it). `then` runs on the window's thread.
void once_shown(QWidget* window, std::function<void()> then, int fallback_ms = 1000);
