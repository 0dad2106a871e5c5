// The password dialog and the window's password prompt: the controls, the refusal of an empty
// entry, the news of a wrong password before the person types, and what the prompt answers.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include "ModalDialog.h"
#include "app/Centre.h"
#include "app/PasswordForm.h"
#include "app/RibbonStrip.h"
#include "platform/win/Reporting.h"

namespace {

// The texts are written out here, not taken from the dialog's code, so a changed wording fails a
// test.
const char* const kEmptyEntry = "Password box cannot be empty.";
const char* const kIncorrect = "The password is incorrect. Access denied.";

// Each box as "[caption] text (icon)", so that a failed comparison shows what was shown.
QStringList boxesShown(const win::RecordingReporting& boxes) {
    QStringList shown;
    for (const auto& message : boxes.messages) {
        // The first arg fills %1 and %2 in one step, so a "%1" inside a message would not be
        // replaced in turn. The icon is a number and needs an arg of its own.
        shown << QString("[%1] %2 (%3)")
                     .arg(QString::fromStdString(message.caption),
                          QString::fromStdString(message.text))
                     .arg(static_cast<int>(message.icon));
    }
    return shown;
}

// Must keep the same pattern as boxesShown, since the two results are compared as strings. The
// caption is fixed because the dialog's warnings carry the program's name.
QString warning(const char* text) {
    return QString("[QY PPC Sync] %1 (%2)")
        .arg(text)
        .arg(static_cast<int>(win::MessageIcon::Warning));
}

// Searches at any depth and gives null when no child has both the name and the type, so the caller
// decides whether to check.
template <typename Widget>
Widget* child(const QWidget& parent, const char* name) {
    return parent.findChild<Widget*>(name);
}

}  // namespace

// The tests work at two levels: the first ones drive TPasswordFrm directly, the last ones go
// through DialogPasswordPrompt, which makes the dialog itself. In both, a RecordingReporting
// collects the message boxes so that none waits for a person. It is declared first because the
// dialog or prompt made after it reports through it.
class PasswordFormTest : public QObject {
    Q_OBJECT

private slots:
    void showsItsControlsAndTexts() {
        win::RecordingReporting boxes;
        app::TPasswordFrm dialog(app::Look{}, false, boxes);

        QCOMPARE(dialog.windowTitle(), QString("QY PPC Sync"));
        QCOMPARE(child<QLabel>(dialog, "Label2")->text(),
                 QString("Database is password protected."));
        QCOMPARE(child<QLabel>(dialog, "Label1")->text(), QString("Enter password:"));
        auto* entry = child<QLineEdit>(dialog, "cxTextEdit1");
        QVERIFY(entry != nullptr);
        QCOMPARE(entry->echoMode(), QLineEdit::Password);
        // The buddy is what lets the label's shortcut key move the focus to the entry.
        QCOMPARE(child<QLabel>(dialog, "Label1")->buddy(), entry);
        auto* ok = child<QPushButton>(dialog, "cxButton1");
        QCOMPARE(ok->text(), QString("OK"));
        QVERIFY(ok->isDefault());
        QCOMPARE(child<QPushButton>(dialog, "cxButton2")->text(), QString("Cancel"));
        const auto* picture = child<QLabel>(dialog, "Image4");
        QCOMPARE(picture->size(), QSize(32, 32));
        QVERIFY(!picture->pixmap().isNull());
        QCOMPARE(child<QFrame>(dialog, "Shape1")->height(), 1);
        QVERIFY(child<app::RibbonStrip>(dialog, "dxRibbon1") != nullptr);
        QVERIFY(child<QWidget>(dialog, "Panel1") != nullptr);

        // A fixed client area of 280 by 143, less the hidden ribbon's height.
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
        QCOMPARE(dialog.width(), app::scaledPixels(dialog, 280));
        // The two heights are scaled separately and then subtracted. Scaling their difference
        // could come out a pixel apart through rounding.
        QCOMPARE(dialog.height(),
                 app::scaledPixels(dialog, 143) - app::scaledPixels(dialog, app::kRibbonHeight));
    }

    void okRefusesAnEmptyEntryAndAcceptsATypedOne() {
        win::RecordingReporting boxes;
        app::TPasswordFrm dialog(app::Look{}, false, boxes);
        dialog.show();
        // Needed for hasFocus() below, which is true only in an active window.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto* entry = child<QLineEdit>(dialog, "cxTextEdit1");
        auto* ok = child<QPushButton>(dialog, "cxButton1");

        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(boxesShown(boxes), QStringList{warning(kEmptyEntry)});
        // The refusal must leave the dialog open and the focus in the entry, so the person can
        // type at once.
        QVERIFY(dialog.isVisible());
        QVERIFY(entry->hasFocus());

        QTest::keyClicks(entry, "open sesame");
        QTest::mouseClick(ok, Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.password(), QString("open sesame"));
        // Still the one box from the first click: accepting a typed password reports nothing.
        QCOMPARE(boxes.messages.size(), std::size_t{1});

        // Each showing starts with an empty entry.
        dialog.show();
        QVERIFY(entry->text().isEmpty());
    }

    void aRetryIsAnnouncedOnceBeforeInput_data() {
        QTest::addColumn<bool>("retry");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("first question") << false << QStringList{};
        QTest::newRow("after a wrong password") << true << QStringList{warning(kIncorrect)};
    }

    void aRetryIsAnnouncedOnceBeforeInput() {
        QFETCH(bool, retry);
        QFETCH(QStringList, expected);
        win::RecordingReporting boxes;
        app::TPasswordFrm dialog(app::Look{}, retry, boxes);

        QStringList shownBeforeInput;
        whenModal([&](QWidget& modal) {
            // Taken before the first key is sent, to show that the warning comes ahead of the
            // typing and not in answer to it.
            shownBeforeInput = boxesShown(boxes);
            QTest::keyClicks(child<QLineEdit>(modal, "cxTextEdit1"), "second try");
            // Return goes to the dialog itself and reaches OK because that is the default button.
            QTest::keyClick(&modal, Qt::Key_Return);
        });
        // exec() blocks until the callback has confirmed the dialog, so the callback must be
        // registered first.
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));

        QCOMPARE(shownBeforeInput, expected);
        // The same list again after the dialog has closed: typing and confirming added no second
        // box.
        QCOMPARE(boxesShown(boxes), expected);
        QCOMPARE(dialog.password(), QString("second try"));
    }

    // What the person does in the dialog, and what the prompt answers.
    void thePromptAnswersWhatWasConfirmed_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("finish");
        QTest::addColumn<QString>("expected");
        // Semicolon, quote and equals sign must come through unchanged, with nothing escaped or
        // cut off.
        QTest::newRow("Enter") << "pa;ss\"word=1"
                               << "enter"
                               << "pa;ss\"word=1";
        // The answer is a std::string read back as UTF-8, so this row fails if the prompt converts
        // it in any narrower encoding.
        QTest::newRow("OK, beyond ASCII")
            << QString::fromUtf8("pässwörd €") << "ok" << QString::fromUtf8("pässwörd €");
        // A cancelled question answers with an empty string, even though something was typed. The
        // two cannot be confused, because OK refuses an empty entry.
        QTest::newRow("Escape") << "typed"
                                << "escape"
                                << "";
        QTest::newRow("Cancel") << "typed"
                                << "cancel"
                                << "";
    }

    void thePromptAnswersWhatWasConfirmed() {
        QFETCH(QString, typed);
        QFETCH(QString, finish);
        QFETCH(QString, expected);
        win::RecordingReporting boxes;
        QWidget mainWindow;
        mainWindow.setGeometry(40, 30, 415, 459);
        mainWindow.show();
        app::DialogPasswordPrompt prompt(
            &mainWindow, [] { return app::Look{}; }, boxes);

        whenModal([&](QWidget& modal) {
            // Sets the text in one go, since characters such as the euro sign have no simple key
            // to press.
            child<QLineEdit>(modal, "cxTextEdit1")->setText(typed);
            if (finish == "enter") {
                QTest::keyClick(&modal, Qt::Key_Return);
            } else if (finish == "ok") {
                QTest::mouseClick(child<QPushButton>(modal, "cxButton1"), Qt::LeftButton);
            } else if (finish == "escape") {
                QTest::keyClick(&modal, Qt::Key_Escape);
            } else {
                QTest::mouseClick(child<QPushButton>(modal, "cxButton2"), Qt::LeftButton);
            }
        });
        // Returns only when the dialog has closed, with the answer as its result.
        const std::string answer = prompt.AskPassword(false);

        QCOMPARE(QString::fromStdString(answer), expected);
        QVERIFY(boxes.messages.empty());
        // The dialog is a child of the main window, so one that was only hidden would still be
        // found here.
        QVERIFY(mainWindow.findChildren<app::TPasswordFrm*>().isEmpty());
    }

    // Each question makes its own dialog: a child of the main window, centred on its screen,
    // with the look as it is at the time, and told when the last password was wrong.
    void eachQuestionMakesItsOwnDialog() {
        win::RecordingReporting boxes;
        QWidget mainWindow;
        mainWindow.setGeometry(40, 30, 415, 459);
        mainWindow.show();
        // The prompt gets a function that reads this variable, not a copy of its value, so a
        // change between two questions shows in the next dialog.
        app::Look look;
        app::DialogPasswordPrompt prompt(
            &mainWindow, [&look] { return look; }, boxes);

        for (const bool retry : {false, true}) {
            // The retry flag doubles as the ribbon's state, so that the second pass differs from
            // the first in both.
            look.ribbonShown = retry;
            QPointer<QWidget> asked;
            whenModal([&](QWidget& modal) {
                asked = &modal;
                QCOMPARE(modal.parentWidget(), &mainWindow);
                // The expected place comes from the screen's free area, not from the main window's
                // frame, although that window is the parent.
                QCOMPARE(modal.pos(),
                         app::centredOver(mainWindow.screen()->availableGeometry(), modal.size()));
                QCOMPARE(child<app::RibbonStrip>(modal, "dxRibbon1")->isVisible(), retry);
                QTest::keyClicks(child<QLineEdit>(modal, "cxTextEdit1"), "guess");
                QTest::keyClick(&modal, Qt::Key_Return);
            });
            QCOMPARE(QString::fromStdString(prompt.AskPassword(retry)), QString("guess"));
            // Checked in each pass, so the first dialog is gone before the second question is
            // asked.
            QVERIFY(asked.isNull());
        }
        // Two questions leave one warning: the pass with retry false adds none.
        QCOMPARE(boxesShown(boxes), QStringList{warning(kIncorrect)});
    }
};

QTEST_MAIN(PasswordFormTest)
#include "PasswordFormTest.moc"
