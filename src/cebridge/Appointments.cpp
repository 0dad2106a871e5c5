// The appointment exports: the list, the document of one appointment with its series and
// exceptions, the writer that updates an appointment in place or stores a new one, and the
// delete.

#include <optional>
#include <string_view>

#include "cebridge/Exports.h"
#include "cebridge/Frame.h"
#include "cebridge/RecordStores.h"
#include "cebridge/RecordWriters.h"
#include "cebridge/Recurrence.h"
#include "common/ExchangeNames.h"

namespace cebridge {
namespace {

// The appointment the first "Oid" element below `oidScope` names, else a new one. A failed
// lookup is answered as such rather than by a new appointment, which would duplicate the
// one the store could not read.
common::HRESULT findOrAdd(const poom::Items& items, const CXMLMgr& xml, XMLNode oidScope,
                          std::optional<poom::PimItem>& appointment) {
    if (XMLNode oid = oidScope ? xml.FindElement(oidScope, xmlname::Oid) : XMLNode()) {
        common::HRESULT status = findByOid(items, xml.GetElementText(oid), appointment);
        if (common::FAILED(status)) {
            return status;
        }
    }
    return appointment ? common::S_OK : items.Add(appointment);
}

// The single write's record is its document's first node, and its "Oid" the document's first.
common::HRESULT storeWrittenAppointment(const poom::Items& items, CXMLMgr& xml, XMLNode document,
                                        common::Oid& oid) {
    return storeAppointmentDocument(items, xml, xml.GetFirstChild(document), document, oid);
}

}  // namespace

common::HRESULT storeAppointmentDocument(const poom::Items& items, CXMLMgr& xml, XMLNode element,
                                         XMLNode oidScope, common::Oid& oid) {
    oid = 0;
    std::optional<poom::PimItem> appointment;
    // A write based on a read of the appointment goes ahead only over the appointment as
    // read; one deleted since is not made anew.
    if (std::optional<std::uint64_t> expected = readHashOf(xml, element)) {
        XMLNode oidElement = xml.FindElement(oidScope, xmlname::Oid);
        if (oidElement) {
            common::HRESULT found = findByOid(items, xml.GetElementText(oidElement), appointment);
            if (common::FAILED(found)) {
                return found;
            }
        }
        if (!isAsRead(*expected, appointment, xmlname::appointment, writeAppointmentRecord)) {
            return common::E_ITEM_CHANGED;
        }
    }
    common::HRESULT status =
        appointment ? common::S_OK : findOrAdd(items, xml, oidScope, appointment);
    if (common::FAILED(status) || !appointment) {
        return common::FAILED(status) ? status : common::E_FAIL;
    }
    if (element) {
        ApplyAppointmentChildren(xml, element, *appointment);
    }
    status = fitsInReply(xmlname::appointment, *appointment, writeAppointmentRecord)
                 ? appointment->Save()
                 : common::E_OUTOFMEMORY;
    if (common::SUCCEEDED(status)) {
        oid = appointment->Oid();
    }
    return status;
}

}  // namespace cebridge

using namespace cebridge;

CEBRIDGE_FUNCTION(ReadAppOidsList) {
    (void)cbInput, (void)pInput, (void)pStream;
    return replyOidList(poom::kFolderCalendar, pcbOutput, ppOutput);
}

CEBRIDGE_FUNCTION(ReadAppByOid) {
    (void)pStream;
    return replyItemDocument(poom::kFolderCalendar, xmlname::appointment, cbInput, pInput,
                             pcbOutput, ppOutput, writeAppointmentRecord);
}

// Changes the appointment that the document's first "Oid" names in place, or stores a new
// one. Elements the document leaves out keep their values: a series stays a series unless a
// "Recurrence" arrives. A text that is not well-formed stores nothing (E_INVALIDARG); a
// document whose first node is not the appointment element changes nothing, but the
// appointment is still stored. One too large to be read back is refused with E_OUTOFMEMORY.
CEBRIDGE_FUNCTION(WriteApp) {
    (void)pStream;
    // A write that checks what it goes over checks it in the transaction that writes.
    return writeRecordDocument(poom::kFolderCalendar, cbInput, pInput, pcbOutput, ppOutput,
                               storeWrittenAppointment, storeWrittenAppointment);
}

CEBRIDGE_FUNCTION(DeleteAppByOid) {
    (void)pStream;
    return deleteByOid(poom::kFolderCalendar, cbInput, pInput, pcbOutput, ppOutput);
}
