// The randomized model test: random worlds with every kind on both sides (repeating tasks and
// series with deleted and changed occurrences, reminders in every unit, completions, cleared
// values, anniversaries, formatted descriptions, notes whose titles change only in case),
// random additions, edits and deletions on either side between runs, and runs of
// deskbridge-cli in random directions with and without the delete option, against a real
// `cedevice serve` and a real database file.
//
// After every run: both sides hold what the test's own model says they hold (the values the
// person set on the winning side, as far as each side can hold them; nothing lost beyond what
// the reconciliation drops on purpose); then a dry run in the same direction counts nothing
// to do, and a real second run changes nothing on either side.
//
// By default it runs a fixed set of seeds; DESKBRIDGE_MODEL_SEED (the first seed),
// DESKBRIDGE_MODEL_SEEDS (how many) and DESKBRIDGE_MODEL_STEPS (runs a seed) run others or
// longer, and DESKBRIDGE_MODEL_KINDS ("tasks,calendar") only some kinds. Every seed is printed when
// it starts and in every failure; a seed stops at its first failing run, and the next one goes on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <regex>
#include <stdexcept>

#include "ModelWorld.h"
#include "SideDumps.h"

namespace model {
namespace {

int setting(const char* name, int otherwise) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::max(0, std::atoi(text)) : otherwise;
}

// What a dry run's count lines say would travel, summed.
int movesIn(const e2e::ChildResult& dryRun, std::string& countLines) {
    static const std::regex number("(\\d+) (added|replaced|deleted)");
    int moves = 0;
    for (const std::string& line : dryRun.outLines()) {
        bool counted = false;
        for (std::sregex_iterator it(line.begin(), line.end(), number), end; it != end; ++it) {
            moves += std::stoi((*it)[1]);
            counted = true;
        }
        if (counted) {
            countLines += "\n    " + line;
        }
    }
    return moves;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += "\n    " + line;
    }
    return text;
}

// One seed: a world, then `steps` rounds of changes and a run. Answers the failure, or "".
std::string runSeed(unsigned seed, int steps, const std::string& kinds) {
    ModelWorld model(seed, kinds);
    model.populate(3);
    const std::string kindsOption = model.kindsArgument();
    for (int step = 1; step <= steps; ++step) {
        const std::vector<std::string> changes =
            step == 1 ? std::vector<std::string>{"the first run"} : model.change();
        const RunOptions run = model.randomRun();
        const std::string where = "seed " + std::to_string(seed) + ", step " +
                                  std::to_string(step) + ", sync " + run.name() +
                                  ", after:" + joined(changes) + "\n  ";
        std::vector<std::string> options{"--kinds", kindsOption};
        for (const std::string& argument : run.arguments()) {
            options.push_back(argument);
        }
        if (std::getenv("DESKBRIDGE_MODEL_TRACE") != nullptr) {
            std::cout << "[model] " << where << std::endl;
        }
        e2e::ChildResult result = model.world().sync(options);
        if (result.exitStatus != 0) {
            return where + "the run failed: " + model.world().lastRunText();
        }
        model.expectRun(run);
        const std::vector<std::string> differences = model.differences();
        if (!differences.empty()) {
            return where + "the sides differ from the model:" + joined(differences);
        }

        // An immediate second run in the same direction moves nothing.
        options.push_back("--dry-run");
        e2e::ChildResult dry = model.world().sync(options);
        options.pop_back();
        std::string countLines;
        if (dry.exitStatus != 0) {
            return where + "the dry run failed: " + model.world().lastRunText();
        }
        const int moves = movesIn(dry, countLines);
        const std::vector<std::string> organizerBefore = organizerDump(model.world());
        const std::vector<std::string> pairsBefore = pairStamps(model.world());
        const std::vector<std::string> handheldBefore = handheldDump();
        model.world().closeOrganizer();
        e2e::ChildResult again = model.world().sync(options);
        const std::vector<std::string> organizerAfter = organizerDump(model.world());
        const std::vector<std::string> pairsAfter = pairStamps(model.world());
        const std::vector<std::string> handheldAfter = handheldDump();
        model.world().closeOrganizer();
        std::string failure;
        if (moves != 0) {
            failure += "\n  a dry run right after it would move " + std::to_string(moves) +
                       " items:" + countLines;
        }
        if (again.exitStatus != 0) {
            failure += "\n  the second run failed: " + model.world().lastRunText();
        }
        if (organizerAfter != organizerBefore) {
            failure += "\n  the second run changed the organizer:" +
                       dumpDifference(organizerBefore, organizerAfter);
        }
        if (pairsAfter != pairsBefore) {
            failure += "\n  the second run stored these pairs again:" +
                       dumpDifference(pairsBefore, pairsAfter, 12) + "\n  whose values are:";
            for (const std::string& pair : pairsAfter) {
                const std::size_t title = pair.find("title=");
                if (title != std::string::npos &&
                    std::find(pairsBefore.begin(), pairsBefore.end(), pair) == pairsBefore.end()) {
                    failure += model.valuesOf(keyOf(pair.substr(title + 6)));
                }
            }
        }
        if (handheldAfter != handheldBefore) {
            failure += "\n  the second run changed the handheld:" +
                       dumpDifference(handheldBefore, handheldAfter);
        }
        if (!failure.empty()) {
            return where + "a second run is not idle:" + failure;
        }
    }
    return {};
}

TEST(ModelTest, RandomWorldsStayInStepWithTheModel) {
    const int firstSeed = setting("DESKBRIDGE_MODEL_SEED", 1);
    const int seeds = setting("DESKBRIDGE_MODEL_SEEDS", 8);
    const int steps = setting("DESKBRIDGE_MODEL_STEPS", 20);
    const char* kindsSetting = std::getenv("DESKBRIDGE_MODEL_KINDS");
    const std::string kinds = kindsSetting != nullptr ? kindsSetting : "";
    for (int seed = firstSeed; seed < firstSeed + seeds; ++seed) {
        std::cout << "[model] seed " << seed << ", " << steps << " runs" << std::endl;
        std::string failure;
        try {
            failure = runSeed(static_cast<unsigned>(seed), steps, kinds);
        } catch (const std::exception& error) {
            failure = "seed " + std::to_string(seed) + ": " + error.what();
        }
        if (!failure.empty()) {
            ADD_FAILURE() << failure << "\n  DESKBRIDGE_MODEL_SEED=" << seed
                          << " DESKBRIDGE_MODEL_SEEDS=1 repeats it";
        }
    }
}

}  // namespace
}  // namespace model
