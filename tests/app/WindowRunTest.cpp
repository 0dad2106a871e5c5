// The window driving real runs: an organizer database file and a handheld cradled by a real
// `cedevice serve`, the Synchronize command pressed in the window. While a run is busy the
// window keeps processing its events; what a person does then must not enter or tear down the
// run, nor change its inputs.

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <string>

#include "ModalDialog.h"
#include "RecordedDesktop.h"
#include "SyncWorld.h"
#include "app/MainForm.h"
#include "app/PasswordForm.h"
#include "platform/win/Reporting.h"
#include "sync/SyncEngine.h"

namespace {

// The window on a world: the program installed beside the world, the desktop's services
// recorded.
class WindowOnWorld : public RecordedDesktop {
public:
    explicit WindowOnWorld(e2e::SyncWorld& world, std::string argument = {})
        : RecordedDesktop(world.handheldRoot().parent_path() / "program", world.runtimeFolder(),
                          world.deviceAddress()) {
        window.emplace(setup(world.registry(), std::move(argument)));
        // Tasks only, to the handheld: each task sent is a record after which the window
        // processes its events.
        for (const char* name : {"cxCheckBox1", "cxCheckBox3", "cxCheckBox4", "cxCheckBox5",
                                 "cxCheckBox6"}) {
            window->findChild<QCheckBox*>(name)->setChecked(false);
        }
        window->findChild<QRadioButton*>("RadioButton2")->setChecked(true);
    }

    QString log() const { return window->findChild<QPlainTextEdit*>("cxMemo1")->toPlainText(); }
    void pressSynchronize() { window->findChild<QPushButton*>("cxButton1")->click(); }

    std::optional<app::TMainFrm> window;
};

void addTasks(e2e::SyncWorld& world, int count) {
    for (int i = 0; i < count; ++i) {
        world.insert("tasks", {{"Type", std::string("1")},
                               {"Title", "Task " + std::to_string(i)},
                               {"Modified", e2e::at(2026, 3, 1)}});
    }
    world.closeOrganizer();
}

}  // namespace

class WindowRunTest : public QObject {
    Q_OBJECT

private slots:
    void aRunFillsTheLogAndTheBar();
    void whatComesDuringARunWaitsForItsEnd();
    void aProtectedDatabaseAsksInTheDialogUntilThePasswordIsRight();
};

void WindowRunTest::aRunFillsTheLogAndTheBar() {
    e2e::SyncWorld world;
    addTasks(world, 3);
    WindowOnWorld on(world);
    on.window->show();

    auto* bar = on.window->findChild<QProgressBar*>("cxProgressBar1");
    QList<int> positions;
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) { positions << value; });
    on.pressSynchronize();
    QVERIFY2(on.log().endsWith("\nDone"), qPrintable(on.log()));
    // Three tasks loaded and sent: after each the bar stands at 0, 33 and 66 (its first 0 is
    // no change).
    QStringList shown;
    for (int position : positions) {
        shown << QString::number(position);
    }
    QVERIFY2(shown.join(' ').contains("33 66 0"), qPrintable(shown.join(' ')));
    QCOMPARE(e2e::SyncWorld::Store().all(poom::kFolderTasks).size(), std::size_t(3));
    QVERIFY(on.boxes.messages.empty());
    QVERIFY(on.boxes.errors.empty());
}

void WindowRunTest::whatComesDuringARunWaitsForItsEnd() {
    e2e::SyncWorld world;
    addTasks(world, 3);
    WindowOnWorld on(world);
    on.window->show();
    app::TMainFrm& window = *on.window;

    // Runs at the first moment the run lets the window process its events.
    bool sawBusy = false;
    QTimer::singleShot(0, &window, [&] {
        sawBusy = window.engine()->busy();
        QVERIFY(!window.findChild<QPushButton*>("cxButton1")->isEnabled());
        QVERIFY(!window.findChild<QPushButton*>("cxButton2")->isEnabled());
        QVERIFY(!window.findChild<QLineEdit*>("cxTextEdit1")->isEnabled());
        const QString before = on.log();
        window.synchronize();  // a second run does not start inside the first
        QCOMPARE(on.log(), before);
        window.fields();  // the field map cannot change under the run
        QCOMPARE(on.boxes.messages.size(), std::size_t(1));
        QCOMPARE(on.boxes.messages[0].text,
                 std::string("The contact fields cannot be changed while a synchronization runs."));
        QVERIFY(!window.close());  // Exit waits for the run
        QVERIFY(window.isVisible());
    });
    on.pressSynchronize();

    QVERIFY(sawBusy);
    const QString log = on.log();
    QVERIFY2(log.contains("The window closes when the synchronization has ended.\n"),
             qPrintable(log));
    QVERIFY2(log.endsWith("\nDone"), qPrintable(log));
    QCOMPARE(e2e::SyncWorld::Store().all(poom::kFolderTasks).size(), std::size_t(3));
    // The run ended, and the window closed as asked, saving the options.
    QVERIFY(!window.isVisible());
    QCOMPARE(world.programOptions().readInteger("SyncDirection"), 1);
    QCOMPARE(world.programOptions().readInteger("SyncCalendar"), 0);
}

void WindowRunTest::aProtectedDatabaseAsksInTheDialogUntilThePasswordIsRight() {
    e2e::SyncWorld world(e2e::SyncWorld::Options{std::string("s3cret;\"x")});
    addTasks(world, 1);
    WindowOnWorld on(world);
    on.window->show();

    int asked = 0;
    // Each showing of the dialog types one answer: first a wrong one, then the right one.
    std::function<void(QWidget&)> answer = [&](QWidget& modal) {
        auto* dialog = qobject_cast<app::TPasswordFrm*>(&modal);
        QVERIFY(dialog != nullptr);
        ++asked;
        auto* entry = dialog->findChild<QLineEdit*>("cxTextEdit1");
        QVERIFY(entry->text().isEmpty());
        QTest::keyClicks(entry, asked == 1 ? "wrong" : "s3cret;\"x");
        if (asked == 1) {
            whenModal(answer);
        }
        dialog->cxButton1Click();
    };
    whenModal(answer);
    on.pressSynchronize();

    QCOMPARE(asked, 2);
    QCOMPARE(on.boxes.messages.size(), std::size_t(1));
    QCOMPARE(on.boxes.messages[0].text, std::string("The password is incorrect. Access denied."));
    QVERIFY2(on.log().endsWith("\nDone"), qPrintable(on.log()));
    QCOMPARE(e2e::SyncWorld::Store().all(poom::kFolderTasks).size(), std::size_t(1));

    // A second run in the same program asks nothing.
    on.pressSynchronize();
    QCOMPARE(asked, 2);
    QVERIFY2(on.log().endsWith("\nDone"), qPrintable(on.log()));
}

QTEST_MAIN(WindowRunTest)
#include "WindowRunTest.moc"
