// `cedevice contacts|tasks|calendar`: look at and change the handheld's Pocket Outlook
// store the way a person would with the handheld's own apps. Properties are named as in the
// exchange documents ("Notes" for the body, "Remind" for a task's reminder flag), and a
// repetition pattern's dates as PatternStartDate, PatternEndDate, PatternStartTime and
// PatternEndTime, so that they cannot be mistaken for a task's or an appointment's own.

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/ConversionError.h"
#include "common/DateTime.h"
#include "common/Number.h"
#include "common/OneLine.h"
#include "platform/device/Device.h"
#include "platform/device/cedevice/Commands.h"
#include "platform/device/pim/PocketOutlook.h"

namespace cedevice {

namespace {

// A request that cannot be carried out (exit status 1) and a malformed command line (2).
struct CommandError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Ties a command name to the default folder that StoreSession opens and to the item kind that
// alias lookup and the exception subcommand depend on. The singular word is used in the message
// for an OID that is not found.
struct StoreKind {
    int folderId;
    poom::ItemKind kind;
    const char* singular;
};

// Whatever is neither contacts nor tasks becomes the calendar, so the caller must have checked the
// name already; main passes just these three.
StoreKind storeKind(const std::string& kind) {
    if (kind == "contacts") {
        return {poom::kFolderContacts, poom::ItemKind::Contact, "contact"};
    }
    if (kind == "tasks") {
        return {poom::kFolderTasks, poom::ItemKind::Task, "task"};
    }
    return {poom::kFolderCalendar, poom::ItemKind::Appointment, "appointment"};
}

// Store property <-> command-line name, where the two differ.
struct Alias {
    std::string_view shown;
    std::string_view stored;
};
constexpr Alias kItemAliases[] = {{"Notes", "Body"}, {"Remind", "ReminderSet"}};
constexpr Alias kPatternAliases[] = {{"PatternStartTime", "StartTime"},
                                     {"PatternEndTime", "EndTime"}};

// A name without an alias comes back unchanged, so the result may be a view into `shown`, which
// must outlive it. ReminderSet is renamed for tasks alone: "Remind" becomes "ReminderSet" for a
// task but stays "Remind" for an appointment.
std::string_view storedName(std::span<const Alias> aliases, std::string_view shown,
                            poom::ItemKind kind) {
    for (const Alias& alias : aliases) {
        bool taskOnly = alias.stored == "ReminderSet";
        if (alias.shown == shown && (!taskOnly || kind == poom::ItemKind::Task)) {
            return alias.stored;
        }
    }
    return shown;
}

// The reverse of storedName, with the same task-only rule, so that a name printed by show can be
// given back to add or set.
std::string_view shownName(std::span<const Alias> aliases, std::string_view stored,
                           poom::ItemKind kind) {
    for (const Alias& alias : aliases) {
        bool taskOnly = alias.stored == "ReminderSet";
        if (alias.stored == stored && (!taskOnly || kind == poom::ItemKind::Task)) {
            return alias.shown;
        }
    }
    return stored;
}

std::string formatDate(common::DateTime value) {
    common::DateParts parts = common::decodeDateTime(value);
    // The usual result, such as "2004-03-01 09:05:00", takes 19 characters and a terminator;
    // snprintf cuts off anything that would overrun the buffer.
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", parts.year, parts.month,
                  parts.day, parts.hour, parts.minute, parts.second);
    return text;
}

// YYYY-MM-DD or YYYY-MM-DD HH:MM:SS, nothing else.
common::DateTime parseDate(const std::string& name, const std::string& text) {
    common::DateParts parts;
    // %n stores how many characters were read and does not count towards sscanf's result, hence 3
    // and 6 below. Comparing it with the text's length refuses trailing characters that sscanf
    // would otherwise ignore.
    int consumed = 0;
    bool dateOnly = text.size() == 10 &&
                    std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &parts.year, &parts.month,
                                &parts.day, &consumed) == 3 &&
                    consumed == 10;
    bool dateTime =
        !dateOnly && text.size() == 19 &&
        std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &parts.year, &parts.month,
                    &parts.day, &parts.hour, &parts.minute, &parts.second, &consumed) == 6 &&
        consumed == 19;
    // sscanf skips blanks before a number, so " 2004-1-10" is also ten characters long and fully
    // read. Its first dash is at index 5, and the test of positions 4 and 7 refuses it.
    if ((dateOnly || dateTime) && text[4] == '-' && text[7] == '-') {
        try {
            // Parts that encodeDateTime rejects with a ConversionError fall through to the same
            // message as text of the wrong shape.
            return common::encodeDateTime(parts);
        } catch (const common::ConversionError&) {
        }
    }
    throw CommandError(name + ": '" + text + "' is not a date (YYYY-MM-DD [HH:MM:SS])");
}

std::int32_t parseNumber(const std::string& name, const std::string& text) {
    std::optional<std::int32_t> number = common::tryParseInteger(text);
    // Empty text and text with a blank at either end are refused here, whatever tryParseInteger
    // makes of them.
    if (!number || text.empty() || text.front() == ' ' || text.back() == ' ') {
        throw CommandError(name + ": '" + text + "' is not a number");
    }
    return *number;
}

// Turns a failed HRESULT into a CommandError that shows the name and value as typed, not the
// store's own name for the property.
void check(common::HRESULT result, const std::string& name, const std::string& text) {
    if (common::FAILED(result)) {
        throw CommandError(name + ": the store refuses '" + text + "'");
    }
}

// Sets one property of the item or of its pattern from its command-line form.
template <typename Target>
void assign(Target& target, poom::PropertyType type, const std::string& shown,
            std::string_view stored, const std::string& text) {
    // The property's type chooses both the parser and the setter. Parsing happens before the
    // setter is called, so malformed text never reaches the target.
    switch (type) {
        case poom::PropertyType::Text:
            check(target.SetText(stored, text), shown, text);
            break;
        case poom::PropertyType::Number:
            check(target.SetNumber(stored, parseNumber(shown, text)), shown, text);
            break;
        case poom::PropertyType::Flag:
            // Any number other than 0 sets the flag, so both 1 and the -1 that show prints mean
            // true.
            check(target.SetFlag(stored, parseNumber(shown, text) != 0), shown, text);
            break;
        case poom::PropertyType::Date:
            check(target.SetDate(stored, parseDate(shown, text)), shown, text);
            break;
    }
}

// A pattern has SetText for no value; this keeps `assign` one template.
struct PatternTarget {
    poom::RecurrencePattern& pattern;
    // Needed for `assign` to compile with this target; if it were ever reached, check would turn
    // the result into a CommandError.
    common::HRESULT SetText(std::string_view, std::string_view) { return common::E_INVALIDARG; }
    common::HRESULT SetNumber(std::string_view n, std::int32_t v) {
        return pattern.SetNumber(n, v);
    }
    common::HRESULT SetFlag(std::string_view n, bool v) { return pattern.SetFlag(n, v); }
    common::HRESULT SetDate(std::string_view n, common::DateTime v) {
        return pattern.SetDate(n, v);
    }
};

// Applies `Property=Value` arguments: the item's own values first, then the pattern's in
// the order given, so that a new series starts from the item's start and end. Nothing is
// saved here; a bad argument therefore leaves the store as it was.
void applyAssignments(poom::PimItem& item, const std::vector<std::string>& assignments,
                      bool patternAllowed) {
    // Pattern values wait here as copies, because the loop's own strings are gone by the time the
    // pattern is fetched.
    std::vector<std::pair<std::string, std::string>> patternValues;
    for (const std::string& assignment : assignments) {
        // Only the first equals sign splits, so "Subject=a=b" sets Subject to "a=b" and "Notes="
        // gives an empty value. An argument without a name before the sign is a usage error.
        std::size_t equals = assignment.find('=');
        if (equals == std::string::npos || equals == 0) {
            throw UsageError("expected Property=Value, got '" + assignment + "'");
        }
        std::string shown = assignment.substr(0, equals);
        std::string text = assignment.substr(equals + 1);
        std::string_view stored = storedName(kItemAliases, shown, item.Kind());
        // The item's own properties are looked up first, so a name known to both the item and the
        // pattern goes to the item.
        if (std::optional<poom::PropertyInfo> info = poom::findProperty(item.Kind(), stored)) {
            if (info->readOnly) {
                throw CommandError(shown + " is kept by the store and cannot be set");
            }
            assign(item, info->type, shown, stored, text);
        } else if (patternAllowed &&
                   poom::findPatternProperty(storedName(kPatternAliases, shown, item.Kind())) &&
                   shown != "StartTime" && shown != "EndTime") {
            // The condition bars plain StartTime and EndTime, since storedName would pass them
            // through unchanged and they would match the pattern's stored names. The user has to
            // write PatternStartTime or PatternEndTime.
            patternValues.emplace_back(shown, text);
        } else {
            throw CommandError("unknown property '" + shown + "'");
        }
    }
    // Without pattern values the pattern is not asked for at all. With them it is fetched only
    // now, after the loop has set the item's start and end.
    if (patternValues.empty()) {
        return;
    }
    poom::RecurrencePattern* pattern = item.GetRecurrencePattern();
    if (!pattern) {
        throw CommandError("this item cannot repeat");
    }
    PatternTarget target{*pattern};
    for (const auto& [shown, text] : patternValues) {
        std::string_view stored = storedName(kPatternAliases, shown, item.Kind());
        // The lookup can be dereferenced because the loop above queued only names for which it had
        // succeeded, with the same alias table and item kind.
        assign(target, poom::findPatternProperty(stored)->type, shown, stored, text);
    }
}

// Gives the text that follows the equals sign in show. Text is put through oneLine to keep one
// property to a line, and flags appear as -1 or 0, which parseNumber can read back.
std::string valueText(const poom::PimItem& item, const poom::PropertyInfo& info) {
    switch (info.type) {
        case poom::PropertyType::Text:
            return common::oneLine(item.Text(info.name));
        case poom::PropertyType::Number:
            return std::to_string(item.Number(info.name));
        case poom::PropertyType::Flag:
            return item.Flag(info.name) ? "-1" : "0";
        case poom::PropertyType::Date:
            return formatDate(item.Date(info.name));
    }
    return {};
}

// The prefix marks the properties of a changed occurrence, as in "Exception.1.Subject=". For
// those, IsRecurring is left out by passing false for withRecurring.
void showProperties(const poom::PimItem& item, const std::string& prefix, bool withRecurring) {
    for (const poom::PropertyInfo& info : poom::propertiesOf(item.Kind())) {
        if (info.name == "IsRecurring" && !withRecurring) {
            continue;
        }
        std::cout << prefix << shownName(kItemAliases, info.name, item.Kind()) << '='
                  << valueText(item, info) << '\n';
    }
}

void show(poom::PimItem& item) {
    std::cout << "Oid=" << item.Oid() << '\n';
    showProperties(item, "", true);
    // The pattern is fetched and dereferenced without a null check below, which relies on this
    // flag being set.
    if (!item.Flag("IsRecurring")) {
        return;
    }
    const poom::RecurrencePattern& pattern = *item.GetRecurrencePattern();
    for (const poom::PropertyInfo& info : poom::patternProperties()) {
        std::cout << shownName(kPatternAliases, info.name, item.Kind()) << '=';
        switch (info.type) {
            case poom::PropertyType::Flag:
                std::cout << (pattern.Flag(info.name) ? "-1" : "0");
                break;
            case poom::PropertyType::Date:
                std::cout << formatDate(pattern.Date(info.name));
                break;
            // Numbers end up here. PatternTarget likewise assumes that a pattern has no text
            // properties, so a new type would need its own case.
            default:
                std::cout << pattern.Number(info.name);
        }
        std::cout << '\n';
    }
    // Exceptions are counted from 1, and the same index appears in the printed prefix.
    for (int index = 1; index <= pattern.ExceptionCount(); ++index) {
        const poom::RecurrenceException& exception = *pattern.Exception(index);
        std::string prefix = "Exception." + std::to_string(index) + ".";
        std::cout << prefix << "Deleted=" << (exception.Deleted() ? "-1" : "0") << '\n'
                  << prefix << "OriginalDate=" << formatDate(exception.OriginalDate()) << '\n';
        // Without an appointment item only the Deleted and OriginalDate lines are printed; run
        // takes a null here to mean that the occurrence is deleted.
        if (const poom::PimItem* occurrence = exception.AppointmentItem()) {
            showProperties(*occurrence, prefix, false);
        }
    }
}

// Builds the text shown beside the OID in list. A contact gives last name, blank, first name,
// trimmed at both ends: with no last name " Ann" becomes "Ann", and with neither name the result
// is empty.
std::string listSubject(const poom::PimItem& item) {
    if (item.Kind() != poom::ItemKind::Contact) {
        return item.Text("Subject");
    }
    std::string name = item.Text("LastName") + " " + item.Text("FirstName");
    std::size_t first = name.find_first_not_of(' ');
    std::size_t last = name.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
}

// The handheld's store file, once the handheld of this process is the one at --root.
std::filesystem::path storeOf(const GlobalOptions& options) {
    // The handheld must be initialised before its store path is asked for. Doing both in one
    // function lets StoreSession use it in its initialiser list.
    device::initialize(options.root, std::cout);
    return device::storePath();
}

// An open store together with the one folder that a command works on. The constructor either
// completes logon and folder lookup or throws, so the methods can count on both. folder_ is
// declared after application_ and is therefore destroyed before it.
class StoreSession {
public:
    StoreSession(const GlobalOptions& options, const StoreKind& kind)
        : kind_(kind), application_(storeOf(options)) {
        // Logon comes first, and the folder is not requested if it fails; either failure is
        // reported through the application's last error.
        if (common::FAILED(application_.Logon()) ||
            common::FAILED(application_.GetDefaultFolder(kind.folderId, folder_))) {
            throw CommandError(application_.LastError());
        }
    }

    poom::Items items() const { return folder_.GetItems(); }

    poom::PimItem find(const std::string& oidText) {
        std::optional<poom::PimItem> item;
        // The OID is pasted into a filter expression, so text that does not form a valid one comes
        // back as E_INVALIDARG. That code is itself a failure and has to be tested before the
        // general check.
        common::HRESULT result = items().Find("[Oid]=" + oidText, item);
        if (result == common::E_INVALIDARG) {
            throw CommandError("'" + oidText + "' is not an OID");
        }
        if (common::FAILED(result)) {
            throw CommandError(application_.LastError());
        }
        // A search that finds nothing is not a failure: the call succeeds and leaves the optional
        // empty.
        if (!item) {
            throw CommandError(std::string("no ") + kind_.singular + " with OID " + oidText);
        }
        return std::move(*item);
    }

    void save(poom::PimItem& item) {
        if (common::FAILED(item.Save())) {
            throw CommandError("cannot save: " + application_.LastError());
        }
    }

private:
    StoreKind kind_;
    poom::Application application_;
    poom::Folder folder_;
};

// The counts include the subcommand itself, so show's 2 and 2 mean the verb and one OID. The list
// must not be empty, because the message uses its first element; run checks that beforehand.
void requireCount(const Arguments& arguments, std::size_t least, std::size_t most) {
    if (arguments.size() < least || arguments.size() > most) {
        throw UsageError("wrong number of arguments for '" + arguments.front() + "'");
    }
}

int run(const GlobalOptions& options, const std::string& kindName, const Arguments& arguments) {
    if (arguments.empty()) {
        throw UsageError("missing subcommand");
    }
    const std::string& verb = arguments.front();
    StoreKind kind = storeKind(kindName);
    // The largest size_t value, which serves as no upper limit.
    const std::size_t any = static_cast<std::size_t>(-1);
    if (verb == "list") {
        requireCount(arguments, 1, 1);
    } else if (verb == "show" || verb == "delete") {
        requireCount(arguments, 2, 2);
    } else if (verb == "add") {
        requireCount(arguments, 1, any);
    } else if (verb == "set") {
        requireCount(arguments, 2, any);
    } else if (verb == "exception" && kind.kind == poom::ItemKind::Appointment) {
        // Verb, OID, --date and the day make four; whatever follows is examined further down. For
        // contacts and tasks this subcommand is reported as unknown.
        requireCount(arguments, 4, any);
        if (arguments[2] != "--date") {
            throw UsageError("expected --date YYYY-MM-DD after the OID");
        }
    } else {
        throw UsageError("unknown subcommand '" + verb + "'");
    }

    // The handheld is opened only once the subcommand and argument count have been accepted, so
    // those usage errors leave it untouched.
    StoreSession session(options, kind);
    if (verb == "list") {
        std::optional<poom::PimItem> item;
        // Items are numbered from 1, and the first index that does not give S_OK with an item ends
        // the list.
        for (int index = 1; session.items().Item(index, item) == common::S_OK && item; ++index) {
            std::cout << item->Oid() << '\t' << common::oneLine(listSubject(*item)) << '\n';
        }
    } else if (verb == "show") {
        poom::PimItem item = session.find(arguments[1]);
        show(item);
    } else if (verb == "delete") {
        poom::PimItem item = session.find(arguments[1]);
        if (common::FAILED(item.Delete())) {
            throw CommandError("cannot delete " + arguments[1]);
        }
    } else if (verb == "add") {
        std::optional<poom::PimItem> item;
        if (common::FAILED(session.items().Add(item))) {
            throw CommandError("cannot add an item");
        }
        // An exception thrown here leaves the function before save, so the half-filled item is
        // abandoned.
        applyAssignments(*item, {arguments.begin() + 1, arguments.end()}, true);
        session.save(*item);
        // Printing only the OID lets a script hand it straight to show, set or delete.
        std::cout << item->Oid() << '\n';
    } else if (verb == "set") {
        poom::PimItem item = session.find(arguments[1]);
        applyAssignments(item, {arguments.begin() + 2, arguments.end()}, true);
        session.save(item);
    } else {
        poom::PimItem item = session.find(arguments[1]);
        common::DateTime day = parseDate("--date", arguments[3]);
        std::vector<std::string> values(arguments.begin() + 4, arguments.end());
        // --deleted counts only when it stands alone. Alongside other values it goes to
        // applyAssignments, which refuses it for having no equals sign.
        bool deleted = values.size() == 1 && values.front() == "--deleted";
        if (!deleted && values.empty()) {
            throw UsageError("give --deleted or the occurrence's changed values");
        }
        poom::RecurrenceException* exception = item.AddRecurrenceException(day);
        if (!exception) {
            throw CommandError("appointment " + arguments[1] + " does not repeat");
        }
        if (deleted) {
            exception->Delete();
        } else if (poom::PimItem* occurrence = exception->AppointmentItem()) {
            // Passing false keeps the series' pattern out of reach: PatternStartDate on a single
            // occurrence is reported as an unknown property.
            applyAssignments(*occurrence, values, false);
        } else {
            throw CommandError("the occurrence on " + arguments[3] + " is deleted");
        }
        // The series item is what gets saved, for a deleted occurrence as well as for a changed
        // one; the occurrence has no save of its own here.
        session.save(item);
    }
    return 0;
}

}  // namespace

// Runs one store command and turns its exceptions into a message on stderr and an exit status, so
// main's own handler does not see them.
int runStore(const GlobalOptions& options, const std::string& kind, const Arguments& arguments) {
    try {
        return run(options, kind, arguments);
    } catch (const UsageError& error) {
        // UsageError is also a std::exception, so its handler has to come first or a malformed
        // command line would return 1 instead of 2.
        std::cerr << "cedevice " << kind << ": " << error.what() << '\n';
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "cedevice " << kind << ": " << error.what() << '\n';
        return 1;
    }
}

}  // namespace cedevice
