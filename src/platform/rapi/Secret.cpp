/*
 * Creates the secret for one address, stores it in a file, reads it back and compares two of them.
 * createSecret turns 32 random bytes into 64 hexadecimal digits, and those digits are both what it
 * returns and what it writes, so readSecret gets the same bytes from the file. The writing,
 * reading and removing sides share nothing but the path that secretFile builds, so each must be
 * given the same host and port text.
 */
#include "platform/rapi/Secret.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/AtomicFile.h"
#include "common/PrivateFolder.h"
#include "platform/rapi/FileDescriptor.h"

namespace rapi {
namespace {

constexpr std::size_t kSecretBytes = 32;
// A secret file is 64 hexadecimal digits; anything much longer is not one of ours.
constexpr std::size_t kMaxSecretFile = 256;

std::string hexOf(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t byte : bytes) {
        // High half first: 0xA7 becomes "a7".
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

// The text goes to a neighbouring ".new" file that is then renamed over `path`, so a reader finds
// the old secret or the whole new one, never a part.
void writePrivately(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::path temporary = path;
    temporary += ".new";
    ::unlink(temporary.c_str());
    // O_EXCL makes the open fail if the name exists again after the unlink, so the mode 0600
    // applies to a file created here.
    FileDescriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    bool written = file.valid() &&
                   ::write(file.get(), text.data(), text.size()) ==
                       static_cast<ssize_t>(text.size()) &&
                   ::fsync(file.get()) == 0;
    file.reset();
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        std::string why = std::strerror(errno);
        ::unlink(temporary.c_str());
        throw AddressError("cannot write the secret " + path.string() + ": " + why);
    }
}

}  // namespace

std::filesystem::path secretFile(const Address& address) {
    std::string name = "tcp-" + address.host + "-" + address.port + ".key";
    // Keeps the name a single path component: host "::1" with port "5678" gives
    // "tcp-__1-5678.key".
    for (char& c : name) {
        if (c == ':' || c == '/' || c == '%') {
            c = '_';
        }
    }
    return common::runtimeFolder() / name;
}

std::vector<std::uint8_t> createSecret(const Address& address) {
    std::uint8_t random[kSecretBytes];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        throw AddressError("no random bytes for the secret");
    }
    std::string text = hexOf(random);
    std::filesystem::path file = secretFile(address);
    try {
        common::preparePrivateFolder(file.parent_path());
    } catch (const common::PrivateFolderError& error) {
        throw AddressError(error.what());
    }
    writePrivately(file, text);
    return {text.begin(), text.end()};
}

void removeSecret(const Address& address) {
    ::unlink(secretFile(address).c_str());
}

std::vector<std::uint8_t> readSecret(const Address& address) {
    if (address.kind != Address::Kind::Tcp) {
        return {};
    }
    std::filesystem::path file = secretFile(address);
    // A variable that is set but empty counts as unset.
    if (const char* given = std::getenv("DESKBRIDGE_DEVICE_KEY"); given && *given) {
        file = given;
    }
    std::string text;
    try {
        if (!common::readWholeFile(file, text) || text.size() > kMaxSecretFile) {
            return {};
        }
    } catch (const common::FileError&) {
        return {};
    }
    // A file of 64 digits and a newline must give 64 bytes, since sameSecret refuses unequal
    // lengths.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return {text.begin(), text.end()};
}

bool sameSecret(std::span<const std::uint8_t> expected, std::span<const std::uint8_t> given) {
    // An empty expected secret matches nothing, not even an empty given one.
    if (expected.empty() || expected.size() != given.size()) {
        return false;
    }
    std::uint8_t difference = 0;
    for (std::size_t index = 0; index < expected.size(); ++index) {
        difference |= static_cast<std::uint8_t>(expected[index] ^ given[index]);
    }
    return difference == 0;
}

}  // namespace rapi
