#pragma once

// Keeps a top-level window inside the screen it opens on.

class QWidget;

// Sizes `window` to at most the available area of the screen that `owner`
// (or the window itself) is on, minimum size included, and centres it on the
// owner without letting any edge leave that area. Call before showing it.
void FitOnScreen(QWidget& window, const QWidget* owner);
