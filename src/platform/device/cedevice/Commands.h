#pragma once
// The commands of `cedevice`, each taking the arguments that follow its name. Each returns
// the process's exit status, having printed one clear line on stderr when it fails.

#include <filesystem>
#include <string>
#include <vector>

namespace cedevice {

using Arguments = std::vector<std::string>;

// The options that come before the command.
struct GlobalOptions {
    std::filesystem::path root;  // --root, else $CEDEVICE_ROOT, else $XDG_DATA_HOME/cedevice/default
    std::string deviceAddress;   // --device ADDR (only for `call`), empty when not given
};

int runInit(const GlobalOptions& options, const Arguments& arguments);
// `capacity [BYTES|none]`: sets or clears the handheld's storage capacity, then prints it and
// the bytes in use.
int runCapacity(const GlobalOptions& options, const Arguments& arguments);
int runServe(const GlobalOptions& options, const Arguments& arguments);
int runCall(const GlobalOptions& options, const Arguments& arguments);
// `contacts`, `tasks` or `calendar`, with the kind as the first argument.
int runStore(const GlobalOptions& options, const std::string& kind, const Arguments& arguments);
int runNotes(const GlobalOptions& options, const Arguments& arguments);

}  // namespace cedevice
