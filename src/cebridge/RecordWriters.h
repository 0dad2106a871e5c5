#pragma once
// The children of each kind's record element as the read exports write them, for the single
// reads and the batch reads alike: one writer per kind, so that both give the same element.

#include "cebridge/xml/XMLMgr.h"
#include "platform/device/pim/PimItem.h"

namespace cebridge {

// Defined with the contacts exports.
void writeContactChildren(poom::PimItem& contact, XMLNode root);
// Defined with the task exports.
void writeTaskChildren(poom::PimItem& task, XMLNode parent);
// The appointment's writer is WriteAppointmentChildren (Recurrence.h), which the changed
// occurrences of a series share.

}  // namespace cebridge
