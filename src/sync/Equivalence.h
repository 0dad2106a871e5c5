#pragma once
// Whether an organizer record and a handheld item of the same kind hold the same data, for
// the kinds whose tests belong to the synchronization itself (appointments and notes have
// theirs beside their conversions and their store).
//
// Every test takes the organizer's record first and the handheld's item second. When it
// answers true it has paired the two: the record takes the item's `oid` and the item the
// record's `recId`. When it answers false it has changed nothing. Tests are strict: every
// member they name must be equal, and members they do not name take no part.

#include "convert/Records.h"

bool sameTask(xTaskData& record, xTaskData& item);
bool sameContact(xAddrBookData& record, xAddrBookData& item);

// True when every field of the organizer's record finds, among the handheld item's fields,
// the first one of the same name and type and that one holds the same value. Copies nothing.
bool sameContactFields(const xAddrBookData& item, const xAddrBookData& record);
