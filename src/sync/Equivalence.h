#pragma once
// Whether an organizer record and a handheld item of the same kind hold the same data: one
// test per kind, all under one contract.
//
// Every test takes the organizer's record first and the handheld's item second. When it
// answers true it has paired the two: the record takes the item's `oid` and the item the
// record's `recId`. When it answers false it has changed nothing (the exception entries of
// a series aside: entries found equal stay paired). Tests are strict: every member they name
// must be equal, and members they do not name take no part.
//
// A value that only one side can hold takes no part either: what the handheld cannot
// carry cannot tell the two apart, and the side that holds more keeps its value.

#include "convert/Records.h"
#include "organizerdb/RichTextConverter.h"

// Tasks and appointments compare their reminders as at `now`: a reminder that has passed is
// the same as none (the organizer stores it switched off, the handheld keeps it on).
bool sameTask(xTaskData& record, xTaskData& item, DateTime now);
bool appointmentsEquivalent(xAppointmentData& q, xAppointmentData& d, DateTime now);
bool sameContact(xAddrBookData& record, xAddrBookData& item);

// Notes are the same when their titles are, apart from the characters the handheld drops
// from a file name (upper and lower case distinct), and their texts are, apart from
// formatting and the trim rule. A handheld name numbered for a clash ("Ideas (2)" for
// "Ideas") is the title's own. `converter` reads the RTF bodies as text.
bool NotesMatch(xNoteData& organizerNote, xNoteData& deviceNote, RichTextConverter& converter);

// True when every field of the organizer's record finds, among the handheld item's fields,
// the first one of the same name and type and that one holds the same value. Copies nothing.
bool sameContactFields(const xAddrBookData& item, const xAddrBookData& record);
