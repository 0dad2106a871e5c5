/*
 * Checks how device addresses are parsed, chosen by default and listened on. Text goes through
 * parseAddress, whose result is compared field by field or handed to listenOn, and the descriptor
 * that comes back keeps the address taken until it is destroyed. The test of the default swaps
 * environment variables for one scope at a time, as the environment is shared by the whole
 * process. The listening tests make real sockets, in a temporary folder or on loopback, and read
 * the file modes back from disk.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "TempFolder.h"
#include "platform/rapi/Address.h"

namespace {

using rapi::Address;
using rapi::AddressError;

// Sets an environment variable for one scope, restoring the old value after.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            // Copied into a string, because the pointer from getenv may no longer lead to the old
            // value once setenv or unsetenv has run.
            old_ = old;
        }
        // A null value removes the variable, which is not the same as setting it to an empty
        // string.
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// lstat does not follow a symbolic link, so the mode is that of the entry itself. The mask drops
// the file type and keeps the permission, set-id and sticky bits.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

TEST(Address, ParsesTheTwoFormsAndKeepsOnlyLoopbackHosts) {
    Address unix = rapi::parseAddress("unix:/run/user/1000/deskbridge/device.sock");
    EXPECT_EQ(unix.kind, Address::Kind::Unix);
    EXPECT_EQ(unix.path, "/run/user/1000/deskbridge/device.sock");

    struct Good {
        const char* text;
        const char* host;
        const char* port;
    };
    // The brackets around an IPv6 host belong to the text only: the host is "::1", and toString
    // has to put them back.
    for (const Good& good :
         {Good{"tcp:127.0.0.1:5679", "127.0.0.1", "5679"},
          Good{"tcp:127.1.2.3:1", "127.1.2.3", "1"}, Good{"tcp:[::1]:990", "::1", "990"}}) {
        Address tcp = rapi::parseAddress(good.text);
        EXPECT_EQ(tcp.kind, Address::Kind::Tcp) << good.text;
        EXPECT_EQ(tcp.host, good.host) << good.text;
        EXPECT_EQ(tcp.port, good.port) << good.text;
        EXPECT_EQ(tcp.toString(), good.text);
    }

    for (const char* bad :
         {"tcp:10.0.0.1:5679", "tcp:0.0.0.0:5679", "tcp:[2001:db8::1]:1", "tcp:127.0.0.1",
          "tcp:127.0.0.1:0", "tcp:127.0.0.1:65536", "tcp:127.0.0.1:80x", "tcp::80",
          "unix:", "unix:relative.sock", "http://127.0.0.1/", ""}) {
        EXPECT_THROW(rapi::parseAddress(bad), AddressError) << bad;
    }
    // The slash and the x's make a path one byte longer than sun_path, even before a terminator:
    // 109 bytes where the field has 108, as on Linux.
    std::string tooLong = "unix:/" + std::string(sizeof(sockaddr_un::sun_path), 'x');
    EXPECT_THROW(rapi::parseAddress(tooLong), AddressError);
}

TEST(Address, DefaultsToThePrivateRuntimeFolder) {
    ScopedEnvironment noDevice("DESKBRIDGE_DEVICE", nullptr);
    {
        ScopedEnvironment runtime("XDG_RUNTIME_DIR", "/run/user/77");
        EXPECT_EQ(rapi::defaultAddress().toString(), "unix:/run/user/77/deskbridge/device.sock");
    }
    {
        ScopedEnvironment runtime("XDG_RUNTIME_DIR", nullptr);
        EXPECT_EQ(rapi::defaultAddress().toString(),
                  "unix:/tmp/deskbridge-" + std::to_string(::getuid()) + "/device.sock");
    }
    ScopedEnvironment device("DESKBRIDGE_DEVICE", "tcp:127.0.0.1:4000");
    EXPECT_EQ(rapi::defaultAddress().toString(), "tcp:127.0.0.1:4000");
    // Locals are destroyed in reverse, so this one first puts back the loopback value, then
    // `device` unsets the variable, then `noDevice` restores what stood before the test.
    ScopedEnvironment foreign("DESKBRIDGE_DEVICE", "tcp:192.0.2.1:4000");
    EXPECT_THROW(rapi::defaultAddress(), AddressError);
}

TEST(Address, ListeningMakesAPrivateSocketInAPrivateFolder) {
    TempFolder temp;
    Address address = rapi::parseAddress("unix:" + (temp / "run/deskbridge/device.sock").string());
    {
        rapi::FileDescriptor listener = rapi::listenOn(address);
        ASSERT_TRUE(listener.valid());
        EXPECT_EQ(modeOf(temp / "run/deskbridge"), 0700u);
        EXPECT_EQ(modeOf(address.path) & 0777, 0600u);
        // A second host on the same address is refused while the first listens.
        EXPECT_THROW(rapi::listenOn(address), AddressError);
    }
    // The socket file of a host that died is taken over.
    EXPECT_TRUE(rapi::listenOn(address).valid());
}

TEST(Address, ListeningRefusesAFolderOpenToOthersAndAFileInThePlace) {
    TempFolder temp;
    std::filesystem::create_directory(temp / "open");
    ::chmod((temp / "open").c_str(), 0755);
    // The name in the folder is free, so the folder's mode alone, 0755 in place of 0700, has to
    // cause the refusal.
    EXPECT_THROW(rapi::listenOn(rapi::parseAddress("unix:" + (temp / "open/s").string())),
                 AddressError);

    std::filesystem::create_directory(temp / "private");
    ::chmod((temp / "private").c_str(), 0700);
    std::filesystem::path file = temp / "private/s";
    { std::ofstream(file) << "keep"; }
    EXPECT_THROW(rapi::listenOn(rapi::parseAddress("unix:" + file.string())), AddressError);
    // Unlike a left-over socket, a regular file must survive the attempt.
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
}

TEST(Address, ListensOnLoopbackTcp) {
    // Port 0 cannot be written in an address, so the test picks a free port by binding one.
    for (int port = 40000 + ::getpid() % 2000, tries = 0; tries < 50; ++port, ++tries) {
        // A taken port throws AddressError and the loop moves on. The process id spreads the
        // starting points: id 4321 tries 40321 to 40370.
        try {
            rapi::FileDescriptor listener =
                rapi::listenOn(rapi::parseAddress("tcp:127.0.0.1:" + std::to_string(port)));
            EXPECT_TRUE(listener.valid());
            return;
        } catch (const AddressError&) {
        }
    }
    FAIL() << "no free loopback port";
}

}  // namespace
