// The contacts exports: the list of OIDs, one contact as a document, a contact written from
// a document, and a contact deleted by OID.
//
// A contact travels as its OID, its anniversary and birthday, and 43 texts: 42 properties
// named as their elements and the notes, which the store keeps as "Body". Those 43 texts
// are the contact's clearable set: a written document stands for the whole contact, so an
// existing contact loses every text the document does not carry, while its dates stay.

#include <optional>
#include <string>
#include <string_view>

#include "cebridge/DeviceDates.h"
#include "cebridge/Exports.h"
#include "cebridge/Frame.h"
#include "cebridge/RecordStores.h"
#include "cebridge/RecordWriters.h"
#include "common/ExchangeNames.h"
#include "common/Utf.h"

namespace cebridge {
namespace {

// The store's name of the property behind a text element.
std::string propertyOfText(std::u16string_view element) {
    if (element == xmlname::Notes) {
        return "Body";
    }
    return common::utf16ToUtf8(element);
}

bool isContactText(std::u16string_view name) {
    for (std::u16string_view text : xmlname::contactTexts) {
        if (name == text) {
            return true;
        }
    }
    return false;
}

// The text of the contact's first "Oid" child; "0", a new contact, without one.
std::u16string oidTextOf(const CXMLMgr& xml, XMLNode contact) {
    for (XMLNode child = xml.GetFirstChild(contact); child; child = xml.GetNextSibling(child)) {
        if (xml.IsElement(child) && xml.GetNodeName(child) == xmlname::Oid) {
            return xml.GetElementText(child);
        }
    }
    return u"0";
}

void clearTexts(poom::PimItem& contact) {
    for (std::u16string_view name : xmlname::contactTexts) {
        contact.SetText(propertyOfText(name), "");
    }
}

// Applies the element's children in document order; a later element of the same name wins.
// A value the store refuses is passed over, as are names that are no contact value.
void applyChildren(CXMLMgr& xml, XMLNode element, poom::PimItem& contact) {
    for (XMLNode child = xml.GetFirstChild(element); child; child = xml.GetNextSibling(child)) {
        if (!xml.IsElement(child)) {
            continue;
        }
        std::u16string name = xml.GetNodeName(child);
        if (name == xmlname::Birthday || name == xmlname::Anniversary) {
            if (std::optional<common::DateTime> date = ReadDateElement(xml, child)) {
                contact.SetDate(common::utf16ToUtf8(name), *date);
            }
        } else if (isContactText(name)) {
            contact.SetText(propertyOfText(name), common::utf16ToUtf8(xml.GetElementText(child)));
        }
    }
}

}  // namespace

void writeContactChildren(CXMLMgr& xml, poom::PimItem& contact, XMLNode root) {
    xml.AddElement(xmlname::Oid, common::formatOid(contact.Oid()).c_str(), root, true);
    WriteDateElement(xml, root, xmlname::Anniversary, contact.Date("Anniversary"));
    WriteDateElement(xml, root, xmlname::Birthday, contact.Date("Birthday"));
    for (std::u16string_view name : xmlname::contactTexts) {
        std::string value = contact.Text(propertyOfText(name));
        if (!value.empty()) {
            // The names are literals of the shared vocabulary, hence zero-terminated.
            xml.AddElement(name.data(), common::utf8ToUtf16(value).c_str(), root, true);
        }
    }
}

common::HRESULT storeContactDocument(const poom::Items& items, CXMLMgr& xml, XMLNode element,
                                     common::Oid& oid) {
    oid = 0;
    std::u16string oidText = oidTextOf(xml, element);
    std::optional<poom::PimItem> contact;
    common::HRESULT status = common::S_OK;
    if (oidText != u"0") {
        status = findByOid(items, oidText, contact);
    }
    if (common::FAILED(status)) {
        return status;
    }
    // A write based on a read of the contact goes ahead only over the contact as read; one
    // deleted since is not made anew.
    if (std::optional<std::uint64_t> expected = readHashOf(xml, element)) {
        if (!isAsRead(*expected, contact, xmlname::contact, writeContactChildren)) {
            return common::E_ITEM_CHANGED;
        }
    }
    if (contact) {
        clearTexts(*contact);
    } else {
        status = items.Add(contact);
    }
    if (common::FAILED(status) || !contact) {
        return common::FAILED(status) ? status : common::E_FAIL;
    }

    applyChildren(xml, element, *contact);
    // A contact the desktop could never read back is not stored; one the store would not
    // keep must not be reported as stored.
    status = fitsInReply(xmlname::contact, *contact, writeContactChildren) ? contact->Save()
                                                                           : common::E_OUTOFMEMORY;
    if (common::SUCCEEDED(status)) {
        oid = contact->Oid();
    }
    return status;
}

}  // namespace cebridge

using namespace cebridge;

CEBRIDGE_FUNCTION(ReadContactOidsList) {
    static_cast<void>(cbInput);
    static_cast<void>(pInput);
    static_cast<void>(pStream);
    return replyOidList(poom::kFolderContacts, pcbOutput, ppOutput);
}

CEBRIDGE_FUNCTION(ReadContactByOid) {
    static_cast<void>(pStream);
    return replyItemDocument(poom::kFolderContacts, xmlname::contact, cbInput, pInput, pcbOutput,
                             ppOutput, writeContactChildren);
}

CEBRIDGE_FUNCTION(WriteContact) {
    static_cast<void>(pStream);
    replyNothing(pcbOutput, ppOutput);
    if (cbInput == 0) {
        return common::S_FALSE;
    }
    CXMLMgr xml;
    xml.LoadXml(inputText(cbInput, pInput));  // text that is no XML holds no contact
    XMLNode element = xml.FindElement(xml.GetDocument(), xmlname::contact);
    if (!element) {
        return common::S_FALSE;
    }
    StoreSession session(poom::kFolderContacts);
    if (common::FAILED(session.status())) {
        replyOid(0, pcbOutput, ppOutput);
        return session.status();
    }

    common::Oid oid = 0;
    // A write that checks what it goes over checks it in the transaction that writes.
    common::HRESULT status =
        readHashOf(xml, element)
            ? inOneTransaction(
                  session.items(),
                  [&] { return storeContactDocument(session.items(), xml, element, oid); })
            : storeContactDocument(session.items(), xml, element, oid);
    if (common::FAILED(status)) {
        replyOid(0, pcbOutput, ppOutput);
        return status;
    }
    common::HRESULT replied = replyOid(oid, pcbOutput, ppOutput);
    return common::FAILED(replied) ? replied : status;
}

CEBRIDGE_FUNCTION(DeleteContactByOid) {
    static_cast<void>(pStream);
    return deleteByOid(poom::kFolderContacts, cbInput, pInput, pcbOutput, ppOutput);
}
