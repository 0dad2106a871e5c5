#pragma once
// What a run reports to the person: the progress log, the progress bar, the window's chance
// to repaint between records, and message boxes. The engine knows only these interfaces;
// the window and the command line fill them, and tests record what was reported.

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace win {

enum class MessageIcon { None, Information, Warning, Error };

class ProgressLog {
public:
    virtual ~ProgressLog() = default;
    virtual void appendLine(std::string_view line) = 0;
    virtual void clear() = 0;
};

class ProgressBar {
public:
    virtual ~ProgressBar() = default;
    virtual void setPosition(int percent) = 0;  // 0..100
};

class MessagePump {
public:
    virtual ~MessagePump() = default;
    // Lets the window process its pending messages, so that it repaints during a long run.
    virtual void processMessages() = 0;
};

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // A task-modal box with an OK button only; returns when the person has closed it.
    virtual void showMessage(std::string_view caption, std::string_view text, MessageIcon icon) = 0;
    // The standard error box, for errors that escape a command.
    virtual void showError(std::string_view text) = 0;
};

// The four channels a run reports through, as one bundle to pass around.
struct Reporter {
    ProgressLog& log;
    ProgressBar& bar;
    MessagePump& pump;
    MessageBoxes& boxes;
};

// The command line's channels: each log line to `out` as it is written (so that a pipe sees
// progress at once); every box as one line "[caption] text" to `err`, the standard error box
// with the program's title as its caption. Clearing the log, the bar and the pump show
// nothing.
class ConsoleReporting final : public ProgressLog,
                               public ProgressBar,
                               public MessagePump,
                               public MessageBoxes {
public:
    explicit ConsoleReporting(std::string programTitle);
    ConsoleReporting(std::string programTitle, std::ostream& out, std::ostream& err);

    Reporter reporter() { return {*this, *this, *this, *this}; }

    void appendLine(std::string_view line) override;
    void clear() override {}
    void setPosition(int) override {}
    void processMessages() override {}
    void showMessage(std::string_view caption, std::string_view text, MessageIcon icon) override;
    void showError(std::string_view text) override;

private:
    std::string programTitle_;
    std::ostream& out_;
    std::ostream& err_;
};

struct RecordedMessage {
    std::string caption;
    std::string text;
    MessageIcon icon = MessageIcon::None;
    bool operator==(const RecordedMessage&) const = default;
};

// Records everything reported, for tests of the code that reports. Each channel has its own
// list; `events` keeps all of them in the order they came, as "log <line>", "clear",
// "bar <percent>", "pump", "box [caption] text" and "error text", for tests that care how
// the channels interleave.
class RecordingReporting final : public ProgressLog,
                                 public ProgressBar,
                                 public MessagePump,
                                 public MessageBoxes {
public:
    Reporter reporter() { return {*this, *this, *this, *this}; }

    void appendLine(std::string_view line) override;
    void clear() override;
    void setPosition(int percent) override;
    void processMessages() override;
    void showMessage(std::string_view caption, std::string_view text, MessageIcon icon) override;
    void showError(std::string_view text) override;

    std::vector<std::string> log;  // the lines the log shows now: clear() empties it
    int clears = 0;
    std::vector<int> barPositions;
    int pumpCalls = 0;
    std::vector<RecordedMessage> messages;
    std::vector<std::string> errors;
    std::vector<std::string> events;
};

}  // namespace win
