#pragma once
// Where a dialog goes over the main window: its left edge at the main window's left plus
// half the difference of the widths, its top likewise with the heights, in integer arithmetic
// truncated toward zero. A dialog 200 wide over a window at 100 that is 415 wide goes to
// 100 + (415 - 200) / 2 = 207.

#include <QPoint>
#include <QRect>
#include <QSize>

namespace app {

inline QPoint centredOver(const QRect& mainWindow, const QSize& dialog) {
    return {mainWindow.left() + (mainWindow.width() - dialog.width()) / 2,
            mainWindow.top() + (mainWindow.height() - dialog.height()) / 2};
}

}  // namespace app
