#include "platform/device/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "common/AsciiCase.h"
#include "common/Status.h"
#include "common/StorageCapacity.h"
#include "common/Utf.h"
#include "platform/device/Device.h"

namespace device {
namespace {

// A descriptor that closes itself.
class Descriptor {
public:
    explicit Descriptor(int descriptor = -1) : descriptor_(descriptor) {}
    ~Descriptor() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }
    Descriptor(Descriptor&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(descriptor_, other.descriptor_);
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return descriptor_; }
    int release() { return std::exchange(descriptor_, -1); }

private:
    int descriptor_;
};

// The Win32 code for a failed system call; `fallback` for faults that have no closer one.
std::uint32_t win32Error(int error, std::uint32_t fallback = common::ERROR_GEN_FAILURE) {
    switch (error) {
        case ENOENT:
            return common::ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return common::ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EISDIR:
        case ELOOP:
        case EROFS:
        case ETXTBSY:
        case EBUSY:
            return common::ERROR_ACCESS_DENIED;
        case ENAMETOOLONG:
            return common::ERROR_FILENAME_EXCED_RANGE;
        case ENOSPC:
        case EDQUOT:
            return common::ERROR_DISK_FULL;
        case EEXIST:
            return common::ERROR_ALREADY_EXISTS;
        case ENOTEMPTY:
            return common::ERROR_DIR_NOT_EMPTY;
        case EILSEQ:
            return common::ERROR_INVALID_NAME;
        default:
            return fallback;
    }
}

bool sameName(std::u16string_view a, std::u16string_view b) {
    return common::equalsIgnoringCase(a, b);
}

// "*" matches any run of characters, "?" exactly one; ASCII case is ignored. The classic
// backtracking walk: on a mismatch, let the last "*" swallow one more character.
bool matchesPattern(std::u16string_view name, std::u16string_view pattern) {
    std::size_t n = 0;
    std::size_t p = 0;
    std::size_t starPattern = std::u16string_view::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() &&
            (pattern[p] == u'?' || common::foldCase(pattern[p]) == common::foldCase(name[n]))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starPattern = p++;
            starName = n;
        } else if (starPattern != std::u16string_view::npos) {
            p = starPattern + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') {
        ++p;
    }
    return p == pattern.size();
}

// Whether `name` may be a component of a device path. Wildcards are allowed only where a
// search pattern is expected.
bool isValidName(std::u16string_view name, bool wildcards) {
    if (name.empty() || name == u"." || name == u"..") {
        return false;
    }
    for (char16_t c : name) {
        if (c < 0x20 || std::u16string_view(u"/\\:\"<>|").find(c) != std::u16string_view::npos) {
            return false;
        }
        if (!wildcards && (c == u'*' || c == u'?')) {
            return false;
        }
    }
    return true;
}

// The name as the host's file system spells it; none when the text is not well-formed
// UTF-16, which would otherwise be silently altered by the conversion.
std::optional<std::string> nativeName(std::u16string_view name) {
    std::string native = common::utf16ToUtf8(name);
    if (common::utf8ToUtf16(native) != name) {
        return std::nullopt;
    }
    return native;
}

// The name as the handheld spells it; none for names it could not name in return.
std::optional<std::u16string> deviceName(std::string_view native) {
    std::u16string name = common::utf8ToUtf16(native);
    if (common::utf16ToUtf8(name) != native || !isValidName(name, false)) {
        return std::nullopt;
    }
    return name;
}

std::uint32_t inodeIdOf(const struct stat& status) {
    auto inode = static_cast<std::uint64_t>(status.st_ino);
    auto folded = static_cast<std::uint32_t>(inode ^ (inode >> 32));
    return folded != 0 ? folded : 0xFFFFFFFFu;
}

// Object identifiers are never reused, as the handheld's own are not, and the desktop relies
// on that: it pairs notes by identifier, so a new note that took a deleted note's identifier
// would be written over that note's copy in the organizer. Linux gives a freed inode number
// to the next new file at once, so the identifier is not the inode number: a file gets one
// from the handheld's counter (the file `object-ids` in the device root, outside the
// handheld's file system) when it is first seen, and keeps it in an extended attribute,
// which goes when the file goes. On a file system without user attributes the identifier
// falls back to the inode number.
constexpr const char* kObjectIdAttribute = "user.cedevice.oid";

// The next number of the counter, taken under a lock so that the host and the handheld's
// own apps never take the same one; none when the counter cannot be read or written.
std::optional<std::uint32_t> nextObjectId() {
    const std::filesystem::path counterPath = root() / "object-ids";
    Descriptor counter(
        ::open(counterPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (counter.get() < 0 || ::flock(counter.get(), LOCK_EX) != 0) {
        return std::nullopt;
    }
    std::uint32_t last = 0;
    const ssize_t got = ::pread(counter.get(), &last, sizeof last, 0);
    if (got != 0 && got != static_cast<ssize_t>(sizeof last)) {
        return std::nullopt;  // damaged: better the inode number than a number given before
    }
    std::uint32_t next = last + 1 != 0 ? last + 1 : 1;
    if (::pwrite(counter.get(), &next, sizeof next, 0) != static_cast<ssize_t>(sizeof next)) {
        return std::nullopt;
    }
    return next;
}

// The identifier an attribute holds; none when it holds none, and the error in `error`.
std::optional<std::uint32_t> storedObjectId(const std::string& path, int& error) {
    std::uint32_t id = 0;
    const ssize_t got = ::lgetxattr(path.c_str(), kObjectIdAttribute, &id, sizeof id);
    error = got < 0 ? errno : 0;
    if (got == static_cast<ssize_t>(sizeof id) && id != 0) {
        return id;
    }
    return std::nullopt;
}

std::uint32_t objectIdOf(int folder, const std::string& native, const struct stat& status) {
    // The attribute calls take a path; the folder's descriptor keeps it free of links.
    const std::string path = "/proc/self/fd/" + std::to_string(folder) + "/" + native;
    int error = 0;
    if (std::optional<std::uint32_t> id = storedObjectId(path, error)) {
        return *id;
    }
    if (error != ENODATA) {
        return inodeIdOf(status);  // no attributes here, or one that is not ours
    }
    std::optional<std::uint32_t> fresh = nextObjectId();
    if (fresh &&
        ::lsetxattr(path.c_str(), kObjectIdAttribute, &*fresh, sizeof *fresh, XATTR_CREATE) == 0) {
        return *fresh;
    }
    // Another process may have given the file its identifier in between.
    return storedObjectId(path, error).value_or(inodeIdOf(status));
}

std::vector<std::u16string_view> splitPath(std::u16string_view path) {
    std::vector<std::u16string_view> components;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos) {
            end = path.size();
        }
        if (end > start) {
            components.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return components;
}

// Calls `visit(nativeName, deviceName)` for each entry of the folder that the handheld can
// name, without following anything.
template <typename Visit>
std::uint32_t forEachEntry(int folder, Visit visit) {
    int copy = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0) {
        return win32Error(errno);
    }
    DIR* directory = ::fdopendir(copy);
    if (directory == nullptr) {
        ::close(copy);
        return win32Error(errno);
    }
    while (const dirent* entry = ::readdir(directory)) {
        if (std::optional<std::u16string> name = deviceName(entry->d_name)) {
            visit(std::string(entry->d_name), *name);
        }
    }
    ::closedir(directory);
    return 0;
}

// A name looked up in a folder: found exactly as spelt, else the first (by native name) that
// differs only in ASCII case.
struct Lookup {
    std::string native;
    struct stat status {};
};

std::uint32_t lookUp(int folder, std::u16string_view name, Lookup& found) {
    std::optional<std::string> native = nativeName(name);
    if (!native) {
        return common::ERROR_INVALID_NAME;
    }
    if (::fstatat(folder, native->c_str(), &found.status, AT_SYMLINK_NOFOLLOW) == 0) {
        found.native = *native;
        return 0;
    }
    if (errno != ENOENT) {
        return win32Error(errno);
    }
    std::optional<std::string> best;
    std::uint32_t error = forEachEntry(folder, [&](const std::string& entry, const auto& spelt) {
        if (sameName(spelt, name) && (!best || entry < *best)) {
            best = entry;
        }
    });
    if (error != 0) {
        return error;
    }
    if (!best || ::fstatat(folder, best->c_str(), &found.status, AT_SYMLINK_NOFOLLOW) != 0) {
        return common::ERROR_FILE_NOT_FOUND;
    }
    found.native = *best;
    return 0;
}

// The folder that holds the last component of `path`, opened without following links, and
// that last component ("" for the root itself).
struct Parent {
    Descriptor folder;
    std::u16string_view leaf;
};

std::uint32_t resolveParent(std::u16string_view path, bool wildcardLeaf, Parent& parent) {
    std::vector<std::u16string_view> components = splitPath(path);
    for (std::size_t i = 0; i < components.size(); ++i) {
        bool last = i + 1 == components.size();
        if (!isValidName(components[i], last && wildcardLeaf)) {
            return common::ERROR_INVALID_NAME;
        }
    }
    Descriptor folder(::open(fileSystemRoot().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) {
        return common::ERROR_PATH_NOT_FOUND;
    }
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        Lookup found;
        std::uint32_t error = lookUp(folder.get(), components[i], found);
        if (error != 0) {
            return error == common::ERROR_FILE_NOT_FOUND ? common::ERROR_PATH_NOT_FOUND : error;
        }
        if (S_ISLNK(found.status.st_mode)) {
            return common::ERROR_ACCESS_DENIED;
        }
        if (!S_ISDIR(found.status.st_mode)) {
            return common::ERROR_PATH_NOT_FOUND;
        }
        Descriptor next(::openat(folder.get(), found.native.c_str(),
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0) {
            return errno == ENOENT ? common::ERROR_PATH_NOT_FOUND : win32Error(errno);
        }
        folder = std::move(next);
    }
    parent.folder = std::move(folder);
    parent.leaf = components.empty() ? std::u16string_view() : components.back();
    return 0;
}

// Resolves a path that must name an existing entry, refusing links.
std::uint32_t resolveExisting(std::u16string_view path, Parent& parent, Lookup& found) {
    if (std::uint32_t error = resolveParent(path, false, parent); error != 0) {
        return error;
    }
    if (parent.leaf.empty()) {
        return common::ERROR_INVALID_NAME;
    }
    if (std::uint32_t error = lookUp(parent.folder.get(), parent.leaf, found); error != 0) {
        return error;
    }
    return S_ISLNK(found.status.st_mode) ? common::ERROR_ACCESS_DENIED : 0;
}

// Opens a regular file by its native name; anything else (a folder, a device, a pipe that
// would block the caller) is refused.
std::uint32_t openRegular(int folder, const std::string& native, int flags, int& descriptor) {
    Descriptor opened(
        ::openat(folder, native.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (opened.get() < 0) {
        return win32Error(errno);
    }
    struct stat status {};
    if (::fstat(opened.get(), &status) != 0) {
        return win32Error(errno);
    }
    if (!S_ISREG(status.st_mode)) {
        return common::ERROR_ACCESS_DENIED;
    }
    ::fcntl(opened.get(), F_SETFL, ::fcntl(opened.get(), F_GETFL) & ~O_NONBLOCK);
    descriptor = opened.release();
    return 0;
}

// Writes all of `bytes` at the descriptor's position.
std::uint32_t writeAll(int descriptor, std::span<const std::uint8_t> bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t count = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return win32Error(errno, common::ERROR_WRITE_FAULT);
        }
        written += static_cast<std::size_t>(count);
    }
    return 0;
}

// Whether the handheld can take `adding` more bytes in place of `replacing` it holds now.
// Only a handheld with a capacity counts what it holds.
bool fitsCapacity(std::uint64_t adding, std::uint64_t replacing) {
    const std::optional<std::uint64_t> capacity = common::storageCapacity(root());
    if (!capacity) {
        return true;
    }
    const std::uint64_t used = common::usedStorageBytes(root(), true);
    const std::uint64_t kept = used > replacing ? used - replacing : 0;
    return adding <= *capacity && kept <= *capacity - adding;
}

// The temporary files of replaceFile: the prefix, then the process and a count. The colon
// keeps them out of every search (deviceName refuses it) and out of every device path.
constexpr std::string_view kTemporaryPrefix = "~cedevice-write:";

std::string temporaryName() {
    static std::atomic<std::uint64_t> count{0};
    return std::string(kTemporaryPrefix) + std::to_string(::getpid()) + "-" +
           std::to_string(++count);
}

// Writes `bytes` to a new temporary file of `folder`; its name in `native`.
std::uint32_t writeTemporary(int folder, std::span<const std::uint8_t> bytes, std::string& native) {
    native = temporaryName();
    int descriptor = -1;
    std::uint32_t error = openRegular(folder, native, O_WRONLY | O_CREAT | O_EXCL, descriptor);
    if (error != 0) {
        return error;
    }
    error = writeAll(descriptor, bytes);
    ::close(descriptor);
    if (error != 0) {
        ::unlinkat(folder, native.c_str(), 0);
    }
    return error;
}

}  // namespace

std::uint32_t replaceFile(std::u16string_view path, std::span<const std::uint8_t> bytes) {
    Parent parent;
    if (std::uint32_t error = resolveParent(path, false, parent); error != 0) {
        return error;
    }
    if (parent.leaf.empty()) {
        return common::ERROR_INVALID_NAME;
    }
    const int folder = parent.folder.get();
    Lookup found;
    std::uint32_t error = lookUp(folder, parent.leaf, found);
    const bool exists = error == 0;
    if (error == common::ERROR_FILE_NOT_FOUND) {
        found.native = *nativeName(parent.leaf);  // a new file keeps the case it is given
    } else if (error != 0) {
        return error;
    } else if (!S_ISREG(found.status.st_mode)) {
        return common::ERROR_ACCESS_DENIED;
    }
    // Both files are there until the rename, but the old one's bytes go with it.
    if (!fitsCapacity(bytes.size(),
                      exists ? static_cast<std::uint64_t>(found.status.st_size) : 0)) {
        return common::ERROR_DISK_FULL;
    }
    std::optional<std::uint32_t> id;
    if (exists) {
        // The identifier stays with the name: the new file takes the old one's. Where the
        // file system keeps no attributes the identifier is the file's own inode number,
        // which only a write in place keeps: there the file is rewritten in place.
        id = objectIdOf(folder, found.native, found.status);
        int attributeError = 0;
        const std::string old = "/proc/self/fd/" + std::to_string(folder) + "/" + found.native;
        if (!storedObjectId(old, attributeError)) {
            int descriptor = -1;
            error = openRegular(folder, found.native, O_WRONLY | O_TRUNC, descriptor);
            if (error == 0) {
                error = writeAll(descriptor, bytes);
                ::close(descriptor);
            }
            return error;
        }
    }
    std::string temporary;
    if ((error = writeTemporary(folder, bytes, temporary)) != 0) {
        return error;
    }
    if (id) {
        const std::string at = "/proc/self/fd/" + std::to_string(folder) + "/" + temporary;
        if (::lsetxattr(at.c_str(), kObjectIdAttribute, &*id, sizeof *id, 0) != 0) {
            error = win32Error(errno);
            ::unlinkat(folder, temporary.c_str(), 0);
            return error;
        }
    }
    if (::renameat(folder, temporary.c_str(), folder, found.native.c_str()) != 0) {
        error = win32Error(errno);
        ::unlinkat(folder, temporary.c_str(), 0);
        return error;
    }
    // A name given in another case than the file has renames it, as a second step of its
    // own: the new bytes are in place whether or not the new case follows.
    if (const std::optional<std::string> given = nativeName(parent.leaf);
        exists && given && *given != found.native &&
        ::renameat(folder, found.native.c_str(), folder, given->c_str()) != 0) {
        return win32Error(errno);
    }
    return 0;
}

std::uint32_t removeTemporaryFiles(std::u16string_view folderPath) {
    Parent parent;
    Lookup found;
    if (std::uint32_t error = resolveExisting(folderPath, parent, found); error != 0) {
        return error;
    }
    if (!S_ISDIR(found.status.st_mode)) {
        return common::ERROR_PATH_NOT_FOUND;
    }
    Descriptor folder(::openat(parent.folder.get(), found.native.c_str(),
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0) {
        return win32Error(errno);
    }
    DIR* directory = ::fdopendir(::dup(folder.get()));
    if (directory == nullptr) {
        return win32Error(errno);
    }
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(directory)) {
        if (std::string_view(entry->d_name).starts_with(kTemporaryPrefix)) {
            stale.emplace_back(entry->d_name);
        }
    }
    ::closedir(directory);
    for (const std::string& name : stale) {
        ::unlinkat(folder.get(), name.c_str(), 0);
    }
    return 0;
}

FileSearch::FileSearch(std::u16string_view pattern, SearchLimit limit) {
    Parent parent;
    if ((error_ = resolveParent(pattern, true, parent)) != 0) {
        return;
    }
    if (parent.leaf.empty()) {
        error_ = common::ERROR_FILE_NOT_FOUND;
        return;
    }
    int folder = parent.folder.get();
    error_ = forEachEntry(folder, [&](const std::string& native, std::u16string& name) {
        struct stat status {};
        if (!matchesPattern(name, parent.leaf) ||
            ::fstatat(folder, native.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            return;
        }
        bool isDirectory = S_ISDIR(status.st_mode);
        if ((!isDirectory && !S_ISREG(status.st_mode)) ||
            (limit == SearchLimit::DirectoriesOnly && !isDirectory)) {
            return;
        }
        entries_.push_back(FindEntry{std::move(name), isDirectory,
                                     static_cast<std::uint64_t>(status.st_size),
                                     objectIdOf(folder, native, status)});
    });
    if (error_ == 0 && entries_.empty()) {
        error_ = common::ERROR_FILE_NOT_FOUND;
    }
    std::ranges::sort(entries_, [](const FindEntry& a, const FindEntry& b) {
        return std::ranges::lexicographical_compare(a.name, b.name, [](char16_t x, char16_t y) {
            return common::foldCase(x) < common::foldCase(y);
        });
    });
}

bool FileSearch::next() {
    if (error_ != 0) {
        return false;
    }
    if (++position_ >= entries_.size()) {
        error_ = common::ERROR_NO_MORE_FILES;
        return false;
    }
    return true;
}

File::~File() {
    close();
}

File::File(File&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

void File::close() {
    if (descriptor_ >= 0) {
        ::close(std::exchange(descriptor_, -1));
    }
}

std::uint32_t File::read(std::span<std::uint8_t> buffer, std::size_t& bytesRead) {
    bytesRead = 0;
    if (!isOpen()) {
        return common::ERROR_INVALID_HANDLE;
    }
    while (bytesRead < buffer.size()) {
        ssize_t count = ::read(descriptor_, buffer.data() + bytesRead, buffer.size() - bytesRead);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return win32Error(errno, common::ERROR_READ_FAULT);
        }
        if (count == 0) {
            break;
        }
        bytesRead += static_cast<std::size_t>(count);
    }
    return 0;
}

std::uint32_t File::write(std::span<const std::uint8_t> bytes) {
    if (!isOpen()) {
        return common::ERROR_INVALID_HANDLE;
    }
    if (!fitsCapacity(bytes.size(), 0)) {
        return common::ERROR_DISK_FULL;
    }
    return writeAll(descriptor_, bytes);
}

std::uint32_t openExisting(std::u16string_view path, File& file) {
    file.close();
    Parent parent;
    Lookup found;
    if (std::uint32_t error = resolveExisting(path, parent, found); error != 0) {
        return error;
    }
    int descriptor = -1;
    std::uint32_t error = openRegular(parent.folder.get(), found.native, O_RDONLY, descriptor);
    if (error == 0) {
        file = File(descriptor);
    }
    return error;
}

std::uint32_t createAlways(std::u16string_view path, File& file) {
    file.close();
    Parent parent;
    if (std::uint32_t error = resolveParent(path, false, parent); error != 0) {
        return error;
    }
    if (parent.leaf.empty()) {
        return common::ERROR_INVALID_NAME;
    }
    Lookup found;
    std::uint32_t error = lookUp(parent.folder.get(), parent.leaf, found);
    if (error == common::ERROR_FILE_NOT_FOUND) {
        // A new file keeps the case it is created with.
        found.native = *nativeName(parent.leaf);
    } else if (error != 0) {
        return error;
    } else if (!S_ISREG(found.status.st_mode)) {
        return common::ERROR_ACCESS_DENIED;
    }
    int descriptor = -1;
    error =
        openRegular(parent.folder.get(), found.native, O_WRONLY | O_CREAT | O_TRUNC, descriptor);
    if (error == 0) {
        file = File(descriptor);
    }
    return error;
}

std::uint32_t deleteFile(std::u16string_view path) {
    Parent parent;
    Lookup found;
    if (std::uint32_t error = resolveExisting(path, parent, found); error != 0) {
        return error;
    }
    if (S_ISDIR(found.status.st_mode)) {
        return common::ERROR_ACCESS_DENIED;
    }
    return ::unlinkat(parent.folder.get(), found.native.c_str(), 0) == 0 ? 0 : win32Error(errno);
}

std::uint32_t createDirectory(std::u16string_view path) {
    Parent parent;
    if (std::uint32_t error = resolveParent(path, false, parent); error != 0) {
        return error;
    }
    if (parent.leaf.empty()) {
        return common::ERROR_ALREADY_EXISTS;
    }
    Lookup found;
    std::uint32_t error = lookUp(parent.folder.get(), parent.leaf, found);
    if (error == 0) {
        return common::ERROR_ALREADY_EXISTS;
    }
    if (error != common::ERROR_FILE_NOT_FOUND) {
        return error;
    }
    std::string native = *nativeName(parent.leaf);
    return ::mkdirat(parent.folder.get(), native.c_str(), 0700) == 0 ? 0 : win32Error(errno);
}

std::uint32_t objectIdentifier(std::u16string_view path, std::uint32_t& objectId) {
    Parent parent;
    Lookup found;
    if (std::uint32_t error = resolveExisting(path, parent, found); error != 0) {
        return error;
    }
    objectId = objectIdOf(parent.folder.get(), found.native, found.status);
    return 0;
}

}  // namespace device
