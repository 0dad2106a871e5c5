#pragma once
// The counts that `deskbridge-cli sync --dry-run` prints, one line per kind whose stage ran:
//   Tasks: to Quillery 0 added, 1 replaced, 0 deleted; to Pocket PC 0 added, 0 replaced, 0 deleted

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

struct DryRunCounts {
    // Every count line, in the order printed.
    std::vector<std::string> lines;
    // The count lines that hold a number other than 0: what a run would move.
    std::vector<std::string> moving;
};

inline DryRunCounts dryRunCounts(const std::string& output) {
    DryRunCounts counts;
    std::istringstream stream(output);
    for (std::string line; std::getline(stream, line);) {
        if (line.find(": to Quillery ") == std::string::npos ||
            line.find("; to Pocket PC ") == std::string::npos) {
            continue;
        }
        counts.lines.push_back(line);
        bool moves = false;
        for (std::size_t at = line.find(": "); at < line.size(); ++at) {
            if (std::isdigit(static_cast<unsigned char>(line[at])) && line[at] != '0') {
                moves = true;
            }
        }
        if (moves) {
            counts.moving.push_back(line);
        }
    }
    return counts;
}
