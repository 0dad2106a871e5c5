#pragma once
// The ribbon title bar: a strip across the top of a window in the colour scheme's title
// colour, with the window's title, shown only for the organizer's interface styles 1 and 2.
// It has no tabs and no groups.

#include <QColor>
#include <QPointer>
#include <QWidget>

namespace app {

class RibbonStrip : public QWidget {
    Q_OBJECT
public:
    explicit RibbonStrip(QWidget* parent = nullptr);

    void setColour(const QColor& colour);
    QColor colour() const { return colour_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colour_;
    QPointer<QWidget> watchedWindow_;  // the window whose title the strip shows
};

}  // namespace app
