#pragma once
// The parts that the dialogs share (the password dialog, the contact field dialog and, for its
// strip, panel and rules, the About box): their font, the ribbon strip "dxRibbon1" across the
// top with the panel "Panel1" under it, the one-pixel rules "Shape1"..., and the closing row of
// "OK" (`cxButton1`, the default button) and "Cancel" (`cxButton2`). applyLook finds each of
// them by name.

#include <QDialog>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "app/RibbonStrip.h"

namespace app {

// Tahoma 8 point, the face and size the dialogs' fixed sizes are made for; where the face is
// missing, a sans-serif face stands in.
inline QFont dialogFont() {
    QFont font(QStringLiteral("Tahoma"), 8);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

// Lays `dialog` out as the strip over the panel and returns the panel, which holds the
// content. The panel takes whatever height the strip leaves, so that showing or hiding the
// strip moves nothing but the panel's top edge.
inline QWidget* addRibbonAndPanel(QDialog& dialog) {
    auto* ribbon = new RibbonStrip(&dialog);
    auto* panel = new QWidget(&dialog);
    panel->setObjectName("Panel1");
    panel->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ribbon);
    layout->addWidget(panel, 1);
    return panel;
}

inline QFrame* addRule(QWidget& panel) {
    auto* rule = new QFrame(&panel);
    rule->setObjectName("Shape1");
    rule->setFrameShape(QFrame::NoFrame);
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    return rule;
}

struct ClosingButtons {
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    QHBoxLayout* row = nullptr;  // the two at the right
};

// "Cancel" rejects the dialog, as Escape does; what "OK" does is the dialog's own.
inline ClosingButtons addClosingButtons(QDialog& dialog, QWidget& panel) {
    ClosingButtons buttons;
    buttons.ok = new QPushButton("OK", &panel);
    buttons.ok->setObjectName("cxButton1");
    buttons.ok->setIcon(dialog.style()->standardIcon(QStyle::SP_DialogOkButton));
    buttons.ok->setDefault(true);
    buttons.cancel = new QPushButton("Cancel", &panel);
    buttons.cancel->setObjectName("cxButton2");
    buttons.cancel->setIcon(dialog.style()->standardIcon(QStyle::SP_DialogCancelButton));
    QObject::connect(buttons.cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    buttons.row = new QHBoxLayout;
    buttons.row->addStretch(1);
    buttons.row->addWidget(buttons.ok);
    buttons.row->addWidget(buttons.cancel);
    return buttons;
}

}  // namespace app
