// The equivalence passes' cost per item as the lists grow: for every kind, both passes of a
// run both ways over an organizer and a handheld that hold the same items, a quarter of
// them edited on the handheld since. "tests/item" is the equivalence tests made per item
// of both lists; it should stay flat from 1,000 to 10,000 items, as the time per item should.
//
// The records look like real ones: most share something with many others (a subject, a
// company, an empty birthday, a start day) and differ in the rest.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "NoteRecords.h"
#include "sync/Equivalence.h"
#include "sync/EquivalencePass.h"

namespace {

constexpr DateTime kNow = 45001.0;

const char* const kSubjects[] = {"Team meeting", "Dentist", "Lunch", "Call back", "Review"};
const char* const kFirstNames[] = {"Ann", "Bob", "Carla", "David", "Eva", "Frank", "Greta"};

std::string numbered(const char* text, std::int64_t number) {
    return std::string(text) + " " + std::to_string(number);
}

// Item `i` of a side; `edited` gives the handheld's version, changed in a member that is no
// key, so that it has the record's keys and is not its equivalent.
std::unique_ptr<xTaskData> task(std::int64_t i, bool edited) {
    auto record = std::make_unique<xTaskData>();
    record->title = numbered(kSubjects[i % 5], i);
    record->startDate = 45000.0 + static_cast<double>(i % 30);
    record->dueDate = record->startDate + 7;
    record->priority = edited ? 1 : 2;
    setRepeatCode(*record, "0");
    return record;
}

std::unique_ptr<xAppointmentData> appointment(std::int64_t i, bool edited) {
    auto record = std::make_unique<xAppointmentData>();
    record->title = kSubjects[i % 5];
    record->start = 45000.0 + static_cast<double>(i / 8) + static_cast<double>(i % 8 + 8) / 24;
    record->end = record->start + 1.0 / 24;
    setBuffer(record->notes, record->notesLength, edited ? "moved" : "");
    setRepeatCode(*record, "0");
    return record;
}

std::unique_ptr<xAddrBookField> field(const char* name, std::int32_t type, std::string value) {
    auto made = std::make_unique<xAddrBookField>();
    made->fieldName = name;
    made->fieldType = type;
    made->stringValue = std::move(value);
    return made;
}

std::unique_ptr<xAddrBookData> contact(std::int64_t i, bool edited) {
    auto record = std::make_unique<xAddrBookData>();
    record->fields.push_back(field("AB_FIRST", 1, kFirstNames[i % 7]));
    record->fields.push_back(field("AB_COMPANY", 1, "Brackenfold"));
    record->fields.push_back(field("AB_LAST", 1, numbered("Miller", i / 3)));
    record->fields.push_back(field("AB_EMAIL", 2, "person" + std::to_string(i) + "@example.org"));
    if (edited) {
        record->fields.push_back(field("AB_MOBILE", 1, "+44 20 7946 0000"));
    }
    return record;
}

std::unique_ptr<xNoteData> note(std::int64_t i, bool edited) {
    return std::make_unique<xNoteData>(
        makeNote(0, 0, numbered("Note", i), rtf(edited ? "Changed" : "Shopping list")));
}

template <typename Record, typename Make, typename Test>
void passes(benchmark::State& state, Make make, Test test) {
    const std::int64_t count = state.range(0);
    RecordList<Record> organizerList;
    RecordList<Record> deviceList;
    std::vector<Record*> organizer;
    std::vector<Record*> device;
    for (std::int64_t i = 0; i < count; ++i) {
        organizerList.push_back(make(i, false));
        // The handheld lists its items in another order than the organizer.
        deviceList.push_back(make((i * 7919) % count, i % 4 == 0));
        organizerList.back()->recId = static_cast<std::int32_t>(i + 1);
        deviceList.back()->oid = static_cast<std::int32_t>(100000 + i);
        organizer.push_back(organizerList.back().get());
        device.push_back(deviceList.back().get());
    }

    std::int64_t tests = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(withoutEquivalent(device, organizer, PassSide::Device,
                                                   [&](Record* item, Record* record) {
                                                       ++tests;
                                                       return test(*record, *item);
                                                   }));
        benchmark::DoNotOptimize(withoutEquivalent(organizer, device, PassSide::Organizer,
                                                   [&](Record* record, Record* item) {
                                                       ++tests;
                                                       return test(*record, *item);
                                                   }));
    }
    state.SetItemsProcessed(state.iterations() * 2 * count);
    state.counters["tests/item"] =
        static_cast<double>(tests) / static_cast<double>(state.iterations() * 2 * count);
}

void Tasks(benchmark::State& state) {
    passes<xTaskData>(state, task, [](xTaskData& record, xTaskData& item) {
        return sameTask(record, item, kNow);
    });
}

void Appointments(benchmark::State& state) {
    passes<xAppointmentData>(state, appointment,
                             [](xAppointmentData& record, xAppointmentData& item) {
                                 return appointmentsEquivalent(record, item, kNow);
                             });
}

void Contacts(benchmark::State& state) {
    passes<xAddrBookData>(state, contact, sameContact);
}

void Notes(benchmark::State& state) {
    RichTextConverter converter;
    passes<xNoteData>(state, note, [&](xNoteData& record, xNoteData& item) {
        return NotesMatch(record, item, converter);
    });
}

BENCHMARK(Tasks)->Arg(1000)->Arg(10000);
BENCHMARK(Appointments)->Arg(1000)->Arg(10000);
BENCHMARK(Contacts)->Arg(1000)->Arg(10000);
BENCHMARK(Notes)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
