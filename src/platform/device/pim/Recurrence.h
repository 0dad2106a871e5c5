#pragma once
// The repetition pattern of a task or an appointment, and the exceptions of an
// appointment's series (occurrences deleted from it or changed in it).
//
// A pattern's values are applied in the order they are set, each overriding what an
// earlier one implied:
//   RecurrenceType      resets the values that type does not use (DayOfWeekMask for 1, 3
//                       and 6; DayOfMonth for 2 and 5; Instance for 3 and 6; MonthOfYear
//                       for 5 and 6 are kept, the others become 0);
//   NoEndDate true      clears Occurrences and PatternEndDate;
//   Occurrences n       makes the series end after n: NoEndDate false, PatternEndDate
//                       cleared (the count, not a date, ends the series);
//   PatternEndDate d    makes the series end on d: NoEndDate false, Occurrences 0; the
//                       year 4501 instead means no end, as NoEndDate true;
//   StartTime t         moves the occurrence, keeping its Duration (EndTime follows);
//   EndTime t           sets the Duration to the time from StartTime (never negative);
//   Duration m          moves EndTime to StartTime plus m minutes.
// Values out of range (type 4 or 7, a mask above 127, day 32, week 6, month 13, an
// interval or count below 1, a negative duration) are refused with E_INVALIDARG and
// change nothing.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "common/DateTime.h"
#include "common/Status.h"

namespace poom {

class PimItem;
class StoreFile;

// One occurrence that differs from its series. A deleted occurrence has no appointment; a
// changed one holds its own appointment values, saved with the series.
class RecurrenceException {
public:
    RecurrenceException(common::DateTime originalDate, std::unique_ptr<PimItem> occurrence);
    RecurrenceException(RecurrenceException&&) noexcept;
    RecurrenceException& operator=(RecurrenceException&&) noexcept;
    ~RecurrenceException();

    // The start on which the occurrence was originally due.
    common::DateTime OriginalDate() const { return originalDate_; }
    bool Deleted() const { return occurrence_ == nullptr; }
    // The changed occurrence; none when the occurrence is deleted.
    PimItem* AppointmentItem() { return occurrence_.get(); }
    const PimItem* AppointmentItem() const { return occurrence_.get(); }

    // Deleting drops the changed values; undeleting is not offered, since the values of a
    // restored occurrence would have to come from the series again (add it anew instead).
    void Delete() { occurrence_.reset(); }

private:
    common::DateTime originalDate_;
    std::unique_ptr<PimItem> occurrence_;
};

class RecurrencePattern {
public:
    // Getters of a name that is not a pattern value read 0, false or no date.
    std::int32_t Number(std::string_view name) const;
    bool Flag(std::string_view name) const;
    common::DateTime Date(std::string_view name) const;

    // E_INVALIDARG for a name of another type or a refused value.
    common::HRESULT SetNumber(std::string_view name, std::int32_t value);
    common::HRESULT SetFlag(std::string_view name, bool value);
    common::HRESULT SetDate(std::string_view name, common::DateTime value);

    // Whether the pattern yields an exception collection: only an appointment's does.
    bool HasExceptions() const { return allowsExceptions_; }
    int ExceptionCount() const { return static_cast<int>(exceptions_.size()); }
    // 1-based, in the order of their original dates; none outside 1..count.
    RecurrenceException* Exception(int index);
    const RecurrenceException* Exception(int index) const;
    // Restores every occurrence the exceptions deleted or changed, as the store's calendar
    // does when a series' exceptions are discarded; saved with the item. New exceptions are
    // added through the item (PimItem::AddRecurrenceException).
    void ClearExceptions() { exceptions_.clear(); }

private:
    friend class PimItem;
    friend class StoreFile;

    explicit RecurrencePattern(bool allowsExceptions);
    common::HRESULT setNumber(std::string_view name, std::int32_t value);
    common::HRESULT setDate(std::string_view name, common::DateTime value);
    std::vector<RecurrenceException>::iterator firstNotBefore(common::DateTime day);
    RecurrenceException* findException(common::DateTime day);
    RecurrenceException& insertException(RecurrenceException exception);

    bool allowsExceptions_;
    bool changed_ = false;  // a value was set: the item now repeats
    std::int32_t type_ = 0;
    common::DateTime startDate_ = 0;
    common::DateTime endDate_ = 0;
    bool noEndDate_ = true;
    std::int32_t occurrences_ = 0;
    common::DateTime startTime_ = 0;
    common::DateTime endTime_ = 0;
    std::int32_t duration_ = 0;
    std::int32_t interval_ = 1;
    std::int32_t dayOfWeekMask_ = 0;
    std::int32_t dayOfMonth_ = 0;
    std::int32_t instance_ = 0;
    std::int32_t monthOfYear_ = 0;
    std::vector<RecurrenceException> exceptions_;
};

// How many exceptions this thread has looked at while finding or placing one so far: the
// seam by which a test shows what a series' exceptions cost without timing them.
std::uint64_t exceptionStepsTaken();
std::uint64_t& exceptionStepCount();

}  // namespace poom
