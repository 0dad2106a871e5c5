#pragma once
// Acting on a modal dialog from inside its exec(): `act` runs at the next pass of an event loop,
// which is the dialog's own once exec() has started, on the widget that is modal then; when no
// widget is modal at that pass, `act` does not run at all. A dialog that `act` leaves open is
// closed (rejected) after it, so that a failed check inside `act` cannot leave exec() waiting
// for ever; a test that expects acceptance then fails on the result instead of hanging.

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

inline void whenModal(std::function<void(QWidget& modal)> act) {
    QTimer::singleShot(0, qApp, [act = std::move(act)] {
        QPointer<QWidget> modal = QApplication::activeModalWidget();
        if (modal.isNull()) {
            return;
        }
        act(*modal);
        if (!modal.isNull() && modal->isVisible()) {
            modal->close();
        }
    });
}
