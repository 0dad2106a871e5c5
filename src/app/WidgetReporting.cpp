/*
 * Turns what a run reports into changes of the log, the bar and message boxes. The widgets are
 * held by guarded pointers, which turn null when a widget is destroyed: log and bar calls then do
 * nothing, and a box opens without a parent.
 */
#include "app/WidgetReporting.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>

#include <string>

#include "app/Texts.h"
#include "sync/StartupChecks.h"

namespace app {
namespace {

QMessageBox::Icon boxIcon(win::MessageIcon icon) {
    switch (icon) {
        case win::MessageIcon::None:
            return QMessageBox::NoIcon;
        case win::MessageIcon::Information:
            return QMessageBox::Information;
        case win::MessageIcon::Warning:
            return QMessageBox::Warning;
        case win::MessageIcon::Error:
            return QMessageBox::Critical;
    }
    // A value that no case names gets a box without an icon.
    return QMessageBox::NoIcon;
}

// A box that holds the whole application until it is closed, as a task-modal box does.
void showBox(QWidget* window, QMessageBox::Icon icon, const QString& caption,
             const QString& text) {
    QMessageBox box(icon, caption, text, QMessageBox::Ok, window);
    box.setWindowModality(Qt::ApplicationModal);
    // Runs its own event loop and returns once the box is closed, so the caller waits here.
    box.exec();
}

}  // namespace

WidgetReporting::WidgetReporting(QPlainTextEdit* log, QProgressBar* bar, QWidget* window,
                                 win::MessageBoxes* boxes)
    : log_(log), bar_(bar), window_(window), boxes_(boxes) {}

void WidgetReporting::appendLine(std::string_view line) {
    if (log_) {
        log_->appendPlainText(qText(line));
    }
}

void WidgetReporting::clear() {
    if (log_) {
        log_->clear();
    }
}

void WidgetReporting::setPosition(int percent) {
    if (bar_) {
        bar_->setValue(percent);
    }
}

void WidgetReporting::processMessages() {
    // Handles pending input as well as repaints, so a slot may run inside this call, before the
    // run continues.
    QCoreApplication::processEvents();
}

void WidgetReporting::showMessage(std::string_view caption, std::string_view text,
                                  win::MessageIcon icon) {
    // The replacement gets the text as it came, before any conversion to Qt strings.
    if (boxes_) {
        boxes_->showMessage(caption, text, icon);
        return;
    }
    showBox(window_, boxIcon(icon), qText(caption), qText(text));
}

void WidgetReporting::showError(std::string_view text) {
    if (boxes_) {
        boxes_->showError(text);
        return;
    }
    // An error brings no caption of its own, so the box carries the program's title.
    showBox(window_, QMessageBox::Critical, qText(kProgramTitle), qText(text));
}

}  // namespace app
