// The main window on the offscreen platform: its controls as the person first sees them, the
// options kept in the registry, the colour scheme, the start-up checks, the organizer closed
// and started again, the commands that open dialogs, and the restore request of a second
// start of the program.

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "AppWorld.h"
#include "ModalDialog.h"
#include "app/AboutForm.h"
#include "app/Centre.h"
#include "app/ContactsFieldsForm.h"
#include "app/Look.h"
#include "app/RibbonStrip.h"
#include "platform/win/NamedMutex.h"
#include "platform/win/WindowMessages.h"
#include "sync/StartupChecks.h"
#include "sync/SyncEngine.h"

namespace {

// Takes the text by value, so the widget's caption stays as it is, and drops each "&": a caption
// "&File" compares as "File". This lets the tests give captions without fixing which letter is the
// shortcut.
QString withoutMnemonic(QString text) {
    return text.remove('&');
}

// Searches children at any depth by object name and type. A missing control ends the whole test
// program through qFatal, so callers use the result without a null check. QVERIFY would not do
// here, since its plain return does not fit a function that returns a pointer.
template <typename Widget = QWidget>
Widget* control(QWidget& window, const char* name) {
    auto* found = window.findChild<Widget*>(name);
    if (found == nullptr) {
        qFatal("no control %s", name);
    }
    return found;
}

// QAbstractButton is the common base of check boxes and radio buttons, so one lookup serves both.
bool checked(QWidget& window, const char* name) {
    return control<QAbstractButton>(window, name)->isChecked();
}

// The client height as the colour scheme leaves it: below the title strip and the menus.
int clientHeight(QMainWindow& window) {
    // Reads the fixed maximum height and the menu widget's size hint, not laid-out geometry, so it
    // gives the right number before the window is ever shown.
    return window.maximumHeight() - window.menuWidget()->sizeHint().height();
}

}  // namespace

// Each slot builds its own AppWorld and then a TMainFrm on world.setup(), so no registry value,
// file or recorded call passes from one test to the next. The order of the two matters: locals are
// destroyed in reverse, so the window goes first and can still reach the world, where its
// destruction may record a started program. Registry values and files a test wants seen at
// start-up must be in place before the window is constructed.
class MainFormTest : public QObject {
    Q_OBJECT

private slots:
    void controlsStartAsDesigned();
    void aLongDatabasePathIsShortenedButOpenedWhole();
    // Qt Test pairs a slot with the one of the same name plus "_data" and runs it once for each
    // row, so the two names must change together.
    void optionsComeFromTheRegistryAndGoBackWhenTheWindowCloses_data();
    void optionsComeFromTheRegistryAndGoBackWhenTheWindowCloses();
    void colourSchemeFollowsTheOrganizer_data();
    void colourSchemeFollowsTheOrganizer();
    void schemeZeroFollowsTheDesktopThemeASecondAfterItChanges();
    void startupChecksShowTheirMessageAndEndTheProgram_data();
    void startupChecksShowTheirMessageAndEndTheProgram();
    void organizerIsClosedOnShowAndStartedWhenTheWindowGoes();
    void aboutBoxIsMadeAnewAndCentredEachTime();
    void fieldsCommandNeedsTheDatabase();
    void fieldsDialogSavesThroughTheEngine();
    void keysReachTheWindowFromAnyControl();
    void secondStartBringsTheWindowBack();
};

void MainFormTest::controlsStartAsDesigned() {
    AppWorld world;
    app::TMainFrm window(world.setup());
    QVERIFY(!window.startupFailed());
    QCOMPARE(window.windowTitle(), QString("QY Pocket PC Sync"));

    // An empty "on" marks a plain push button, which has no checked state to compare; false means
    // the control must be there and be off.
    struct Expected {
        const char* name;
        const char* caption;
        std::optional<bool> on;
    };
    const Expected buttons[] = {
        {"cxCheckBox5", "Close Quillery when start", true},
        {"cxCheckBox6", "Run Quillery when done", true},
        {"RadioButton1", "Pocket PC => Quillery", true},
        {"RadioButton2", "Quillery => Pocket PC", false},
        {"RadioButton3", "Both", false},
        {"cxCheckBox1", "Calendar", true},
        {"cxCheckBox2", "Tasks", true},
        {"cxCheckBox3", "Contacts", true},
        {"cxCheckBox4", "Notes", true},
        {"cxCheckBox7", "Delete non-corresponding records in target DB", false},
        {"cxButton1", "Synchronize", std::nullopt},
        {"cxButton2", "Fields...", std::nullopt},
    };
    for (const Expected& expected : buttons) {
        auto* button = control<QAbstractButton>(window, expected.name);
        QCOMPARE(withoutMnemonic(button->text()), QString(expected.caption));
        // This asks whether the row holds a value, not whether that value is true. RadioButton2's
        // row holds false, so it still enters the branch and must be unchecked.
        if (expected.on) {
            QVERIFY2(button->isChecked() == *expected.on, expected.name);
        }
    }
    QCOMPARE(control<QGroupBox>(window, "cxGroupBox1")->title(), QString("Sync Direction"));
    QCOMPARE(control<QGroupBox>(window, "cxGroupBox2")->title(), QString("Pocket PC Databases"));
    // The parent is more than layout: Qt makes radio buttons exclude one another only among those
    // sharing a parent, so the directions must sit together in their group box.
    QVERIFY(control<QRadioButton>(window, "RadioButton2")->parent() ==
            control(window, "cxGroupBox1"));
    QVERIFY(control<QCheckBox>(window, "cxCheckBox4")->parent() == control(window, "cxGroupBox2"));
    QCOMPARE(control<QLabel>(window, "Label1")->text(), QString("Database:"));
    QVERIFY(control<QLabel>(window, "Label1")->font().bold());
    // This path is expected whole, with no shortening; aLongDatabasePathIsShortenedButOpenedWhole
    // covers one that does not fit.
    QCOMPARE(control<QLabel>(window, "Label3")->text(),
             QString::fromStdString(world.databasePath().string()));
    QCOMPARE(withoutMnemonic(control<QLabel>(window, "Label2")->text()),
             QString("Notes folder on Pocket PC:"));
    QCOMPARE(control<QLineEdit>(window, "cxTextEdit1")->text(), QString("\\My documents\\"));
    // Being the default is what lets Enter in the notes folder box start a run, which
    // keysReachTheWindowFromAnyControl relies on.
    QVERIFY(control<QPushButton>(window, "cxButton1")->isDefault());
    QCOMPARE(control<QPushButton>(window, "cxButton2")->toolTip(),
             QString("Contacts Fields Options"));
    auto* log = control<QPlainTextEdit>(window, "cxMemo1");
    QVERIFY(log->isReadOnly());
    // An ordinary start writes nothing to the log, so whatever later tests find there came from a
    // command.
    QVERIFY(log->toPlainText().isEmpty());
    auto* bar = control<QProgressBar>(window, "cxProgressBar1");
    QCOMPARE(bar->value(), 0);
    QCOMPARE(bar->maximum(), 100);
    QVERIFY(!bar->isTextVisible());
    QVERIFY(control(window, "dxRibbon1")->isHidden());

    // Fixed size, no maximize box; the title bar's room is gone with scheme 2, style 0.
    QCOMPARE(window.minimumSize(), window.maximumSize());
    QCOMPARE(window.maximumWidth(), 415);
    // 435 is the height with the title strip hidden. colourSchemeFollowsTheOrganizer expects 5
    // more when the strip is shown.
    QCOMPARE(clientHeight(window), 459 - 24);
    QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(window.windowFlags() & Qt::WindowMinimizeButtonHint);

    // The menus, their items and hints, in order ("" is a separator).
    const QStringList expectedMenus[] = {
        {"File", "Synchronize|Synchronize", "Contacts Fields Options|Contacts Fields Options", "",
         "Exit|Exit"},
        {"Help", "Contents and Index|Contents and Index", "",
         "Visit QY PPC Sync Homepage|Visit QY PPC Sync Homepage", "",
         "About QY PPC Sync|About QY PPC Sync"},
    };
    // The menu bar's own actions are the top-level menus, in the order they appear on screen.
    const QList<QAction*> menus = window.findChild<QMenuBar*>()->actions();
    // The loop below indexes exactly two menus, so this check has to stop the test first if the
    // number differs.
    QCOMPARE(menus.size(), 2);
    for (int m = 0; m < 2; ++m) {
        // The list starts with the menu's title and then takes one entry for each action, written
        // as caption|hint. A menu "&File" ending in "E&xit" with the hint "Exit" gives "File",
        // ..., "Exit|Exit", so a single comparison covers title, order, separators and hints.
        QStringList items{withoutMnemonic(menus[m]->text())};
        for (QAction* item : menus[m]->menu()->actions()) {
            items << (item->isSeparator() ? QString()
                                          : withoutMnemonic(item->text()) + "|" + item->statusTip());
        }
        QCOMPARE(items, expectedMenus[m]);
    }
}

void MainFormTest::aLongDatabasePathIsShortenedButOpenedWhole() {
    AppWorld world;
    // The folder names are long enough that the whole path cannot fit the label, which is the
    // condition this test needs.
    const std::filesystem::path deep = world.folder() / "a folder with a long name" /
                                       "another folder with a long name" / "the organizer's data" /
                                       "quillery.qdb";
    // A rename does not create folders, so the target's parents must exist first.
    std::filesystem::create_directories(deep.parent_path());
    // The database is moved, not copied. Nothing is left in the usual place, so the start can
    // succeed only by following the registry to the new one.
    std::filesystem::rename(world.databasePath(), deep);
    // The lookup takes two steps within one key: DefaultDatabase holds the name of another value,
    // here "Main", and that value holds the path.
    world.organizerKey("Databases").writeString("DefaultDatabase", "Main");
    world.organizerKey("Databases").writeString("Main", deep.string());

    app::TMainFrm window(world.setup());
    QVERIFY(!window.startupFailed());
    auto* label = control<QLabel>(window, "Label3");
    // The cut is made in the middle and marked with "...", so both the beginning and the end of
    // the path stay readable.
    QVERIFY2(label->text().contains("/.../"), qPrintable(label->text()));
    QVERIFY(label->text().endsWith("/the organizer's data/quillery.qdb"));
    // Measured with the label's own font, so the check holds whichever font the platform supplies.
    QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
    QCOMPARE(label->toolTip(), QString::fromStdString(deep.string()));
    // The shortened text is for display only. The engine must be given the full path, because one
    // containing "..." in place of folders names no file.
    QCOMPARE(window.engine()->setup().databasePath, deep);
}

void MainFormTest::optionsComeFromTheRegistryAndGoBackWhenTheWindowCloses_data() {
    // Each row: what the key holds before the start ("-" for no key at all, else name=value
    // pairs, a value in quotes being a string), the controls checked afterwards as
    // "name=on|off" or the notes folder's text, and the nine values saved when the window
    // closes, in the order calendar, tasks, contacts, notes, direction, notes folder, delete,
    // close, run.
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("saved");

    // With no key at all, the values saved are simply the states controlsStartAsDesigned finds:
    // everything on but the deletion, direction 0 and the default folder.
    QTest::newRow("no key: the window's own states")
        << QStringList{"-"} << QStringList{"RadioButton1=on", "cxCheckBox7=off", "\\My documents\\"}
        << "1 1 1 1 0 \\My documents\\ 0 1 1";
    QTest::newRow("stored values")
        << QStringList{"SyncCalendar=0", "SyncNotes=7", "SyncDirection=1", "NotesPath=\"\\Notes\\\"",
                       "DeleteRecords=1", "CloseOrganizer=0"}
        << QStringList{"cxCheckBox1=off", "cxCheckBox4=on", "RadioButton2=on", "cxCheckBox7=on",
                       "cxCheckBox5=off", "\\Notes\\"}
        << "0 1 1 1 1 \\Notes\\ 1 0 1";
    QTest::newRow("an empty notes folder is the default one")
        << QStringList{"NotesPath=\"\""} << QStringList{"\\My documents\\"}
        << "1 1 1 1 0 \\My documents\\ 0 1 1";
    // Directions 0, 1 and 2 stand for the three radio buttons in order. 5 matches none of them, so
    // the first stays on and 0 is saved in place of the 5.
    QTest::newRow("an unknown direction changes nothing")
        << QStringList{"SyncDirection=5"} << QStringList{"RadioButton1=on"}
        << "1 1 1 1 0 \\My documents\\ 0 1 1";
    QTest::newRow("both directions")
        << QStringList{"SyncDirection=2", "RunOrganizer=0"}
        << QStringList{"RadioButton3=on", "cxCheckBox6=off"} << "1 1 1 1 2 \\My documents\\ 0 1 0";
}

void MainFormTest::optionsComeFromTheRegistryAndGoBackWhenTheWindowCloses() {
    QFETCH(QStringList, stored);
    QFETCH(QStringList, shown);
    QFETCH(QString, saved);

    AppWorld world;
    // For "-" the key is left alone, which is a different case from a key that exists but lacks
    // some values.
    if (stored != QStringList{"-"}) {
        win::RegistryKey key = *world.registry.openKey(
            win::RootKey::CurrentUser, "\\Software\\Brackenfold\\QY PocketPC Sync", true);
        for (const QString& pair : stored) {
            // The name is the text before the first "=" and the value is everything after it, so a
            // value could contain "=" itself.
            const QString name = pair.section('=', 0, 0);
            const QString value = pair.section('=', 1);
            // A leading quote chooses the registry type as well as the text. The nine characters
            // "\Notes\" lose their two quotes and are written as the seven of \Notes\, while "" is
            // written as an empty string. Without quotes the value is stored as an integer.
            if (value.startsWith('"')) {
                key.writeString(name.toStdString(), value.mid(1, value.size() - 2).toStdString());
            } else {
                key.writeInteger(name.toStdString(), value.toInt());
            }
        }
    }

    app::TMainFrm window(world.setup());
    for (const QString& expectation : shown) {
        // An expectation without "=" is the notes folder's text; the others name a control and its
        // state.
        if (!expectation.contains('=')) {
            QCOMPARE(control<QLineEdit>(window, "cxTextEdit1")->text(), expectation);
            continue;
        }
        const QString name = expectation.section('=', 0, 0);
        // Whatever follows "=" other than "on" means the control must be off.
        QVERIFY2(checked(window, qPrintable(name)) == (expectation.section('=', 1) == "on"),
                 qPrintable(expectation));
    }

    // Exit closes the window as the close box does, and both save.
    window.show();
    window.findChild<QAction*>("Exit1")->trigger();
    // The trigger has run its handler by the time it returns, so no event loop is needed between
    // it and this check.
    QVERIFY(window.isHidden());
    // The key is read while the window object still exists, so the values must have been saved by
    // closing, not by the destructor.
    std::optional<win::RegistryKey> key = world.programKey();
    QVERIFY(key.has_value());
    QStringList values;
    // The names are listed in the order of the "saved" column. The text value stands between the
    // two integer groups, so it takes two loops with a string read between them.
    for (const char* name : {"SyncCalendar", "SyncTasks", "SyncContacts", "SyncNotes",
                             "SyncDirection"}) {
        values << QString::number(key->readInteger(name));
    }
    values << QString::fromStdString(key->readString("NotesPath"));
    for (const char* name : {"DeleteRecords", "CloseOrganizer", "RunOrganizer"}) {
        values << QString::number(key->readInteger(name));
    }
    // The whole lines are compared without being split again, so the space inside "\My documents\"
    // does no harm.
    QCOMPARE(values.join(' '), saved);
    // The identification values are written at every start.
    QCOMPARE(QString::fromStdString(key->readString("Program")), QString("QY Pocket PC Sync"));
    QCOMPARE(QString::fromStdString(key->readString("Version")), QString("4.0"));
    QCOMPARE(key->readString("File"), world.programFile().string());
}

void MainFormTest::colourSchemeFollowsTheOrganizer_data() {
    QTest::addColumn<int>("scheme");
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("skin");
    // This column names a scheme whose colours are expected, not the colours themselves. The test
    // then asks colourSchemeFor for them, so a change of shade needs no change here, while a wrong
    // mapping still fails.
    QTest::addColumn<int>("sameColoursAs");
    QTest::addColumn<bool>("ribbon");

    // The skin name has a column of its own because this row checks it apart from the colours.
    QTest::newRow("6: its own skin, the colours of Silver")
        << 6 << 0 << "MySkin_Silver" << 6 << false;
    // 42 is taken as scheme 2, so an unexpected number in the organizer's settings still gives the
    // window a complete look.
    QTest::newRow("42 is 2") << 42 << 0 << "iMaginary" << 2 << false;
    // Of the four styles in these rows, 1 and 2 show the title bar, while 0 and 3 hide it.
    QTest::newRow("8 with the title bar") << 8 << 1 << "Office2007Blue" << 8 << true;
    QTest::newRow("style 2 shows the title bar too") << 3 << 2 << "Lilian" << 3 << true;
    QTest::newRow("style 3 does not") << 3 << 3 << "Lilian" << 3 << false;
}

void MainFormTest::colourSchemeFollowsTheOrganizer() {
    QFETCH(int, scheme);
    QFETCH(int, style);
    QFETCH(QString, skin);
    QFETCH(int, sameColoursAs);
    QFETCH(bool, ribbon);

    AppWorld world;
    // Both numbers come from the organizer's registry key, not from this program's own, and are
    // written before the window is constructed and takes its look from them.
    world.organizerKey("MainForm").writeInteger("ColorScheme", scheme);
    world.organizerKey("MainForm").writeInteger("Interface", style);
    app::TMainFrm window(world.setup());

    const app::ColourScheme expected = app::colourSchemeFor(sameColoursAs);
    QCOMPARE(window.look().scheme.skinName, skin);
    QCOMPARE(window.look().scheme.rule, expected.rule);
    QCOMPARE(window.look().scheme.panel, expected.panel);
    QCOMPARE(window.look().ribbonShown, ribbon);
    QCOMPARE(control(window, "Panel1")->palette().color(QPalette::Window), expected.panel);
    QCOMPARE(control(window, "dxRibbon1")->isHidden(), !ribbon);
    // The height is 435 without the title bar and 440 with it.
    QCOMPARE(clientHeight(window), 459 - 24 + (ribbon ? 5 : 0));
    // None of the rows uses scheme 0, the one that follows the desktop.
    QVERIFY(!window.followsSystemTheme());

    // A dialog opened afterwards takes the same look.
    whenModal([&](QWidget& about) {
        QCOMPARE(about.findChild<QWidget*>("dxRibbon1")->isHidden(), !ribbon);
    });
    // The box is modal, so this call does not return until it closes; that is why the check was
    // registered beforehand.
    window.about();
}

void MainFormTest::schemeZeroFollowsTheDesktopThemeASecondAfterItChanges() {
    AppWorld world;
    world.organizerKey("MainForm").writeInteger("ColorScheme", 0);
    // Style 1 shows the title bar at first, so that its later disappearance proves the look was
    // applied again with style 0.
    world.organizerKey("MainForm").writeInteger("Interface", 1);
    app::TMainFrm window(world.setup());
    window.show();
    QVERIFY(window.followsSystemTheme());
    QVERIFY(window.look().scheme.skinName.isEmpty());
    QVERIFY(window.look().ribbonShown);
    auto* timer = window.findChild<QTimer*>("ThemeTimer");
    QVERIFY(timer != nullptr);
    // The timer runs only after a theme event; it does not poll the desktop.
    QVERIFY(!timer->isActive());

    // The palette belongs to the whole application, so the original is kept and put back;
    // otherwise the changed colours would reach the tests that follow.
    const QPalette desktop = QApplication::palette();
    QPalette changed = desktop;
    changed.setColor(QPalette::Window, QColor(0x20, 0x30, 0x40));
    changed.setColor(QPalette::Button, QColor(0x20, 0x30, 0x40));
    // The desktop changes its theme: a new palette, and the theme event to each window.
    QApplication::setPalette(changed);
    QEvent themeChange(QEvent::ThemeChange);
    // sendEvent delivers at once, so the timer can be checked on the next line without running the
    // event loop.
    QApplication::sendEvent(&window, &themeChange);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 1000);
    // The event only starts the timer. Until it fires, a second later, the panel keeps its old
    // colour.
    QVERIFY(window.look().scheme.panel != QColor(0x20, 0x30, 0x40));
    // Applied again as scheme 0 with interface style 0: the title bar goes.
    QTRY_COMPARE_WITH_TIMEOUT(window.look().scheme.panel, QColor(0x20, 0x30, 0x40), 3000);
    QVERIFY(!window.look().ribbonShown);
    QVERIFY(window.followsSystemTheme());
    QApplication::setPalette(desktop);

    // Another scheme does not follow the desktop.
    window.applyColourScheme(2, 0);
    QApplication::setPalette(changed);
    QApplication::sendEvent(&window, &themeChange);
    // The same event that started the timer under scheme 0 must leave it alone under scheme 2.
    QVERIFY(!timer->isActive());
    QApplication::setPalette(desktop);
}

void MainFormTest::startupChecksShowTheirMessageAndEndTheProgram_data() {
    QTest::addColumn<bool>("organizer");
    QTest::addColumn<bool>("database");
    QTest::addColumn<QString>("message");
    // The pointer from data() goes to fromUtf8 without a length, so these texts must end in a null
    // character.
    QTest::newRow("no organizer") << false << false << QString::fromUtf8(kMissingOrganizerText.data());
    QTest::newRow("no database") << true << false << QString::fromUtf8(kMissingDatabaseText.data());
}

void MainFormTest::startupChecksShowTheirMessageAndEndTheProgram() {
    QFETCH(bool, organizer);
    QFETCH(bool, database);
    QFETCH(QString, message);

    // The rows decide which of the two the world contains. The arguments go by position: organizer
    // first, then database.
    AppWorld world(AppWorld::Options{organizer, database});
    {
        // The inner block destroys the window before the recorded programs are checked, because
        // starting the organizer belongs to the window's end.
        app::TMainFrm window(world.setup());
        QVERIFY(window.startupFailed());
        // After a failed check no engine exists, so callers must ask startupFailed() before using
        // engine().
        QVERIFY(window.engine() == nullptr);
    }
    // In the first row both organizer and database are missing, yet one box appears: the checks
    // stop at the first failure, and the organizer comes first.
    QCOMPARE(world.boxes.messages.size(), std::size_t(1));
    QCOMPARE(world.boxes.messages[0].caption, std::string("QY Pocket PC Sync"));
    QCOMPARE(QString::fromStdString(world.boxes.messages[0].text), message);
    QVERIFY(world.boxes.messages[0].icon == win::MessageIcon::Warning);
    QVERIFY2(world.startedPrograms.empty(), "a window that never opened started the organizer");
}

void MainFormTest::organizerIsClosedOnShowAndStartedWhenTheWindowGoes() {
    AppWorld world;
    {
        // Not running: nothing is posted and there is no pause.
        app::TMainFrm window(world.setup());
        window.show();
        QVERIFY(world.pauses.empty());
    }
    // Leaving the block destroyed the window, and that is what started the organizer. Exactly one
    // start is expected.
    QCOMPARE(world.startedPrograms.size(), std::size_t(1));
    QCOMPARE(world.startedPrograms[0], world.organizerProgram());

    // Emptied so that the checks after the next two blocks count only what happens from here on.
    world.startedPrograms.clear();
    {
        // Running, and still there right after the request: one pause of a second.
        win::MessageWindow organizer("PopupMenuControlsFrm (Quillery Pro)");
        app::TMainFrm window(world.setup());
        window.show();
        // A wait of zero means the request must already be queued when show() returns.
        std::optional<win::WindowMessage> request = organizer.receive(std::chrono::milliseconds(0));
        QVERIFY(request.has_value());
        QCOMPARE(request->message, 8044u);
        QCOMPARE(request->wParam, 0u);
        QCOMPARE(request->lParam, 0);
        // The organizer's window stays open throughout the block, so the pause is taken, but once
        // only and not in a loop until the window is gone.
        QCOMPARE(world.pauses.size(), std::size_t(1));
        QCOMPARE(world.pauses[0], std::chrono::milliseconds(1000));

        // Both options off: nothing is asked of the organizer, nothing started.
        control<QCheckBox>(window, "cxCheckBox5")->setChecked(false);
        control<QCheckBox>(window, "cxCheckBox6")->setChecked(false);
        // Hiding and showing again runs the handling of a show a second time, now with the options
        // off.
        window.hide();
        window.show();
        QVERIFY(!organizer.receive(std::chrono::milliseconds(0)).has_value());
    }
    // Checked after the block, since a start would come only when the window is destroyed.
    QVERIFY(world.startedPrograms.empty());

    {
        // The organizer's program removed while the window was open: nothing is started.
        app::TMainFrm window(world.setup());
        // The removal must follow the construction: with the program already gone, the start-up
        // checks would have failed and the case would not be reached.
        std::filesystem::remove(world.organizerProgram());
    }
    QVERIFY(world.startedPrograms.empty());
}

void MainFormTest::aboutBoxIsMadeAnewAndCentredEachTime() {
    AppWorld world;
    app::TMainFrm window(world.setup());
    window.show();

    // A QPointer turns null when its object is destroyed, so the list can show after the fact that
    // each box was released.
    QList<QPointer<QWidget>> boxes;
    // Two places show that the box is centred on where the window is now, not on where it was the
    // first time.
    for (QPoint place : {QPoint(40, 30), QPoint(300, 120)}) {
        window.move(place);
        whenModal([&](QWidget& modal) {
            QVERIFY(qobject_cast<app::TAboutFrm*>(&modal) != nullptr);
            QCOMPARE(modal.windowTitle(), QString("About QY PPC Sync"));
            QCOMPARE(modal.pos(), app::centredOver(window.frameGeometry(), modal.size()));
            boxes << QPointer<QWidget>(&modal);
        });
        // Blocks until the box has closed, so the callback above has finished before the next pass
        // moves the window.
        window.findChild<QAction*>("About1")->trigger();
    }
    // Shows that both callbacks ran, and guards the two indexes below.
    QCOMPARE(boxes.size(), 2);
    // Each box was released when it closed, so the second was made anew.
    QVERIFY(boxes[0].isNull());
    QVERIFY(boxes[1].isNull());
}

void MainFormTest::fieldsCommandNeedsTheDatabase() {
    AppWorld world;
    app::TMainFrm window(world.setup());
    // Removed only after the window has passed its start-up checks, so it is the command that
    // finds the database missing.
    std::filesystem::remove(world.databasePath());

    bool dialogShown = false;
    whenModal([&](QWidget&) { dialogShown = true; });
    window.findChild<QAction*>("ContactsFieldsOptions1")->trigger();
    // Gives a dialog that was merely queued the chance to appear before its absence is checked.
    QCoreApplication::processEvents();
    QVERIFY(!dialogShown);
    QCOMPARE(control<QPlainTextEdit>(window, "cxMemo1")->toPlainText(),
             QString("OpenDatabase failed"));
    QCOMPARE(world.boxes.messages.size(), std::size_t(1));
    QCOMPARE(world.boxes.messages[0].text, std::string("Cannot find Quillery database."));
}

void MainFormTest::fieldsDialogSavesThroughTheEngine() {
    AppWorld world;
    app::TMainFrm window(world.setup());
    window.show();

    whenModal([&](QWidget& modal) {
        auto* dialog = qobject_cast<app::TContactsFieldsFrm*>(&modal);
        // A failed QVERIFY returns from the lambda only, which is enough to keep the null pointer
        // from being used below it.
        QVERIFY(dialog != nullptr);
        QCOMPARE(modal.pos(), app::centredOver(window.frameGeometry(), modal.size()));
        dialog->cxButton6Click();  // "<<": nothing travels
        dialog->cxButton1Click();  // "OK"
    });
    // The dialog runs inside this click, so when it returns the choice has been confirmed and can
    // be checked.
    control<QPushButton>(window, "cxButton2")->click();

    QVERIFY(window.engine()->fieldMap().selected.empty());
    // The map is loaded again from the file, so a change made only in the engine's memory would
    // not pass.
    const FieldMap onDisk = LoadFieldMap(world.programFolder() / "ab_fields.map");
    QVERIFY(onDisk.selected.empty());
    // A map with nothing in it would also have an empty selection. Keys that are still there show
    // that only the selection was emptied.
    QVERIFY(!onDisk.keys.empty());
}

void MainFormTest::keysReachTheWindowFromAnyControl() {
    AppWorld world;
    app::TMainFrm window(world.setup());
    window.show();
    window.activateWindow();
    // Keyboard focus takes effect only in an active window, so the test waits for that before
    // setting it.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* notesFolder = control<QLineEdit>(window, "cxTextEdit1");
    notesFolder->setFocus();

    // The key is sent to the text box, not to the window, to show that F1 works wherever the focus
    // is.
    QTest::keyClick(notesFolder, Qt::Key_F1);
    QCOMPARE(world.openedUrls.size(), qsizetype(1));
    QVERIFY2(world.openedUrls[0].toLocalFile().endsWith("/help/main-window.html"),
             qPrintable(world.openedUrls[0].toString()));

    // Enter in the text box is the default button's: a run starts (and, with no handheld
    // cradled, ends at once).
    QTest::keyClick(notesFolder, Qt::Key_Return);
    // The log is read straight after the key press with no waiting, so the failed run must be over
    // by then.
    const QString log = control<QPlainTextEdit>(window, "cxMemo1")->toPlainText();
    QVERIFY2(log.startsWith("Connecting to device...\n"), qPrintable(log));
    QVERIFY2(log.endsWith("Unable connect to device"), qPrintable(log));
    // A run that fails must leave the button usable, or the person could not try again.
    QVERIFY(control(window, "cxButton1")->isEnabled());
}

void MainFormTest::secondStartBringsTheWindowBack() {
    AppWorld world;
    // The test takes the part of the first instance by holding the mutex. It must stay held while
    // the other process runs, for that is how the second start learns that it is not the first.
    std::optional<win::NamedMutex> instance = win::NamedMutex::tryAcquire(kInstanceMutexName);
    QVERIFY(instance.has_value());
    app::TMainFrm window(world.setup());
    window.showMinimized();
    QVERIFY(window.isMinimized());

    QProcess second;
    // A real second process is needed here, since the request has to cross from one program to
    // another.
    second.start(DESKBRIDGE_PROGRAM, {});
    // This wait does not handle the window's events, so the second program must be able to finish
    // without an answer from the window.
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    // The request is handled only once events run again, which QTRY_VERIFY sees to while it
    // repeats the check.
    QTRY_VERIFY(!window.isMinimized());
    QVERIFY(window.isVisible());
}

// Supplies main() with a QApplication and runs the slots. The .moc file is included below because
// the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(MainFormTest)
#include "MainFormTest.moc"
