#include "convert/AppointmentDocument.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "common/ExchangeNames.h"
#include "convert/DateElement.h"
#include "convert/DocumentValues.h"
#include "convert/RecurrenceDocument.h"

namespace {

constexpr std::int32_t kMinutesPerHour = 60;
constexpr std::int32_t kMinutesPerDay = 1440;
constexpr std::int32_t kMinutesPerWeek = 10080;
constexpr std::int32_t kMinutesPerUnit[] = {1, kMinutesPerHour, kMinutesPerDay, kMinutesPerWeek};
constexpr std::int32_t kUnitCount = 4;

// The handheld's true.
constexpr std::int64_t kTrue = -1;

std::int64_t flagValue(bool value) {
    return value ? kTrue : 0;
}

// The reminder fires the lead before the start; a unit the organizer does not know leaves
// the reminder time alone.
void deriveReminderTime(xAppointmentData& appointment) {
    const double amount = appointment.remindBefore;
    switch (appointment.remindUnit) {
        case 0:
            appointment.reminderTime = appointment.start - amount / kMinutesPerDay;
            break;
        case 1:
            appointment.reminderTime = appointment.start - amount / 24.0;
            break;
        case 2:
            appointment.reminderTime = appointment.start - amount;
            break;
        case 3:
            appointment.reminderTime = appointment.start - 7.0 * amount;
            break;
        default:
            break;
    }
}

enum class NestedSeries { read, ignore };

void readAppointment(CXMLMgr& xml, XMLNode element, xAppointmentData& appointment,
                     NestedSeries nested) {
    appointment.isRecurring = 0;
    setRepeatCode(appointment, "0");
    appointment.endType = '0';

    for (XMLNode child = xml.GetFirstChild(element); child; child = xml.GetNextSibling(child)) {
        if (!xml.IsElement(child)) {
            continue;
        }
        const std::u16string name = xml.GetNodeName(child);
        if (name == xmlname::Oid) {
            appointment.oid = elementNumber(xml, child);
        } else if (name == xmlname::Subject) {
            appointment.title = elementText(xml, child);
        } else if (name == xmlname::Start) {
            appointment.start = readDateElement(xml, child);
        } else if (name == xmlname::End) {
            appointment.end = readDateElement(xml, child);
        } else if (name == xmlname::ReminderMinutesBeforeStart) {
            const ReminderLead lead = reminderLeadOf(elementNumber(xml, child));
            appointment.remindBefore = lead.remindBefore;
            appointment.remindUnit = lead.remindUnit;
        } else if (name == xmlname::Recurring) {
            appointment.isRecurring = elementNumber(xml, child);
            if (appointment.isRecurring == 0) {
                setRepeatCode(appointment, "0");
                appointment.endType = '0';
            }
        } else if (name == xmlname::ReminderSet) {
            appointment.reminderSet = elementFlag(xml, child);
        } else if (name == xmlname::AllDayEvent) {
            appointment.allDay = elementFlag(xml, child);
        } else if (name == xmlname::Notes) {
            setBuffer(appointment.notes, appointment.notesLength, elementText(xml, child));
        } else if (name == xmlname::Recurrence && nested == NestedSeries::read) {
            readRecurrence(xml, child, appointment);
        }
    }

    if (appointment.reminderSet) {
        deriveReminderTime(appointment);
    }
}

}  // namespace

void writeAppointmentDocument(CXMLMgr& xml, xAppointmentData& appointment, XMLNode element) {
    appendNumberElement(xml, element, xmlname::Oid, appointment.oid);
    appendDateElement(xml, element, xmlname::Start, appointment.start);
    appendDateElement(xml, element, xmlname::End, appointment.end);
    appendTextElement(xml, element, xmlname::Subject, appointment.title);
    appendNumberElement(xml, element, xmlname::ReminderSet, flagValue(appointment.reminderSet));
    if (appointment.reminderSet) {
        appendNumberElement(xml, element, xmlname::ReminderMinutesBeforeStart,
                            reminderLeadMinutes(appointment.remindBefore, appointment.remindUnit));
    }
    appendNumberElement(xml, element, xmlname::AllDayEvent, flagValue(appointment.allDay));
    // Always sent: the handheld updates an appointment in place, so notes the organizer has
    // emptied must empty the handheld's (an absent buffer is the empty text).
    appendTextElement(xml, element, xmlname::Notes, bufferText(appointment.notes));
    if (appointment.isRecurring != 0) {
        appendNumberElement(xml, element, xmlname::IsRecurring, kTrue);
        XMLNode recurrence = appendCompositeElement(xml, element, xmlname::Recurrence);
        writeRecurrence(xml, appointment, recurrence);
    } else {
        // A single appointment says so, for the handheld to end a series it still holds
        // for it; a handheld that does not know the element reads past it.
        appendNumberElement(xml, element, xmlname::IsRecurring, 0);
    }
}

void readAppointmentDocument(CXMLMgr& xml, XMLNode element, xAppointmentData& appointment) {
    readAppointment(xml, element, appointment, NestedSeries::read);
}

void readOccurrenceDocument(CXMLMgr& xml, XMLNode element, xAppointmentData& occurrence) {
    readAppointment(xml, element, occurrence, NestedSeries::ignore);
}

std::int32_t reminderLeadMinutes(std::int32_t remindBefore, std::int32_t remindUnit) {
    if (remindUnit < 0 || remindUnit >= kUnitCount) {
        return 0;
    }
    // An amount from the organizer's file can be any number; the product must still fit.
    const std::int64_t minutes =
        std::int64_t{remindBefore} * kMinutesPerUnit[static_cast<std::size_t>(remindUnit)];
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(minutes, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max()));
}

ReminderLead reminderLeadOf(std::int32_t minutes) {
    // The largest unit that counts the lead exactly, so that the lead reads back as the
    // same minutes: 90 minutes stay 90 minutes, 1500 are 25 hours, 2880 are 2 days.
    for (std::int32_t unit = kUnitCount - 1; unit > 0; --unit) {
        const std::int32_t size = kMinutesPerUnit[static_cast<std::size_t>(unit)];
        if (minutes != 0 && minutes % size == 0) {
            return {minutes / size, unit};
        }
    }
    return {minutes, 0};
}
