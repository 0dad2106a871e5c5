#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "NoteRecords.h"
#include "sync/Equivalence.h"
#include "sync/EquivalencePass.h"

// The indexed pass against the search it replaces, on random lists full of near twins: the
// same keys with other members differing, case variants, empty values, dates a step apart.
// Each seed builds the same lists twice, runs one search on each copy in both directions,
// and compares the pairs chosen, the records left over, and every identifier the tests
// copied, exception entries included.

namespace {

constexpr DateTime kNow = 45001.0;
constexpr int kSeeds = 300;

// The search the pass replaces: every record of `among` tested in order.
template <typename Record, typename Test>
std::vector<Record*> testingEveryPair(const std::vector<Record*>& from,
                                      const std::vector<Record*>& among, Test equivalent) {
    std::vector<Record*> unmatched;
    for (Record* record : from) {
        bool found = false;
        for (auto other = among.begin(); !found && other != among.end(); ++other) {
            found = equivalent(record, *other);
        }
        if (!found) {
            unmatched.push_back(record);
        }
    }
    return unmatched;
}

class Pick {
public:
    explicit Pick(unsigned seed) : random_(seed) {}

    template <typename T>
    T from(std::initializer_list<T> values) {
        std::uniform_int_distribution<std::size_t> index(0, values.size() - 1);
        return *(values.begin() + index(random_));
    }
    int upTo(int most) { return std::uniform_int_distribution<int>(0, most)(random_); }
    bool coin() { return upTo(1) == 1; }

    void buffer(OwnedBuffer& buffer, std::int32_t& length) {
        const char* text = from<const char*>({nullptr, "", "by transfer", "By transfer"});
        if (text != nullptr) {
            setBuffer(buffer, length, text);
        }
    }

private:
    std::mt19937 random_;
};

template <typename Record>
struct World {
    RecordList<Record> organizer;
    RecordList<Record> device;
};

// Identifiers as both sides start them: some records already paired, most not.
template <typename Record>
void number(World<Record>& world, Pick& pick) {
    std::int32_t next = 1;
    for (auto& record : world.organizer) {
        record->recId = next++;
        record->oid = pick.upTo(3) == 0 ? 5000 + next : 0;
    }
    for (auto& item : world.device) {
        item->oid = 1000 + next++;
        item->recId = pick.upTo(3) == 0 ? 6000 + next : 0;
    }
}

// Half the records are made from one of a few seeds of their own, so that both sides hold
// exact twins as well as the near ones the value pools give.
template <typename Record, typename Make>
World<Record> makeWorld(unsigned seed, Make make) {
    Pick pick(seed);
    World<Record> world;
    for (RecordList<Record>* side : {&world.organizer, &world.device}) {
        const int count = pick.upTo(40);
        for (int k = 0; k < count; ++k) {
            if (pick.coin()) {
                Pick twin(seed * 16 + static_cast<unsigned>(pick.upTo(7)));
                side->push_back(make(twin));
            } else {
                side->push_back(make(pick));
            }
        }
    }
    number(world, pick);
    return world;
}

std::unique_ptr<xTaskData> randomTask(Pick& pick) {
    auto task = std::make_unique<xTaskData>();
    task->title = pick.from<const char*>({"Rent", "rent", "Rent ", "", "Call"});
    task->startDate = pick.from({45000.0, 45000.5, 0.0, -0.0});
    task->dueDate = pick.from({45002.0, 0.0});
    task->completion = pick.from({0, 50, 100});
    task->priority = pick.from({1, 2});
    task->remind = pick.coin();
    task->reminderTime = pick.from({45000.0, 45002.0});
    task->remindLead = pick.from({0, 1440});
    pick.buffer(task->notes, task->notesLength);
    setRepeatCode(*task, pick.from<const char*>({"0", "0", "2"}));
    setWeekDays(*task, "0101010");
    task->interval = pick.from({1, 2});
    return task;
}

std::unique_ptr<xAppointmentData> randomEntry(Pick& pick) {
    auto entry = std::make_unique<xAppointmentData>();
    entry->title = pick.from<const char*>({"a", "b"});
    entry->start = pick.from({45003.0, 45005.0}) + 10.0 / 24;
    entry->end = entry->start;
    entry->isDeletedOccurrence = pick.coin();
    entry->oid = 9000 + pick.upTo(50);
    entry->recId = 8000 + pick.upTo(50);
    return entry;
}

std::unique_ptr<xAppointmentData> randomAppointment(Pick& pick) {
    auto appointment = std::make_unique<xAppointmentData>();
    appointment->title = pick.from<const char*>({"Dentist", "dentist", ""});
    // A step of the test is 0.864 s: 0.2 s is the same start, 2 s is not.
    appointment->start =
        45000.0 + pick.from({0.0, 10.0 / 24, 10.0 / 24 + 0.2 / 86400, 10.0 / 24 + 2.0 / 86400});
    appointment->end = appointment->start + pick.from({1.0, 2.0}) / 24;
    appointment->allDay = pick.upTo(3) == 0;
    appointment->reminderSet = pick.coin();
    appointment->remindBefore = pick.from({15, 30});
    pick.buffer(appointment->notes, appointment->notesLength);
    setRepeatCode(*appointment, "0");
    if (pick.coin()) {
        appointment->isRecurring = pick.from({1, -1});
        setRepeatCode(*appointment, "2");
        setWeekDays(*appointment, "0101010");
        appointment->interval = 1;
        appointment->endType = '1';
        appointment->repeatCount = 10;
        const int entries = pick.upTo(2);
        appointment->hasExceptions = entries > 0;
        for (int k = 0; k < entries; ++k) {
            appointment->exceptions.push_back(randomEntry(pick));
        }
    }
    return appointment;
}

std::unique_ptr<xAddrBookData> randomContact(Pick& pick) {
    auto contact = std::make_unique<xAddrBookData>();
    contact->birthday = pick.from({0.0, 0.0, 45000.0});
    pick.buffer(contact->notes, contact->notesLength);
    const int fields = pick.upTo(3);
    for (int k = 0; k < fields; ++k) {
        auto field = std::make_unique<xAddrBookField>();
        // Two text fields, the anniversary and a name without an element.
        field->fieldName =
            pick.from<const char*>({"AB_FIRSTNAME", "AB_EMAIL", "AB_ANNIVESARY", "AB_FIRST"});
        // Memo, two texts, two dates, and a type without a value.
        field->fieldType = pick.from({0, 1, 2, 4, 5, 9});
        field->stringValue = pick.from<const char*>({"", "Ann", "ann", "Bob"});
        field->memoValue = pick.from<const char*>({"", " x", "x", "y "});
        field->dateValue = pick.from({0.0, 45000.2, 45000.7, 45001.0});
        contact->fields.push_back(std::move(field));
    }
    return contact;
}

std::unique_ptr<xNoteData> randomNote(Pick& pick) {
    const char* title =
        pick.from<const char*>({"Ideas", "ideas", "Ideas (2)", "IDEAS (2)", "Ideas (02)", "Id:eas",
                                "Ide?as (3)", "Ideas (2) (3)", ""});
    const char* body = pick.from<const char*>({nullptr, "Go", "go", " Go "});
    return std::make_unique<xNoteData>(
        makeNote(0, 0, title, body ? std::optional<std::string>(rtf(body)) : std::nullopt));
}

void collectIds(const xAppointmentData& appointment, std::vector<std::int32_t>& ids) {
    ids.push_back(appointment.oid);
    ids.push_back(appointment.recId);
    for (const auto& entry : appointment.exceptions) {
        collectIds(*entry, ids);
    }
}

template <typename Record>
void collectIds(const Record& record, std::vector<std::int32_t>& ids) {
    ids.push_back(record.oid);
    ids.push_back(record.recId);
}

// What a search did, told by positions in the lists so that two copies compare.
struct Outcome {
    std::vector<std::pair<std::size_t, std::size_t>> pairs;  // from, among
    std::vector<std::size_t> unmatched;
    std::vector<std::int32_t> ids;  // every record's and entry's, after the search
    std::size_t tests = 0;
};

template <typename Record>
std::vector<Record*> pointersOf(const RecordList<Record>& list) {
    std::vector<Record*> pointers;
    for (const auto& record : list) {
        pointers.push_back(record.get());
    }
    return pointers;
}

template <typename Record>
std::size_t positionOf(const std::vector<Record*>& list, const Record* record) {
    return static_cast<std::size_t>(std::find(list.begin(), list.end(), record) - list.begin());
}

// Runs one search on a world; `test` takes the organizer's record first.
template <typename Record, typename Test>
Outcome search(bool indexed, PassSide fromSide, World<Record>& world, Test test) {
    const std::vector<Record*> organizer = pointersOf(world.organizer);
    const std::vector<Record*> device = pointersOf(world.device);
    const std::vector<Record*>& from = fromSide == PassSide::Organizer ? organizer : device;
    const std::vector<Record*>& among = fromSide == PassSide::Organizer ? device : organizer;

    Outcome outcome;
    auto equivalent = [&](Record* record, Record* other) {
        ++outcome.tests;
        const bool same =
            fromSide == PassSide::Organizer ? test(*record, *other) : test(*other, *record);
        if (same) {
            outcome.pairs.emplace_back(positionOf(from, record), positionOf(among, other));
        }
        return same;
    };
    const std::vector<Record*> unmatched =
        indexed ? withoutEquivalent(from, among, fromSide, equivalent)
                : testingEveryPair(from, among, equivalent);
    for (const Record* record : unmatched) {
        outcome.unmatched.push_back(positionOf(from, record));
    }
    for (const Record* record : organizer) {
        collectIds(*record, outcome.ids);
    }
    for (const Record* record : device) {
        collectIds(*record, outcome.ids);
    }
    return outcome;
}

// Over many seeds and both directions; also checks that the lists paired at all, so that a
// generator that stopped making twins would not pass unnoticed.
template <typename Record, typename Make, typename Test>
void expectSameChoices(Make make, Test test) {
    std::size_t pairs = 0;
    std::size_t leftOver = 0;
    std::size_t testsEveryPair = 0;
    std::size_t testsIndexed = 0;
    for (unsigned seed = 1; seed <= kSeeds; ++seed) {
        for (PassSide side : {PassSide::Organizer, PassSide::Device}) {
            World<Record> everyPair = makeWorld<Record>(seed, make);
            World<Record> indexed = makeWorld<Record>(seed, make);
            const Outcome expected = search(false, side, everyPair, test);
            const Outcome actual = search(true, side, indexed, test);
            ASSERT_EQ(actual.pairs, expected.pairs)
                << "seed " << seed << (side == PassSide::Organizer ? ", outbound" : ", inbound");
            ASSERT_EQ(actual.unmatched, expected.unmatched) << "seed " << seed;
            ASSERT_EQ(actual.ids, expected.ids) << "seed " << seed;
            ASSERT_LE(actual.tests, expected.tests) << "seed " << seed;
            pairs += expected.pairs.size();
            leftOver += expected.unmatched.size();
            testsEveryPair += expected.tests;
            testsIndexed += actual.tests;
        }
    }
    // The keys split these lists although most records share them with another.
    EXPECT_LT(testsIndexed * 2, testsEveryPair);
    EXPECT_GT(pairs, static_cast<std::size_t>(kSeeds));
    EXPECT_GT(leftOver, static_cast<std::size_t>(kSeeds));
}

TEST(EquivalencePass, ChoosesWhatTestingEveryPairChooses) {
    {
        SCOPED_TRACE("tasks");
        expectSameChoices<xTaskData>(randomTask, [](xTaskData& record, xTaskData& item) {
            return sameTask(record, item, kNow);
        });
    }
    {
        SCOPED_TRACE("appointments");
        expectSameChoices<xAppointmentData>(randomAppointment,
                                            [](xAppointmentData& record, xAppointmentData& item) {
                                                return appointmentsEquivalent(record, item, kNow);
                                            });
    }
    {
        SCOPED_TRACE("contacts");
        expectSameChoices<xAddrBookData>(randomContact, sameContact);
    }
    {
        SCOPED_TRACE("notes");
        RichTextConverter converter;
        expectSameChoices<xNoteData>(randomNote, [&](xNoteData& record, xNoteData& item) {
            return NotesMatch(record, item, converter);
        });
    }
}

}  // namespace
