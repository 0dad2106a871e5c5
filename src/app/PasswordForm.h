#pragma once
// The password dialog, and the password prompt of the window built on it: the organizer's
// database is protected, and the person types its password.

#include <QDialog>
#include <QPointer>

#include <functional>

#include "app/Look.h"
#include "organizerdb/PasswordPrompt.h"
#include "platform/win/Reporting.h"

class QLineEdit;

namespace app {

class TPasswordFrm : public QDialog {
    Q_OBJECT
public:
    // Takes `look` at once. With `retry` set, showing the dialog first tells the person that
    // the previous password was wrong. Messages go to `boxes`.
    TPasswordFrm(const Look& look, bool retry, win::MessageBoxes& boxes,
                 QWidget* parent = nullptr);

    // The text typed.
    QString password() const;

public slots:
    // "OK": refuses an empty entry with a message and keeps the dialog open.
    void cxButton1Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool retry_;
    win::MessageBoxes& boxes_;
    QLineEdit* entry_ = nullptr;
};

// Asks through TPasswordFrm, made for each question and released after it, shown modally and
// centred on the screen. `look` is read each time, so that the dialog has the main window's
// current look.
class DialogPasswordPrompt final : public PasswordPrompt {
public:
    DialogPasswordPrompt(QWidget* mainWindow, std::function<Look()> look,
                         win::MessageBoxes& boxes);
    std::string AskPassword(bool retry) override;

private:
    QPointer<QWidget> mainWindow_;
    std::function<Look()> look_;
    win::MessageBoxes& boxes_;
};

}  // namespace app
