#pragma once
// The colour schemes the program shares with the organizer, and the look that every window of
// the program takes from the main window. The organizer names its scheme by a number and the
// ribbon title bar by its interface style; the main window reads both at its start and keeps
// the look that follows from them, and each dialog takes that look when it is made.
//
// A scheme is a skin (a palette for every widget of the window), a rule colour for the
// one-pixel lines and a panel colour for the backgrounds. Scheme 0 follows the desktop's own
// palette; a number the organizer does not know is scheme 2.

#include <QColor>
#include <QPalette>
#include <QString>

class QWidget;

namespace app {

struct ColourScheme {
    int number = 2;             // the scheme the colours are of: 0 to 10
    QString skinName;           // empty for scheme 0
    QColor rule;
    QColor panel;
    QColor title;               // the ribbon title bar's colour
    bool followsSystem = false; // scheme 0: re-read when the desktop's theme changes
};

// The scheme of the organizer's number; any number outside 0 to 10 gives scheme 2. Scheme 0
// takes its colours from the application's palette as it is now.
ColourScheme colourSchemeFor(int scheme);

// The palette of a skin: every widget of a window drawn in the scheme's colours. Scheme 0
// gives the desktop's palette.
QPalette skinPalette(const ColourScheme& scheme);

// Interface styles 1 and 2 show the ribbon title bar; every other style hides it.
bool showsRibbon(int interfaceStyle);

// What the main window decided, for itself and every dialog.
struct Look {
    ColourScheme scheme = colourSchemeFor(2);
    bool ribbonShown = false;
};

// Height of the ribbon title bar at 96 pixels per inch.
inline constexpr int kRibbonHeight = 24;
// What a window's client height gains when the title bar is shown, at 96 pixels per inch.
inline constexpr int kRibbonAllowance = 5;

// `pixels` at 96 per inch scaled to the screen of `widget`, the remainder dropped.
int scaledPixels(const QWidget& widget, int pixels);

// Gives one window the look: the skin's palette, the panel colour on the window and on its
// child "Panel1" when it has one, the rule colour on each child QFrame whose objectName
// begins with "Shape", and its child "dxRibbon1" (a RibbonStrip) shown with the title colour
// or hidden. A window not yet visible also changes its client height: it grows by
// kRibbonAllowance when the title bar is shown and shrinks by the title bar's height.
void applyLook(QWidget& window, const Look& look);

}  // namespace app
