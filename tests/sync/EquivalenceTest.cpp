#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sync/Equivalence.h"

namespace {

xTaskData plainTask() {
    xTaskData task;
    task.title = "Pay the rent";
    task.startDate = 45000.0;
    task.dueDate = 45002.0;
    task.completion = 0;
    task.priority = 2;
    setBuffer(task.notes, task.notesLength, "by transfer");
    return task;
}

struct TaskCase {
    const char* name;
    std::function<void(xTaskData& organizer, xTaskData& device)> change;
    bool equivalent;
};

TEST(SameTask, ComparesTheNamedMembersOnly) {
    const std::vector<TaskCase> cases = {
        {"identical", [](xTaskData&, xTaskData&) {}, true},
        {"title differs in case", [](xTaskData&, xTaskData& d) { d.title = "pay the rent"; },
         false},
        {"due one second later", [](xTaskData&, xTaskData& d) { d.dueDate += 1.0 / 86400; }, false},
        {"completion", [](xTaskData&, xTaskData& d) { d.completion = 100; }, false},
        {"priority", [](xTaskData&, xTaskData& d) { d.priority = 1; }, false},
        {"notes", [](xTaskData&, xTaskData& d) { setBuffer(d.notes, d.notesLength, "cash"); },
         false},
        {"absent notes equal empty notes",
         [](xTaskData& q, xTaskData& d) {
             setBuffer(q.notes, q.notesLength, "");
             d.notes.reset();
         },
         true},
        {"completed date and reminder time take no part",
         [](xTaskData&, xTaskData& d) {
             d.completedDate = 45001.0;
             d.reminderTime = 45001.5;
         },
         true},
        // Only the organizer's reader fills the lead, so a reminder days ahead never pairs.
        {"reminder lead when reminding",
         [](xTaskData& q, xTaskData& d) {
             q.remind = d.remind = true;
             q.remindLead = 1440;
         },
         false},
        {"reminder lead without reminder", [](xTaskData& q, xTaskData&) { q.remindLead = 1440; },
         true},
        // The handheld's reader never sets isRecurring, so a repeating organizer task never
        // pairs with a handheld one.
        {"repeating in the organizer only",
         [](xTaskData& q, xTaskData& d) {
             q.isRecurring = 1;
             setRepeatCode(q, "11");
             setRepeatCode(d, "11");
         },
         false},
        {"same pattern, both repeating",
         [](xTaskData& q, xTaskData& d) {
             for (xTaskData* t : {&q, &d}) {
                 t->isRecurring = 1;
                 setRepeatCode(*t, "2");
                 setWeekDays(*t, "0101010");
                 t->interval = 1;
             }
         },
         true},
        {"week days differ",
         [](xTaskData& q, xTaskData& d) {
             for (xTaskData* t : {&q, &d}) {
                 t->isRecurring = 1;
                 setRepeatCode(*t, "2");
             }
             setWeekDays(q, "0101010");
             setWeekDays(d, "0100010");
         },
         false},
    };
    for (const TaskCase& c : cases) {
        SCOPED_TRACE(c.name);
        xTaskData organizer = plainTask();
        xTaskData device = plainTask();
        organizer.recId = 7;
        device.oid = 9001;
        c.change(organizer, device);
        EXPECT_EQ(sameTask(organizer, device), c.equivalent);
        // Pairing copies the identifiers; a refusal changes nothing.
        EXPECT_EQ(organizer.oid, c.equivalent ? 9001 : 0);
        EXPECT_EQ(device.recId, c.equivalent ? 7 : 0);
    }
}

void addField(xAddrBookData& contact, const std::string& name, int type, const std::string& text,
              double date = 0) {
    auto field = std::make_unique<xAddrBookField>();
    field->fieldName = name;
    field->fieldType = type;
    if (type == 0) {
        field->memoValue = text;
    } else {
        field->stringValue = text;
    }
    field->dateValue = date;
    contact.fields.push_back(std::move(field));
}

struct ContactCase {
    const char* name;
    std::function<void(xAddrBookData& organizer, xAddrBookData& device)> change;
    bool equivalent;
};

TEST(SameContact, ComparesBirthdayNotesAndFields) {
    const std::vector<ContactCase> cases = {
        {"no fields at all", [](xAddrBookData&, xAddrBookData&) {}, true},
        {"display names take no part",
         [](xAddrBookData& q, xAddrBookData& d) {
             q.name = "Lee Ann";
             d.name = "Ann Lee";
         },
         true},
        {"birthday", [](xAddrBookData&, xAddrBookData& d) { d.birthday = 30000.0; }, false},
        {"same fields in another order",
         [](xAddrBookData& q, xAddrBookData& d) {
             addField(q, "AB_FIRSTNAME", 1, "Ann");
             addField(q, "AB_LASTNAME", 1, "Lee");
             addField(d, "AB_LASTNAME", 1, "Lee");
             addField(d, "AB_FIRSTNAME", 1, "Ann");
         },
         true},
        {"string value differs in case",
         [](xAddrBookData& q, xAddrBookData& d) {
             addField(q, "AB_FIRSTNAME", 1, "Ann");
             addField(d, "AB_FIRSTNAME", 1, "ann");
         },
         false},
        {"memo differs in trailing blanks only",
         [](xAddrBookData& q, xAddrBookData& d) {
             addField(q, "AB_HOMEADDR_STREET", 0, "1 Main St");
             addField(d, "AB_HOMEADDR_STREET", 0, " 1 Main St \t");
         },
         true},
        {"namesake of another type finds no partner",
         [](xAddrBookData& q, xAddrBookData& d) {
             addField(q, "AB_ANNIVESARY", 4, "", 40000.0);
             addField(d, "AB_ANNIVESARY", 1, "2009-07-06");
         },
         false},
        {"date values",
         [](xAddrBookData& q, xAddrBookData& d) {
             addField(q, "AB_ANNIVESARY", 4, "", 40000.0);
             addField(d, "AB_ANNIVESARY", 4, "", 40001.0);
         },
         false},
        {"different field counts",
         [](xAddrBookData& q, xAddrBookData& d) {
             addField(q, "AB_FIRSTNAME", 1, "Ann");
             addField(d, "AB_FIRSTNAME", 1, "Ann");
             addField(d, "AB_LASTNAME", 1, "Lee");
         },
         false},
        // The first namesake decides, even when a later one would hold the same value.
        {"first namesake decides",
         [](xAddrBookData& q, xAddrBookData& d) {
             addField(q, "AB_EMAIL", 2, "b@example.org");
             addField(q, "AB_WORKTEL", 2, "1");
             addField(d, "AB_EMAIL", 2, "a@example.org");
             addField(d, "AB_EMAIL", 2, "b@example.org");
         },
         false},
    };
    for (const ContactCase& c : cases) {
        SCOPED_TRACE(c.name);
        xAddrBookData organizer;
        xAddrBookData device;
        organizer.recId = 3;
        device.oid = 77;
        organizer.birthday = device.birthday = 29000.0;
        c.change(organizer, device);
        EXPECT_EQ(sameContact(organizer, device), c.equivalent);
        EXPECT_EQ(organizer.oid, c.equivalent ? 77 : 0);
        EXPECT_EQ(device.recId, c.equivalent ? 3 : 0);
    }
}

TEST(SameContactFields, CopiesNothingAndLooksOnlyAtTheOrganizersFields) {
    xAddrBookData organizer;
    xAddrBookData device;
    organizer.recId = 3;
    device.oid = 77;
    addField(organizer, "AB_FIRSTNAME", 1, "Ann");
    addField(device, "AB_FIRSTNAME", 1, "Ann");
    addField(device, "AB_LASTNAME", 1, "Lee");
    EXPECT_TRUE(sameContactFields(device, organizer));
    EXPECT_FALSE(sameContactFields(organizer, device));
    EXPECT_EQ(organizer.oid, 0);
    EXPECT_EQ(device.recId, 0);
}

}  // namespace
