/*
 * Keeps a byte limit in a one-line text file under the device root and adds up file sizes to
 * compare with it. The setting is read afresh on each call, so a change takes effect at the next
 * query. The two halves are independent: the total is computed without looking at the limit, and
 * comparing them is left to the caller.
 */
#include "common/StorageCapacity.h"

#include <charconv>
#include <fstream>
#include <string>
#include <system_error>

#include "common/AtomicFile.h"

namespace common {
namespace {

constexpr const char* kCapacityFile = "capacity";
// The store and the journal SQLite keeps beside it during a write.
constexpr const char* kStoreFiles[] = {"pim.vol", "pim.vol-journal", "pim.vol-wal"};

}  // namespace

std::optional<std::uint64_t> storageCapacity(const std::filesystem::path& deviceRoot) {
    std::ifstream file(deviceRoot / kCapacityFile);
    std::string text;
    if (!file || !std::getline(file, text)) {
        return std::nullopt;
    }
    std::uint64_t capacity = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), capacity);
    // The whole first line must be digits: "4096" gives 4096, while "4096 KB", "-1" or a number
    // past 64 bits counts as no limit.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return capacity;
}

void setStorageCapacity(const std::filesystem::path& deviceRoot,
                        std::optional<std::uint64_t> capacity) {
    const std::filesystem::path path = deviceRoot / kCapacityFile;
    if (!capacity) {
        std::filesystem::remove(path);
        return;
    }
    writeFileAtomically(path, std::to_string(*capacity) + "\n");
}

std::uint64_t usedStorageBytes(const std::filesystem::path& deviceRoot, bool withStore) {
    std::uint64_t used = 0;
    std::error_code error;
    const auto options = std::filesystem::directory_options::skip_permission_denied;
    // A missing fs directory sets the error at once, so the loop is skipped and the files count as
    // 0.
    for (std::filesystem::recursive_directory_iterator entry(deviceRoot / "fs", options, error),
         end;
         !error && entry != end; entry.increment(error)) {
        std::error_code sizeError;
        // is_regular_file follows links, hence the separate symlink test.
        if (entry->is_regular_file(sizeError) && !entry->is_symlink(sizeError)) {
            used += entry->file_size(sizeError);
        }
    }
    if (withStore) {
        for (const char* name : kStoreFiles) {
            std::error_code sizeError;
            const std::uintmax_t size = std::filesystem::file_size(deviceRoot / name, sizeError);
            // A journal is often absent, and file_size then returns the largest integer, so a
            // failed lookup must add 0.
            used += sizeError ? 0 : size;
        }
    }
    return used;
}

}  // namespace common
