// bench-world: fills a benchmark world, made empty by `quillery-standin init` and
// `cedevice init`, with N contacts of six fields, N tasks, N appointments of which a tenth
// repeat and N/10 notes on each side, the two sides disjoint; or edits a percentage of each
// kind on both sides, as the third scenario of scripts/bench does.
//
//   bench-world fill --items N --organizer DB --handheld ROOT
//   bench-world edit --items N --percent P --organizer DB --handheld ROOT

#include <charconv>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "HandheldWriter.h"
#include "OrganizerWriter.h"
#include "WorldShape.h"

namespace {

constexpr const char* kUsage =
    "usage: bench-world fill --items N --organizer DB --handheld ROOT\n"
    "       bench-world edit --items N --percent P --organizer DB --handheld ROOT\n";

std::optional<long> number(std::string_view text) {
    long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

int usage(const std::string& problem) {
    std::cerr << "bench-world: " << problem << "\n" << kUsage;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return usage("a command is missing");
    }
    std::string command = argv[1];
    if (command != "fill" && command != "edit") {
        return usage("unknown command '" + command + "'");
    }
    benchworld::WorldShape shape;
    std::optional<long> percent;
    std::filesystem::path organizer;
    std::filesystem::path handheld;
    for (int i = 2; i < argc; i += 2) {
        std::string option = argv[i];
        if (i + 1 >= argc) {
            return usage(option + " needs a value");
        }
        std::string value = argv[i + 1];
        if (option == "--items" || option == "--percent") {
            std::optional<long> parsed = number(value);
            if (!parsed || (option == "--percent" && (*parsed < 1 || *parsed > 100))) {
                return usage("'" + value + "' is not a valid value for " + option);
            }
            if (option == "--items") {
                shape.items = static_cast<std::size_t>(*parsed);
            } else {
                percent = *parsed;
            }
        } else if (option == "--organizer") {
            organizer = value;
        } else if (option == "--handheld") {
            handheld = value;
        } else {
            return usage("unknown option '" + option + "'");
        }
    }
    if (organizer.empty() || handheld.empty()) {
        return usage("--organizer and --handheld are needed");
    }
    if (command == "edit" && !percent) {
        return usage("edit needs --percent");
    }
    try {
        if (command == "fill") {
            benchworld::fillOrganizer(organizer, shape);
            benchworld::fillHandheld(handheld, shape);
        } else {
            benchworld::editOrganizer(organizer, shape, static_cast<int>(*percent));
            benchworld::editHandheld(handheld, shape, static_cast<int>(*percent));
        }
    } catch (const std::exception& error) {
        std::cerr << "bench-world: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
