#include "app/Look.h"

#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <array>
#include <cstdint>

#include "app/RibbonStrip.h"

namespace app {
namespace {

// The organizer stores its colours as Windows colour values, 0x00BBGGRR: red in the lowest
// byte. 0x64748C is therefore red 0x8C, green 0x74, blue 0x64.
QColor fromWindowsColour(std::uint32_t bgr) {
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

struct SchemeRow {
    const char* skinName;
    std::uint32_t rule;   // 0x00BBGGRR
    std::uint32_t panel;  // 0x00BBGGRR
    std::uint32_t title;  // 0x00RRGGBB, our own choice for the skin's title bar
};

// Schemes 1 to 10. Scheme 6 names its own skin but has the colours of plain "Silver".
constexpr std::array<SchemeRow, 10> kSchemes{{
    {"Caramel", 0x64748C, 0xF1F5F7, 0xD8BC94},
    {"iMaginary", 0xA7A7A7, 0xFAFAFA, 0xDCE2EA},
    {"Lilian", 0xC49B92, 0xFBF9F9, 0xC9CCE8},
    {"MoneyTwins", 0xE4B088, 0xFEF1E3, 0xA9CBEF},
    {"Blue", 0xCCA181, 0xFFEFE3, 0xB0CBEE},
    {"MySkin_Silver", 0xD0C7BE, 0xFCFAF9, 0xD3D9E1},
    {"Black", 0xB6B6B6, 0xE6E6E6, 0x3A3A3A},
    {"Office2007Blue", 0xCF9365, 0xFFEFE3, 0xBFD7F3},
    {"Office2007Silver", 0x74706F, 0xF2F1F0, 0xD9DCE1},
    {"Office2007Black", 0x5C534C, 0xF2F1F0, 0x3B4047},
}};

// The colours a skin draws its widgets in; the rest of the palette follows from them.
struct SkinColours {
    QColor window;
    QColor windowText;
    QColor base;
    QColor alternateBase;
    QColor text;
    QColor button;
    QColor buttonText;
    QColor highlight;
    QColor highlightedText;
    QColor link;
    QColor toolTipBase;
    QColor toolTipText;
};

SkinColours skinColours(int number) {
    switch (number) {
        case 1:  // Caramel: warm beige and brown
            return {QColor(0xF7F5F1), QColor(0x3B2E22), QColor(0xFFFDF9), QColor(0xF3EBDF),
                    QColor(0x3B2E22), QColor(0xE9DDCB), QColor(0x3B2E22), QColor(0xB0875A),
                    QColor(0xFFFFFF), QColor(0x8A5A2B), QColor(0xFFF7E6), QColor(0x3B2E22)};
        case 3:  // Lilian: pale lavender
            return {QColor(0xF9F9FB), QColor(0x2E2A40), QColor(0xFFFFFF), QColor(0xF1F0F8),
                    QColor(0x2E2A40), QColor(0xE4E3F2), QColor(0x2E2A40), QColor(0x8E86C8),
                    QColor(0xFFFFFF), QColor(0x5A4FA8), QColor(0xF7F6FF), QColor(0x2E2A40)};
        case 4:  // MoneyTwins: light sky blue
            return {QColor(0xE3F1FE), QColor(0x142B45), QColor(0xFFFFFF), QColor(0xEEF6FF),
                    QColor(0x142B45), QColor(0xC9E0F7), QColor(0x142B45), QColor(0x4C8FD6),
                    QColor(0xFFFFFF), QColor(0x1F5FA8), QColor(0xF2F8FF), QColor(0x142B45)};
        case 5:  // Blue
        case 8:  // Office2007Blue
            return {QColor(0xE3EFFF), QColor(0x15294B), QColor(0xFFFFFF), QColor(0xEEF4FF),
                    QColor(0x15294B), QColor(0xC8DCF6), QColor(0x15294B), QColor(0x3D7BD0),
                    QColor(0xFFFFFF), QColor(0x1B4F9C), QColor(0xF4F8FF), QColor(0x15294B)};
        case 6:  // Silver
            return {QColor(0xF9FAFC), QColor(0x262A30), QColor(0xFFFFFF), QColor(0xF1F3F6),
                    QColor(0x262A30), QColor(0xE1E5EA), QColor(0x262A30), QColor(0x7F8C9C),
                    QColor(0xFFFFFF), QColor(0x3A5F8F), QColor(0xFAFBFC), QColor(0x262A30)};
        case 7:  // Black: charcoal buttons and selection on grey panels
            return {QColor(0xE6E6E6), QColor(0x1A1A1A), QColor(0xFAFAFA), QColor(0xEDEDED),
                    QColor(0x1A1A1A), QColor(0x4A4A4A), QColor(0xF2F2F2), QColor(0x2E2E2E),
                    QColor(0xFFFFFF), QColor(0x1F4F8F), QColor(0x333333), QColor(0xF2F2F2)};
        case 9:  // Office2007Silver
            return {QColor(0xF0F1F2), QColor(0x202326), QColor(0xFFFFFF), QColor(0xF3F4F6),
                    QColor(0x202326), QColor(0xDADDE2), QColor(0x202326), QColor(0x6F7074),
                    QColor(0xFFFFFF), QColor(0x2F5A8C), QColor(0xFAFAFB), QColor(0x202326)};
        case 10:  // Office2007Black: slate buttons and selection on light panels
            return {QColor(0xF0F1F2), QColor(0x1C1F23), QColor(0xFCFCFD), QColor(0xEEEFF1),
                    QColor(0x1C1F23), QColor(0x4C535C), QColor(0xF4F5F6), QColor(0x3B4047),
                    QColor(0xFFFFFF), QColor(0x2A5C96), QColor(0x3B4047), QColor(0xF4F5F6)};
        default:  // iMaginary: near-white with cool grey
            return {QColor(0xFAFAFA), QColor(0x202020), QColor(0xFFFFFF), QColor(0xF2F4F7),
                    QColor(0x202020), QColor(0xE8EAED), QColor(0x202020), QColor(0x5B8BD0),
                    QColor(0xFFFFFF), QColor(0x2B5EC4), QColor(0xFFFFF0), QColor(0x202020)};
    }
}

// Halfway between two colours, for the dimmed texts of disabled widgets.
QColor blend(const QColor& a, const QColor& b) {
    return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2,
                  (a.blue() + b.blue()) / 2);
}

QPalette paletteOf(const SkinColours& c) {
    QPalette p;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, c.window);
        p.setColor(group, QPalette::WindowText, c.windowText);
        p.setColor(group, QPalette::Base, c.base);
        p.setColor(group, QPalette::AlternateBase, c.alternateBase);
        p.setColor(group, QPalette::Text, c.text);
        p.setColor(group, QPalette::Button, c.button);
        p.setColor(group, QPalette::ButtonText, c.buttonText);
        p.setColor(group, QPalette::BrightText, Qt::white);
        p.setColor(group, QPalette::Highlight, c.highlight);
        p.setColor(group, QPalette::HighlightedText, c.highlightedText);
        p.setColor(group, QPalette::Link, c.link);
        p.setColor(group, QPalette::LinkVisited, c.link.darker(130));
        p.setColor(group, QPalette::ToolTipBase, c.toolTipBase);
        p.setColor(group, QPalette::ToolTipText, c.toolTipText);
        p.setColor(group, QPalette::PlaceholderText, blend(c.text, c.base));
        // The bevels of frames and buttons, shaded from the button colour as styles expect.
        p.setColor(group, QPalette::Light, c.button.lighter(150));
        p.setColor(group, QPalette::Midlight, c.button.lighter(125));
        p.setColor(group, QPalette::Mid, c.button.darker(150));
        p.setColor(group, QPalette::Dark, c.button.darker(200));
        p.setColor(group, QPalette::Shadow, c.button.darker(300));
    }
    p.setColor(QPalette::Disabled, QPalette::WindowText, blend(c.windowText, c.window));
    p.setColor(QPalette::Disabled, QPalette::Text, blend(c.text, c.base));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, blend(c.buttonText, c.button));
    p.setColor(QPalette::Disabled, QPalette::Base, c.window);
    p.setColor(QPalette::Disabled, QPalette::Highlight, blend(c.highlight, c.window));
    return p;
}

// Puts `colour` on every role a widget may paint its background or its line with.
void paintWith(QWidget& widget, const QColor& colour,
               std::initializer_list<QPalette::ColorRole> roles) {
    QPalette p = widget.palette();
    for (auto role : roles) {
        p.setColor(role, colour);
    }
    widget.setPalette(p);
    widget.setAutoFillBackground(true);
}

}  // namespace

ColourScheme colourSchemeFor(int scheme) {
    ColourScheme result;
    if (scheme == 0) {
        // The desktop's own palette as it is now; a change of theme is followed by asking
        // again. The mid tone draws the border of a pane, the button face is the colour of a
        // control.
        const QPalette system = QGuiApplication::palette();
        result.number = 0;
        result.rule = system.color(QPalette::Active, QPalette::Mid);
        result.panel = system.color(QPalette::Active, QPalette::Button);
        result.title = system.color(QPalette::Active, QPalette::Window).darker(112);
        result.followsSystem = true;
        return result;
    }
    if (scheme < 1 || scheme > 10) {
        scheme = 2;
    }
    const SchemeRow& row = kSchemes[static_cast<std::size_t>(scheme - 1)];
    result.number = scheme;
    result.skinName = QString::fromLatin1(row.skinName);
    result.rule = fromWindowsColour(row.rule);
    result.panel = fromWindowsColour(row.panel);
    result.title = QColor(static_cast<QRgb>(row.title));
    return result;
}

QPalette skinPalette(const ColourScheme& scheme) {
    if (scheme.followsSystem) {
        return QGuiApplication::palette();
    }
    return paletteOf(skinColours(scheme.number));
}

bool showsRibbon(int interfaceStyle) {
    return interfaceStyle == 1 || interfaceStyle == 2;
}

int scaledPixels(const QWidget& widget, int pixels) {
    const QScreen* screen = widget.screen();
    const int dpi = screen != nullptr ? qRound(screen->logicalDotsPerInch()) : 96;
    return pixels * dpi / 96;
}

void applyLook(QWidget& window, const Look& look) {
    const ColourScheme& scheme = look.scheme;
    window.setPalette(skinPalette(scheme));
    paintWith(window, scheme.panel, {QPalette::Window});
    if (auto* panel = window.findChild<QWidget*>(QStringLiteral("Panel1"))) {
        paintWith(*panel, scheme.panel, {QPalette::Window});
    }
    // A rule is a frame one pixel thick: whichever role the style draws it with, it shows
    // the rule colour.
    for (auto* shape : window.findChildren<QFrame*>()) {
        if (shape->objectName().startsWith(QLatin1String("Shape"))) {
            paintWith(*shape, scheme.rule,
                      {QPalette::Window, QPalette::WindowText, QPalette::Light,
                       QPalette::Midlight, QPalette::Mid, QPalette::Dark, QPalette::Shadow});
        }
    }

    auto* ribbon = window.findChild<RibbonStrip*>(QStringLiteral("dxRibbon1"));
    if (ribbon != nullptr) {
        ribbon->setColour(scheme.title);
        ribbon->setVisible(look.ribbonShown);
    }

    // A window that is on the screen keeps its size; one being built loses the strip's
    // height and gains a little room when the strip is shown.
    if (window.isVisible()) {
        return;
    }
    int change = -scaledPixels(window, kRibbonHeight);
    if (look.ribbonShown) {
        change += scaledPixels(window, kRibbonAllowance);
    }
    const int height = window.height() + change;
    if (window.minimumHeight() == window.maximumHeight()) {
        window.setFixedHeight(height);
    } else {
        window.resize(window.width(), height);
    }
}

}  // namespace app
