/*
 * Turns what the two sides hold into lists of text lines, so that two states can be compared and
 * their differences put in a message. The organizer's dump leaves out the time stamps that
 * pairStamps then lists by themselves, while the handheld's dump joins its items and its note
 * files. Long byte contents are reduced to a fingerprint in both dumps. The lists of an earlier
 * and a later state go to dumpDifference, which needs no knowledge of what a line means.
 */
#include "SideDumps.h"

#include <algorithm>
#include <set>

#include "ModelKind.h"
#include "common/Utf.h"
#include "platform/device/FileSystem.h"

namespace model {
namespace {

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char letter) { return static_cast<char>(std::tolower(letter)); });
    return text;
}

std::string propertyText(const poom::PimItem& item, const poom::PropertyInfo& property) {
    switch (property.type) {
        case poom::PropertyType::Text:
            return item.Text(property.name);
        case poom::PropertyType::Number:
            return std::to_string(item.Number(property.name));
        case poom::PropertyType::Flag:
            return item.Flag(property.name) ? "true" : "false";
        case poom::PropertyType::Date:
            break;
    }
    return formatDateTime(item.Date(property.name));
}

// Writes every property of the pattern, whether or not its recurrence type uses it, so a change in
// an otherwise idle one is seen too.
std::string patternText(const poom::RecurrencePattern& pattern) {
    std::string text;
    for (const poom::PropertyInfo& property : poom::patternProperties()) {
        text += " " + std::string(property.name) + "=";
        switch (property.type) {
            case poom::PropertyType::Number:
                text += std::to_string(pattern.Number(property.name));
                break;
            case poom::PropertyType::Flag:
                text += pattern.Flag(property.name) ? "true" : "false";
                break;
            default:
                text += formatDateTime(pattern.Date(property.name));
                break;
        }
    }
    return text;
}

// Calls itself for the changed appointment of an exception, whose text then stands inside the line
// of its series, without an id. A contact is never asked for "IsRecurring", since its kind is
// tested first.
std::string itemText(poom::PimItem& item, bool withOid) {
    std::string text = withOid ? "oid=" + std::to_string(item.Oid()) : std::string();
    for (const poom::PropertyInfo& property : poom::propertiesOf(item.Kind())) {
        text += " " + std::string(property.name) + "=" + propertyText(item, property);
    }
    if (item.Kind() == poom::ItemKind::Contact || !item.Flag("IsRecurring")) {
        return text;
    }
    poom::RecurrencePattern& pattern = *item.GetRecurrencePattern();
    text += patternText(pattern);
    // Exceptions are numbered from 1. A deleted one is written with its original date alone, and
    // its appointment is not asked for.
    for (int i = 1; i <= pattern.ExceptionCount(); ++i) {
        poom::RecurrenceException* exception = pattern.Exception(i);
        text += " | exception " + formatDateTime(exception->OriginalDate());
        if (exception->Deleted()) {
            text += " deleted";
        } else {
            text += itemText(*exception->AppointmentItem(), false);
        }
    }
    return text;
}

// A note's bytes as their count and FNV-1a hash: enough to see any change.
std::string fingerprint(const std::vector<std::uint8_t>& bytes) {
    // The multiplication wraps at 64 bits, which FNV-1a relies on. No bytes at all give
    // "0/14695981039346656037".
    std::uint64_t hash = 14695981039346656037ull;
    for (std::uint8_t byte : bytes) {
        hash = (hash ^ byte) * 1099511628211ull;
    }
    return std::to_string(bytes.size()) + "/" + std::to_string(hash);
}

}  // namespace

std::vector<std::string> organizerDump(e2e::SyncWorld& world) {
    std::vector<std::string> lines;
    for (const char* table :
         {"tasks", "calendar", "contacts", "ContactsFields", "notes", "attachments", "sync_data"}) {
        // A table the database does not have adds no lines, so a dump taken before the table
        // exists can still be compared with a later one.
        if (!world.tableExists(table)) {
            continue;
        }
        for (const e2e::RowDump& row :
             world.dump(std::string("select * from ") + table + " order by 1")) {
            std::string line = table;
            for (const std::string& column : row) {
                // Column names are compared in lower case, so "Modified" and "modified" are both
                // skipped. Without these two columns, a row written again with the same values
                // counts as unchanged.
                const std::string name = lowered(column.substr(0, column.find('=')));
                if (name == "modified" || name == "sync_date") {
                    continue;
                }
                // The first equals sign ends the name; later ones belong to the value. In
                // "Description=blob:abc" it is at 11, the mark takes the 5 characters from 12, and
                // the bytes start at 17, which is equals + 6.
                const std::size_t equals = column.find('=');
                if (column.compare(equals + 1, 5, "blob:") == 0) {
                    // Bytes as their count and hash, so that a message stays readable.
                    const std::string bytes = column.substr(equals + 6);
                    line += " " + column.substr(0, equals + 1) + "blob " +
                            fingerprint(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
                } else {
                    line += " " + column;
                }
            }
            lines.push_back(line);
        }
    }
    return lines;
}

// Record ids are looked up in the table that rec_type selects: 0 contacts, 1 tasks, 2 calendar,
// anything else notes. The title is there to make a line readable, and a pair whose record is gone
// still gets its line.
std::vector<std::string> pairStamps(e2e::SyncWorld& world) {
    std::vector<std::string> lines;
    if (!world.tableExists("sync_data")) {
        return lines;
    }
    for (const e2e::RowDump& row : world.dump(
             "select s.rec_type, s.qy_rec_id, case s.rec_type "
             "when 0 then (select Title from contacts where ID = s.qy_rec_id) "
             "when 1 then (select Title from tasks where ID = s.qy_rec_id) "
             "when 2 then (select Title from calendar where ID = s.qy_rec_id) "
             "else (select Title from notes where ID = s.qy_rec_id) end as title, s.sync_date "
             "from sync_data s order by s.id")) {
        std::string line;
        for (const std::string& column : row) {
            line += (line.empty() ? "" : " ") + column;
        }
        lines.push_back(line);
    }
    return lines;
}

// The object id is part of each line, so an item or note replaced by an equal one under another id
// shows as a difference.
std::vector<std::string> handheldDump() {
    std::vector<std::string> lines;
    e2e::SyncWorld::Store store;
    for (const auto& [folder, name] :
         {std::pair{poom::kFolderTasks, "task"}, std::pair{poom::kFolderCalendar, "appointment"},
          std::pair{poom::kFolderContacts, "contact"}}) {
        for (poom::PimItem& item : store.all(folder)) {
            lines.push_back(std::string(name) + " " + itemText(item, true));
        }
    }
    const std::u16string folder = u"\\My Documents\\";
    device::FileSearch search(folder + u"*.pwi");
    for (bool more = search.error() == 0; more; more = search.next()) {
        const std::vector<std::uint8_t> bytes = handheldFile(folder + search.entry().name);
        lines.push_back("note " + common::utf16ToUtf8(search.entry().name) + " oid=" +
                        std::to_string(search.entry().objectId) + " bytes=" + fingerprint(bytes));
    }
    return lines;
}

// A line is a difference when the other list has no equal line, so a mere change of order is not
// reported, and an altered line appears twice, once with "-" and once with "+".
std::string dumpDifference(const std::vector<std::string>& before,
                           const std::vector<std::string>& after, std::size_t limit) {
    const std::multiset<std::string> was(before.begin(), before.end());
    const std::multiset<std::string> is(after.begin(), after.end());
    std::string text;
    std::size_t shown = 0;
    for (const std::string& line : before) {
        // The count goes up only for lines that differ, as the test before it must pass first.
        // `limit` holds for each sign separately: with a limit of 2, five lines gone and one new
        // give two "-" lines and one "+" line.
        if (!is.contains(line) && shown++ < limit) {
            text += "\n    - " + line;
        }
    }
    shown = 0;
    for (const std::string& line : after) {
        if (!was.contains(line) && shown++ < limit) {
            text += "\n    + " + line;
        }
    }
    return text;
}

}  // namespace model
