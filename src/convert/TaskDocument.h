#pragma once
// Tasks in exchange documents: the "task" element written from and read into a task
// record, with the priority, completion and reminder scales that change on the way.

#include "cebridge/xml/XMLMgr.h"
#include "convert/Records.h"

// Appends the task's children to `element`, the record element. A task without a due date
// is sent without one ("no date"), as the handheld can hold it; a task less than fully
// complete is sent as not complete. A repeating task may get its occurrence count (see
// writeRecurrence).
void writeTaskDocument(CXMLMgr& xml, xTaskData& task, XMLNode element);

// Fills `task` from the children of `element`; other names are ignored. A set reminder with
// a time gets the lead the organizer's reader would give it (taskRemindLead). A number or a
// date that does not parse raises common::ConversionError.
void readTaskDocument(CXMLMgr& xml, XMLNode element, xTaskData& task);
