#pragma once
// A series read back before it is sent: the record's document built as the sender builds it,
// applied to a fresh item with the handheld's own reader (the device library's item code,
// no store and no socket), rendered as the handheld's read renders it, and read with the
// desktop's reader. What comes back is compared with the record as the two sides hold a
// series: the pattern as its repeat code uses it (an "every weekday" series is a weekly one
// on Monday to Friday, an interval below one is one), the end rule, the start and end, and
// the exceptions by their original day, deleted or changed, a changed one by its start and
// end. A series that would not come back as it went would be sent again on every run, or
// end the run that reads it, so it is left out of the run on its own.
//
// The answer is none when the series comes back as it went, or when the record does not
// repeat (it is not read back at all); otherwise a short lower-case reason for a log line
// ("read back differs: the exceptions (3 sent, 2 read back)"). A reader that raises is
// such a reason too. The record is not changed; the manager's document is replaced.
//
// Cost: the record's document is built, parsed and rendered twice, and the exceptions are
// placed by their days, all in proportion to what the series holds.

#include <optional>
#include <string>

#include "cebridge/xml/XMLMgr.h"
#include "convert/Records.h"

std::optional<std::string> seriesReadBackProblem(CXMLMgr& xml, const xAppointmentData& appointment);
std::optional<std::string> seriesReadBackProblem(CXMLMgr& xml, const xTaskData& task);

// The step in the middle: the read document (the root element's markup) that the handheld
// gives of a new item it made from the sent `document`, as its write and read exports would;
// none when the document does not parse. The item's OID is 0, as it has not been stored.
std::optional<std::u16string> handheldAppointmentReadBack(CXMLMgr& xml,
                                                          const std::u16string& document);
std::optional<std::u16string> handheldTaskReadBack(CXMLMgr& xml, const std::u16string& document);
