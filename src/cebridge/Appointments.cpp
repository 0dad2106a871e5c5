// The appointment exports: the list, the document of one appointment with its series and
// exceptions, the writer that updates an appointment in place or stores a new one, and the
// delete.

#include <optional>
#include <string_view>

#include "cebridge/Exports.h"
#include "cebridge/Frame.h"
#include "cebridge/RecordStores.h"
#include "cebridge/Recurrence.h"
#include "common/ExchangeNames.h"

namespace cebridge {
namespace {

// The appointment the document names by its first "Oid" element, else a new one. A failed
// lookup is answered as such rather than by a new appointment, which would duplicate the
// one the store could not read.
common::HRESULT findOrAdd(const poom::Items& items, XMLNode document,
                          std::optional<poom::PimItem>& appointment) {
    if (XMLNode oid = document ? xmlManager().FindElement(document, xmlname::Oid) : XMLNode()) {
        common::HRESULT status = findByOid(items, xmlManager().GetElementText(oid), appointment);
        if (common::FAILED(status)) {
            return status;
        }
    }
    return appointment ? common::S_OK : items.Add(appointment);
}

}  // namespace

common::HRESULT storeAppointmentDocument(const poom::Items& items, common::Oid& oid) {
    oid = 0;
    CXMLMgr& xml = xmlManager();
    XMLNode document = xml.GetDocument();
    std::optional<poom::PimItem> appointment;
    auto writeChildren = [](poom::PimItem& item, XMLNode root) {
        WriteAppointmentChildren(item, root, false);
    };
    // A write based on a read of the appointment goes ahead only over the appointment as
    // read; one deleted since is not made anew.
    if (std::optional<std::uint64_t> expected =
            readHashOf(xml, document ? xml.GetFirstChild(document) : XMLNode())) {
        XMLNode oidElement = xml.FindElement(document, xmlname::Oid);
        if (oidElement) {
            common::HRESULT found = findByOid(items, xml.GetElementText(oidElement), appointment);
            if (common::FAILED(found)) {
                return found;
            }
        }
        if (!isAsRead(*expected, appointment, xmlname::appointment, writeChildren)) {
            return common::E_ITEM_CHANGED;
        }
        document = xml.GetDocument();
    }
    common::HRESULT status = appointment ? common::S_OK : findOrAdd(items, document, appointment);
    if (common::FAILED(status) || !appointment) {
        return common::FAILED(status) ? status : common::E_FAIL;
    }
    if (XMLNode element = document ? xml.GetFirstChild(document) : XMLNode()) {
        ApplyAppointmentChildren(element, *appointment);
    }
    status = fitsInReply(xmlname::appointment, *appointment, writeChildren) ? appointment->Save()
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
    return replyItemDocument(
        poom::kFolderCalendar, xmlname::appointment, cbInput, pInput, pcbOutput, ppOutput,
        [](poom::PimItem& item, XMLNode root) { WriteAppointmentChildren(item, root, false); });
}

// Changes the appointment that the document's first "Oid" names in place, or stores a new
// one. Elements the document leaves out keep their values: a series stays a series unless a
// "Recurrence" arrives. A text that is not well-formed stores nothing (E_INVALIDARG); a
// document whose first node is not the appointment element changes nothing, but the
// appointment is still stored. One too large to be read back is refused with E_OUTOFMEMORY.
CEBRIDGE_FUNCTION(WriteApp) {
    (void)pStream;
    replyNothing(pcbOutput, ppOutput);
    if (cbInput == 0) {
        return common::S_FALSE;
    }
    CXMLMgr& xml = xmlManager();
    if (!xml.LoadXml(inputText(cbInput, pInput))) {
        return common::E_INVALIDARG;
    }
    StoreSession session(poom::kFolderCalendar);
    common::Oid oid = 0;
    common::HRESULT status = session.status();
    const XMLNode document = xml.GetDocument();
    if (common::SUCCEEDED(status) &&
        readHashOf(xml, document ? xml.GetFirstChild(document) : XMLNode())) {
        // A write that checks what it goes over checks it in the transaction that writes.
        status = inOneTransaction(session.items(),
                                  [&] { return storeAppointmentDocument(session.items(), oid); });
    } else if (common::SUCCEEDED(status)) {
        status = storeAppointmentDocument(session.items(), oid);
    }
    // An appointment that was not stored answers OID 0 with the store's failure.
    bool stored = common::SUCCEEDED(status);
    common::HRESULT replied = replyOid(oid, pcbOutput, ppOutput);
    return stored ? replied : status;
}

CEBRIDGE_FUNCTION(DeleteAppByOid) {
    (void)pStream;
    return deleteByOid(poom::kFolderCalendar, cbInput, pInput, pcbOutput, ppOutput);
}
