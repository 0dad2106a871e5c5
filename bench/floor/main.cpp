// bench-floor: the least a run of scripts/bench's scenarios must do, timed by the script
// around this program: the handheld calls of a run's loading over the real connection to the
// real handheld host, with replies of the same sizes, and reading the organizer's rows; with
// --writes (a first run) also one write per item each way. No pairing, no conversion.
//
//   bench-floor --organizer DB [--kinds all|contacts] [--writes] [--notes-folder PATH]
//
// The handheld is the one DESKBRIDGE_DEVICE names, as for deskbridge-cli. Prints one line
// of what it did.

#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "OrganizerRows.h"
#include "RemoteCalls.h"
#include "devicelink/DeviceLink.h"
#include "platform/win/Reporting.h"

namespace {

constexpr const char* kUsage =
    "usage: bench-floor --organizer DB [--kinds all|contacts] [--writes] [--notes-folder PATH]\n";

int usage(const std::string& problem) {
    std::cerr << "bench-floor: " << problem << "\n" << kUsage;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path organizer;
    std::string kindsName = "all";
    std::string notesFolder = "\\My documents\\";
    bool writes = false;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--writes") {
            writes = true;
        } else if (i + 1 < argc &&
                   (option == "--organizer" || option == "--kinds" || option == "--notes-folder")) {
            std::string value = argv[++i];
            if (option == "--organizer") {
                organizer = value;
            } else if (option == "--kinds") {
                kindsName = value;
            } else {
                notesFolder = value;
            }
        } else {
            return usage("unexpected argument '" + option + "'");
        }
    }
    using benchfloor::Kind;
    std::vector<Kind> kinds;
    if (kindsName == "all") {
        kinds = {Kind::Calendar, Kind::Tasks, Kind::Contacts, Kind::Notes};
    } else if (kindsName == "contacts") {
        kinds = {Kind::Contacts};
    } else {
        return usage("--kinds is all or contacts");
    }
    if (organizer.empty()) {
        return usage("--organizer is needed");
    }

    win::ConsoleReporting reporting("bench-floor", std::cerr, std::cerr);
    try {
        DeviceLink link(reporting, reporting);
        if (!link.ConnectDevice()) {
            std::cerr << "bench-floor: cannot connect to the handheld\n";
            return 1;
        }
        benchfloor::Traffic traffic;
        for (Kind kind : kinds) {
            benchfloor::loadKind(link, kind, notesFolder, writes, traffic);
        }
        link.DisconnectDevice();
        benchfloor::OrganizerWork work = benchfloor::readAndWrite(organizer, kinds, writes);
        std::cout << "calls " << traffic.calls << ", bytes sent " << traffic.bytesSent
                  << ", received " << traffic.bytesReceived << "; organizer rows read "
                  << work.rowsRead << ", records written " << work.recordsWritten << "\n";
    } catch (const std::exception& error) {
        std::cerr << "bench-floor: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
