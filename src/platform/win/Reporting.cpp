/*
 * Turns reports into console lines or into records that tests can inspect. The console side passes
 * each text through common::boxLine before writing it, log lines to one stream and boxes to the
 * other, and flushes after each line. The recording side stores texts unchanged, adding every call
 * both to its channel's own record and to one shared event list.
 */
#include "platform/win/Reporting.h"

#include <iostream>
#include <utility>

#include "common/OneLine.h"

namespace win {
namespace {

// The inner calls need their common:: qualifier: they mean the one-argument helper, not this
// function.
std::string boxLine(std::string_view caption, std::string_view text) {
    return "[" + common::boxLine(caption) + "] " + common::boxLine(text);
}

}  // namespace

ConsoleReporting::ConsoleReporting(std::string programTitle)
    : ConsoleReporting(std::move(programTitle), std::cout, std::cerr) {}

// Both streams are kept as references, so they must outlive this object.
ConsoleReporting::ConsoleReporting(std::string programTitle, std::ostream& out, std::ostream& err)
    : programTitle_(std::move(programTitle)), out_(out), err_(err) {}

void ConsoleReporting::appendLine(std::string_view line) {
    // Log lines carry texts from outside (names, titles, the handheld's error texts).
    out_ << common::boxLine(line) << '\n' << std::flush;
}

void ConsoleReporting::showMessage(std::string_view caption, std::string_view text, MessageIcon) {
    err_ << boxLine(caption, text) << '\n' << std::flush;
}

void ConsoleReporting::showError(std::string_view text) {
    err_ << boxLine(programTitle_, text) << '\n' << std::flush;
}

void RecordingReporting::appendLine(std::string_view line) {
    log.emplace_back(line);
    events.push_back("log " + std::string(line));
}

void RecordingReporting::clear() {
    // Only the current lines go; earlier "log" entries stay in events.
    log.clear();
    ++clears;
    events.emplace_back("clear");
}

void RecordingReporting::setPosition(int percent) {
    barPositions.push_back(percent);
    events.push_back("bar " + std::to_string(percent));
}

void RecordingReporting::processMessages() {
    ++pumpCalls;
    events.emplace_back("pump");
}

void RecordingReporting::showMessage(std::string_view caption, std::string_view text,
                                     MessageIcon icon) {
    // The icon is kept here alone; the event text omits it.
    messages.push_back({std::string(caption), std::string(text), icon});
    events.push_back("box [" + std::string(caption) + "] " + std::string(text));
}

void RecordingReporting::showError(std::string_view text) {
    errors.emplace_back(text);
    events.push_back("error " + std::string(text));
}

}  // namespace win
