/*
 * Builds the main window in a fixed order: the controls and menus first, then the reporting that
 * writes to the log and bar, then the saved options, and last the organizer's location, from which
 * the engine is made. The controls themselves hold the options, which are read afresh at the start
 * of a run and again when the window closes. A run works inside synchronize() while window events
 * keep arriving, so commands and the close request first ask the engine whether it is busy. An
 * engine that was never made marks a failed start, and the commands that need it then do nothing.
 */
#include "app/MainForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QSocketNotifier>
#include <QStyle>
#include <QVBoxLayout>

#include <exception>
#include <thread>
#include <utility>

#include "app/AboutForm.h"
#include "app/BuildSettings.h"
#include "app/Centre.h"
#include "app/ContactsFieldsForm.h"
#include "app/Help.h"
#include "app/PasswordForm.h"
#include "app/RibbonStrip.h"
#include "app/Texts.h"
#include "app/WidgetReporting.h"
#include "common/PrivateFolder.h"
#include "organizerdb/FieldMap.h"
#include "organizerdb/OrganizerLocation.h"
#include "platform/win/Registry.h"
#include "sync/StartupChecks.h"
#include "sync/SyncEngine.h"
#include "sync/SyncOptions.h"

namespace app {
namespace {

// The client area as designed, at 96 pixels per inch: the title bar's room is part of its
// height until the colour scheme decides whether the bar shows.
constexpr int kClientWidth = 415;
// At 96 pixels per inch applyLook() takes 24 from this height when the bar is hidden, leaving 435.
// With the bar shown it takes 24 and adds 5, leaving 440, and the strip's own 24 are added outside
// the client area.
constexpr int kClientHeight = 459;
// Label3 shows the database path within this width.
constexpr int kPathLabelWidth = 336;

// A path shortened to `width` as the desktop shortens paths in labels: the folders in the
// middle give way to an ellipsis, first the ones nearest the root, so that the start of the
// path and the file name stay. "/home/ann/organizer/data/quillery.qdb" may become
// "/home/.../data/quillery.qdb". A file name that does not fit even so is cut at its end.
QString shortenedPath(const QString& path, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(path) <= width) {
        return path;
    }
    const QStringList parts = path.split('/');
    // parts[0] is empty for an absolute path; keep it and the first folder.
    const qsizetype kept = parts.size() > 2 && parts[0].isEmpty() ? 2 : 1;
    // For the path in the example above, the parts are an empty one, "home", "ann", "organizer",
    // "data" and the file name, and two are kept. Dropping one gives
    // "/home/.../organizer/data/quillery.qdb", dropping two gives "/home/.../data/quillery.qdb".
    // The bound stops at three, so the file name is never dropped, and the first candidate that
    // fits is the longest one.
    for (qsizetype dropped = 1; kept + dropped < parts.size(); ++dropped) {
        QStringList shortened = parts.mid(0, kept);
        shortened << QStringLiteral("...");
        shortened << parts.mid(kept + dropped);
        const QString candidate = shortened.join('/');
        if (metrics.horizontalAdvance(candidate) <= width) {
            return candidate;
        }
    }
    // Reached when even the shortest candidate is too wide, or when the path has too few parts for
    // the loop to run. The first folder is given up too, which leaves more of the width for the
    // file name.
    return metrics.elidedText(QStringLiteral(".../") + parts.last(), Qt::ElideRight, width);
}

// A line of the window, painted only by its background: there is no frame, so the fill is what
// carries the colour. The name must begin with "Shape", because applyLook() finds the lines by
// that prefix.
QFrame* rule(QWidget* parent, const char* name) {
    auto* line = new QFrame(parent);
    line->setObjectName(name);
    line->setFrameShape(QFrame::NoFrame);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    return line;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const QString& caption) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    return box;
}

}  // namespace

// Later steps lean on earlier ones: the size needs the menu bar's height, the reporting needs the
// log and the bar, and locateOrganizer() needs the reporting to say what is missing.
TMainFrm::TMainFrm(MainFormSetup setup, QWidget* parent)
    : QMainWindow(parent), setup_(std::move(setup)), themeTimer_(this) {
    if (!setup_.pause) {
        setup_.pause = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
    }
    setObjectName("TMainFrm");
    setWindowTitle(qText(kProgramTitle));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    buildControls();
    buildMenus();
    // The menus lie above the client area, so their height comes on top.
    setFixedSize(scaledPixels(*this, kClientWidth),
                 scaledPixels(*this, kClientHeight) + menuBar_->sizeHint().height());
    reporting_ = std::make_unique<WidgetReporting>(log_, bar_, this, setup_.boxes);

    win::Registry& registry = *setup_.registry;
    // The controls already show a default SyncOptions from buildControls(), so what is read here
    // and handed to LoadOptions() is that set of defaults.
    options_.show(LoadOptions(registry, options_.read()));
    listenForRestoreRequests();
    WriteIdentification(registry, setup_.programFile);

    // The title bar stays hidden until the colour scheme asks for it.
    ribbon_->hide();
    // The timer is single-shot and each start() begins its second anew, so a burst of theme events
    // ends in one change of colours after the last of them. The scheme is tested again when the
    // time is up, since it may have changed meanwhile.
    themeTimer_.setObjectName("ThemeTimer");
    themeTimer_.setSingleShot(true);
    themeTimer_.setInterval(1000);
    connect(&themeTimer_, &QTimer::timeout, this, [this] {
        if (followsSystemTheme()) {
            applyColourScheme(0, 0);
        }
    });

    // On failure the window is left unplaced and without an engine; the caller learns of it from
    // startupFailed().
    if (!locateOrganizer()) {
        return;
    }
    // Centring comes last because applying the colour scheme in locateOrganizer() changes the
    // window's height.
    move(screen()->availableGeometry().center() - rect().center());
}

// The check box can still be read here: child widgets are deleted by the base class's destructor,
// which runs after this body.
TMainFrm::~TMainFrm() {
    // A program that never got past its start-up checks leaves the organizer as it found it.
    if (!startupFailed_ && options_.runOrganizer->isChecked()) {
        startOrganizer(organizerProgram_, setup_.startProgram);
    }
}

void TMainFrm::buildControls() {
    auto* panel = new QFrame(this);
    panel->setObjectName("Panel1");
    panel->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(8, 6, 8, 8);
    layout->setSpacing(5);

    auto* databaseRow = new QHBoxLayout;
    auto* databaseCaption = new QLabel(tr("Database:"), panel);
    databaseCaption->setObjectName("Label1");
    QFont bold = databaseCaption->font();
    bold.setBold(true);
    databaseCaption->setFont(bold);
    databaseLabel_ = new QLabel(panel);
    databaseLabel_->setObjectName("Label3");
    // The fixed width takes effect at once, so locateOrganizer() can shorten the path to width()
    // before the window has ever been laid out.
    databaseLabel_->setFixedWidth(kPathLabelWidth);
    databaseRow->addWidget(databaseCaption);
    databaseRow->addWidget(databaseLabel_, 1);
    layout->addLayout(databaseRow);
    layout->addWidget(rule(panel, "Shape1"));

    auto* organizerRow = new QHBoxLayout;
    options_.closeOrganizer = checkBox(panel, "cxCheckBox5", tr("C&lose Quillery when start"));
    options_.runOrganizer = checkBox(panel, "cxCheckBox6", tr("&Run Quillery when done"));
    organizerRow->addWidget(options_.closeOrganizer);
    organizerRow->addWidget(options_.runOrganizer);
    organizerRow->addStretch();
    layout->addLayout(organizerRow);

    auto* groups = new QHBoxLayout;
    auto* directionGroup = new QGroupBox(tr("Sync Direction"), panel);
    directionGroup->setObjectName("cxGroupBox1");
    auto* directionLayout = new QVBoxLayout(directionGroup);
    const char* directionNames[] = {"RadioButton1", "RadioButton2", "RadioButton3"};
    const QString directionCaptions[] = {tr("&Pocket PC => Quillery"),
                                         tr("&Quillery => Pocket PC"), tr("&Both")};
    // Both arrays run parallel to options_.direction and need an entry for each of its buttons.
    // The buttons exclude one another because they share the group box as their parent.
    for (std::size_t i = 0; i < options_.direction.size(); ++i) {
        options_.direction[i] = new QRadioButton(directionCaptions[i], directionGroup);
        options_.direction[i]->setObjectName(directionNames[i]);
        directionLayout->addWidget(options_.direction[i]);
    }
    auto* kindsGroup = new QGroupBox(tr("Pocket PC Databases"), panel);
    kindsGroup->setObjectName("cxGroupBox2");
    auto* kindsLayout = new QGridLayout(kindsGroup);
    options_.calendar = checkBox(kindsGroup, "cxCheckBox1", tr("&Calendar"));
    options_.tasks = checkBox(kindsGroup, "cxCheckBox2", tr("&Tasks"));
    options_.contacts = checkBox(kindsGroup, "cxCheckBox3", tr("C&ontacts"));
    options_.notes = checkBox(kindsGroup, "cxCheckBox4", tr("&Notes"));
    kindsLayout->addWidget(options_.calendar, 0, 0);
    kindsLayout->addWidget(options_.tasks, 1, 0);
    kindsLayout->addWidget(options_.contacts, 0, 1);
    kindsLayout->addWidget(options_.notes, 1, 1);
    groups->addWidget(directionGroup, 1);
    groups->addWidget(kindsGroup, 1);
    layout->addLayout(groups);

    auto* notesRow = new QHBoxLayout;
    auto* notesCaption = new QLabel(tr("Notes fold&er on Pocket PC:"), panel);
    notesCaption->setObjectName("Label2");
    options_.notesPath = new QLineEdit(panel);
    options_.notesPath->setObjectName("cxTextEdit1");
    // The buddy makes the caption's Alt key move the focus to the text field, since a label cannot
    // take it itself.
    notesCaption->setBuddy(options_.notesPath);
    notesRow->addWidget(notesCaption);
    notesRow->addWidget(options_.notesPath, 1);
    layout->addLayout(notesRow);

    options_.deleteRecords =
        checkBox(panel, "cxCheckBox7", tr("&Delete non-corresponding records in target DB"));
    layout->addWidget(options_.deleteRecords);

    auto* buttons = new QHBoxLayout;
    synchronizeButton_ = new QPushButton(tr("&Synchronize"), panel);
    synchronizeButton_->setObjectName("cxButton1");
    synchronizeButton_->setDefault(true);
    synchronizeButton_->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    fieldsButton_ = new QPushButton(tr("F&ields..."), panel);
    fieldsButton_->setObjectName("cxButton2");
    fieldsButton_->setToolTip(tr("Contacts Fields Options"));
    fieldsButton_->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    // Enter on the focused Fields button opens the dialog, as on any focused button; Enter
    // anywhere else reaches the window and synchronizes.
    fieldsButton_->setAutoDefault(true);
    buttons->addWidget(synchronizeButton_);
    buttons->addStretch();
    buttons->addWidget(fieldsButton_);
    layout->addLayout(buttons);
    layout->addWidget(rule(panel, "Shape2"));

    log_ = new QPlainTextEdit(panel);
    log_->setObjectName("cxMemo1");
    log_->setReadOnly(true);
    log_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(log_, 1);

    bar_ = new QProgressBar(panel);
    bar_->setObjectName("cxProgressBar1");
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    // Slimmer than a text box, so that an empty bar does not read as one.
    bar_->setFixedHeight(scaledPixels(*this, 12));
    layout->addWidget(bar_);

    setCentralWidget(panel);
    // This has to follow the creation of the option controls, as it writes to them through the
    // pointers in options_.
    options_.show(SyncOptions{});

    connect(synchronizeButton_, &QPushButton::clicked, this, &TMainFrm::synchronize);
    connect(fieldsButton_, &QPushButton::clicked, this, &TMainFrm::fields);

    // F1 opens the window's help topic from any of its controls.
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    help->setContext(Qt::WindowShortcut);
    connect(help, &QShortcut::activated, this, [this] { showHelp(kHelpMainWindow); });

}

void TMainFrm::buildMenus() {
    // The slot is a template parameter so that members of this class and of QWidget can both be
    // passed.
    auto addItem = [this](QMenu* menu, const QString& caption, const QString& hint,
                          const char* name, auto slot) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(name);
        action->setStatusTip(hint);
        action->setToolTip(hint);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    // The title strip stands for the window's own title bar, so it goes above the menus.
    auto* top = new QWidget(this);
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(0);
    ribbon_ = new RibbonStrip(top);
    ribbon_->setObjectName("dxRibbon1");
    menuBar_ = new QMenuBar(top);
    topLayout->addWidget(ribbon_);
    topLayout->addWidget(menuBar_);
    // The strip and the menu bar share one widget in the main window's menu row, so hiding the
    // strip lets the menus move up into its place.
    setMenuWidget(top);

    QMenu* file = menuBar_->addMenu(tr("&File"));
    synchronizeAction_ =
        addItem(file, tr("&Synchronize"), tr("Synchronize"), "Synchronize1", &TMainFrm::synchronize);
    fieldsAction_ = addItem(file, tr("&Contacts Fields Options"), tr("Contacts Fields Options"),
                            "ContactsFieldsOptions1", &TMainFrm::fields);
    file->addSeparator();
    // Exit takes the same way as the title bar's close button, through closeEvent(), so the
    // options are saved and a run in progress is allowed to end.
    exitAction_ = addItem(file, tr("E&xit"), tr("Exit"), "Exit1", &QWidget::close);

    QMenu* help = menuBar_->addMenu(tr("&Help"));
    addItem(help, tr("&Contents and Index"), tr("Contents and Index"), "ContentsandIndex1",
            &TMainFrm::helpContents);
    help->addSeparator();
    addItem(help, tr("&Visit QY PPC Sync Homepage"), tr("Visit QY PPC Sync Homepage"),
            "VisitHomepage1", &TMainFrm::homepage);
    help->addSeparator();
    addItem(help, tr("&About QY PPC Sync"), tr("About QY PPC Sync"), "About1", &TMainFrm::about);
}

// Returns false after telling the person what is missing; true means that the path label, the
// colours, the password prompt and the engine are all in place.
bool TMainFrm::locateOrganizer() {
    win::Registry& registry = *setup_.registry;
    OrganizerSetup organizer = LocateOrganizer(registry);
    // Kept in a member of its own because the setup is moved into the engine below, while the
    // destructor still needs the program's path.
    organizerProgram_ = organizer.programFile;
    if (std::optional<std::string_view> problem = startupProblem(organizer)) {
        startupFailed_ = true;
        reporting_->showMessage(kProgramTitle, *problem, win::MessageIcon::Warning);
        return false;
    }
    const QString path = QString::fromStdString(organizer.databasePath.string());
    databaseLabel_->setText(
        shortenedPath(path, databaseLabel_->fontMetrics(), databaseLabel_->width()));
    databaseLabel_->setToolTip(path);

    // The settings must be read from `organizer` before it is moved into the engine.
    const OrganizerColourScheme colours = ReadColorScheme(
        registry, organizer.settings.useRegistry, organizer.settings.iniPath);
    applyColourScheme(colours.scheme, colours.interfaceStyle);

    // The prompt gets a function rather than a copy of the look, so it can ask for the colours
    // that hold when it is used.
    prompt_ = std::make_unique<DialogPasswordPrompt>(
        this, [this] { return look_; }, *reporting_);
    // The engine is given the prompt and the reporter that were made before it. Both owners are
    // declared ahead of engine_ in the class, so they are destroyed after it.
    engine_ = std::make_unique<SyncEngine>(
        registry, std::move(organizer), setup_.commandLineArgument,
        LoadFieldMap(setup_.programFile.parent_path() / kFieldMapFileName), *prompt_,
        reporting_->reporter());
    return true;
}

// Without a restore window no notifier is made, and the rest of the program works as usual.
void TMainFrm::listenForRestoreRequests() {
    try {
        restoreWindow_.emplace(kProgramTitle);
    } catch (const win::WindowError&) {
        // Another live window holds the title (the mutex keeps out a second instance of the
        // program, so this is some other program): this window simply cannot be called up.
        return;
    } catch (const common::PrivateFolderError&) {
        return;
    }
    restoreNotifier_ =
        new QSocketNotifier(restoreWindow_->descriptor(), QSocketNotifier::Read, this);
    connect(restoreNotifier_, &QSocketNotifier::activated, this, &TMainFrm::takeRestoreRequests);
}

// One wake-up may stand for several waiting messages, so the queue is emptied. The zero wait keeps
// the event loop from blocking once nothing is left, and messages other than the restore request
// are dropped.
void TMainFrm::takeRestoreRequests() {
    while (std::optional<win::WindowMessage> message =
               restoreWindow_->receive(std::chrono::milliseconds(0))) {
        if (message->message == kRestoreRequest) {
            restore();
        }
    }
}

void TMainFrm::restore() {
    if (isMinimized()) {
        // Only the minimized bit is cleared, so any other window state is kept.
        setWindowState(windowState() & ~Qt::WindowMinimized);
    }
    show();
    raise();
    activateWindow();
}

void TMainFrm::applyColourScheme(int scheme, int style) {
    look_.scheme = colourSchemeFor(scheme);
    look_.ribbonShown = showsRibbon(style);
    // Visibility decides the size: a window on the screen keeps its height. Before the first
    // showing, at 96 pixels per inch, the total change is -24 + 5 + 24 = 5 with the ribbon and -24
    // without it. Each call on a hidden window changes the height again, so the start-up makes
    // just one.
    const bool wasVisible = isVisible();
    applyLook(*this, look_);
    if (!wasVisible && look_.ribbonShown) {
        // The strip itself sits above the menus, outside the client area that the look sized.
        setFixedHeight(height() + scaledPixels(*this, kRibbonHeight));
    }
    // Dialogs made with this window as their parent are found here, so one that is open changes
    // its colours together with the window.
    for (QDialog* dialog : findChildren<QDialog*>()) {
        applyLook(*dialog, look_);
    }
}

void TMainFrm::setRunning(bool running) {
    // The group boxes are looked up by the names buildControls() gave them, and the result is used
    // without a test, so the names must stay the same in both places. Disabling a group box
    // disables the buttons inside it.
    for (QWidget* control :
         {static_cast<QWidget*>(synchronizeButton_), static_cast<QWidget*>(fieldsButton_),
          findChild<QWidget*>("cxGroupBox1"), findChild<QWidget*>("cxGroupBox2"),
          static_cast<QWidget*>(options_.notesPath), static_cast<QWidget*>(options_.deleteRecords)}) {
        control->setEnabled(!running);
    }
    synchronizeAction_->setEnabled(!running);
    fieldsAction_->setEnabled(!running);
}

void TMainFrm::synchronize() {
    // Disabled buttons are not enough to prevent a second run: Enter reaches this method through
    // keyPressEvent(), and events are processed while a run is working.
    if (!engine_ || engine_->busy()) {
        return;
    }
    engine_->options = options_.read();
    setRunning(true);
    // An error is reported here rather than passed on, so that the controls are enabled again and
    // a postponed close still takes place.
    try {
        engine_->synchronize();
    } catch (const std::exception& error) {
        reporting_->showError(error.what());
    }
    setRunning(false);
    // The person asked to close during the run; closeEvent() put it off and left this flag, and is
    // now entered a second time.
    if (closeWhenRunEnds_) {
        close();
    }
}

void TMainFrm::fields() {
    if (!engine_) {
        return;
    }
    if (engine_->busy()) {
        reporting_->showMessage(
            kDialogCaption, "The contact fields cannot be changed while a synchronization runs.",
            win::MessageIcon::Warning);
        return;
    }
    try {
        // A database that was not opened ends the command without a further message from here.
        if (!engine_->openDatabase()) {
            return;
        }
        TContactsFieldsFrm dialog(
            engine_->fieldMap(), look_,
            [this](const std::vector<std::string>& names) { engine_->chooseContactFields(names); },
            *reporting_, [this] { showHelp(kHelpContactFields); }, this);
        dialog.move(centredOver(frameGeometry(), dialog.size()));
        dialog.exec();
    } catch (const std::exception& error) {
        reporting_->showError(error.what());
    }
}

void TMainFrm::about() {
    TAboutFrm dialog(look_, setup_.openUrl, this);
    dialog.move(centredOver(frameGeometry(), dialog.size()));
    dialog.exec();
}

void TMainFrm::helpContents() {
    showHelp(kHelpContents);
}

void TMainFrm::homepage() {
    // A homepage that cannot be opened is not worth a message.
    setup_.openUrl(QUrl(QString::fromUtf8(kWebAddress)));
}

// For a program file "/opt/sync/program" this is "/opt/sync/help".
std::filesystem::path TMainFrm::helpFolder() const {
    return setup_.programFile.parent_path() / "help";
}

void TMainFrm::showHelp(int context) {
    openHelp(context, helpFolder(), setup_.openUrl, *reporting_);
}

void TMainFrm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimized window is
    // restored. Skipping them means the organizer is asked only when the program itself shows the
    // window.
    if (!event->spontaneous() && options_.closeOrganizer->isChecked()) {
        askOrganizerToClose(setup_.pause);
    }
}

void TMainFrm::closeEvent(QCloseEvent* event) {
    if (engine_ && engine_->busy()) {
        // The run is not torn down under itself: the window closes when it has ended.
        event->ignore();
        // The flag also keeps the notice to a single line in the log, however often the person
        // tries to close.
        if (!closeWhenRunEnds_) {
            closeWhenRunEnds_ = true;
            reporting_->appendLine("The window closes when the synchronization has ended.");
        }
        return;
    }
    // The window disappears before the options are written. A failure to save is shown but does
    // not keep the program open, as the event is accepted either way.
    hide();
    try {
        SaveOptions(*setup_.registry, options_.read());
    } catch (const std::exception& error) {
        reporting_->showError(error.what());
    }
    event->accept();
}

void TMainFrm::keyPressEvent(QKeyEvent* event) {
    // Enter that no control took is the default button's, as in a dialog.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        // No check is needed before the call, because synchronize() returns at once without an
        // engine or during a run.
        synchronize();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

bool TMainFrm::event(QEvent* event) {
    // Applying the look sets palettes on single widgets, which sends PaletteChange and not the
    // application-wide event tested here, so a change of colours does not start the timer again.
    // The event goes on to the base class in either case.
    if ((event->type() == QEvent::ThemeChange ||
         event->type() == QEvent::ApplicationPaletteChange) &&
        followsSystemTheme()) {
        themeTimer_.start();
    }
    return QMainWindow::event(event);
}

}  // namespace app
