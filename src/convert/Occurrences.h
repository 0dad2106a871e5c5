#pragma once
// Occurrence counting for the repetition patterns of tasks and appointments: where one day
// falls within a series. The series starts on the day of the appointment's `start` or the
// task's `startDate` and follows the record's repeat code, interval, week days, day of the
// month, week number, day of the week and month; the record's own count and end date play
// no part. Only calendar days count: times of day and the all-day flag change nothing.
//
// A repeat code outside the seven repeating ones makes a series of its start alone. A
// pattern that names no possible day (a weekly pattern without days, a month 13, the
// 30th of February, ...) raises common::ConversionError, as does a series that starts after
// the year 2582, the last year the recurrence engine follows; occurrences after it are not
// counted.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/DateTime.h"
#include "convert/Records.h"

// The zero-based position of the last occurrence on or before the day of `date`; -1 when
// the series has no occurrence up to that day.
int occurrenceIndex(const xAppointmentData& appointment, DateTime date);
int occurrenceIndex(const xTaskData& task, DateTime date);

// The day (at midnight) of the occurrence at the zero-based `index` of the appointment's
// series; none for a negative index or one past the last day the engine follows.
std::optional<DateTime> occurrenceDay(const xAppointmentData& appointment, int index);

// The same answers for many days or positions of one series at once, in the order asked,
// from a single walk of the series up to the latest of them: a series with n exceptions
// costs its occurrences up to the last exception, not n walks from its start. Nothing
// asked, nothing followed (a pattern that names no possible day raises only when asked).
std::vector<int> occurrenceIndices(const xAppointmentData& appointment,
                                   std::span<const DateTime> dates);
std::vector<std::optional<DateTime>> occurrenceDays(const xAppointmentData& appointment,
                                                    std::span<const std::int32_t> indices);

// How many occurrence days this thread has taken from the recurrence engine so far: the
// seam by which a test shows what a computation costs without timing it.
std::uint64_t occurrenceStepsTaken();

// The start on which an exception entry's occurrence was due: its original date when known,
// else its own start, which a deleted or merely changed occurrence keeps.
DateTime originalStartOf(const xAppointmentData& entry);
