#pragma once
// The element names of the exchange documents, the one vocabulary that the desktop and
// the handheld share. Names are case-sensitive. Each is a zero-terminated UTF-16 array,
// usable both where the document manager wants a C string and as a string view.

#include <array>
#include <string_view>

namespace xmlname {

// Root elements.
inline constexpr char16_t root[] = u"root";
inline constexpr char16_t contact[] = u"contact";
inline constexpr char16_t task[] = u"task";
inline constexpr char16_t appointment[] = u"appointment";
inline constexpr char16_t note[] = u"note";

// The parts of a date element, in the order in which they are written.
inline constexpr char16_t year[] = u"year";
inline constexpr char16_t month[] = u"month";
inline constexpr char16_t day[] = u"day";
inline constexpr char16_t hour[] = u"hour";
inline constexpr char16_t minute[] = u"minute";
inline constexpr char16_t second[] = u"second";

// Shared by several documents.
inline constexpr char16_t Oid[] = u"Oid";
inline constexpr char16_t Subject[] = u"Subject";
inline constexpr char16_t Notes[] = u"Notes";
inline constexpr char16_t Recurring[] = u"Recurring";
inline constexpr char16_t IsRecurring[] = u"IsRecurring";
inline constexpr char16_t Recurrence[] = u"Recurrence";
// In a write over an existing item: the hash of the item as the desktop read it
// (cebridge/xml/ItemHash.h), sixteen hexadecimal digits. A library that knows it refuses
// the write when the item has changed since; one that does not reads past it.
inline constexpr char16_t ReadHash[] = u"ReadHash";

// Task.
inline constexpr char16_t StartDate[] = u"StartDate";
inline constexpr char16_t DueDate[] = u"DueDate";
inline constexpr char16_t DateCompleted[] = u"DateCompleted";
inline constexpr char16_t Importance[] = u"Importance";
inline constexpr char16_t Complete[] = u"Complete";
inline constexpr char16_t Remind[] = u"Remind";
inline constexpr char16_t ReminderTime[] = u"ReminderTime";

// Appointment.
inline constexpr char16_t Start[] = u"Start";
inline constexpr char16_t End[] = u"End";
inline constexpr char16_t AllDayEvent[] = u"AllDayEvent";
inline constexpr char16_t ReminderSet[] = u"ReminderSet";
inline constexpr char16_t ReminderMinutesBeforeStart[] = u"ReminderMinutesBeforeStart";

// Recurrence block ("StartDate" is shared with the task).
inline constexpr char16_t RecurrenceType[] = u"RecurrenceType";
inline constexpr char16_t EndDate[] = u"EndDate";
inline constexpr char16_t NoEndDate[] = u"NoEndDate";
inline constexpr char16_t Occurrences[] = u"Occurrences";
inline constexpr char16_t StartTime[] = u"StartTime";
inline constexpr char16_t EndTime[] = u"EndTime";
inline constexpr char16_t Duration[] = u"Duration";
inline constexpr char16_t Interval[] = u"Interval";
inline constexpr char16_t DayOfWeekMask[] = u"DayOfWeekMask";
inline constexpr char16_t DayOfMonth[] = u"DayOfMonth";
inline constexpr char16_t Instance[] = u"Instance";
inline constexpr char16_t MonthOfYear[] = u"MonthOfYear";
inline constexpr char16_t PatternStartDate[] = u"PatternStartDate";
inline constexpr char16_t PatternEndDate[] = u"PatternEndDate";
inline constexpr char16_t Exceptions[] = u"Exceptions";
inline constexpr char16_t Exception[] = u"Exception";
inline constexpr char16_t Deleted[] = u"Deleted";
inline constexpr char16_t OriginalDate[] = u"OriginalDate";

// Note.
inline constexpr char16_t NoteContent[] = u"NoteContent";

// Contact: the two dates, the ink form of the notes that the desktop ignores, and the 43
// text elements in the order in which the handheld writes them ("Notes" last).
inline constexpr char16_t Anniversary[] = u"Anniversary";
inline constexpr char16_t Birthday[] = u"Birthday";
inline constexpr char16_t NotesInk[] = u"NotesInk";

inline constexpr std::array<std::u16string_view, 43> contactTexts{
    u"BusinessFaxNumber",
    u"CompanyName",
    u"Department",
    u"Email1Address",
    u"MobileTelephoneNumber",
    u"OfficeLocation",
    u"PagerNumber",
    u"BusinessTelephoneNumber",
    u"JobTitle",
    u"HomeTelephoneNumber",
    u"Email2Address",
    u"Spouse",
    u"Email3Address",
    u"Home2TelephoneNumber",
    u"HomeFaxNumber",
    u"CarTelephoneNumber",
    u"AssistantName",
    u"AssistantTelephoneNumber",
    u"Children",
    u"WebPage",
    u"Business2TelephoneNumber",
    u"RadioTelephoneNumber",
    u"Title",
    u"FirstName",
    u"MiddleName",
    u"LastName",
    u"Suffix",
    u"HomeAddressStreet",
    u"HomeAddressCity",
    u"HomeAddressState",
    u"HomeAddressPostalCode",
    u"HomeAddressCountry",
    u"OtherAddressStreet",
    u"OtherAddressCity",
    u"OtherAddressState",
    u"OtherAddressPostalCode",
    u"OtherAddressCountry",
    u"BusinessAddressStreet",
    u"BusinessAddressCity",
    u"BusinessAddressState",
    u"BusinessAddressPostalCode",
    u"BusinessAddressCountry",
    u"Notes",
};

}  // namespace xmlname
