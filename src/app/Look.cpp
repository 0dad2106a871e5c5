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

// The colours a skin draws its widgets in, as 0x00RRGGBB; the bevels, the dimmed texts of
// disabled widgets and the rest of the palette follow from them. Text on windows, in fields
// and in tips is `text` unless the tip has its own.
struct SkinColours {
    QRgb window;
    QRgb text;
    QRgb base;
    QRgb alternateBase;
    QRgb button;
    QRgb buttonText;
    QRgb highlight;  // selected text is white on it
    QRgb link;
    QRgb toolTipBase;
    QRgb toolTipText;
};

struct SchemeRow {
    const char* skinName;
    std::uint32_t rule;   // 0x00BBGGRR, the organizer's value
    std::uint32_t panel;  // 0x00BBGGRR, the organizer's value
    QRgb title;           // our own choice for the skin's title strip
    SkinColours skin;
};

// Schemes 1 to 10. Scheme 6 names its own skin but has the colours of plain "Silver". The
// dark skins ("Black", "Office2007Black") darken the buttons, the selection, the tips and the
// title strip, and keep the organizer's light panels.
// clang-format off
constexpr std::array<SchemeRow, 10> kSchemes{{
    // skin name          rule      panel     title
    //  {window    text      base      alt. base button
    //   btn text  highlight link      tip       tip text}
    {"Caramel",           0x64748C, 0xF1F5F7, 0xD8BC94,
     {0xF7F5F1, 0x3B2E22, 0xFFFDF9, 0xF3EBDF, 0xE9DDCB,
      0x3B2E22, 0xB0875A, 0x8A5A2B, 0xFFF7E6, 0x3B2E22}},
    {"iMaginary",         0xA7A7A7, 0xFAFAFA, 0xDCE2EA,
     {0xFAFAFA, 0x202020, 0xFFFFFF, 0xF2F4F7, 0xE8EAED,
      0x202020, 0x5B8BD0, 0x2B5EC4, 0xFFFFF0, 0x202020}},
    {"Lilian",            0xC49B92, 0xFBF9F9, 0xC9CCE8,
     {0xF9F9FB, 0x2E2A40, 0xFFFFFF, 0xF1F0F8, 0xE4E3F2,
      0x2E2A40, 0x8E86C8, 0x5A4FA8, 0xF7F6FF, 0x2E2A40}},
    {"MoneyTwins",        0xE4B088, 0xFEF1E3, 0xA9CBEF,
     {0xE3F1FE, 0x142B45, 0xFFFFFF, 0xEEF6FF, 0xC9E0F7,
      0x142B45, 0x4C8FD6, 0x1F5FA8, 0xF2F8FF, 0x142B45}},
    {"Blue",              0xCCA181, 0xFFEFE3, 0xB0CBEE,
     {0xE3EFFF, 0x15294B, 0xFFFFFF, 0xEEF4FF, 0xC8DCF6,
      0x15294B, 0x3D7BD0, 0x1B4F9C, 0xF4F8FF, 0x15294B}},
    {"MySkin_Silver",     0xD0C7BE, 0xFCFAF9, 0xD3D9E1,
     {0xF9FAFC, 0x262A30, 0xFFFFFF, 0xF1F3F6, 0xE1E5EA,
      0x262A30, 0x7F8C9C, 0x3A5F8F, 0xFAFBFC, 0x262A30}},
    {"Black",             0xB6B6B6, 0xE6E6E6, 0x3A3A3A,
     {0xE6E6E6, 0x1A1A1A, 0xFAFAFA, 0xEDEDED, 0x4A4A4A,
      0xF2F2F2, 0x2E2E2E, 0x1F4F8F, 0x333333, 0xF2F2F2}},
    {"Office2007Blue",    0xCF9365, 0xFFEFE3, 0xBFD7F3,
     {0xE3EFFF, 0x15294B, 0xFFFFFF, 0xEEF4FF, 0xC8DCF6,
      0x15294B, 0x3D7BD0, 0x1B4F9C, 0xF4F8FF, 0x15294B}},
    {"Office2007Silver",  0x74706F, 0xF2F1F0, 0xD9DCE1,
     {0xF0F1F2, 0x202326, 0xFFFFFF, 0xF3F4F6, 0xDADDE2,
      0x202326, 0x6F7074, 0x2F5A8C, 0xFAFAFB, 0x202326}},
    {"Office2007Black",   0x5C534C, 0xF2F1F0, 0x3B4047,
     {0xF0F1F2, 0x1C1F23, 0xFCFCFD, 0xEEEFF1, 0x4C535C,
      0xF4F5F6, 0x3B4047, 0x2A5C96, 0x3B4047, 0xF4F5F6}},
}};
// clang-format on

const SchemeRow& rowOf(int scheme) {
    return kSchemes[static_cast<std::size_t>(scheme - 1)];
}

// Halfway between two colours, for the dimmed texts of disabled widgets.
QColor blend(const QColor& a, const QColor& b) {
    return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
}

QPalette paletteOf(const SkinColours& skin) {
    const QColor window(skin.window), text(skin.text), base(skin.base), button(skin.button),
        buttonText(skin.buttonText), highlight(skin.highlight), link(skin.link);
    QPalette p;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, QColor(skin.alternateBase));
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, button);
        p.setColor(group, QPalette::ButtonText, buttonText);
        p.setColor(group, QPalette::BrightText, Qt::white);
        p.setColor(group, QPalette::Highlight, highlight);
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::Link, link);
        p.setColor(group, QPalette::LinkVisited, link.darker(130));
        p.setColor(group, QPalette::ToolTipBase, QColor(skin.toolTipBase));
        p.setColor(group, QPalette::ToolTipText, QColor(skin.toolTipText));
        p.setColor(group, QPalette::PlaceholderText, blend(text, base));
        // The bevels of frames and buttons, shaded from the button colour as styles expect.
        p.setColor(group, QPalette::Light, button.lighter(150));
        p.setColor(group, QPalette::Midlight, button.lighter(125));
        p.setColor(group, QPalette::Mid, button.darker(150));
        p.setColor(group, QPalette::Dark, button.darker(200));
        p.setColor(group, QPalette::Shadow, button.darker(300));
    }
    p.setColor(QPalette::Disabled, QPalette::WindowText, blend(text, window));
    p.setColor(QPalette::Disabled, QPalette::Text, blend(text, base));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, blend(buttonText, button));
    p.setColor(QPalette::Disabled, QPalette::Base, window);
    p.setColor(QPalette::Disabled, QPalette::Highlight, blend(highlight, window));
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
    const SchemeRow& row = rowOf(scheme);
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
    const int number = scheme.number >= 1 && scheme.number <= 10 ? scheme.number : 2;
    return paletteOf(rowOf(number).skin);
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
                      {QPalette::Window, QPalette::WindowText, QPalette::Light, QPalette::Midlight,
                       QPalette::Mid, QPalette::Dark, QPalette::Shadow});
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
