// The task exports: the list, the document of one task, the writer that always stores a
// new task, and the delete.

#include <optional>
#include <string_view>

#include "cebridge/DeviceDates.h"
#include "cebridge/Exports.h"
#include "cebridge/Frame.h"
#include "cebridge/RecordStores.h"
#include "cebridge/RecordWriters.h"
#include "cebridge/Recurrence.h"
#include "common/ExchangeNames.h"

namespace cebridge {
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

// Applies the children of the task element; names the handheld does not read ("Oid",
// "DateCompleted", "Recurring" among them) are ignored, and a value the store refuses is
// skipped.
void applyTaskChildren(XMLNode element, poom::PimItem& task) {
    CXMLMgr& xml = xmlManager();
    for (XMLNode child = xml.GetFirstChild(element); child; child = xml.GetNextSibling(child)) {
        std::u16string name = xml.GetNodeName(child);
        if (const TaskDate* date = findReadDate(name)) {
            if (auto value = ReadDateElement(child)) {
                task.SetDate(date->property, *value);
            }
        } else if (name == xmlname::Subject) {
            ApplyTextElement(child, task, "Subject");
        } else if (name == xmlname::Notes) {
            ApplyTextElement(child, task, "Body");
        } else if (name == xmlname::Importance) {
            task.SetNumber("Importance", ReadNumberElement(child));
        } else if (name == xmlname::Complete) {
            task.SetFlag("Complete", ReadFlagElement(child));
        } else if (name == xmlname::Remind) {
            task.SetFlag("ReminderSet", ReadFlagElement(child));
        } else if (name == xmlname::Recurrence) {
            if (poom::RecurrencePattern* pattern = task.GetRecurrencePattern()) {
                ApplyRecurrence(child, *pattern);
            }
        }
    }
}

}  // namespace

void writeTaskChildren(poom::PimItem& task, XMLNode parent) {
    CXMLMgr& xml = xmlManager();
    xml.AddElement(xmlname::Oid, common::formatOid(task.Oid()).c_str(), parent, true);
    WriteTextElement(parent, xmlname::Subject, task, "Subject");
    WriteDateElement(parent, xmlname::StartDate, task.Date("StartDate"));
    WriteDateElement(parent, xmlname::DueDate, task.Date("DueDate"));
    WriteDateElement(parent, xmlname::DateCompleted, task.Date("DateCompleted"));
    WriteNumberElement(parent, xmlname::Importance, task.Number("Importance"));
    if (task.Flag("Complete")) {
        WriteNumberElement(parent, xmlname::Complete, kTrueFlag);
    }
    if (task.Flag("ReminderSet")) {
        WriteNumberElement(parent, xmlname::Remind, kTrueFlag);
    }
    WriteTextElement(parent, xmlname::Notes, task, "Body");
    WriteDateElement(parent, xmlname::ReminderTime, task.Date("ReminderTime"));
    if (!task.Flag("IsRecurring")) {
        return;
    }
    WriteNumberElement(parent, xmlname::Recurring, kTrueFlag);
    if (poom::RecurrencePattern* pattern = task.GetRecurrencePattern()) {
        xml.AddElement(xmlname::Recurrence, nullptr, parent, true);
        WriteRecurrence(xml.GetLastElement(), *pattern);
    }
}

common::HRESULT storeTaskDocument(const poom::Items& items, common::Oid& oid) {
    oid = 0;
    CXMLMgr& xml = xmlManager();
    std::optional<poom::PimItem> task;
    common::HRESULT status = items.Add(task);
    if (common::FAILED(status) || !task) {
        return common::FAILED(status) ? status : common::E_FAIL;
    }
    if (XMLNode element = xml.GetFirstChild(xml.GetDocument())) {
        applyTaskChildren(element, *task);
    }
    status = fitsInReply(xmlname::task, *task, writeTaskChildren) ? task->Save()
                                                                   : common::E_OUTOFMEMORY;
    if (common::SUCCEEDED(status)) {
        oid = task->Oid();
    }
    return status;
}

common::HRESULT replaceTaskDocument(const poom::Items& items, common::Oid& oid) {
    oid = 0;
    CXMLMgr& xml = xmlManager();
    const XMLNode document = xml.GetDocument();
    const XMLNode element = document ? xml.GetFirstChild(document) : XMLNode();
    std::optional<poom::PimItem> previous;
    for (XMLNode child = element ? xml.GetFirstChild(element) : XMLNode(); child;
         child = xml.GetNextSibling(child)) {
        if (xml.IsElement(child) && xml.GetNodeName(child) == xmlname::Oid) {
            common::HRESULT found = findByOid(items, xml.GetElementText(child), previous);
            // Without a check, a task the store cannot find is simply not deleted, as between
            // the desktop's two calls; with one, a lookup that fails decides nothing.
            if (common::FAILED(found) && readHashOf(xml, element)) {
                return found;
            }
            break;
        }
    }
    // Checked before anything is deleted: a task changed or deleted since the desktop read
    // it stays as it is, and none is added in its place.
    if (std::optional<std::uint64_t> expected = readHashOf(xml, element)) {
        if (!isAsRead(*expected, previous, xmlname::task, writeTaskChildren)) {
            return common::E_ITEM_CHANGED;
        }
    }
    if (previous) {
        previous->Delete();
    }
    return storeTaskDocument(items, oid);
}

}  // namespace cebridge

using namespace cebridge;

CEBRIDGE_FUNCTION(ReadTaskOidsList) {
    (void)cbInput, (void)pInput, (void)pStream;
    return replyOidList(poom::kFolderTasks, pcbOutput, ppOutput);
}

CEBRIDGE_FUNCTION(ReadTaskByOid) {
    (void)pStream;
    return replyItemDocument(poom::kFolderTasks, xmlname::task, cbInput, pInput, pcbOutput,
                             ppOutput, writeTaskChildren);
}

// Always stores a new task: the desktop deletes the previous version first. A text that is
// not well-formed stores nothing (E_INVALIDARG); a document whose first node is not the task
// element stores a task with none of its values. A task too large to be read back is
// refused with E_OUTOFMEMORY. A task element that carries a "ReadHash" replaces the task of
// its "Oid" itself, in one transaction: only that task as the desktop read it, else
// E_ITEM_CHANGED and nothing changes (the desktop then sends no delete first).
CEBRIDGE_FUNCTION(WriteTask) {
    (void)pStream;
    replyNothing(pcbOutput, ppOutput);
    if (cbInput == 0) {
        return common::S_FALSE;
    }
    CXMLMgr& xml = xmlManager();
    if (!xml.LoadXml(inputText(cbInput, pInput))) {
        return common::E_INVALIDARG;
    }
    StoreSession session(poom::kFolderTasks);
    common::Oid oid = 0;
    common::HRESULT status = session.status();
    const XMLNode document = xml.GetDocument();
    if (common::SUCCEEDED(status) &&
        readHashOf(xml, document ? xml.GetFirstChild(document) : XMLNode())) {
        status = inOneTransaction(session.items(),
                                  [&] { return replaceTaskDocument(session.items(), oid); });
    } else if (common::SUCCEEDED(status)) {
        status = storeTaskDocument(session.items(), oid);
    }
    // A task that was not stored answers OID 0 with the store's failure, never success.
    bool stored = common::SUCCEEDED(status);
    common::HRESULT replied = replyOid(oid, pcbOutput, ppOutput);
    return stored ? replied : status;
}

CEBRIDGE_FUNCTION(DeleteTaskByOid) {
    (void)pStream;
    return deleteByOid(poom::kFolderTasks, cbInput, pInput, pcbOutput, ppOutput);
}
