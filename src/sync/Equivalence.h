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

#include <cstdint>
#include <string>
#include <vector>

#include "convert/Records.h"
#include "organizerdb/RichTextConverter.h"

// Tasks and appointments compare their reminders as at `now`: a reminder that has passed is
// the same as none (the organizer stores it switched off, the handheld keeps it on).
bool sameTask(xTaskData& record, xTaskData& item, DateTime now);
bool appointmentsEquivalent(xAppointmentData& q, xAppointmentData& d, DateTime now);
bool sameContact(xAddrBookData& record, xAddrBookData& item);

// Two series of appointments hold the same exceptions when their lists are as long and each
// entry of the organizer's, in order, finds an entry of the handheld's that replaces the same
// occurrence (the day it was due) in the same way: the first such in the handheld's list,
// which another entry may have chosen too. Each entry is tested only against the handheld's
// entries of its own day, so the cost grows with the entries, not with their square.
//
// How many pairs of exception entries this thread has tested so far: the seam by which a
// test shows what comparing two series costs without timing it.
std::uint64_t exceptionEntriesCompared();

// Notes are the same when their titles are, apart from the characters the handheld drops
// from a file name (upper and lower case distinct), and their texts are, apart from
// formatting and the trim rule. A handheld name numbered for a clash ("Ideas (2)" for
// "Ideas") is the title's own. `converter` reads the RTF bodies as text.
bool NotesMatch(xNoteData& organizerNote, xNoteData& deviceNote, RichTextConverter& converter);

// True when every field of the organizer's record that the handheld holds and that holds a
// value finds its namesake among the item's such fields, holding the same value as the
// handheld holds it. A contact is compared only on what the handheld holds (one value per
// field name, of the kind its element carries; see ContactDocument.h): further rows of a
// field, and rows of a type the element cannot carry, take no part. Copies nothing.
bool sameContactFields(const xAddrBookData& item, const xAddrBookData& record);

// Keys that let a pass test a record only against the items that may be its partner. For
// every kind: when the test answers true for a record and an item, every key the record
// gives is among the keys the item gives. A record that gives no key is equivalent to no
// item. Each key is built from members the test requires to be equal, read the way the test
// reads them, and the test makes no change before it has compared them, so that skipping an
// item whose keys differ changes nothing either.
//
//   tasks         the title, the start and the due date
//   appointments  the title and the start, to the test's step
//   contacts      each compared field: its name, how the test reads its value (exactly,
//                 trimmed, by day) and the value so read (the item gives each of its
//                 texts both ways); a contact without one gives the key that says so
//   notes         the cleaned title; the item also gives, when its title ends in a clash
//                 number, the title before it
using EquivalenceKeys = std::vector<std::string>;

EquivalenceKeys organizerKeys(const xTaskData& record);
EquivalenceKeys deviceKeys(const xTaskData& item);
EquivalenceKeys organizerKeys(const xAppointmentData& record);
EquivalenceKeys deviceKeys(const xAppointmentData& item);
EquivalenceKeys organizerKeys(const xAddrBookData& record);
EquivalenceKeys deviceKeys(const xAddrBookData& item);
EquivalenceKeys organizerKeys(const xNoteData& record);
EquivalenceKeys deviceKeys(const xNoteData& item);
