// bench-window: one run of the engine reporting to a window, as the program's window does,
// to measure what processing the window's pending events after each record costs. The
// window is a shown log and progress bar driven by the window's own reporting; its pump is
// timed call by call. Prints the run's wall time, the time spent in the pump, the number
// of pump calls and the pump's share of the run; then, for each kind, the equivalence tests
// the run made ("equivalence tests <kind> <count>").
//
//   bench-window sync [deskbridge-cli's options]
//
// The world is the one the environment names, as for deskbridge-cli. Qt's platform is the
// one QT_QPA_PLATFORM names (scripts/bench uses "offscreen"). A protected organizer file
// cannot be opened here: no password is asked.

#include <QApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/WidgetReporting.h"
#include "cli/Arguments.h"
#include "organizerdb/PasswordPrompt.h"
#include "platform/win/Registry.h"
#include "convert/Kinds.h"
#include "sync/StartupChecks.h"
#include "sync/SyncEngine.h"

namespace {

using Clock = std::chrono::steady_clock;

// The window's pump with a stopwatch around each call.
class TimedPump final : public win::MessagePump {
public:
    explicit TimedPump(win::MessagePump& pump) : pump_(pump) {}
    void processMessages() override {
        const Clock::time_point start = Clock::now();
        pump_.processMessages();
        spent += Clock::now() - start;
        ++calls;
    }

    Clock::duration spent{};
    long calls = 0;

private:
    win::MessagePump& pump_;
};

// Boxes go to the standard error: a bench has nobody to close them.
class PrintedBoxes final : public win::MessageBoxes {
public:
    void showMessage(std::string_view caption, std::string_view text, win::MessageIcon) override {
        std::cerr << "[" << caption << "] " << text << "\n";
    }
    void showError(std::string_view text) override { std::cerr << "error: " << text << "\n"; }
};

class NoPassword final : public PasswordPrompt {
public:
    std::string AskPassword(bool) override { return {}; }
};

double seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    Arguments arguments;
    try {
        arguments = parseArguments(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& error) {
        std::cerr << "bench-window: " << error.what() << "\n";
        return 2;
    }

    QWidget window;
    auto* log = new QPlainTextEdit(&window);
    log->setReadOnly(true);
    auto* bar = new QProgressBar(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(log);
    layout->addWidget(bar);
    window.resize(415, 459);
    window.show();

    PrintedBoxes boxes;
    app::WidgetReporting reporting(log, bar, &window, &boxes);
    TimedPump pump(reporting);
    win::Reporter reporter{reporting, reporting, pump, boxes};

    try {
        win::Registry registry(win::Registry::defaultFolder());
        OrganizerSetup setup = LocateOrganizer(registry);
        if (std::optional<std::string_view> problem = startupProblem(setup)) {
            std::cerr << "bench-window: " << *problem << "\n";
            return 1;
        }
        NoPassword prompt;
        SyncEngine engine(registry, std::move(setup), "", LoadFieldMap(), prompt, reporter);
        engine.options = arguments.applyTo(LoadOptions(registry));

        const Clock::time_point start = Clock::now();
        const RunResult result = engine.synchronize();
        const Clock::duration run = Clock::now() - start;
        std::printf("run %.3f s, pump %.3f s in %ld calls, pump share %.2f %%, %s\n",
                    seconds(run), seconds(pump.spent), pump.calls,
                    100.0 * seconds(pump.spent) / seconds(run),
                    result == RunResult::Done ? "Done" : "not done");
        for (const auto& [kind, tests] : engine.equivalenceTests()) {
            std::printf("equivalence tests %s %zu\n", std::string(kindLabel(kind)).c_str(), tests);
        }
        return result == RunResult::Done ? 0 : 1;
    } catch (const std::exception& error) {
        std::cerr << "bench-window: " << error.what() << "\n";
        return 1;
    }
}
