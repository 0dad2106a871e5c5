/*
 * Reads and writes the fixed-size and optional members of the records. The readers return views
 * into the record itself, so a view holds only while the record lives and that member stays
 * unchanged.
 */
#include "convert/Records.h"

#include <algorithm>
#include <cmath>
#include <limits>

// The exception list holds the derived class, so the members that destroy or move it are
// defined where xAppointmentData is complete.
xRecurrentObject::xRecurrentObject() = default;
xRecurrentObject::~xRecurrentObject() = default;
xRecurrentObject::xRecurrentObject(xRecurrentObject&&) noexcept = default;
xRecurrentObject& xRecurrentObject::operator=(xRecurrentObject&&) noexcept = default;

std::string_view bufferText(const OwnedBuffer& buffer) {
    if (!buffer) {
        return {};
    }
    std::string_view text = *buffer;
    // Without a zero byte, find gives npos and substr keeps the whole text.
    return text.substr(0, text.find('\0'));
}

std::string_view repeatCodeOf(const xRecurrentObject& record) {
    const auto& code = record.repeatCode;
    return {code.data(),
            static_cast<std::size_t>(std::find(code.begin(), code.end(), '\0') - code.begin())};
}

void setRepeatCode(xRecurrentObject& record, std::string_view code) {
    // Clearing first keeps an old tail out: "2" written over "31" would otherwise read back as
    // "21".
    record.repeatCode.fill('\0');
    std::copy_n(code.begin(), std::min(code.size(), record.repeatCode.size() - 1),
                record.repeatCode.begin());
}

std::string_view weekDaysOf(const xRecurrentObject& record) {
    return {record.weekDays.data(), record.weekDays.size()};
}

void setWeekDays(xRecurrentObject& record, std::string_view days) {
    // Days missing from a short text stay zero bytes, which weekDaysMask counts as not set.
    record.weekDays.fill('\0');
    std::copy_n(days.begin(), std::min(days.size(), record.weekDays.size()),
                record.weekDays.begin());
}

void setBuffer(OwnedBuffer& buffer, std::int32_t& length, std::string_view bytes) {
    // emplace destroys the old text before copying, so `bytes` must not point into this same
    // buffer.
    buffer.emplace(bytes);
    length = static_cast<std::int32_t>(bytes.size());
}

bool isComplete(const xTaskData& task) {
    return task.completion >= kTaskFullyComplete;
}

std::int32_t taskRemindLead(DateTime due, DateTime reminder) {
    constexpr std::int64_t kMinutesPerDay = 1440;
    // Times are cut off before subtracting: due 10.25 and reminder 9.75 give one day, 1440, not
    // 720.
    const std::int64_t days = static_cast<std::int64_t>(std::trunc(due)) -
                              static_cast<std::int64_t>(std::trunc(reminder));
    // Dates from a file can be centuries apart; the lead must still fit.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        days * kMinutesPerDay, std::numeric_limits<std::int32_t>::min(),
        std::numeric_limits<std::int32_t>::max()));
}
