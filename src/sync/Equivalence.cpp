#include "sync/Equivalence.h"

#include <string_view>

namespace {

template <typename Record>
void pair(Record& record, Record& item) {
    record.oid = item.oid;
    item.recId = record.recId;
}

// The text without the leading and trailing characters of code 32 or below.
std::string_view trimmed(std::string_view text) {
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool samePattern(const xRecurrentObject& a, const xRecurrentObject& b) {
    return a.isRecurring == b.isRecurring && a.repeatCode[0] == b.repeatCode[0] &&
           a.repeatCode[1] == b.repeatCode[1] && a.interval == b.interval &&
           a.repeatCount == b.repeatCount && a.patternEnd == b.patternEnd &&
           a.endType == b.endType && a.weekDays == b.weekDays && a.dayOfMonth == b.dayOfMonth &&
           a.monthOfYear == b.monthOfYear && a.weekNumber == b.weekNumber &&
           a.dayOfWeek == b.dayOfWeek;
}

// Whether two fields of the same name and type hold the same value; fields of a type that
// carries no value never do.
bool sameFieldValue(const xAddrBookField& a, const xAddrBookField& b) {
    switch (a.fieldType) {
        case 0:
            return trimmed(a.memoValue) == trimmed(b.memoValue);
        case 1:
        case 2:
        case 3:
            return a.stringValue == b.stringValue;
        case 4:
        case 5:
            return a.dateValue == b.dateValue;
        default:
            return false;
    }
}

}  // namespace

bool sameTask(xTaskData& record, xTaskData& item) {
    if (record.title != item.title || record.startDate != item.startDate ||
        record.dueDate != item.dueDate || record.completion != item.completion ||
        record.priority != item.priority || record.remind != item.remind) {
        return false;
    }
    if (record.remind && record.remindLead != item.remindLead) {
        return false;
    }
    if (bufferText(record.notes) != bufferText(item.notes)) {
        return false;
    }
    if ((record.isRecurring != 0 || item.isRecurring != 0) && !samePattern(record, item)) {
        return false;
    }
    pair(record, item);
    return true;
}

bool sameContact(xAddrBookData& record, xAddrBookData& item) {
    if (record.birthday != item.birthday || bufferText(record.notes) != bufferText(item.notes) ||
        record.fields.size() != item.fields.size() || !sameContactFields(item, record)) {
        return false;
    }
    pair(record, item);
    return true;
}

bool sameContactFields(const xAddrBookData& item, const xAddrBookData& record) {
    for (const auto& field : record.fields) {
        const xAddrBookField* partner = nullptr;
        for (const auto& candidate : item.fields) {
            if (candidate->fieldName == field->fieldName &&
                candidate->fieldType == field->fieldType) {
                partner = candidate.get();
                break;
            }
        }
        // The first namesake decides: a later field of the same name is not tried.
        if (partner == nullptr || !sameFieldValue(*field, *partner)) {
            return false;
        }
    }
    return true;
}
