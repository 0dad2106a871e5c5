// The children of the task and appointment elements as the handheld reads them into an
// item and writes them from one. Each works on the manager it is given, so that the desktop
// can read a document back as the handheld will, with the handheld's own code.

#include <string_view>

#include "cebridge/DeviceDates.h"
#include "cebridge/Recurrence.h"
#include "common/ExchangeNames.h"
#include "common/Wire.h"

namespace cebridge {

// Applies the children of the appointment element. Names the handheld does not read ("Oid"
// and "Recurring" among them) are ignored, and a value the store refuses is skipped, so an
// element that is absent or refused leaves the appointment's value as it was; only an
// "IsRecurring" of 0 ends a series. A changed occurrence has no pattern of its own, so a
// "Recurrence" or "IsRecurring" inside it changes nothing.
void ApplyAppointmentChildren(CXMLMgr& xml, XMLNode element, poom::PimItem& appointment) {
    for (XMLNode child = xml.GetFirstChild(element); child; child = xml.GetNextSibling(child)) {
        std::u16string name = xml.GetNodeName(child);
        if (name == xmlname::Start || name == xmlname::End) {
            if (auto date = ReadDateElement(xml, child)) {
                appointment.SetDate(name == xmlname::Start ? "Start" : "End", *date);
            }
        } else if (name == xmlname::ReminderMinutesBeforeStart) {
            appointment.SetNumber("ReminderMinutesBeforeStart", ReadNumberElement(xml, child));
        } else if (name == xmlname::Subject) {
            ApplyTextElement(xml, child, appointment, "Subject");
        } else if (name == xmlname::AllDayEvent) {
            appointment.SetFlag("AllDayEvent", ReadFlagElement(xml, child));
        } else if (name == xmlname::ReminderSet) {
            appointment.SetFlag("ReminderSet", ReadFlagElement(xml, child));
        } else if (name == xmlname::Recurrence) {
            if (poom::RecurrencePattern* pattern = appointment.GetRecurrencePattern()) {
                ApplyRecurrence(xml, child, *pattern);
                ApplyExceptions(xml, child, appointment);
            }
        } else if (name == xmlname::Notes) {
            ApplyTextElement(xml, child, appointment, "Body");
        } else if (name == xmlname::IsRecurring && !ReadFlagElement(xml, child)) {
            // The desktop made the appointment a single one: its series ends here.
            appointment.ClearRecurrencePattern();
        }
    }
}

void WriteAppointmentChildren(CXMLMgr& xml, poom::PimItem& item, XMLNode parent, bool inException) {
    xml.AddElement(xmlname::Oid, common::formatOid(item.Oid()).c_str(), parent, true);
    WriteTextElement(xml, parent, xmlname::Subject, item, "Subject");
    WriteDateElement(xml, parent, xmlname::Start, item.Date("Start"));
    WriteDateElement(xml, parent, xmlname::End, item.Date("End"));
    if (item.Flag("AllDayEvent")) {
        WriteNumberElement(xml, parent, xmlname::AllDayEvent, kTrueFlag);
    }
    if (item.Flag("ReminderSet")) {
        WriteNumberElement(xml, parent, xmlname::ReminderSet, kTrueFlag);
    }
    if (std::int32_t minutes = item.Number("ReminderMinutesBeforeStart"); minutes != 0) {
        WriteNumberElement(xml, parent, xmlname::ReminderMinutesBeforeStart, minutes);
    }
    WriteTextElement(xml, parent, xmlname::Notes, item, "Body");
    if (inException || !item.Flag("IsRecurring")) {
        return;
    }
    WriteNumberElement(xml, parent, xmlname::Recurring, kTrueFlag);
    if (poom::RecurrencePattern* pattern = item.GetRecurrencePattern()) {
        xml.AddElement(xmlname::Recurrence, nullptr, parent, true);
        WriteRecurrence(xml, xml.GetLastElement(), *pattern);
    }
}

namespace {

// The dates a task document sets, under the same name in the document and in the store.
struct TaskDate {
    const char16_t* element;
    std::string_view property;
};
constexpr TaskDate kReadDates[] = {{xmlname::StartDate, "StartDate"},
                                   {xmlname::DueDate, "DueDate"},
                                   {xmlname::ReminderTime, "ReminderTime"}};

const TaskDate* findReadDate(std::u16string_view name) {
    for (const TaskDate& date : kReadDates) {
        if (name == date.element) {
            return &date;
        }
    }
    return nullptr;
}

}  // namespace

// Names the handheld does not read ("Oid", "DateCompleted", "Recurring" among them) are
// ignored, and a value the store refuses is skipped.
void ApplyTaskChildren(CXMLMgr& xml, XMLNode element, poom::PimItem& task) {
    for (XMLNode child = xml.GetFirstChild(element); child; child = xml.GetNextSibling(child)) {
        std::u16string name = xml.GetNodeName(child);
        if (const TaskDate* date = findReadDate(name)) {
            if (auto value = ReadDateElement(xml, child)) {
                task.SetDate(date->property, *value);
            }
        } else if (name == xmlname::Subject) {
            ApplyTextElement(xml, child, task, "Subject");
        } else if (name == xmlname::Notes) {
            ApplyTextElement(xml, child, task, "Body");
        } else if (name == xmlname::Importance) {
            task.SetNumber("Importance", ReadNumberElement(xml, child));
        } else if (name == xmlname::Complete) {
            task.SetFlag("Complete", ReadFlagElement(xml, child));
        } else if (name == xmlname::Remind) {
            task.SetFlag("ReminderSet", ReadFlagElement(xml, child));
        } else if (name == xmlname::Recurrence) {
            if (poom::RecurrencePattern* pattern = task.GetRecurrencePattern()) {
                ApplyRecurrence(xml, child, *pattern);
            }
        }
    }
}

void WriteTaskChildren(CXMLMgr& xml, poom::PimItem& task, XMLNode parent) {
    xml.AddElement(xmlname::Oid, common::formatOid(task.Oid()).c_str(), parent, true);
    WriteTextElement(xml, parent, xmlname::Subject, task, "Subject");
    WriteDateElement(xml, parent, xmlname::StartDate, task.Date("StartDate"));
    WriteDateElement(xml, parent, xmlname::DueDate, task.Date("DueDate"));
    WriteDateElement(xml, parent, xmlname::DateCompleted, task.Date("DateCompleted"));
    WriteNumberElement(xml, parent, xmlname::Importance, task.Number("Importance"));
    if (task.Flag("Complete")) {
        WriteNumberElement(xml, parent, xmlname::Complete, kTrueFlag);
    }
    if (task.Flag("ReminderSet")) {
        WriteNumberElement(xml, parent, xmlname::Remind, kTrueFlag);
    }
    WriteTextElement(xml, parent, xmlname::Notes, task, "Body");
    WriteDateElement(xml, parent, xmlname::ReminderTime, task.Date("ReminderTime"));
    if (!task.Flag("IsRecurring")) {
        return;
    }
    WriteNumberElement(xml, parent, xmlname::Recurring, kTrueFlag);
    if (poom::RecurrencePattern* pattern = task.GetRecurrencePattern()) {
        xml.AddElement(xmlname::Recurrence, nullptr, parent, true);
        WriteRecurrence(xml, xml.GetLastElement(), *pattern);
    }
}

}  // namespace cebridge
