/*
 * Holds one handheld per process in a function-local static. initialize() fills it; before that
 * the accessors throw std::logic_error, while isInitialized() just tests the pointer. Paths are
 * built from the stored root on request.
 */
#include "platform/device/Device.h"

#include <sys/stat.h>

#include <iostream>
#include <memory>
#include <stdexcept>

namespace device {
namespace {

struct Handheld {
    std::filesystem::path root;
    win::Registry registry;
    std::ostream* console;
};

std::unique_ptr<Handheld>& current() {
    static std::unique_ptr<Handheld> handheld;
    return handheld;
}

const Handheld& handheld() {
    if (!current()) {
        throw std::logic_error("the handheld is used before it was initialised");
    }
    return *current();
}

}  // namespace

void initialize(const std::filesystem::path& root, std::ostream& console) {
    // Made absolute so a later change of working directory cannot move the root.
    std::filesystem::path absolute = std::filesystem::absolute(root);
    std::filesystem::create_directories(absolute / "fs");
    ::chmod(absolute.c_str(), 0700);
    // Calling again destroys the previous Handheld, invalidating references from root() and
    // registry(). The console is borrowed and must outlive its use.
    current() = std::make_unique<Handheld>(
        Handheld{absolute, win::Registry(absolute / "registry"), &console});
}

bool isInitialized() { return current() != nullptr; }

const std::filesystem::path& root() { return handheld().root; }

std::filesystem::path fileSystemRoot() { return handheld().root / "fs"; }

std::filesystem::path storePath() { return handheld().root / "pim.vol"; }

win::Registry& registry() {
    // Called only for its check, since its const result cannot yield a mutable registry.
    handheld();
    return current()->registry;
}

std::ostream& console() { return *handheld().console; }

}  // namespace device
