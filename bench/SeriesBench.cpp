// What a re-sync of one series costs as its exceptions grow: the organizer's series read
// from its file (the master row, its exception rows and each one's original day from its
// position) and the handheld's copy read from the document the handheld answers; the check
// each run makes that both copies can travel; the two paired and compared; and the
// handheld's side of sending it (applying the sent document to an item, placing each
// exception by its day, and rendering the item's read document). Each should cost about the
// same per exception at 1,000 exceptions as at 10,000.
//
// The series is weekly on Monday, Wednesday and Friday from 3 January 2000; every other of its
// first 2n occurrences is an exception, deleted or changed in turn.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "OrganizerFile.h"
#include "TempFolder.h"
#include "cebridge/xml/XMLMgr.h"
#include "common/DateTime.h"
#include "common/ExchangeNames.h"
#include "convert/AppointmentDocument.h"
#include "convert/Occurrences.h"
#include "convert/Travel.h"
#include "devicelink/SeriesReadBack.h"
#include "organizerdb/CalendarStore.h"
#include "organizerdb/OrganizerDatabase.h"
#include "organizerdb/PasswordPrompt.h"
#include "organizerdb/ReminderDefaults.h"
#include "organizerdb/RichTextConverter.h"
#include "platform/win/Reporting.h"
#include "sync/Equivalence.h"

namespace {

class NoPassword final : public PasswordPrompt {
public:
    std::string AskPassword(bool) override { return {}; }
};

const common::DateTime kStart = common::encodeDateTime({2000, 1, 3, 18, 0});
const common::DateTime kNow = common::encodeDateTime({1999, 1, 1});

xAppointmentData seriesWith(std::int64_t exceptions) {
    xAppointmentData series;
    series.title = "Choir";
    series.start = series.startTime = series.patternStart = kStart;
    series.end = series.endTime = kStart + 1.0 / 24;
    series.isRecurring = 1;
    setRepeatCode(series, "2");
    setWeekDays(series, "0101010");
    series.interval = 1;
    series.endType = '0';
    series.hasExceptions = true;
    std::vector<std::int32_t> positions;
    for (std::int64_t i = 0; i < exceptions; ++i)
        positions.push_back(static_cast<std::int32_t>(2 * i + 1));
    const std::vector<std::optional<common::DateTime>> days = occurrenceDays(series, positions);
    for (std::int64_t i = 0; i < exceptions; ++i) {
        auto entry = std::make_unique<xAppointmentData>();
        const bool deleted = i % 2 == 0;
        const common::DateTime original = *days[static_cast<std::size_t>(i)] + 0.75;
        entry->title = deleted ? series.title : "Choir (moved)";
        entry->isDeletedOccurrence = deleted;
        entry->originalDate = original;
        entry->start = deleted ? original : original + 1.0 / 24;
        entry->end = entry->start + 1.0 / 24;
        series.exceptions.push_back(std::move(entry));
    }
    return series;
}

std::u16string documentOf(CXMLMgr& xml, xAppointmentData& series) {
    xml.CreateDocument();
    xml.AddVersionInstruction();
    xml.CreateRoot(xmlname::appointment, nullptr);
    writeAppointmentDocument(xml, series, xml.GetRoot());
    return xml.GetXml(xml.GetRoot());
}

// An organizer file holding the series, written as a run writes it.
class OrganizerWithSeries {
public:
    explicit OrganizerWithSeries(xAppointmentData& series) {
        const auto path = folder_ / "quillery.qdb";
        createOrganizerFile(path);
        database_ = std::make_unique<OrganizerDatabase>(path, "", prompt_, reporting_);
        if (!database_->OpenDatabase())
            throw std::runtime_error("the organizer file does not open");
        store_ = std::make_unique<CalendarStore>(*database_, converter_, ReminderDefaults{},
                                                 [] { return kNow; });
        db::Query& query = database_->q_apps;
        query.close();
        query.setText("select * from calendar where deleted is null and type is null");
        query.open();
        store_->SaveAppointmentRow(series, query, &database_->q_apps_tmp);
    }

    RecordList<xAppointmentData> load() {
        return store_->LoadOrganizerAppointments({reporting_, reporting_});
    }

private:
    TempFolder folder_{"seriesbench"};
    NoPassword prompt_;
    win::RecordingReporting reporting_;
    RichTextConverter converter_;
    std::unique_ptr<OrganizerDatabase> database_;
    std::unique_ptr<CalendarStore> store_;
};

// One organizer file per size, shared by the benchmarks: writing a series of 10,000
// exceptions into the organizer takes far longer than reading it.
OrganizerWithSeries& organizerWith(std::int64_t exceptions, xAppointmentData& series) {
    static std::map<std::int64_t, std::unique_ptr<OrganizerWithSeries>> files;
    std::unique_ptr<OrganizerWithSeries>& file = files[exceptions];
    if (!file)
        file = std::make_unique<OrganizerWithSeries>(series);
    return *file;
}

// Read both sides: what every run pays for an unchanged series before it pairs it.
void seriesRead(benchmark::State& state) {
    const std::int64_t exceptions = state.range(0);
    xAppointmentData series = seriesWith(exceptions);
    OrganizerWithSeries& organizer = organizerWith(exceptions, series);
    CXMLMgr xml;
    const std::optional<std::u16string> reply =
        handheldAppointmentReadBack(xml, documentOf(xml, series));
    for (auto _ : state) {
        RecordList<xAppointmentData> rows = organizer.load();
        xml.LoadXml(*reply);
        xAppointmentData handheld;
        readAppointmentDocument(xml, xml.GetRoot(), handheld);
        if (rows.size() != 1 || handheld.exceptions.size() != rows[0]->exceptions.size())
            state.SkipWithError("the two sides do not hold the series alike");
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations() * exceptions);
}

// Pair the two copies and compare them, exceptions included.
void seriesPairAndCompare(benchmark::State& state) {
    const std::int64_t exceptions = state.range(0);
    xAppointmentData series = seriesWith(exceptions);
    OrganizerWithSeries& organizer = organizerWith(exceptions, series);
    CXMLMgr xml;
    xml.LoadXml(*handheldAppointmentReadBack(xml, documentOf(xml, series)));
    xAppointmentData handheld;
    readAppointmentDocument(xml, xml.GetRoot(), handheld);
    RecordList<xAppointmentData> rows = organizer.load();
    for (auto _ : state) {
        if (!appointmentsEquivalent(*rows[0], handheld, kNow))
            state.SkipWithError("the series does not pair with its handheld copy");
    }
    state.SetItemsProcessed(state.iterations() * exceptions);
}

// The check every run makes of both copies before it pairs them: whether each can travel
// (its dates, the positions of its exceptions and the days those name, its size).
void travelCheck(benchmark::State& state) {
    const std::int64_t exceptions = state.range(0);
    xAppointmentData series = seriesWith(exceptions);
    OrganizerWithSeries& organizer = organizerWith(exceptions, series);
    CXMLMgr xml;
    xml.LoadXml(*handheldAppointmentReadBack(xml, documentOf(xml, series)));
    xAppointmentData handheld;
    readAppointmentDocument(xml, xml.GetRoot(), handheld);
    const RecordList<xAppointmentData> rows = organizer.load();
    for (auto _ : state) {
        if (whyCannotTravel(*rows[0]) || whyCannotTravel(handheld))
            state.SkipWithError("the series cannot travel");
    }
    state.SetItemsProcessed(state.iterations() * exceptions);
}

// The handheld's side of sending the series: the document applied to an item, each exception
// placed, and the item's read document rendered.
void handheldSide(benchmark::State& state) {
    const std::int64_t exceptions = state.range(0);
    xAppointmentData series = seriesWith(exceptions);
    CXMLMgr xml;
    const std::u16string document = documentOf(xml, series);
    for (auto _ : state) {
        std::optional<std::u16string> reply = handheldAppointmentReadBack(xml, document);
        benchmark::DoNotOptimize(reply);
    }
    state.SetItemsProcessed(state.iterations() * exceptions);
}

// The check made before the series is sent: the whole read-back and its comparison.
void readBackCheck(benchmark::State& state) {
    const std::int64_t exceptions = state.range(0);
    const xAppointmentData series = seriesWith(exceptions);
    CXMLMgr xml;
    for (auto _ : state) {
        if (seriesReadBackProblem(xml, series))
            state.SkipWithError("the series does not read back");
    }
    state.SetItemsProcessed(state.iterations() * exceptions);
}

}  // namespace

BENCHMARK(seriesRead)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(seriesPairAndCompare)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(travelCheck)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(handheldSide)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(readBackCheck)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
