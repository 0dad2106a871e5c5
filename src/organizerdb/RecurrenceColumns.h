#pragma once
// The repetition columns that calendar rows and task rows share (`repeat`, `repeat_count`,
// `per_type`, `count_val`, `per_date`, `week_days`, `day_m`, `dow`, `w_num`, `month_y`), and
// the yes/no text of the organizer's flag columns.

#include <string>

#include "convert/Records.h"
#include "platform/db/Query.h"

// "Y" or "N", as the organizer keeps its flags.
inline std::string yesNo(bool value) {
    return value ? "Y" : "N";
}

// Writes the record's pattern into the current row of `query`; a repeat code outside the
// organizer's table as "0". An empty series end leaves `per_date` as it was.
void writeRecurrenceColumns(const xRecurrentObject& record, db::Query& query);

// The columns of a new row that does not repeat.
void writeNoRecurrenceColumns(db::Query& query);
