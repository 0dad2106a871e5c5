#pragma once
// What a run reports, shown in the main window: log lines in its read-only log, the bar, the
// window's pending events processed between records so that both repaint during a run, and
// message boxes over the window.

#include <QPointer>

#include "platform/win/Reporting.h"

class QPlainTextEdit;
class QProgressBar;
class QWidget;

namespace app {

class WidgetReporting final : public win::ProgressLog,
                              public win::ProgressBar,
                              public win::MessagePump,
                              public win::MessageBoxes {
public:
    // `boxes` replaces the boxes on the screen when given (tests record them instead).
    WidgetReporting(QPlainTextEdit* log, QProgressBar* bar, QWidget* window,
                    win::MessageBoxes* boxes = nullptr);

    win::Reporter reporter() { return {*this, *this, *this, *this}; }

    void appendLine(std::string_view line) override;
    void clear() override;
    void setPosition(int percent) override;
    void processMessages() override;
    void showMessage(std::string_view caption, std::string_view text,
                     win::MessageIcon icon) override;
    void showError(std::string_view text) override;

private:
    QPointer<QPlainTextEdit> log_;
    QPointer<QProgressBar> bar_;
    QPointer<QWidget> window_;
    win::MessageBoxes* boxes_;
};

}  // namespace app
