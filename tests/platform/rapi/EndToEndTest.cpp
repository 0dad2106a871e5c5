// The desktop client against a real `cedevice serve`, as the desktop program meets it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "HandheldProcess.h"
#include "TempFolder.h"
#include "common/Status.h"
#include "common/Wire.h"
#include "platform/device/Device.h"
#include "platform/rapi/FileDescriptor.h"
#include "platform/rapi/Protocol.h"
#include "platform/rapi/Rapi.h"

namespace {

using namespace rapi;
using namespace handheld_process;
using common::HRESULT_FROM_WIN32;

// The path as the handheld spells it. On disk the same file is SDMMC/cebridge.dll below
// device::fileSystemRoot().
const char16_t* const kLibrary = u"\\SDMMC\\cebridge.dll";
// What invoke reports once an established connection is gone. The registry calls return plain
// Win32 codes, so there the same loss shows as RPC_S_SERVER_UNAVAILABLE without the HRESULT
// wrapping.
constexpr HRESULT kLost = HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);

// Gives each test its own handheld folder and socket path. SetUp installs the test library but
// starts no host, so a test can still change the environment that the host will start with, or
// leave the host out. Tests that need one call startHost themselves.
class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // The client in this process finds its device through the variable set from this address,
        // and startHost passes the same text to the host, so both sides must use this one member.
        socketAddress_ = "unix:" + (temp_ / "run/device.sock").string();
        ::setenv("DESKBRIDGE_DEVICE", socketAddress_.c_str(), 1);
        Finished init = run({"--root", root().string(), "init", "--library", TEST_LIBRARY});
        ASSERT_EQ(init.exitStatus, 0) << init.output;
        // The test process opens the same handheld, to change its registry and files.
        device::initialize(root(), std::cerr);
    }
    void TearDown() override {
        // The desktop disconnects before its host is ended. Both variables are then cleared, even
        // though only one test sets the timeout, so that no later test in this process inherits
        // them.
        CeRapiUninit();
        host_.reset();
        ::unsetenv("DESKBRIDGE_DEVICE");
        ::unsetenv("DESKBRIDGE_DEVICE_TIMEOUT");
    }

    std::filesystem::path root() const { return temp_ / "handheld"; }

    void startHost() {
        host_ = std::make_unique<Cedevice>(std::vector<std::string>{
            "--root", root().string(), "serve", "--listen", socketAddress_});
        // Reading this line first keeps connectDevice from racing the host's start: the host
        // announces the address once it can be reached.
        ASSERT_EQ(host_->firstLine(), "listening on " + socketAddress_);
        ASSERT_EQ(connectDevice(), common::S_OK);
    }

    TempFolder temp_;
    std::string socketAddress_;
    std::unique_ptr<Cedevice> host_;
};

TEST_F(EndToEnd, ConnectingFailsInTimeWhenNoHandheldAnswers) {
    auto started = std::chrono::steady_clock::now();
    HRESULT status = connectDevice();
    EXPECT_TRUE(common::FAILED(status));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(5500));
    // E_FAIL, not kLost: there was never a connection that could have been lost.
    EXPECT_EQ(invoke(kLibrary, u"Echo", wire(u"x")).status, common::E_FAIL);
    CeRapiUninit();

    // A socket that accepts connections but never answers does not count as a handheld, and
    // giving up on it does not hang.
    std::filesystem::create_directories(temp_ / "run");
    FileDescriptor silent(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = (temp_ / "run/device.sock").string();
    // copy writes no terminator; the zeroed struct supplies it, as long as the path is shorter
    // than sun_path.
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(::bind(silent.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Nobody calls accept, yet the kernel completes connections into the backlog. The client
    // therefore gets a connected socket and then waits for an answer that does not come.
    ASSERT_EQ(::listen(silent.get(), 1), 0);
    RAPIINIT init{sizeof(RAPIINIT), -1, common::S_OK};
    ASSERT_EQ(CeRapiInitEx(&init), common::S_OK);
    // CeRapiInitEx returns S_OK while the attempt is still running, and the event is signalled
    // when it ends. Still unsignalled after 300 ms, it shows that CeRapiUninit below interrupts an
    // attempt in progress.
    EXPECT_EQ(WaitForSingleObject(init.heRapiInit, 300), WAIT_TIMEOUT);
    started = std::chrono::steady_clock::now();
    CeRapiUninit();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
}

TEST_F(EndToEnd, RepliesArriveIntact) {
    startHost();
    Call echo = invoke(kLibrary, u"Echo", wire(u"<note>Grüße</note>"));
    EXPECT_EQ(echo.status, common::S_OK);
    EXPECT_EQ(echo.reply, wire(u"<note>Grüße</note>"));

    // The pattern repeats every 251 bytes, which shares no factor with power-of-two block sizes,
    // so a swapped or repeated block would show: byte 256 holds 5, not 0. The odd 3 bytes leave a
    // short last piece.
    std::vector<std::uint8_t> large(6 * 1024 * 1024 + 3);
    for (std::size_t index = 0; index < large.size(); ++index) {
        large[index] = static_cast<std::uint8_t>(index % 251);
    }
    // The same library in another spelling: neither letter case nor a doubled backslash may
    // matter.
    echo = invoke(u"\\sdmmc\\\\CEBRIDGE.DLL", u"Echo", large);
    EXPECT_EQ(echo.status, common::S_OK);
    EXPECT_EQ(echo.reply, large);

    // Success without a reply has its own status, S_FALSE, so a caller can tell it from a failure
    // that also brings no data.
    Call empty = invoke(kLibrary, u"Echo", {});
    EXPECT_EQ(empty.status, common::S_FALSE);
    EXPECT_TRUE(empty.reply.empty());
}

TEST_F(EndToEnd, OnlyInstalledLibrariesAreLoaded) {
    startHost();
    // Win32 codes 126 and 127 wrapped as HRESULTs: 0x8007007E when the library is refused,
    // 0x8007007F when the library is accepted but the function is not.
    constexpr HRESULT kNoModule = HRESULT_FROM_WIN32(common::ERROR_MOD_NOT_FOUND);
    constexpr HRESULT kNoFunction = HRESULT_FROM_WIN32(common::ERROR_PROC_NOT_FOUND);
    // A copy of the very same library that the desktop could have written as a note.
    std::filesystem::copy_file(TEST_LIBRARY, device::fileSystemRoot() / "My Documents/x.dll");
    struct Case {
        const char16_t* library;
        const char16_t* function;
        HRESULT status;
    };
    // The path with ".." would lead to the installed file if it were resolved, and is refused all
    // the same. The empty names check that nothing falls back to a default library or function.
    for (const Case& call :
         {Case{u"\\SDMMC\\missing.dll", u"Echo", kNoModule},
          Case{u"\\My Documents\\x.dll", u"Echo", kNoModule},
          Case{u"\\SDMMC\\..\\SDMMC\\cebridge.dll", u"Echo", kNoModule},
          Case{u"", u"Echo", kNoModule}, Case{kLibrary, u"NoSuchExport", kNoFunction},
          Case{kLibrary, u"", kNoFunction},
          // Exported, but not in the library's table: a function and a data object.
          Case{kLibrary, u"Unlisted", kNoFunction}, Case{kLibrary, u"NotAFunction", kNoFunction},
          // Found through the library's handle in its dependencies.
          Case{kLibrary, u"getpid", kNoFunction}, Case{kLibrary, u"abort", kNoFunction}}) {
        // The label narrows each UTF-16 unit to one char, so it is readable only for ASCII paths
        // like those in the table.
        EXPECT_EQ(invoke(call.library, call.function, wire(u"1")).status, call.status)
            << std::string(call.library,
                           call.library + std::char_traits<char16_t>::length(call.library));
    }
    // The installed file overwritten in place, then gone: no longer the library installed.
    std::filesystem::path installed = device::fileSystemRoot() / "SDMMC/cebridge.dll";
    { std::ofstream(installed, std::ios::app) << "tail"; }
    // The table's calls already got as far as looking up functions in this library, so the host
    // has to check the file again on a later call and not rely on an earlier load.
    EXPECT_EQ(invoke(kLibrary, u"Echo", wire(u"1")).status, kNoModule);
    std::filesystem::remove(installed);
    EXPECT_EQ(invoke(kLibrary, u"Echo", wire(u"1")).status, kNoModule);
}

TEST_F(EndToEnd, AHostThatDiesMidCallFailsTheCallAtOnce) {
    // The appearance of this file is the sign that Sleep has begun. The variable naming it is set
    // before the host starts and removed right after, so the host receives it through its
    // environment.
    const std::filesystem::path mark = temp_ / "sleeping";
    ::setenv("RAPI_TEST_SLEEP_MARK", mark.c_str(), 1);
    startHost();
    ::unsetenv("RAPI_TEST_SLEEP_MARK");
    std::uint32_t minute = 60000;
    // Sleep takes its milliseconds as four raw bytes. memcpy uses this machine's byte order, which
    // fits because the host runs on the same machine: 60000 becomes 60 EA 00 00 on a little-endian
    // one.
    std::vector<std::uint8_t> input(4);
    std::memcpy(input.data(), &minute, 4);
    // The thread is detached, so a failed ASSERT can end the test while the call still runs.
    // Shared ownership keeps the promise alive for the late set_value, and a future taken from a
    // promise does not block when destroyed, as one from std::async would.
    auto pending = std::make_shared<std::promise<HRESULT>>();
    std::future<HRESULT> result = pending->get_future();
    std::thread([pending, input] {
        pending->set_value(invoke(kLibrary, u"Sleep", input).status);
    }).detach();
    // The host dies only once the call is under way in it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(mark) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(std::filesystem::exists(mark)) << "the call never reached the host";
    host_->kill(SIGKILL);
    // Five seconds are far less than the minute asked of Sleep, so a result in that time can only
    // come from noticing the host's death.
    ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(result.get(), kLost);
    // The connection stays down until the desktop connects again.
    EXPECT_EQ(invoke(kLibrary, u"Echo", wire(u"1")).status, kLost);
    HKEY key = 0;
    EXPECT_EQ(CeRegOpenKeyEx(HKEY_LOCAL_MACHINE, u"Ident", 0, 0, &key), RPC_S_SERVER_UNAVAILABLE);
}

TEST_F(EndToEnd, TheHostOutlivesDesktopsThatMisbehave) {
    startHost();
    // The host serves one desktop at a time, so the regular client has to leave before the raw
    // ones below can be served.
    CeRapiUninit();
    std::string path = (temp_ / "run/device.sock").string();
    // Opens a bare socket to the host, so that a test can send bytes the regular client would not.
    // The descriptor is moved to the caller and closes at the end of the caller's block, which is
    // how each of these desktops hangs up.
    auto rawClient = [&path] {
        FileDescriptor client(::socket(AF_UNIX, SOCK_STREAM, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, path.size());
        EXPECT_EQ(::connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address),
                  0);
        return client;
    };
    {
        // Gone in the middle of a call: the host's reply meets a closed socket.
        FileDescriptor client = rawClient();
        // Long enough for the block to end, and the socket to close, before Sleep returns and the
        // host tries to answer.
        std::uint32_t shortWhile = 200;
        std::vector<std::uint8_t> input(4);
        std::memcpy(input.data(), &shortWhile, 4);
        ASSERT_TRUE(protocol::writeFrame(
            client.get(), protocol::encodeRequest(protocol::Invoke{kLibrary, "Sleep", input})));
    }
    {
        // An oversized frame: the host drops the connection.
        FileDescriptor client = rawClient();
        // The length is little-endian, so these bytes claim 0x7FFFFFFF, or 2147483647, bytes of
        // body.
        std::vector<std::uint8_t> header = {0xFF, 0xFF, 0xFF, 0x7F};
        ASSERT_EQ(::send(client.get(), header.data(), header.size(), MSG_NOSIGNAL), 4);
        std::vector<std::uint8_t> body;
        // False stands for a stream that ended between frames: the host hangs up without sending
        // any reply.
        EXPECT_FALSE(protocol::readFrame(client.get(), body));
    }
    {
        // An unknown operation in a sound frame: refused with a status, the connection kept.
        FileDescriptor client = rawClient();
        ASSERT_TRUE(protocol::writeFrame(client.get(), std::vector<std::uint8_t>{0x7F}));
        std::vector<std::uint8_t> body;
        ASSERT_TRUE(protocol::readFrame(client.get(), body));
        EXPECT_EQ(protocol::decodeReply(body).status, common::E_INVALIDARG);
    }
    // A new connection and a correct Echo prove that the same host process got through all three
    // clients.
    ASSERT_EQ(connectDevice(), common::S_OK);
    EXPECT_EQ(invoke(kLibrary, u"Echo", wire(u"still here")).reply, wire(u"still here"));
}

TEST_F(EndToEnd, AFunctionThatThrowsFailsAloneAndAStoppedHostTimesOut) {
    // The limit is read when the desktop connects, and it connects twice below: the stopped
    // host must time out in one second too, not in the default minute.
    ::setenv("DESKBRIDGE_DEVICE_TIMEOUT", "1", 1);
    startHost();
    EXPECT_EQ(invoke(kLibrary, u"Throw", {}).status, common::E_FAIL);
    // Echo works without connecting again, so the exception cost only its own call and left the
    // connection up.
    EXPECT_EQ(invoke(kLibrary, u"Echo", wire(u"1")).reply, wire(u"1"));

    // A call that outlasts the limit fails with the timeout and drops the connection, so that
    // its late reply is never taken for another call's.
    std::uint32_t twoSeconds = 2000;
    std::vector<std::uint8_t> input(4);
    std::memcpy(input.data(), &twoSeconds, 4);
    EXPECT_EQ(invoke(kLibrary, u"Sleep", input).status,
              HRESULT_FROM_WIN32(common::ERROR_TIMEOUT));
    EXPECT_EQ(invoke(kLibrary, u"Echo", wire(u"1")).status, kLost);
    CeRapiUninit();
    ASSERT_EQ(connectDevice(), common::S_OK);
    ::kill(host_->pid(), SIGSTOP);
    // A stopped process keeps its sockets open, so the client sees silence and not a closed
    // connection, and only the time limit can end the call. SIGCONT afterwards lets the host act
    // on signals again before TearDown ends it.
    HKEY key = 0;
    EXPECT_EQ(CeRegOpenKeyEx(HKEY_LOCAL_MACHINE, u"Ident", 0, 0, &key),
              static_cast<LONG>(common::ERROR_TIMEOUT));
    ::kill(host_->pid(), SIGCONT);
}

TEST_F(EndToEnd, TheRegistryReadsAsTheDesktopReadsIt) {
    startHost();
    // Opens, queries and closes the key afresh on each use, so a change made between two uses is
    // seen. The status goes out through the parameter, since an empty text alone could mean a
    // failure or an empty value.
    auto readName = [](LONG& status) {
        HKEY key = 0;
        status = CeRegOpenKeyEx(HKEY_LOCAL_MACHINE, u"Ident", 0, 0, &key);
        if (status != ERROR_SUCCESS) {
            return std::u16string();
        }
        // Chosen to sit on the boundary: 99 characters and a terminator take 100 units of two
        // bytes and fill it exactly, while 100 characters need 202 bytes and give ERROR_MORE_DATA,
        // with the needed size in `size`.
        BYTE buffer[200] = {};
        DWORD size = sizeof buffer;
        DWORD type = 0;
        status = CeRegQueryValueEx(key, u"Name", nullptr, &type, buffer, &size);
        EXPECT_EQ(CeRegCloseKey(key), ERROR_SUCCESS);
        EXPECT_EQ(type, REG_SZ);
        if (status == ERROR_MORE_DATA) {
            EXPECT_EQ(size, 202u);
        }
        return status == ERROR_SUCCESS ? common::decodeWireText(std::span(buffer, size))
                                       : std::u16string();
    };
    LONG status = 0;
    EXPECT_EQ(readName(status), u"Pocket_PC");
    EXPECT_EQ(status, ERROR_SUCCESS);

    // Written by the test process straight into the handheld's registry, not through the host, so
    // the running host has to pick up changes made by another process.
    auto ident = device::registry().openKey(win::RootKey::LocalMachine, "Ident", false);
    ident->writeString("Name", std::string(99, 'n'));
    EXPECT_EQ(readName(status), std::u16string(99, u'n'));
    ident->writeString("Name", std::string(100, 'n'));
    EXPECT_EQ(readName(status), u"");
    EXPECT_EQ(status, ERROR_MORE_DATA);

    HKEY sync = 0;
    ASSERT_EQ(CeRegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Quillery Sync", 0, 0, &sync),
              ERROR_SUCCESS);
    DWORD size = 0;
    // A null data pointer asks for the size alone and succeeds, where a buffer that is too small
    // would give ERROR_MORE_DATA.
    EXPECT_EQ(CeRegQueryValueEx(sync, u"dll_path", nullptr, nullptr, nullptr, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(size, 14u);  // "\SDMMC" and its terminator
    EXPECT_EQ(CeRegQueryValueEx(sync, u"missing", nullptr, nullptr, nullptr, &size),
              static_cast<LONG>(common::ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(CeRegCloseKey(sync), ERROR_SUCCESS);
    // A closed handle stays refused, for a second close as well as for a query.
    EXPECT_EQ(CeRegCloseKey(sync), ERROR_INVALID_HANDLE);
    EXPECT_EQ(CeRegQueryValueEx(sync, u"dll_path", nullptr, nullptr, nullptr, &size),
              ERROR_INVALID_HANDLE);

    HKEY missing = 0;
    EXPECT_EQ(CeRegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Nobody", 0, 0, &missing),
              static_cast<LONG>(common::ERROR_FILE_NOT_FOUND));
}

TEST_F(EndToEnd, CallCommandSpeaksInProcessAndThroughTheHost) {
    startHost();
    // The host serves one desktop at a time: this one steps aside for the command.
    CeRapiUninit();
    std::string rootOption = root().string();
    struct Case {
        std::vector<std::string> arguments;
        std::string output;
    };
    // The first output line is the status in eight hex digits, and the reply, if there is one,
    // follows in readable form.
    std::vector<Case> cases = {
        {{"call", "Echo", "--text", "Grüße"}, "status 0x00000000\nGrüße\n"},
        {{"call", "WriteOid"}, "status 0x00000000\noid -5\n"},
        {{"call", "Echo"}, "status 0x00000001\n"},
        {{"call", "Missing"}, "status 0x8007007f\n"},
    };
    for (const Case& call : cases) {
        std::vector<std::string> local = {"--root", rootOption};
        local.insert(local.end(), call.arguments.begin(), call.arguments.end());
        std::vector<std::string> remote = {"--root", rootOption, "--device", socketAddress_};
        remote.insert(remote.end(), call.arguments.begin(), call.arguments.end());
        // Without --device the command makes the call in its own process, with it through the
        // running host. Both must print the same.
        for (const auto& arguments : {local, remote}) {
            Finished done = run(arguments);
            // The exit status tells whether the call could be made, not how it ended: even the
            // missing function, with status 0x8007007f, exits with 0.
            EXPECT_EQ(done.exitStatus, 0) << call.arguments[1];
            EXPECT_EQ(done.output, call.output) << call.arguments[1];
        }
    }
    Finished unreachable = run({"--root", rootOption, "--device",
                                "unix:" + (temp_ / "nobody.sock").string(), "call", "Echo"});
    // Here no call takes place at all, so the exit status is the only sign of failure and no
    // status line is printed.
    EXPECT_NE(unreachable.exitStatus, 0);
    EXPECT_EQ(unreachable.output, "");
    EXPECT_NE(run({"--root", rootOption, "call", "Echo", "--file", "/nonexistent"}).exitStatus, 0);
}

TEST_F(EndToEnd, ServeStopsCleanlyOnTerminate) {
    startHost();
    std::filesystem::path socket = temp_ / "run/device.sock";
    struct stat status {};
    ASSERT_EQ(::lstat(socket.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    CeRapiUninit();
    // The exit status must be 0, so the host ends by its own path and not by the signal's default
    // action. Only then can it remove the socket file, which the next check expects to be gone.
    EXPECT_EQ(host_->kill(SIGTERM), 0);
    EXPECT_FALSE(std::filesystem::exists(socket));
}

}  // namespace
