#include "cebridge/Recurrence.h"

#include <optional>
#include <string>
#include <vector>

#include "cebridge/DeviceDates.h"
#include "cebridge/Frame.h"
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
    poom::PropertyType type;
};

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

XMLNode addElement(XMLNode parent, const char16_t* name) {
    CXMLMgr& xml = xmlManager();
    xml.AddElement(name, nullptr, parent, true);
    return xml.GetLastElement();
}

void writeException(XMLNode parent, poom::RecurrenceException& exception) {
    XMLNode element = addElement(parent, xmlname::Exception);
    WriteNumberElement(element, xmlname::Deleted, exception.Deleted() ? kTrueFlag : 0);
    WriteDateElement(element, xmlname::OriginalDate, exception.OriginalDate(), true);
    if (poom::PimItem* occurrence = exception.AppointmentItem()) {
        WriteAppointmentChildren(*occurrence, addElement(element, xmlname::appointment), true);
    }
}

// One "Exception" of a received block: its original date, whether the occurrence is
// deleted, and the changed occurrence's "appointment".
void applyException(XMLNode exception, poom::PimItem& item) {
    CXMLMgr& xml = xmlManager();
    std::optional<common::DateTime> originalDate;
    bool deleted = false;
    XMLNode occurrence;
    for (XMLNode child = xml.GetFirstChild(exception); child; child = xml.GetNextSibling(child)) {
        std::u16string name = xml.GetNodeName(child);
        if (name == xmlname::OriginalDate) {
            originalDate = ReadDateElement(child);
        } else if (name == xmlname::Deleted) {
            deleted = ReadFlagElement(child);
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
    if (deleted) {
        made->Delete();
    } else if (poom::PimItem* changed = made->AppointmentItem(); changed && occurrence) {
        ApplyAppointmentChildren(occurrence, *changed);
    }
}

}  // namespace

std::int32_t ReadNumberElement(XMLNode element) {
    return common::tryParseInteger(xmlManager().GetElementText(element)).value_or(0);
}

bool ReadFlagElement(XMLNode element) {
    return static_cast<std::uint16_t>(ReadNumberElement(element)) != 0;
}

void WriteNumberElement(XMLNode parent, const char16_t* name, std::int32_t value) {
    xmlManager().AddElement(name, common::formatInteger(value).c_str(), parent, true);
}

void WriteTextElement(XMLNode parent, const char16_t* name, const poom::PimItem& item,
                      std::string_view property) {
    std::string text = item.Text(property);
    if (!text.empty()) {
        xmlManager().AddElement(name, common::utf8ToUtf16(text).c_str(), parent, true);
    }
}

void ApplyTextElement(XMLNode element, poom::PimItem& item, std::string_view property) {
    item.SetText(property, common::utf16ToUtf8(xmlManager().GetElementText(element)));
}

void WriteRecurrence(XMLNode parent, poom::RecurrencePattern& pattern) {
    for (const PatternValue& value : kPatternValues) {
        switch (value.type) {
            case poom::PropertyType::Number:
                WriteNumberElement(parent, value.element, pattern.Number(value.property));
                break;
            case poom::PropertyType::Flag:
                WriteNumberElement(parent, value.element,
                                   pattern.Flag(value.property) ? kTrueFlag : 0);
                break;
            case poom::PropertyType::Date:
                WriteDateElement(parent, value.element, pattern.Date(value.property), true);
                break;
            case poom::PropertyType::Text:
                break;  // a pattern has no texts
        }
    }
    if (!pattern.HasExceptions()) {
        return;
    }
    XMLNode exceptions = addElement(parent, xmlname::Exceptions);
    for (int index = 1; index <= pattern.ExceptionCount(); ++index) {
        if (poom::RecurrenceException* exception = pattern.Exception(index)) {
            writeException(exceptions, *exception);
        }
    }
}

void ApplyRecurrence(XMLNode element, poom::RecurrencePattern& pattern) {
    CXMLMgr& xml = xmlManager();
    for (XMLNode child = xml.GetFirstChild(element); child; child = xml.GetNextSibling(child)) {
        std::u16string name = xml.GetNodeName(child);
        for (const PatternValue& value : kPatternValues) {
            if (name != value.element) {
                continue;
            }
            // A value the pattern refuses leaves it as it was; the walk goes on.
            switch (value.type) {
                case poom::PropertyType::Number:
                    pattern.SetNumber(value.property, ReadNumberElement(child));
                    break;
                case poom::PropertyType::Flag:
                    pattern.SetFlag(value.property, ReadFlagElement(child));
                    break;
                case poom::PropertyType::Date:
                    if (auto date = ReadDateElement(child)) {
                        pattern.SetDate(value.property, *date);
                    }
                    break;
                case poom::PropertyType::Text:
                    break;
            }
            break;
        }
    }
}

void ApplyExceptions(XMLNode element, poom::PimItem& item) {
    CXMLMgr& xml = xmlManager();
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
            loose = loose || xml.IsElement(child);
        }
    }
    if (loose && exceptions.empty()) {
        return;
    }
    pattern->ClearExceptions();
    for (XMLNode exception : exceptions) {
        applyException(exception, item);
    }
}

}  // namespace cebridge
