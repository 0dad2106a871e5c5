/*
 * Holds the values of a repetition pattern and keeps them consistent as they are set by name. The
 * public setters pass a name and value to setNumber or setDate, which check the value, store it
 * and adjust the values it overrides; success also marks the pattern as changed, which is what
 * StoreFile looks at when saving. The exceptions sit in a vector sorted by original date.
 * findException and insertException depend on that order and keep it, and both add to a per-thread
 * step counter.
 */
#include "platform/device/pim/Recurrence.h"

#include <algorithm>
#include <cmath>

#include "common/ConversionError.h"
#include "platform/device/pim/PimItem.h"
#include "platform/device/pim/Properties.h"

namespace poom {

namespace {

// Date-times count in days, so minutes are divided by this; as a double it keeps the fraction, 90
// minutes being 0.0625 of a day.
constexpr double kMinutesPerDay = 24 * 60;

bool inRange(std::int32_t value, std::int32_t low, std::int32_t high) {
    return value >= low && value <= high;
}

}  // namespace

RecurrenceException::RecurrenceException(common::DateTime originalDate,
                                         std::unique_ptr<PimItem> occurrence)
    : originalDate_(originalDate), occurrence_(std::move(occurrence)) {}
// The moves and the destructor are defaulted here and not in the header, because the unique_ptr
// needs the complete PimItem to delete it, and the header only declares that class.
RecurrenceException::RecurrenceException(RecurrenceException&&) noexcept = default;
RecurrenceException& RecurrenceException::operator=(RecurrenceException&&) noexcept = default;
RecurrenceException::~RecurrenceException() = default;

// The setters test the times with isNoDate, so an unset date has to hold that marker and not the 0
// of the header's initialisers.
RecurrencePattern::RecurrencePattern(bool allowsExceptions)
    : allowsExceptions_(allowsExceptions),
      startDate_(noDate()),
      endDate_(noDate()),
      startTime_(noDate()),
      endTime_(noDate()) {}

std::int32_t RecurrencePattern::Number(std::string_view name) const {
    if (name == "RecurrenceType")
        return type_;
    if (name == "Occurrences")
        return occurrences_;
    if (name == "Duration")
        return duration_;
    if (name == "Interval")
        return interval_;
    if (name == "DayOfWeekMask")
        return dayOfWeekMask_;
    if (name == "DayOfMonth")
        return dayOfMonth_;
    if (name == "Instance")
        return instance_;
    if (name == "MonthOfYear")
        return monthOfYear_;
    return 0;
}

bool RecurrencePattern::Flag(std::string_view name) const {
    return name == "NoEndDate" && noEndDate_;
}

common::DateTime RecurrencePattern::Date(std::string_view name) const {
    if (name == "PatternStartDate")
        return startDate_;
    if (name == "PatternEndDate")
        return endDate_;
    if (name == "StartTime")
        return startTime_;
    if (name == "EndTime")
        return endTime_;
    return noDate();
}

// A success leaves changed_ set even when the value is the same as before; a refusal leaves the
// flag as it was, so a pattern with nothing but refused values is not saved.
common::HRESULT RecurrencePattern::SetNumber(std::string_view name, std::int32_t value) {
    common::HRESULT result = setNumber(name, value);
    changed_ = changed_ || common::SUCCEEDED(result);
    return result;
}

common::HRESULT RecurrencePattern::SetFlag(std::string_view name, bool value) {
    if (name != "NoEndDate") {
        return common::E_INVALIDARG;
    }
    noEndDate_ = value;
    // Setting the flag to false touches neither the count nor the end date; those come from their
    // own setters.
    if (value) {
        occurrences_ = 0;
        endDate_ = noDate();
    }
    changed_ = true;
    return common::S_OK;
}

common::HRESULT RecurrencePattern::SetDate(std::string_view name, common::DateTime value) {
    common::HRESULT result = setDate(name, value);
    changed_ = changed_ || common::SUCCEEDED(result);
    return result;
}

common::HRESULT RecurrencePattern::setNumber(std::string_view name, std::int32_t value) {
    if (name == "RecurrenceType") {
        if (!inRange(value, 0, 6) || value == 4) {
            return common::E_INVALIDARG;
        }
        type_ = value;
        // These four tests say which values the new type uses; the others drop to 0. Going from
        // type 3 to type 2, for instance, clears the mask and the instance and keeps the day of
        // the month.
        bool weekdays = value == 1 || value == 3 || value == 6;
        bool monthDay = value == 2 || value == 5;
        bool nth = value == 3 || value == 6;
        bool yearly = value == 5 || value == 6;
        dayOfWeekMask_ = weekdays ? dayOfWeekMask_ : 0;
        dayOfMonth_ = monthDay ? dayOfMonth_ : 0;
        instance_ = nth ? instance_ : 0;
        monthOfYear_ = yearly ? monthOfYear_ : 0;
    } else if (name == "Occurrences") {
        if (value < 1) {
            return common::E_INVALIDARG;
        }
        occurrences_ = value;
        noEndDate_ = false;
        endDate_ = noDate();
    } else if (name == "Duration") {
        if (value < 0) {
            return common::E_INVALIDARG;
        }
        duration_ = value;
        // With a start time, 90 minutes puts the end 0.0625 days after it. Without one the
        // duration is just remembered, and setting StartTime later works out the end from it.
        if (!isNoDate(startTime_)) {
            endTime_ = startTime_ + value / kMinutesPerDay;
        }
    } else if (name == "Interval") {
        if (value < 1) {
            return common::E_INVALIDARG;
        }
        interval_ = value;
    } else if (name == "DayOfWeekMask") {
        if (!inRange(value, 0, 127)) {
            return common::E_INVALIDARG;
        }
        dayOfWeekMask_ = value;
    } else if (name == "DayOfMonth") {
        if (!inRange(value, 1, 31)) {
            return common::E_INVALIDARG;
        }
        dayOfMonth_ = value;
    } else if (name == "Instance") {
        if (!inRange(value, 1, 5)) {
            return common::E_INVALIDARG;
        }
        instance_ = value;
    } else if (name == "MonthOfYear") {
        if (!inRange(value, 1, 12)) {
            return common::E_INVALIDARG;
        }
        monthOfYear_ = value;
    } else {
        return common::E_INVALIDARG;
    }
    return common::S_OK;
}

// The date is checked before the name, and any date of the year 4501 is reduced to the one value
// noDate() gives, so that unset dates compare equal however they were written.
common::HRESULT RecurrencePattern::setDate(std::string_view name, common::DateTime value) {
    if (!isStorableDate(value)) {
        return common::E_INVALIDARG;
    }
    bool none = isNoDate(value);
    if (none) {
        value = noDate();
    }
    if (name == "PatternStartDate") {
        startDate_ = value;
    } else if (name == "PatternEndDate") {
        // A real date ends the series, a "no date" makes it endless; either way the count no
        // longer applies.
        endDate_ = value;
        noEndDate_ = none;
        occurrences_ = 0;
    } else if (name == "StartTime") {
        startTime_ = value;
        // The duration stays and the end moves: with 60 minutes, a start moved from 9:00 to 10:00
        // gives an end of 11:00.
        endTime_ = none ? noDate() : value + duration_ / kMinutesPerDay;
    } else if (name == "EndTime") {
        endTime_ = value;
        // A start of 9:00 and an end of 10:30 differ by 0.0625 days, which gives 90. Rounding
        // takes up the small error of day fractions, and max turns a negative span into 0. If
        // either time is unset, the duration stays as it is.
        if (!none && !isNoDate(startTime_)) {
            duration_ = static_cast<std::int32_t>(
                std::max(0.0, std::round((value - startTime_) * kMinutesPerDay)));
        }
    } else {
        return common::E_INVALIDARG;
    }
    return common::S_OK;
}

RecurrenceException* RecurrencePattern::Exception(int index) {
    if (index < 1 || index > ExceptionCount()) {
        return nullptr;
    }
    return &exceptions_[static_cast<std::size_t>(index - 1)];
}

const RecurrenceException* RecurrencePattern::Exception(int index) const {
    // The cast only shares the bounds check with the other overload, which changes nothing; the
    // result is const again.
    return const_cast<RecurrencePattern*>(this)->Exception(index);
}

// The exceptions are kept in the order of their original dates, so both the day's exception
// and the place of a new one are found by halving, and a series given its exceptions in
// order (as the desktop sends them and the store loads them) finds each place at the end at
// once: the cost of a series grows with its exceptions, not with their square.
std::vector<RecurrenceException>::iterator RecurrencePattern::firstNotBefore(common::DateTime day) {
    // Whole days are compared, so an exception due at 9:00 is found by any time on that day.
    const common::DateTime wanted = common::dateOnly(day);
    auto dayOf = [](const RecurrenceException& exception) {
        ++exceptionStepCount();
        return common::dateOnly(exception.OriginalDate());
    };
    // A day after the last exception is answered with this single comparison, without the search
    // below.
    if (exceptions_.empty() || dayOf(exceptions_.back()) < wanted)
        return exceptions_.end();
    return std::partition_point(
        exceptions_.begin(), exceptions_.end(),
        [&](const RecurrenceException& exception) { return dayOf(exception) < wanted; });
}

RecurrenceException* RecurrencePattern::findException(common::DateTime day) {
    auto found = firstNotBefore(day);
    // The search gives the first exception on or after the day, which may belong to a later one,
    // so the day has to be compared again.
    if (found != exceptions_.end() &&
        common::dateOnly(found->OriginalDate()) == common::dateOnly(day)) {
        return &*found;
    }
    return nullptr;
}

RecurrenceException& RecurrencePattern::insertException(RecurrenceException exception) {
    // After every exception of an earlier or the same start, as a search from the front for
    // the first later one would place it.
    auto position = exceptions_.end();
    // Full date-times are compared here, not days. Unless the last exception starts later than the
    // new one, the new one goes to the end without a search.
    if (!exceptions_.empty() && exceptions_.back().OriginalDate() > exception.OriginalDate()) {
        position = std::upper_bound(exceptions_.begin(), exceptions_.end(), exception,
                                    [](const RecurrenceException& a, const RecurrenceException& b) {
                                        ++exceptionStepCount();
                                        return a.OriginalDate() < b.OriginalDate();
                                    });
    }
    // The reference points into the vector, so a later insertion or a clearing of the exceptions
    // can invalidate it.
    return *exceptions_.insert(position, std::move(exception));
}

// Returned by reference so that the searches can increment it; each thread has its own count,
// starting at 0.
std::uint64_t& exceptionStepCount() {
    thread_local std::uint64_t steps = 0;
    return steps;
}

std::uint64_t exceptionStepsTaken() {
    return exceptionStepCount();
}

}  // namespace poom
