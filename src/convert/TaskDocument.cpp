#include "convert/TaskDocument.h"

#include <string>

#include "common/ExchangeNames.h"
#include "convert/DateElement.h"
#include "convert/DocumentValues.h"
#include "convert/RecurrenceDocument.h"

namespace {

// The organizer counts priority from 1 (high) to 3 (low), the handheld's importance from 0
// (low) to 2 (high).
constexpr std::int8_t kHighPriority = 1;
constexpr std::int8_t kNormalPriority = 2;
constexpr std::int8_t kLowPriority = 3;
constexpr std::int32_t kLowImportance = 0;
constexpr std::int32_t kNormalImportance = 1;
constexpr std::int32_t kHighImportance = 2;

std::int32_t importanceOf(std::int8_t priority) {
    if (priority < kNormalPriority) {
        return kHighImportance;
    }
    return priority == kNormalPriority ? kNormalImportance : kLowImportance;
}

// The handheld writes its importance as a bare digit; any other text is normal.
std::int8_t priorityOf(const std::string& importance) {
    if (importance == "0") {
        return kLowPriority;
    }
    if (importance == "2") {
        return kHighPriority;
    }
    return kNormalPriority;
}

}  // namespace

void writeTaskDocument(CXMLMgr& xml, xTaskData& task, XMLNode element) {
    appendNumberElement(xml, element, xmlname::Oid, task.oid);
    appendDateElement(xml, element, xmlname::StartDate, task.startDate);
    appendDateElement(xml, element, xmlname::DueDate, task.dueDate);
    appendTextElement(xml, element, xmlname::Subject, task.title);
    appendNumberElement(xml, element, xmlname::Importance, importanceOf(task.priority));
    // The handheld takes any number but 0 as done: a task part done is not done there.
    appendNumberElement(xml, element, xmlname::Complete, isComplete(task) ? task.completion : 0);
    appendNumberElement(xml, element, xmlname::Remind, task.remind ? 1 : 0);
    if (!common::isEmptyDate(task.reminderTime)) {
        appendDateElement(xml, element, xmlname::ReminderTime, task.reminderTime);
    }
    if (task.isRecurring != 0) {
        appendNumberElement(xml, element, xmlname::IsRecurring, -1);
        XMLNode recurrence = appendCompositeElement(xml, element, xmlname::Recurrence);
        writeRecurrence(xml, task, recurrence);
    }
    if (task.notes) {
        appendTextElement(xml, element, xmlname::Notes, bufferText(task.notes));
    }
}

void readTaskDocument(CXMLMgr& xml, XMLNode element, xTaskData& task) {
    // A task from the handheld stays non-recurring here: its repetition is carried by the
    // repeat code and the pattern that "Recurrence" fills.
    task.isRecurring = 0;
    setRepeatCode(task, "0");
    task.endType = '0';
    task.priority = kNormalPriority;

    for (XMLNode child = xml.GetFirstChild(element); child; child = xml.GetNextSibling(child)) {
        if (!xml.IsElement(child)) {
            continue;
        }
        const std::u16string name = xml.GetNodeName(child);
        if (name == xmlname::Oid) {
            task.oid = elementNumber(xml, child);
        } else if (name == xmlname::Subject) {
            task.title = elementText(xml, child);
        } else if (name == xmlname::StartDate) {
            task.startDate = readDateElement(xml, child);
        } else if (name == xmlname::DueDate) {
            task.dueDate = readDateElement(xml, child);
        } else if (name == xmlname::DateCompleted) {
            task.completedDate = readDateElement(xml, child);
        } else if (name == xmlname::Importance) {
            task.priority = priorityOf(elementText(xml, child));
        } else if (name == xmlname::Complete) {
            // The handheld knows only done or not done.
            task.completion = elementText(xml, child) == "0" ? 0 : kTaskFullyComplete;
        } else if (name == xmlname::Remind) {
            task.remind = elementFlag(xml, child);
        } else if (name == xmlname::Notes) {
            setBuffer(task.notes, task.notesLength, elementText(xml, child));
        } else if (name == xmlname::ReminderTime) {
            task.reminderTime = readDateElement(xml, child);
        } else if (name == xmlname::Recurrence) {
            readRecurrence(xml, child, task);
        }
    }
    // The lead is the organizer's measure; the handheld keeps the time, from which it
    // follows as the organizer's reader derives it.
    if (task.remind && !common::isEmptyDate(task.reminderTime)) {
        task.remindLead = taskRemindLead(task.dueDate, task.reminderTime);
    }
}
