#pragma once
// What each kind's write export does with its record element once the store is open: the
// element, in the manager that holds it, stored through `items`. The single writes and the
// batch writes both store through these, so that an element stores the same item either
// way: a single write passes its document's first node, a batch each record element of its
// input, where it stands. Each answers the status its single write answers and sets `oid`
// to the stored item's OID (0 when nothing was stored). The item's read document is
// rendered in a manager of its own to check that it fits a reply, so `xml` keeps its
// document.

#include "cebridge/xml/XMLMgr.h"
#include "common/Status.h"
#include "common/Wire.h"
#include "platform/device/pim/PocketOutlook.h"

namespace cebridge {

// Updates the contact that `contact`'s first "Oid" child names, or adds one (Contacts.cpp).
common::HRESULT storeContactDocument(const poom::Items& items, CXMLMgr& xml, XMLNode contact,
                                     common::Oid& oid);
// Adds a task from `task` (Tasks.cpp); none adds a task with none of its values.
common::HRESULT storeTaskDocument(const poom::Items& items, CXMLMgr& xml, XMLNode task,
                                  common::Oid& oid);
// Replaces the task of `task`'s first "Oid" child (a task the store does not have is simply
// not deleted) by a new task from `task` (Tasks.cpp). A "ReadHash" there is checked first:
// a task changed or gone since answers E_ITEM_CHANGED, and nothing changes.
common::HRESULT replaceTaskDocument(const poom::Items& items, CXMLMgr& xml, XMLNode task,
                                    common::Oid& oid);
// Updates the appointment that the first "Oid" element below `oidScope` names, or adds one,
// from `appointment` (Appointments.cpp). A single write looks for the "Oid" in its whole
// document (`oidScope` its document node), a batch write within the record element.
common::HRESULT storeAppointmentDocument(const poom::Items& items, CXMLMgr& xml,
                                         XMLNode appointment, XMLNode oidScope, common::Oid& oid);

}  // namespace cebridge
