#pragma once
// What each kind's write export does with its document once the store is open: the record
// taken from the manager's document and stored through `items`. The single writes and the
// batch writes both store through these, so that a document stores the same item either
// way. Each answers the status its single write answers and sets `oid` to the stored item's
// OID (0 when nothing was stored). Storing renders the item's read document to check that
// it fits a reply, which replaces the manager's document.

#include "cebridge/xml/XMLMgr.h"
#include "common/Status.h"
#include "common/Wire.h"
#include "platform/device/pim/PocketOutlook.h"

namespace cebridge {

// Updates the contact that `contact`'s first "Oid" child names, or adds one (Contacts.cpp).
common::HRESULT storeContactDocument(const poom::Items& items, XMLNode contact, common::Oid& oid);
// Adds a task from the document's first node (Tasks.cpp).
common::HRESULT storeTaskDocument(const poom::Items& items, common::Oid& oid);
// Replaces the task of the document's first node's "Oid" (a task the store does not have
// is simply not deleted) by a new task from that node (Tasks.cpp). A "ReadHash" there is
// checked first: a task changed or gone since answers E_ITEM_CHANGED, and nothing changes.
common::HRESULT replaceTaskDocument(const poom::Items& items, common::Oid& oid);
// Updates the appointment that the document's first "Oid" names, or adds one, from the
// document's first node (Appointments.cpp).
common::HRESULT storeAppointmentDocument(const poom::Items& items, common::Oid& oid);

}  // namespace cebridge
