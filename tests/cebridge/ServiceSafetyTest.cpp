// The handheld's service as a hostile local user meets it, through a real `cedevice serve`
// with the device library the build made: what it calls, who it serves, how long a desktop
// may hold it, and what it keeps.

#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ServedHandheld.h"
#include "common/Status.h"
#include "platform/rapi/FileDescriptor.h"
#include "platform/rapi/Protocol.h"
#include "platform/rapi/Secret.h"

namespace {

using namespace std::chrono_literals;
using common::HRESULT_FROM_WIN32;
namespace fs = std::filesystem;
namespace protocol = rapi::protocol;

constexpr common::HRESULT kNoFunction = HRESULT_FROM_WIN32(common::ERROR_PROC_NOT_FOUND);

class ServiceSafety : public ServedHandheld {
protected:
    // Cradles the handheld again, with `arguments` added to `serve`, at `address`.
    void serveAgain(const std::string& address, std::vector<std::string> arguments = {}) {
        rapi::CeRapiUninit();
        host_.reset();
        address_ = address;
        ::setenv("DESKBRIDGE_DEVICE", address_.c_str(), 1);
        arguments.insert(arguments.begin(), {"--root", root(), "serve", "--listen", address_});
        host_.emplace(arguments);
        ASSERT_EQ(host_->firstLine(), "listening on " + address_);
    }

    // A client that speaks the protocol by hand, on the host's Unix socket.
    rapi::FileDescriptor rawClient() const {
        rapi::FileDescriptor client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::string path = address_.substr(5);
        path.copy(address.sun_path, path.size());
        EXPECT_EQ(::connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address),
                  0);
        return client;
    }

    // Whether the host still answers a desktop.
    bool hostServes() {
        rapi::CeRapiUninit();
        return handheld_process::connectDevice() == common::S_OK &&
               call(u"ReadTaskOidsList").status == common::S_OK;
    }
};

// Whether the peer of the stream socket `fd` takes everything sent on it off the socket
// within five seconds: nothing of it is left queued.
bool peerHasReadAll(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    for (;;) {
        int queued = -1;
        if (::ioctl(fd, SIOCOUTQ, &queued) != 0) {
            return false;
        }
        if (queued == 0) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
}

// Every name in and below `folder`, but for the handheld's own root.
std::set<std::string> namesBelow(const fs::path& folder, const fs::path& skip) {
    std::set<std::string> names;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::end(it); ++it) {
        if (it->path() == skip) {
            it.disable_recursion_pending();
            continue;
        }
        names.insert(it->path().string());
    }
    return names;
}

TEST_F(ServiceSafety, OnlyTheFunctionsTheLibraryDeclaresAreCalled) {
    std::set<std::string> before = namesBelow(temp_.path(), root());
    struct Case {
        const char16_t* function;
        std::u16string_view input;
    };
    // Functions of the C library that a lookup through the library's handle would find, the
    // table itself, and a name that is no function at all.
    for (const Case& c : {Case{u"getpid", u""}, Case{u"abort", u""},
                          Case{u"mkdirat", u"../../escaped"}, Case{u"dprintf", u"%p%p"},
                          Case{u"system", u"touch /tmp/owned"}, Case{u"CeRemoteExports", u""},
                          Case{u"_ZTVSt9exception", u""}, Case{u"readtaskoidslist", u""}}) {
        EXPECT_EQ(call(c.function, c.input).status, kNoFunction) << common::utf16ToUtf8(c.function);
    }
    EXPECT_EQ(call(u"ReadTaskOidsList").status, common::S_OK);
    EXPECT_EQ(namesBelow(temp_.path(), root()), before);
    EXPECT_FALSE(fs::exists(fs::current_path() / "../../escaped"));
    EXPECT_FALSE(fs::exists("/tmp/owned"));
}

TEST_F(ServiceSafety, RegistryKeysAndHandlesAreBounded) {
    using rapi::HKEY;
    HKEY key = 0;
    // A million backslashes are one key path, the root's: no copy of them is kept.
    std::u16string slashes(1'000'000, u'\\');
    ASSERT_EQ(rapi::CeRegOpenKeyEx(rapi::HKEY_LOCAL_MACHINE, slashes.c_str(), 0, 0, &key),
              rapi::ERROR_SUCCESS);
    EXPECT_EQ(rapi::CeRegCloseKey(key), rapi::ERROR_SUCCESS);
    ASSERT_EQ(rapi::CeRegOpenKeyEx(rapi::HKEY_LOCAL_MACHINE, u"\\\\Ident\\\\\\", 0, 0, &key),
              rapi::ERROR_SUCCESS);
    std::uint8_t name[200] = {};
    rapi::DWORD size = sizeof name;
    EXPECT_EQ(rapi::CeRegQueryValueEx(key, u"Name", nullptr, nullptr, name, &size),
              rapi::ERROR_SUCCESS);
    rapi::CeRegCloseKey(key);

    constexpr auto kInvalid = static_cast<rapi::LONG>(common::ERROR_INVALID_PARAMETER);
    std::u16string deep;
    for (int level = 0; level < 513; ++level) {
        deep += u"k\\";
    }
    for (const std::u16string& path : {std::u16string(256, u'n'), deep}) {
        EXPECT_EQ(rapi::CeRegOpenKeyEx(rapi::HKEY_LOCAL_MACHINE, path.c_str(), 0, 0, &key),
                  kInvalid);
    }

    std::vector<HKEY> opened;
    for (int count = 0; count < 64; ++count) {
        ASSERT_EQ(rapi::CeRegOpenKeyEx(rapi::HKEY_LOCAL_MACHINE, u"Ident", 0, 0, &key),
                  rapi::ERROR_SUCCESS);
        opened.push_back(key);
    }
    EXPECT_EQ(rapi::CeRegOpenKeyEx(rapi::HKEY_LOCAL_MACHINE, u"Ident", 0, 0, &key),
              static_cast<rapi::LONG>(common::ERROR_TOO_MANY_OPEN_FILES));
    rapi::CeRegCloseKey(opened.back());
    EXPECT_EQ(rapi::CeRegOpenKeyEx(rapi::HKEY_LOCAL_MACHINE, u"Ident", 0, 0, &key),
              rapi::ERROR_SUCCESS);
}

TEST_F(ServiceSafety, ADamagedHiveGivesAnEmptyNotesPathAndTheHostServesOn) {
    ASSERT_EQ(call(u"SetNotesPath", u"\\My Documents").status, common::S_OK);
    ASSERT_EQ(call(u"ReadNotesOidList").status, common::S_OK);
    {
        std::ofstream hive(fs::path(root()) / "registry/HKEY_CURRENT_USER.reg",
                           std::ios::binary | std::ios::trunc);
        hive << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\n\"broken";
    }
    EXPECT_EQ(call(u"ReadNotesOidList").status, common::ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(call(u"ReadNoteByOid", u"1").status, common::S_OK);
    EXPECT_TRUE(common::FAILED(call(u"SetNotesPath", u"\\My Documents").status));
    EXPECT_EQ(call(u"ReadTaskOidsList").status, common::S_OK);
}

TEST_F(ServiceSafety, AWriteThatCouldNotBeReadBackIsNotStored) {
    // Seven million ampersands travel as CDATA but would come back as "&amp;" each: more
    // than a reply can carry.
    std::u16string notes(7'000'000, u'&');
    handheld_process::Call reply =
        call(u"WriteContact", u"<contact><FirstName>Big</FirstName><Notes><![CDATA[" + notes +
                                  u"]]></Notes></contact>");
    EXPECT_EQ(reply.status, common::E_OUTOFMEMORY);
    EXPECT_EQ(replyText(call(u"ReadContactOidsList")), u"<root/>");
    // Within the limit the same contact is stored and reads back whole.
    reply = call(u"WriteContact", u"<contact><FirstName>Big</FirstName><Notes><![CDATA[" +
                                      notes.substr(0, 100'000) + u"]]></Notes></contact>");
    ASSERT_EQ(reply.status, common::S_OK);
    std::u16string read =
        replyText(call(u"ReadContactByOid", common::utf8ToUtf16(std::to_string(*replyOid(reply)))));
    EXPECT_NE(read.find(u"&amp;&amp;"), std::u16string::npos);
    EXPECT_GT(read.size(), 500'000u);
}

TEST_F(ServiceSafety, AStalledOrIdleDesktopNeverKeepsTheNextOneOut) {
    serveAgain(address_, {"--frame-timeout", "1", "--idle-yield", "1"});
    {
        // Half a frame, then nothing.
        rapi::FileDescriptor stalled = rawClient();
        std::uint8_t half[] = {40, 0, 0, 0, 2, 0};
        ASSERT_EQ(::send(stalled.get(), half, sizeof half, MSG_NOSIGNAL), 6);
        EXPECT_TRUE(hostServes());
    }
    {
        // A call whose reply is never read: four megabytes of a note, more than the sockets
        // hold.
        ASSERT_EQ(call(u"SetNotesPath", u"\\My Documents").status, common::S_OK);
        {
            std::ofstream(fs::path(root()) / "fs/My Documents/Big.pwi")
                << std::string(1 << 20, 'x');
        }
        std::u16string list = replyText(call(u"ReadNotesOidList"));
        std::size_t start = list.find(u"<Oid>") + 5;
        std::u16string oid = list.substr(start, list.find(u"</Oid>") - start);
        rapi::CeRapiUninit();
        rapi::FileDescriptor deaf = rawClient();
        ASSERT_TRUE(protocol::writeFrame(deaf.get(), protocol::encodeRequest(protocol::Invoke{
                                                         u"\\SDMMC\\cebridge.dll", "ReadNoteByOid",
                                                         common::encodeWireText(oid)})));
        EXPECT_TRUE(hostServes());
    }
    {
        // Connected and silent: kept while no one else waits, then it gives way.
        rapi::FileDescriptor idle = rawClient();
        EXPECT_TRUE(hostServes());
    }
}

TEST_F(ServiceSafety, StopEndsTheHostAtOnceWhileADesktopStalls) {
    rapi::CeRapiUninit();
    rapi::FileDescriptor stalled = rawClient();
    std::uint8_t half[] = {40, 0, 0, 0, 2};
    ASSERT_EQ(::send(stalled.get(), half, sizeof half, MSG_NOSIGNAL), 5);
    // The host is within the frame once it has taken the half frame off the socket.
    ASSERT_TRUE(peerHasReadAll(stalled.get()));
    // The frame limit is ten seconds: the host leaving its socket sooner shows that the stop
    // was acted on. (The process's own teardown, long under the sanitizers, is not counted.)
    fs::path socket = address_.substr(5);
    auto started = std::chrono::steady_clock::now();
    ::kill(host_->pid(), SIGTERM);
    while (fs::exists(socket) && std::chrono::steady_clock::now() - started < 5s) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    EXPECT_EQ(host_->kill(SIGTERM), 0);
}

// A free port on the loopback address, for a host on TCP.
std::string freeTcpAddress() {
    rapi::FileDescriptor probe(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(probe.get(), reinterpret_cast<sockaddr*>(&address), length), 0);
    EXPECT_EQ(::getsockname(probe.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    return "tcp:127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

struct Ran {
    int exitStatus = -1;
    std::string output;
};

// `cedevice call ReadTaskOidsList` against `address` as the unprivileged account "nobody",
// with `environment` (VAR=VALUE ...) set for it.
Ran callAsNobody(const std::string& address, const std::string& environment) {
    std::string command = "env -u XDG_RUNTIME_DIR " + environment +
                          " setpriv --reuid=65534 --regid=65534 --clear-groups -- " +
                          CEDEVICE_PROGRAM + " --device " + address + " call ReadTaskOidsList 2>&1";
    Ran ran;
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[512];
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        ran.output += buffer;
    }
    int status = pipe != nullptr ? ::pclose(pipe) : -1;
    ran.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

TEST_F(ServiceSafety, OverTcpOnlyTheHoldersOfTheSecretAreServed) {
    std::string address = freeTcpAddress();
    serveAgain(address);
    ASSERT_EQ(host_->firstLine(),
              "secret in " + rapi::secretFile(rapi::parseAddress(address)).string());
    // The owner's desktop finds the secret in its private run-time folder.
    ASSERT_EQ(handheld_process::connectDevice(), common::S_OK);
    EXPECT_EQ(call(u"ReadTaskOidsList").status, common::S_OK);
    rapi::CeRapiUninit();
    struct stat status {};
    ASSERT_EQ(::stat(rapi::secretFile(rapi::parseAddress(address)).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) {
        GTEST_SKIP() << "running a client as another account needs root and setpriv";
    }
    // Another account: no secret of its own, or a wrong one, is refused before any call.
    TempFolder handed("handed");
    ::chmod(handed.path().c_str(), 0755);
    fs::path wrong = handed / "wrong.key";
    fs::path right = handed / "right.key";
    { std::ofstream(wrong) << std::string(64, '0'); }
    fs::copy_file(rapi::secretFile(rapi::parseAddress(address)), right);
    ::chmod(wrong.c_str(), 0644);
    ::chmod(right.c_str(), 0644);
    for (const std::string& environment :
         {std::string(), "DESKBRIDGE_DEVICE_KEY=" + wrong.string()}) {
        Ran refused = callAsNobody(address, environment);
        EXPECT_EQ(refused.exitStatus, 1) << refused.output;
        EXPECT_NE(refused.output.find("refuses this desktop"), std::string::npos) << refused.output;
        EXPECT_EQ(refused.output.find("status"), std::string::npos) << refused.output;
    }
    // The same account handed the secret is served: the secret decides, not a folder.
    Ran served = callAsNobody(address, "DESKBRIDGE_DEVICE_KEY=" + right.string());
    EXPECT_EQ(served.exitStatus, 0) << served.output;
    EXPECT_EQ(served.output, "status 0x00000000\n<root/>\n");
}

}  // namespace
