#pragma once
// The children of each kind's record element as the read exports write them, for the single
// reads, the batch reads and the writes' checks alike: one writer per kind, so that all give
// the same element. Each writes into the manager it is given.

#include "cebridge/Recurrence.h"
#include "cebridge/xml/XMLMgr.h"
#include "platform/device/pim/PimItem.h"

namespace cebridge {

// Defined with the contacts exports.
void writeContactChildren(CXMLMgr& xml, poom::PimItem& contact, XMLNode root);
// A task's writer is WriteTaskChildren (Recurrence.h).
// An appointment as its own record element: WriteAppointmentChildren, which the changed
// occurrences of a series share, outside an exception.
inline void writeAppointmentRecord(CXMLMgr& xml, poom::PimItem& appointment, XMLNode root) {
    WriteAppointmentChildren(xml, appointment, root, false);
}

}  // namespace cebridge
