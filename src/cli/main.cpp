// deskbridge-cli: one Synchronize command without a window, for scripts and tests.

#include <fcntl.h>
#include <unistd.h>

#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/Arguments.h"
#include "cli/PlanJson.h"
#include "cli/PlanText.h"
#include "cli/StopAtLine.h"
#include "cli/TerminalProgressBar.h"
#include "organizerdb/FieldMap.h"
#include "organizerdb/TerminalPasswordPrompt.h"
#include "platform/win/NamedMutex.h"
#include "platform/win/Registry.h"
#include "platform/win/Reporting.h"
#include "sync/StartupChecks.h"
#include "sync/SyncEngine.h"

namespace {

constexpr int kDone = 0;
// The run ended early, or ran to its end with something not synchronized.
constexpr int kNotAllSynchronized = 1;
// Returned for bad usage, a held instance mutex or a startup problem. An exception that escapes
// run() gives kNotAllSynchronized instead, even if it is thrown during setup.
constexpr int kCannotStart = 2;

// With no terminal to ask on, the person cannot answer: that is a cancelled prompt.
class NoTerminalPrompt final : public PasswordPrompt {
public:
    std::string AskPassword(bool) override { return {}; }
};

// The terminal's descriptor, or -1 when the process has none.
class ControllingTerminal {
public:
    // /dev/tty reaches the terminal even when the standard streams are redirected. O_NOCTTY keeps
    // the open from changing the process's controlling terminal.
    ControllingTerminal() : descriptor_(::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY)) {}
    ~ControllingTerminal() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }
    // A copy would close the same descriptor a second time.
    ControllingTerminal(const ControllingTerminal&) = delete;
    ControllingTerminal& operator=(const ControllingTerminal&) = delete;

    int descriptor() const { return descriptor_; }

private:
    int descriptor_;
};

// Standard input wins when it was asked for, then the terminal, then the prompt that answers with
// empty text. The terminal prompt is given the bare descriptor while `terminal` goes on owning it,
// so `terminal` must outlive the result.
std::unique_ptr<PasswordPrompt> passwordPrompt(const Arguments& arguments,
                                               const ControllingTerminal& terminal) {
    if (arguments.passwordFromStdin) {
        return std::make_unique<TerminalPasswordPrompt>(std::cin, std::cerr);
    }
    if (terminal.descriptor() >= 0) {
        return std::make_unique<TerminalPasswordPrompt>(terminal.descriptor(), std::cerr);
    }
    return std::make_unique<NoTerminalPrompt>();
}

void printCounts(const DryRunCounts& counts) {
    // Walks the fixed stage order and not the map, so the lines come out in stage order; a kind
    // without an entry prints nothing.
    for (RecordKind kind : kStageOrder) {
        auto found = counts.find(kind);
        if (found == counts.end()) {
            continue;
        }
        const StageCounts& c = found->second;
        std::cout << kindLabel(kind) << ": to Quillery " << c.addedToOrganizer << " added, "
                  << c.replacedInOrganizer << " replaced, " << c.deletedFromOrganizer
                  << " deleted; to Pocket PC " << c.addedToDevice << " added, "
                  << c.replacedOnDevice << " replaced, " << c.deletedFromDevice << " deleted\n";
    }
}

int run(const Arguments& arguments, win::ConsoleReporting& console) {
    // Held in a local until run() returns, so it covers the setup as well as the synchronization
    // itself.
    std::optional<win::NamedMutex> instance = win::NamedMutex::tryAcquire(kInstanceMutexName);
    if (!instance) {
        std::cerr << "deskbridge-cli: another instance of the synchronizer is running\n";
        return kCannotStart;
    }

    win::Registry registry(win::Registry::defaultFolder());
    OrganizerSetup setup = LocateOrganizer(registry);
    if (std::optional<std::string_view> problem = startupProblem(setup)) {
        console.showMessage(kProgramTitle, *problem, win::MessageIcon::Warning);
        return kCannotStart;
    }

    TerminalProgressBar bar(std::cerr, STDERR_FILENO);
    // Passed by reference to fromEnvironment and declared before the reporter, so whatever is
    // stored here outlives the reporter and the engine.
    std::unique_ptr<StopAtLine> stopping;
    win::Reporter reporter{StopAtLine::fromEnvironment(console, stopping), bar, console, console};
    // Declared before the prompt, so the descriptor is closed only after the prompt is gone.
    ControllingTerminal terminal;
    std::unique_ptr<PasswordPrompt> prompt = passwordPrompt(arguments, terminal);
    // `setup` is moved from here and must not be read afterwards. The engine works with the prompt
    // and reporter declared above it, which are destroyed after it.
    SyncEngine engine(registry, std::move(setup), arguments.passwordArgument, LoadFieldMap(),
                      *prompt, reporter);
    // The stored options are loaded first and the command line is applied on top of them. This has
    // to happen before either kind of run starts.
    engine.options = arguments.applyTo(LoadOptions(registry));

    if (arguments.dryRun) {
        DryRunCounts counts;
        RunPlan plan;
        RunResult result = engine.dryRun(counts, &plan);
        if (arguments.json) {
            cli::writePlanJson(std::cout, counts, plan);
        } else {
            printCounts(counts);
        }
        if (arguments.list) {
            cli::writePlanLines(std::cout, plan);
        }
        // The counts or the plan have been printed by now whatever the result was; only the exit
        // status tells a script that the dry run did not finish as Done.
        return result == RunResult::Done ? kDone : kNotAllSynchronized;
    }
    return engine.synchronize() == RunResult::Done ? kDone : kNotAllSynchronized;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    // Parsing has a try block of its own because a usage error ends with kCannotStart, and the
    // console that reports later errors does not exist yet.
    try {
        arguments = parseArguments(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& error) {
        std::cerr << "deskbridge-cli: " << error.what() << "\n"
                  << "Try 'deskbridge-cli --help'.\n";
        return kCannotStart;
    }
    // Answered before run() takes the instance mutex, so help works while another instance is
    // running.
    if (arguments.help) {
        std::cout << usageText();
        return kDone;
    }
    // With --json, standard output holds the document alone: the log goes with the messages.
    win::ConsoleReporting console(std::string(kProgramTitle),
                                  arguments.json ? std::cerr : std::cout, std::cerr);
    try {
        return run(arguments, console);
    } catch (const std::exception& error) {
        // FileError and ConversionError arrive here too, as both derive from std::runtime_error.
        // The locals of run() have been destroyed by this point, the instance mutex among them.
        console.showError(error.what());
        return kNotAllSynchronized;
    }
}
