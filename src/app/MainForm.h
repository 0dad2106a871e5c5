#pragma once
// The program's one window: the options, the Synchronize and Fields commands, the progress
// log and bar, and the menus. It owns the engine from its creation to its destruction and
// drives it as the command line does, on this thread: the run processes the window's pending
// events after each record, so the log and the bar repaint while it works.
//
// Creating the window finds the organizer and its database; when either is missing it shows
// the start-up message and `startupFailed()` tells the program to end. Showing the window
// asks a running organizer to close, closing it saves the options, destroying it starts the
// organizer again, each as the person chose.

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/Look.h"
#include "app/OptionControls.h"
#include "app/OrganizerWindow.h"
#include "app/Shell.h"
#include "platform/win/Reporting.h"
#include "platform/win/WindowMessages.h"

class QLabel;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QAction;
class QSocketNotifier;
class SyncEngine;

namespace win {
class Registry;
}

namespace app {

class DialogPasswordPrompt;
class RibbonStrip;
class WidgetReporting;

// What the window is given: the registry, the program's first argument (which may carry the
// database password), its own program file (help and the field map lie beside it), and the
// desktop services it uses. Tests give recorders for the services and the boxes.
struct MainFormSetup {
    win::Registry* registry = nullptr;
    std::string commandLineArgument;
    std::filesystem::path programFile;
    UrlOpener openUrl = desktopUrlOpener();
    ProgramStarter startProgram = desktopProgramStarter();
    Pause pause;                         // empty: sleep on this thread
    win::MessageBoxes* boxes = nullptr;  // null: boxes on the screen
};

// The restore request a second start of the program posts to the running window.
inline constexpr unsigned kRestoreRequest = 8033;

class TMainFrm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainFrm(MainFormSetup setup, QWidget* parent = nullptr);
    ~TMainFrm() override;

    // True when the start-up found no organizer or no database and said so: the program ends.
    bool startupFailed() const { return startupFailed_; }

    // Null when the start-up failed.
    SyncEngine* engine() { return engine_.get(); }

    const Look& look() const { return look_; }
    bool followsSystemTheme() const { return look_.scheme.followsSystem; }

    // Sets the scheme's skin, colours and title bar on this window and each open dialog.
    void applyColourScheme(int scheme, int style);

public slots:
    void synchronize();
    void fields();
    void about();
    void helpContents();
    void homepage();
    // Brings the window to the front, restored when it was minimized.
    void restore();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    bool locateOrganizer();
    void listenForRestoreRequests();
    void takeRestoreRequests();
    void setRunning(bool running);
    std::filesystem::path helpFolder() const;
    void showHelp(int context);

    MainFormSetup setup_;
    std::filesystem::path organizerProgram_;
    bool startupFailed_ = false;
    bool closeWhenRunEnds_ = false;
    Look look_;
    QTimer themeTimer_;  // ThemeTimer

    OptionControls options_;
    RibbonStrip* ribbon_ = nullptr;   // dxRibbon1, above the menus
    QMenuBar* menuBar_ = nullptr;     // never menuBar(), which would replace the strip's row
    QLabel* databaseLabel_ = nullptr; // Label3
    QPushButton* synchronizeButton_ = nullptr;  // cxButton1
    QPushButton* fieldsButton_ = nullptr;       // cxButton2
    QPlainTextEdit* log_ = nullptr;   // cxMemo1
    QProgressBar* bar_ = nullptr;     // cxProgressBar1
    QAction* synchronizeAction_ = nullptr;
    QAction* fieldsAction_ = nullptr;
    QAction* exitAction_ = nullptr;

    std::unique_ptr<WidgetReporting> reporting_;
    std::unique_ptr<DialogPasswordPrompt> prompt_;
    std::unique_ptr<SyncEngine> engine_;
    std::optional<win::MessageWindow> restoreWindow_;
    QSocketNotifier* restoreNotifier_ = nullptr;
};

}  // namespace app
