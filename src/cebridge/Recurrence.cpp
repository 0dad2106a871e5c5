/*
 * Carries a series' recurrence between the store's pattern objects and the children of an XML
 * element, with one table naming the values for both directions. Writing walks the table in order
 * and then the pattern's exceptions, handing each changed occurrence to the appointment writer.
 * Reading takes two passes: ApplyRecurrence sets the plain values, then ApplyExceptions rebuilds
 * the exceptions on the pattern that results. The number, flag and text helpers keep no state;
 * what they work on is the manager and item passed in.
 */
#include "cebridge/Recurrence.h"

#include <optional>
#include <string>
#include <vector>

#include "cebridge/DeviceDates.h"
#include "common/ExchangeNames.h"
#include "common/Number.h"
#include "common/Utf.h"
#include "platform/device/pim/Properties.h"

namespace cebridge {
namespace {

// The thirteen values of a recurrence block, in the order the handheld writes them, with
// the pattern property behind each. The block's "StartDate" and "EndDate" are the series'
// first and last days, which the store calls the pattern's start and end dates.
struct PatternValue {
    const char16_t* element;
    std::string_view property;
    // Picks the reader and writer for the value in the switches of WriteRecurrence and
    // ApplyRecurrence.
    poom::PropertyType type;
};

// WriteRecurrence emits the rows from top to bottom, so their order is the document's order;
// ApplyRecurrence looks a row up by element name and does not depend on it. A row added here takes
// effect in both directions.
constexpr PatternValue kPatternValues[] = {
    {xmlname::RecurrenceType, "RecurrenceType", poom::PropertyType::Number},
    {xmlname::StartDate, "PatternStartDate", poom::PropertyType::Date},
    {xmlname::EndDate, "PatternEndDate", poom::PropertyType::Date},
    {xmlname::NoEndDate, "NoEndDate", poom::PropertyType::Flag},
    {xmlname::Occurrences, "Occurrences", poom::PropertyType::Number},
    {xmlname::StartTime, "StartTime", poom::PropertyType::Date},
    {xmlname::EndTime, "EndTime", poom::PropertyType::Date},
    {xmlname::Duration, "Duration", poom::PropertyType::Number},
    {xmlname::Interval, "Interval", poom::PropertyType::Number},
    {xmlname::DayOfWeekMask, "DayOfWeekMask", poom::PropertyType::Number},
    {xmlname::DayOfMonth, "DayOfMonth", poom::PropertyType::Number},
    {xmlname::Instance, "Instance", poom::PropertyType::Number},
    {xmlname::MonthOfYear, "MonthOfYear", poom::PropertyType::Number},
};

// Adds an empty element and answers it. The manager only hands back the last element added, so it
// has to be fetched before anything else is added.
XMLNode addElement(CXMLMgr& xml, XMLNode parent, const char16_t* name) {
    xml.AddElement(name, nullptr, parent, true);
    return xml.GetLastElement();
}

void writeException(CXMLMgr& xml, XMLNode parent, poom::RecurrenceException& exception) {
    XMLNode element = addElement(xml, parent, xmlname::Exception);
    WriteNumberElement(xml, element, xmlname::Deleted, exception.Deleted() ? kTrueFlag : 0);
    WriteDateElement(xml, element, xmlname::OriginalDate, exception.OriginalDate(), true);
    // An exception without an occurrence item gets no "appointment" child, just its flag and date.
    if (poom::PimItem* occurrence = exception.AppointmentItem()) {
        WriteAppointmentChildren(xml, *occurrence, addElement(xml, element, xmlname::appointment),
                                 true);
    }
}

// One "Exception" of a received block: its original date, whether the occurrence is
// deleted, and the changed occurrence's "appointment".
void applyException(CXMLMgr& xml, XMLNode exception, poom::PimItem& item) {
    // The children are gathered first and acted on after the loop, since "appointment" or
    // "Deleted" may stand before the "OriginalDate" that is needed to make the exception. Of
    // several children with one name the last counts.
    std::optional<common::DateTime> originalDate;
    bool deleted = false;
    XMLNode occurrence;
    for (XMLNode child = xml.GetFirstChild(exception); child; child = xml.GetNextSibling(child)) {
        std::u16string name = xml.GetNodeName(child);
        if (name == xmlname::OriginalDate) {
            originalDate = ReadDateElement(xml, child);
        } else if (name == xmlname::Deleted) {
            deleted = ReadFlagElement(xml, child);
        } else if (name == xmlname::appointment) {
            occurrence = child;
        }
    }
    // Without its day an exception names no occurrence; the store refuses a day it cannot
    // hold.
    poom::RecurrenceException* made =
        originalDate ? item.AddRecurrenceException(*originalDate) : nullptr;
    if (made == nullptr) {
        return;
    }
    // Deletion wins: when "Deleted" is true, an "appointment" sent along with it is not applied.
    if (deleted) {
        made->Delete();
    } else if (poom::PimItem* changed = made->AppointmentItem(); changed && occurrence) {
        ApplyAppointmentChildren(xml, occurrence, *changed);
    }
}

}  // namespace

std::int32_t ReadNumberElement(const CXMLMgr& xml, XMLNode element) {
    return common::tryParseInteger(xml.GetElementText(element)).value_or(0);
}

bool ReadFlagElement(const CXMLMgr& xml, XMLNode element) {
    // The cast keeps the low 16 bits: -1 becomes 65535 and is true, while 65536 becomes 0 and is
    // false. Text that is no number reads as 0, hence false.
    return static_cast<std::uint16_t>(ReadNumberElement(xml, element)) != 0;
}

void WriteNumberElement(CXMLMgr& xml, XMLNode parent, const char16_t* name, std::int32_t value) {
    xml.AddElement(name, common::formatInteger(value).c_str(), parent, true);
}

void WriteTextElement(CXMLMgr& xml, XMLNode parent, const char16_t* name, const poom::PimItem& item,
                      std::string_view property) {
    std::string text = item.Text(property);
    if (!text.empty()) {
        xml.AddElement(name, common::utf8ToUtf16(text).c_str(), parent, true);
    }
}

void ApplyTextElement(const CXMLMgr& xml, XMLNode element, poom::PimItem& item,
                      std::string_view property) {
    item.SetText(property, common::utf16ToUtf8(xml.GetElementText(element)));
}

void WriteRecurrence(CXMLMgr& xml, XMLNode parent, poom::RecurrencePattern& pattern) {
    for (const PatternValue& value : kPatternValues) {
        switch (value.type) {
            case poom::PropertyType::Number:
                WriteNumberElement(xml, parent, value.element, pattern.Number(value.property));
                break;
            case poom::PropertyType::Flag:
                WriteNumberElement(xml, parent, value.element,
                                   pattern.Flag(value.property) ? kTrueFlag : 0);
                break;
            case poom::PropertyType::Date:
                WriteDateElement(xml, parent, value.element, pattern.Date(value.property), true);
                break;
            case poom::PropertyType::Text:
                break;  // a pattern has no texts
        }
    }
    // No empty block is written here, because the two differ when read back: ApplyExceptions
    // leaves the exceptions alone when the block is absent, but clears them when it is present and
    // empty.
    if (!pattern.HasExceptions()) {
        return;
    }
    XMLNode exceptions = addElement(xml, parent, xmlname::Exceptions);
    // The exception collection counts from 1, so the last index equals the count.
    for (int index = 1; index <= pattern.ExceptionCount(); ++index) {
        if (poom::RecurrenceException* exception = pattern.Exception(index)) {
            writeException(xml, exceptions, *exception);
        }
    }
}

void ApplyRecurrence(CXMLMgr& xml, XMLNode element, poom::RecurrencePattern& pattern) {
    for (XMLNode child = xml.GetFirstChild(element); child; child = xml.GetNextSibling(child)) {
        std::u16string name = xml.GetNodeName(child);
        // A child whose name is in no row, such as "Exceptions", runs through the whole table and
        // changes nothing.
        for (const PatternValue& value : kPatternValues) {
            if (name != value.element) {
                continue;
            }
            // A value the pattern refuses leaves it as it was; the walk goes on.
            switch (value.type) {
                case poom::PropertyType::Number:
                    pattern.SetNumber(value.property, ReadNumberElement(xml, child));
                    break;
                case poom::PropertyType::Flag:
                    pattern.SetFlag(value.property, ReadFlagElement(xml, child));
                    break;
                case poom::PropertyType::Date:
                    // An unreadable date leaves the property untouched, unlike an unreadable
                    // number, which is set as 0.
                    if (auto date = ReadDateElement(xml, child)) {
                        pattern.SetDate(value.property, *date);
                    }
                    break;
                case poom::PropertyType::Text:
                    break;
            }
            // Ends the table search for this child; the breaks above only leave the switch.
            break;
        }
    }
}

void ApplyExceptions(CXMLMgr& xml, XMLNode element, poom::PimItem& item) {
    // Finds the first "Exceptions" child; a further one is not looked at.
    XMLNode block = xml.GetFirstChild(element);
    while (block && xml.GetNodeName(block) != xmlname::Exceptions) {
        block = xml.GetNextSibling(block);
    }
    poom::RecurrencePattern* pattern = item.GetRecurrencePattern();
    if (!block || pattern == nullptr || !pattern->HasExceptions() || !item.Flag("IsRecurring")) {
        return;
    }
    // A desktop of the first kind marked its deleted occurrences by loose "Deleted" and
    // "OriginalDate" children that name no occurrence: such a block changes nothing.
    std::vector<XMLNode> exceptions;
    bool loose = false;
    for (XMLNode child = xml.GetFirstChild(block); child; child = xml.GetNextSibling(child)) {
        if (xml.GetNodeName(child) == xmlname::Exception) {
            exceptions.push_back(child);
        } else {
            // Only elements count as loose marks, so text between the tags does not make a block
            // loose.
            loose = loose || xml.IsElement(child);
        }
    }
    // A block with at least one "Exception" is applied even if loose marks stand beside it. One
    // with neither goes on to the clearing below, which removes every exception of the series.
    if (loose && exceptions.empty()) {
        return;
    }
    // Must come before the loop, or it would wipe the exceptions just made. The block therefore
    // replaces the whole set: an earlier exception that it does not list is gone afterwards.
    pattern->ClearExceptions();
    for (XMLNode exception : exceptions) {
        applyException(xml, exception, item);
    }
}

}  // namespace cebridge
