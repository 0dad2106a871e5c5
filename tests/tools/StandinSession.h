#pragma once
// A stand-in organizer set up in a folder of its own for one test: its registry there, its
// database made by `init`, and its commands run in-process with their output captured.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Commands.h"
#include "TempFolder.h"
#include "common/AtomicFile.h"

struct CommandResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Sets an environment variable for the object's lifetime.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

class StandinSession {
public:
    StandinSession() = default;

    CommandResult run(const std::vector<std::string>& arguments, const std::string& input = "") {
        std::istringstream in(input);
        std::ostringstream out;
        std::ostringstream err;
        standin::Console console{in, out, err};
        int status = standin::runStandin(arguments, program, console);
        return {status, out.str(), err.str()};
    }

    // Runs a command that must succeed.
    std::string ok(const std::vector<std::string>& arguments, const std::string& input = "") {
        CommandResult result = run(arguments, input);
        EXPECT_EQ(result.status, 0) << result.err;
        return result.out;
    }

    // Adds a record and answers its ID.
    std::int64_t add(const std::string& kind, std::vector<std::string> assignments) {
        assignments.insert(assignments.begin(), {kind, "add"});
        std::string out = ok(assignments);
        return out.empty() ? 0 : std::stoll(out);
    }

    std::string databaseBytes() const {
        std::string bytes;
        EXPECT_TRUE(common::readWholeFile(database, bytes));
        return bytes;
    }

    TempFolder folder{"standin"};
    ScopedEnvironment registry{"DESKBRIDGE_REGISTRY", (folder / "registry").string()};
    std::filesystem::path program = folder / "bin" / "quillery-standin";
    std::filesystem::path database = folder / "organizer" / "quillery.qdb";
};
