// The batch reads: many items of one kind in one call, each answered by the very record
// element its single read gives (ReadContactByOid, ReadTaskByOid, ReadAppByOid,
// ReadNoteByOid), so that a desktop reading through them sees what it would have seen item
// by item. The input is the OIDs as text joined by commas ("12,13,14"); the reply one
// "root" document of the items' elements in input order, as many as the budgets of
// BatchReply.h allow; the desktop asks again from the first item left out.

#include <optional>
#include <string>
#include <vector>

#include "cebridge/BatchReply.h"
#include "cebridge/Exports.h"
#include "cebridge/Frame.h"
#include "cebridge/NoteFiles.h"
#include "cebridge/RecordWriters.h"
#include "cebridge/Recurrence.h"
#include "common/ExchangeNames.h"

using namespace cebridge;

CEBRIDGE_FUNCTION(ReadContactsByOids) {
    (void)pStream;
    return replyItemDocuments(poom::kFolderContacts, xmlname::contact, cbInput, pInput, pcbOutput,
                              ppOutput, writeContactChildren);
}

CEBRIDGE_FUNCTION(ReadTasksByOids) {
    (void)pStream;
    return replyItemDocuments(poom::kFolderTasks, xmlname::task, cbInput, pInput, pcbOutput,
                              ppOutput, WriteTaskChildren);
}

CEBRIDGE_FUNCTION(ReadAppsByOids) {
    (void)pStream;
    return replyItemDocuments(poom::kFolderCalendar, xmlname::appointment, cbInput, pInput,
                              pcbOutput, ppOutput, writeAppointmentRecord);
}

// The notes of the folder SetNotesPath set, found through one search of the folder. A note
// whose file cannot be read ends the batch before it, and as the first item fails the call
// with ReadNoteByOid's status, without its message box: the desktop reads that note again
// with ReadNoteByOid, which shows the box once.
CEBRIDGE_FUNCTION(ReadNotesByOids) {
    (void)pStream;
    replyNothing(pcbOutput, ppOutput);
    const std::u16string input = inputText(cbInput, pInput);
    const std::optional<std::vector<std::u16string_view>> oids = parseOidTexts(input);
    if (!oids) {
        return common::E_INVALIDARG;
    }
    BatchReply reply;
    const NoteFileIndex files(ReadNotesPath());
    for (std::u16string_view oid : *oids) {
        if (!reply.wantsMore()) {
            break;
        }
        XMLNode record = reply.addRecord(xmlname::note);
        if (!WriteNoteChildren(xmlManager(), files.find(NoteOidOf(oid)), oid, record)) {
            if (reply.empty()) {
                return common::HRESULT_FROM_WIN32(common::ERROR_READ_FAULT);
            }
            reply.drop(record);
            break;
        }
        if (!reply.keep(record)) {
            break;
        }
    }
    return reply.send(pcbOutput, ppOutput);
}
