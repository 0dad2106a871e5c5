#pragma once
// Whether a record can travel: the values it holds that one side could not carry to the
// other, whichever side it was read from. A record for which these answer none converts
// to its document, back from it and into an organizer row without a conversion error; a
// record for which they answer a reason is left out of the run on its own, so that one odd
// record never stops the others.
//
// The reason is a short lower-case text for a log line ("due date 0050-03-01 lies outside
// 0100-01-01 to 4500-12-31"). Only the first reason found is given.
//
// What is checked:
//   dates       every date the record carries, its series' dates and its exceptions'
//               included, lies from 1 January 100 to 31 December 4500, the years the
//               handheld holds; the empty date and the handheld's "no date" (any day of
//               the year 4501) stand for no date and always pass;
//   series      a repeating record's pattern names a possible day and can be followed
//               from its start (the recurrence engine follows no series past 2582);
//   exceptions  each exception's occurrence is one of its series, due on the day its
//               original start names, within the series' end, at a position from 0 to
//               100,000; a position the series never reaches (an organizer row whose
//               `recurrenceindex` lies beyond the series) leaves its original start
//               unknown and is refused;
//   size        the texts of the record fit the largest reply the handheld can send, as
//               its document after escaping ("&" takes five characters);
//   notes       a note's content fits the largest note file the handheld can send back
//               (each byte travels as four).

#include <cstdint>
#include <optional>
#include <string>

#include "common/DateTime.h"
#include "convert/Records.h"

// The years a date may lie in to travel, and the handheld's year of "no date".
inline constexpr int kFirstTravellingYear = 100;
inline constexpr int kLastTravellingYear = 4500;
using common::kNoDateYear;
// The highest position of an exception within its series.
inline constexpr std::int32_t kMaxExceptionPosition = 100'000;

std::optional<std::string> whyCannotTravel(const xTaskData& task);
std::optional<std::string> whyCannotTravel(const xAppointmentData& appointment);
std::optional<std::string> whyCannotTravel(const xAddrBookData& contact);
std::optional<std::string> whyCannotTravel(const xNoteData& note);
