/*
 * Holds an item's properties in a map from name to typed value, and checks what setters are given
 * against the catalogue before it goes in. Getters treat a missing entry, or one of another type,
 * as unset and so need no catalogue. Flags are stored as numbers. A changed occurrence is itself
 * an item, owned by an exception in its series' pattern and marked so that it cannot be saved,
 * deleted or given a pattern on its own. Save and Delete pass the whole item to the store it
 * shares.
 */
#include "platform/device/pim/PimItem.h"

#include <cmath>
#include <ctime>

#include "common/ConversionError.h"
#include "platform/device/pim/StoreFile.h"

namespace poom {

namespace {

common::DateTime today() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0: for 5 March 2004 they are 104 and 2, giving
    // 2004, 3, 5.
    return common::encodeDateTime({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday});
}

// The time of day of a date-time, as a fraction of a day.
double timeOfDay(common::DateTime value) {
    return std::fabs(value - common::dateOnly(value));
}

}  // namespace

PimItem::PimItem(ItemKind kind, std::shared_ptr<StoreFile> store, bool occurrence)
    : kind_(kind), store_(std::move(store)), occurrence_(occurrence) {}
PimItem::PimItem(PimItem&&) noexcept = default;
PimItem& PimItem::operator=(PimItem&&) noexcept = default;
PimItem::~PimItem() = default;

const PimItem::Value* PimItem::find(std::string_view name) const {
    // The map's transparent comparison finds a string_view without building a string.
    auto found = values_.find(name);
    return found == values_.end() ? nullptr : &found->second;
}

std::string PimItem::Text(std::string_view name) const {
    const auto* value = find(name);
    const auto* text = value ? std::get_if<std::string>(value) : nullptr;
    return text ? *text : std::string();
}

std::int32_t PimItem::Number(std::string_view name) const {
    const auto* value = find(name);
    if (const auto* number = value ? std::get_if<std::int32_t>(value) : nullptr) {
        return *number;
    }
    // A task is of normal importance until told otherwise.
    return kind_ == ItemKind::Task && name == "Importance" ? 1 : 0;
}

bool PimItem::Flag(std::string_view name) const {
    // Computed from the pattern, not stored: fetching a pattern without setting anything in it
    // does not make the item repeat.
    if (name == "IsRecurring") {
        return kind_ != ItemKind::Contact && pattern_ && pattern_->changed_;
    }
    const auto* value = find(name);
    const auto* number = value ? std::get_if<std::int32_t>(value) : nullptr;
    return number && *number != 0;
}

common::DateTime PimItem::Date(std::string_view name) const {
    const auto* value = find(name);
    const auto* date = value ? std::get_if<common::DateTime>(value) : nullptr;
    return date ? *date : noDate();
}

common::HRESULT PimItem::set(std::string_view name, PropertyType type, Value value) {
    // Unknown name, read-only property and wrong type are all refused before the map is touched,
    // so a failed setter leaves the old value.
    std::optional<PropertyInfo> info = findProperty(kind_, name);
    if (!info || info->readOnly || info->type != type) {
        return common::E_INVALIDARG;
    }
    values_.insert_or_assign(std::string(name), std::move(value));
    return common::S_OK;
}

common::HRESULT PimItem::SetText(std::string_view name, std::string_view value) {
    return set(name, PropertyType::Text, std::string(value));
}

common::HRESULT PimItem::SetNumber(std::string_view name, std::int32_t value) {
    bool refused = (name == "Importance" && (value < 0 || value > 2)) ||
                   (name == "ReminderMinutesBeforeStart" && value < 0);
    return refused ? common::E_INVALIDARG : set(name, PropertyType::Number, value);
}

common::HRESULT PimItem::SetFlag(std::string_view name, bool value) {
    // True is stored as -1, and Number reads it back as such; Flag accepts any nonzero value.
    common::HRESULT result = set(name, PropertyType::Flag, std::int32_t{value ? -1 : 0});
    if (common::SUCCEEDED(result) && kind_ == ItemKind::Task && name == "Complete") {
        // DateCompleted goes straight into the map, past the catalogue check. A date already there
        // is kept, so completing a task twice does not move it to the later day.
        if (!value) {
            values_.erase("DateCompleted");
        } else if (isNoDate(Date("DateCompleted"))) {
            values_.insert_or_assign("DateCompleted", today());
        }
    }
    return result;
}

common::HRESULT PimItem::SetDate(std::string_view name, common::DateTime value) {
    if (!isStorableDate(value)) {
        return common::E_INVALIDARG;
    }
    common::HRESULT result = set(name, PropertyType::Date, value);
    // Erased only after set has accepted the name, so clearing an unknown or read-only property is
    // still refused. The entry surely exists here, as set has just written it.
    if (common::SUCCEEDED(result) && isNoDate(value)) {
        values_.erase(values_.find(name));
    }
    return result;
}

RecurrencePattern* PimItem::GetRecurrencePattern() {
    if (kind_ == ItemKind::Contact || occurrence_) {
        return nullptr;
    }
    if (!pattern_) {
        // A new series starts where the item does and lasts as long as it.
        pattern_ = RecurrencePattern(kind_ == ItemKind::Appointment);
        common::DateTime start = Date(kind_ == ItemKind::Task ? "StartDate" : "Start");
        // A task without a start date takes its due date instead; with neither, the pattern keeps
        // its initial values.
        if (kind_ == ItemKind::Task && isNoDate(start)) {
            start = Date("DueDate");
        }
        common::DateTime end = kind_ == ItemKind::Appointment ? Date("End") : noDate();
        if (!isNoDate(start)) {
            pattern_->startDate_ = common::dateOnly(start);
            pattern_->startTime_ = start;
            pattern_->endTime_ = start;
            // A missing or earlier end is ignored, leaving an end time equal to the start.
            if (!isNoDate(end) && end >= start) {
                pattern_->endTime_ = end;
                pattern_->duration_ =
                    static_cast<std::int32_t>(std::round((end - start) * 24 * 60));
            }
        }
    }
    // Points into the item, so it is no longer valid after ClearRecurrencePattern or once the item
    // is gone.
    return &*pattern_;
}

void PimItem::ClearRecurrencePattern() {
    pattern_.reset();
}

RecurrenceException* PimItem::AddRecurrenceException(common::DateTime day) {
    // The IsRecurring test also guarantees that `pattern_` is set, which the code below relies on.
    if (kind_ != ItemKind::Appointment || occurrence_ || !Flag("IsRecurring") ||
        !isStorableDate(day) || isNoDate(day)) {
        return nullptr;
    }
    if (RecurrenceException* existing = pattern_->findException(day)) {
        return existing;
    }
    common::DateTime seriesStart = pattern_->startTime_;
    if (isNoDate(seriesStart)) {
        seriesStart = Date("Start");
    }
    // Any time in `day` is dropped and the series' time of day put in its place: a series at 9:00
    // adds 0.375.
    common::DateTime originalStart = common::dateOnly(day);
    if (!isNoDate(seriesStart)) {
        originalStart += timeOfDay(seriesStart);
    }
    // The constructor is private, which rules out std::make_unique.
    auto occurrence = std::unique_ptr<PimItem>(new PimItem(ItemKind::Appointment, store_, true));
    occurrence->oid_ = oid_;
    occurrence->values_ = values_;
    occurrence->values_.insert_or_assign("Start", originalStart);
    // The floating-point divisor matters: 90 minutes give 0.0625 days, where integer division
    // would give 0.
    occurrence->values_.insert_or_assign("End", originalStart + pattern_->duration_ / (24.0 * 60));
    return &pattern_->insertException(RecurrenceException(originalStart, std::move(occurrence)));
}

common::HRESULT PimItem::Save() {
    if (!store_ || occurrence_ || deleted_) {
        return common::E_FAIL;
    }
    return store_->save(*this);
}

common::HRESULT PimItem::Delete() {
    if (!store_ || occurrence_ || deleted_ || oid_ == 0) {
        return common::E_FAIL;
    }
    common::HRESULT result = store_->remove(*this);
    // A failed removal leaves the item usable, so Delete can be tried again.
    deleted_ = common::SUCCEEDED(result);
    return result;
}

}  // namespace poom
