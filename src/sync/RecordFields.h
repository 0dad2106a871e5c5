#pragma once
// The values a replacement changes, field by field, for the plan of a run: each kind's
// fields by the name a person knows them by, each value as text, whole (the plan's list
// puts it on one short line; its JSON document gives it as it is). Only fields whose text
// differs are listed, in the order of the kind's table.
//
//     fieldChanges(taskAsRead, taskFromHandheld)
//         == {{"Subject", "Call the bank", "Call the bank again"}, {"Priority", "Normal", "High"}}
//
// A contact's field rows are named by the organizer's name of their field (the field map),
// or by their symbolic name when the map has none; a note's content is compared as text,
// without its formatting.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "convert/Records.h"
#include "organizerdb/FieldMap.h"
#include "organizerdb/RichTextConverter.h"
#include "sync/RunPlan.h"

std::vector<FieldChange> fieldChanges(const xTaskData& before, const xTaskData& after);
std::vector<FieldChange> fieldChanges(const xAppointmentData& before,
                                      const xAppointmentData& after);
std::vector<FieldChange> fieldChanges(const xAddrBookData& before, const xAddrBookData& after,
                                      const FieldMap& names);
std::vector<FieldChange> fieldChanges(const xNoteData& before, const xNoteData& after,
                                      RichTextConverter& richText);

// A series' pattern in words: "none", or for instance "every 2 weeks on Mon Wed, 10 times",
// "monthly on day 15, until 2027-03-01", "yearly on the 2nd Sun of month 5".
std::string repeatSummary(const xRecurrentObject& record);
