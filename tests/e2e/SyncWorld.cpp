/*
 * Turns the organizer's database and the handheld's contents into plain text, so that a test can
 * compare them before and after a run. One path prints the rows of an arbitrary statement with raw
 * values; the other builds StateEntry lists, a key plus named values, from the record tables or
 * from the handheld's items and notes. Both list paths share the same date, hash and quoting
 * helpers, so values read alike on either side. The database is read through the world's own
 * connection, while the handheld is the one that SyncWorld's constructor initialized in this
 * process.
 */
#include "SyncWorld.h"

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <type_traits>

#include "common/AsciiCase.h"
#include "common/ConversionError.h"
#include "common/Utf.h"
#include "organizerdb/RichTextConverter.h"
#include "platform/device/FileSystem.h"
#include "platform/richink/InkFormat.h"
#include "platform/richtext/Document.h"

namespace e2e {

// Appends to `rows` without clearing it. A statement that does not prepare, such as one naming a
// missing table, throws with SQLite's message instead of giving an empty dump that could compare
// equal to another.
void SyncWorld::dumpRows(sqlite3* handle, const std::string& sql, std::vector<RowDump>& rows) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        throw std::runtime_error("cannot dump '" + sql + "': " + sqlite3_errmsg(handle));
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        RowDump row;
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            std::string value;
            switch (sqlite3_column_type(statement, column)) {
                case SQLITE_NULL:
                    value = "null";
                    break;
                case SQLITE_BLOB: {
                    // The length comes from SQLite, not from a terminator, so zero bytes inside
                    // the blob are kept.
                    const auto* bytes =
                        static_cast<const unsigned char*>(sqlite3_column_blob(statement, column));
                    value = "blob:" + std::string(reinterpret_cast<const char*>(bytes),
                                                  static_cast<std::size_t>(
                                                      sqlite3_column_bytes(statement, column)));
                    break;
                }
                case SQLITE_FLOAT: {
                    char text[64];
                    // Seventeen significant digits tell any two different doubles apart, so even a
                    // change in the last bit of a date shows up in a comparison.
                    std::snprintf(text, sizeof text, "%.17g",
                                  sqlite3_column_double(statement, column));
                    value = text;
                    break;
                }
                default:
                    // Integers arrive here too: SQLite converts them to text when they are asked
                    // for as text.
                    value = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
                    break;
            }
            row.push_back(std::string(sqlite3_column_name(statement, column)) + "=" + value);
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
}

namespace {

// A date-time as a date, with its exact value when it is not a whole millisecond.
std::string dateText(DateTime value) {
    // The text is built in steps: the date to the second, then milliseconds if there are any (7
    // gives ".007"), then the raw number in brackets if encoding the parts again does not give
    // back the same double. Two values that differ by less than a millisecond therefore still read
    // differently.
    try {
        const common::DateParts parts = common::decodeDateTime(value);
        char text[64];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", parts.year, parts.month,
                      parts.day, parts.hour, parts.minute, parts.second);
        // `result` takes a copy, which leaves the buffer free for the later parts.
        std::string result = text;
        if (parts.millisecond != 0) {
            std::snprintf(text, sizeof text, ".%03d", parts.millisecond);
            result += text;
        }
        if (common::encodeDateTime(parts) != value) {
            std::snprintf(text, sizeof text, " [%.17g]", value);
            result += text;
        }
        return result;
    } catch (const common::ConversionError&) {
        // A value the conversion rejects is shown as its bare number, so one odd date does not
        // stop the whole listing.
        char text[64];
        std::snprintf(text, sizeof text, "%.17g", value);
        return text;
    }
}

// FNV-1a, enough to tell two byte strings of the same size apart in a message.
std::string hashText(const std::uint8_t* bytes, std::size_t size) {
    // The unsigned arithmetic wraps at 32 bits, as the hash requires. With a size of 0 the pointer
    // is never read, so a null pointer is fine, and the result is the starting value, "#811c9dc5".
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) {
        hash = (hash ^ bytes[i]) * 16777619u;
    }
    char text[16];
    std::snprintf(text, sizeof text, "#%08x", hash);
    return text;
}

// Works on the statement's current row, and so must be called between two steps. Texts are quoted,
// which keeps a stored text "null" apart from a real NULL.
std::string columnText(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_NULL:
            return "null";
        case SQLITE_FLOAT:
            // Every real column of the organizer's records is a date-time.
            return dateText(sqlite3_column_double(statement, column));
        case SQLITE_INTEGER:
            return std::to_string(sqlite3_column_int64(statement, column));
        case SQLITE_BLOB: {
            const auto* bytes =
                static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, column));
            const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
            std::string text = "blob(" + std::to_string(size) + " bytes " + hashText(bytes, size);
            // Only a column with exactly this name is decoded as rich text; other blobs show just
            // their size and hash. The hash stays beside the text because different bytes can
            // decode to the same words.
            if (std::string_view(sqlite3_column_name(statement, column)) == "Description") {
                RichTextConverter converter;
                text += " " + quotedText(converter.DescriptionToText({bytes, size}));
            }
            return text + ")";
        }
        default:
            return quotedText(
                reinterpret_cast<const char*>(sqlite3_column_text(statement, column)));
    }
}

// A value of an item or of its pattern, as the store reads it.
template <typename Values>
std::string valueText(Values& values, const poom::PropertyInfo& info) {
    // The compile-time test lets this template accept a recurrence pattern without needing a Text
    // member on it; a Text property of anything but an item gives an empty string.
    switch (info.type) {
        case poom::PropertyType::Text:
            if constexpr (std::is_same_v<Values, poom::PimItem>) {
                return quotedText(values.Text(info.name));
            }
            break;
        case poom::PropertyType::Number:
            return std::to_string(values.Number(info.name));
        case poom::PropertyType::Flag:
            return values.Flag(info.name) ? "true" : "false";
        case poom::PropertyType::Date: {
            const DateTime value = values.Date(info.name);
            return poom::isNoDate(value) ? "none" : dateText(value);
        }
    }
    return {};
}

// The prefix keeps names distinct when an occurrence's properties join those of its series in one
// entry.
void addProperties(poom::PimItem& item, const std::string& prefix, StateEntry& entry) {
    for (const poom::PropertyInfo& info : poom::propertiesOf(item.Kind())) {
        entry.values.emplace_back(prefix + std::string(info.name), valueText(item, info));
    }
}

// The pattern is requested only from an item that says it recurs; others get no pattern values at
// all.
void addPattern(poom::PimItem& item, StateEntry& entry) {
    if (!item.Flag("IsRecurring")) {
        return;
    }
    poom::RecurrencePattern& pattern = *item.GetRecurrencePattern();
    for (const poom::PropertyInfo& info : poom::patternProperties()) {
        entry.values.emplace_back("Pattern." + std::string(info.name), valueText(pattern, info));
    }
    // Exceptions count from 1, so the first one's values are named like "Exception1.OriginalDate".
    for (int index = 1; index <= pattern.ExceptionCount(); ++index) {
        poom::RecurrenceException& exception = *pattern.Exception(index);
        const std::string prefix = "Exception" + std::to_string(index) + ".";
        entry.values.emplace_back(prefix + "OriginalDate", dateText(exception.OriginalDate()));
        entry.values.emplace_back(prefix + "Deleted", exception.Deleted() ? "true" : "false");
        // An exception without an appointment of its own adds only its date and its deleted flag.
        if (poom::PimItem* occurrence = exception.AppointmentItem()) {
            addProperties(*occurrence, prefix, entry);
        }
    }
}

StateEntry noteEntry(const std::u16string& name, std::uint32_t oid) {
    const std::u16string path = u"\\My Documents\\" + name;
    StateEntry entry{"handheld note " + std::to_string(oid),
                     {{"File", quotedText(common::utf16ToUtf8(name))}}};
    device::File file;
    std::vector<std::uint8_t> bytes(1 << 20);
    std::size_t got = 0;
    // The file is read only if it opened. On failure the entry is still returned, so the note
    // remains listed under its name.
    if (device::openExisting(path, file) != 0 || file.read(bytes, got) != 0) {
        entry.values.emplace_back("Content", "unreadable");
        return entry;
    }
    // Cuts the 1 MiB buffer down to the bytes read; otherwise loadInk would be handed the zero
    // filling as part of the note.
    bytes.resize(got);
    richtext::Document document;
    entry.values.emplace_back(
        "Content",
        "(" + std::to_string(got) + " bytes " + hashText(bytes.data(), got) + " " +
            (richink::loadInk(bytes, document) ? quotedText(richtext::savePlainText(document))
                                               : std::string("damaged")) +
            ")");
    return entry;
}

}  // namespace

// Ordering by ID gives unchanged tables the same entries in the same order each time.
StoreState organizerRecords(SyncWorld& world, const std::vector<std::string>& leftOut) {
    StoreState state;
    sqlite3* handle = world.organizer().handle();
    for (const char* table : {"tasks", "calendar", "contacts", "ContactsFields", "notes"}) {
        const std::string sql = std::string("select * from ") + table + " order by ID";
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            throw std::runtime_error("cannot read '" + sql + "': " + sqlite3_errmsg(handle));
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            StateEntry entry;
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                const std::string name = sqlite3_column_name(statement, column);
                if (name == "ID") {
                    // The ID goes into the key, for example "tasks 7", and not among the values.
                    // Names in `leftOut` match regardless of case.
                    entry.key = std::string(table) + " " +
                                std::to_string(sqlite3_column_int64(statement, column));
                } else if (std::none_of(leftOut.begin(), leftOut.end(),
                                        [&](const std::string& out) {
                                            return common::equalsIgnoringCase(out, name);
                                        })) {
                    entry.values.emplace_back(name, columnText(statement, column));
                }
            }
            state.push_back(std::move(entry));
        }
        sqlite3_finalize(statement);
    }
    return state;
}

StoreState handheldItems() {
    StoreState state;
    {
        // The inner block logs off from the store before the note files are searched.
        SyncWorld::Store store;
        const std::pair<int, const char*> folders[] = {{poom::kFolderContacts, "contact"},
                                                       {poom::kFolderTasks, "task"},
                                                       {poom::kFolderCalendar, "appointment"}};
        for (const auto& [folder, kind] : folders) {
            for (poom::PimItem& item : store.all(folder)) {
                StateEntry entry{"handheld " + std::string(kind) + " " + std::to_string(item.Oid()),
                                 {}};
                addProperties(item, "", entry);
                addPattern(item, entry);
                state.push_back(std::move(entry));
            }
        }
    }
    device::FileSearch search(u"\\My Documents\\*.pwi");
    // The search already holds its first match when constructed, so next() runs after an entry is
    // used. An error at the start, for whatever reason, gives no notes.
    for (bool more = search.error() == 0; more; more = search.next()) {
        state.push_back(noteEntry(search.entry().name, search.entry().objectId));
    }
    return state;
}

}  // namespace e2e
