#include "app/RibbonStrip.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>

#include "app/Look.h"

namespace app {
namespace {

// Black on a light strip, white on a dark one, by the colour's perceived brightness
// (ITU-R BT.601 weights, 0 to 255).
QColor textColourOn(const QColor& background) {
    const int luma =
        (299 * background.red() + 587 * background.green() + 114 * background.blue()) / 1000;
    return luma >= 128 ? QColor(Qt::black) : QColor(Qt::white);
}

}  // namespace

RibbonStrip::RibbonStrip(QWidget* parent) : QWidget(parent), colour_(colourSchemeFor(2).title) {
    setObjectName(QStringLiteral("dxRibbon1"));
    setFixedHeight(scaledPixels(*this, kRibbonHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RibbonStrip::setColour(const QColor& colour) {
    colour_ = colour;
    update();
}

bool RibbonStrip::eventFilter(QObject* watched, QEvent* event) {
    // The strip shows the window's title, so a new title repaints it.
    if (event->type() == QEvent::WindowTitleChange) {
        update();
    }
    return QWidget::eventFilter(watched, event);
}

void RibbonStrip::showEvent(QShowEvent* event) {
    if (watchedWindow_ != window()) {
        if (watchedWindow_ != nullptr) {
            watchedWindow_->removeEventFilter(this);
        }
        watchedWindow_ = window();
        watchedWindow_->installEventFilter(this);
    }
    QWidget::showEvent(event);
}

void RibbonStrip::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QRect area = rect();
    // A gentle sheen: a little lighter at the top, a little darker at the bottom.
    QLinearGradient sheen(area.topLeft(), area.bottomLeft());
    sheen.setColorAt(0.0, colour_.lighter(112));
    sheen.setColorAt(1.0, colour_.darker(106));
    painter.fillRect(area, sheen);

    painter.setPen(textColourOn(colour_));
    painter.setFont(font());
    const QString title = window()->windowTitle();
    painter.drawText(area, Qt::AlignCenter,
                     painter.fontMetrics().elidedText(title, Qt::ElideRight, area.width()));
}

}  // namespace app
