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

#include "common/DateTime.h"
#include "convert/Records.h"

// The zero-based position of the last occurrence on or before the day of `date`; -1 when
// the series has no occurrence up to that day.
int occurrenceIndex(const xAppointmentData& appointment, DateTime date);
int occurrenceIndex(const xTaskData& task, DateTime date);
