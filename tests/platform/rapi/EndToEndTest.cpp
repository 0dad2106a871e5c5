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

#include "TempFolder.h"
#include "common/Status.h"
#include "common/Wire.h"
#include "platform/device/Device.h"
#include "platform/rapi/FileDescriptor.h"
#include "platform/rapi/Protocol.h"
#include "platform/rapi/Rapi.h"

namespace {

using namespace rapi;
using common::HRESULT_FROM_WIN32;

const char16_t* const kLibrary = u"\\SDMMC\\cebridge.dll";
constexpr HRESULT kLost = HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);

struct Finished {
    int exitStatus = -1;
    std::string output;
};

// Reads what `descriptor` gives until it ends or `deadline` passes.
std::string drain(int descriptor, std::chrono::steady_clock::time_point deadline) {
    std::string text;
    char buffer[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd watched{descriptor, POLLIN, 0};
        if (::poll(&watched, 1, 100) <= 0) {
            continue;
        }
        ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

// A `cedevice` process with its standard output in a pipe; killed and reaped when it goes.
class Cedevice {
public:
    explicit Cedevice(std::vector<std::string> arguments) {
        int pipeEnds[2];
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
            throw std::runtime_error("no pipe");
        }
        arguments.insert(arguments.begin(), CEDEVICE_PROGRAM);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(pipeEnds[1], STDOUT_FILENO);
            std::vector<char*> argv;
            for (std::string& argument : arguments) {
                argv.push_back(argument.data());
            }
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(pipeEnds[1]);
        output_.reset(pipeEnds[0]);
    }
    ~Cedevice() { kill(SIGKILL); }

    // The first line of output, or "" when none comes within 10 s.
    std::string firstLine() {
        std::string line;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        char letter = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd watched{output_.get(), POLLIN, 0};
            if (::poll(&watched, 1, 100) <= 0) {
                continue;
            }
            if (::read(output_.get(), &letter, 1) != 1 || letter == '\n') {
                break;
            }
            line.push_back(letter);
        }
        return line;
    }

    // Waits at most 10 s for the end, then kills; answers the exit status (-1 when killed).
    Finished finish() {
        Finished done;
        done.output =
            drain(output_.get(), std::chrono::steady_clock::now() + std::chrono::seconds(10));
        done.exitStatus = reap(std::chrono::seconds(10));
        return done;
    }

    // Sends `signal` and reaps the process; its exit status, or -1 when a signal ended it.
    int kill(int signal) {
        if (pid_ <= 0) {
            return -1;
        }
        ::kill(pid_, signal);
        return reap(std::chrono::seconds(10));
    }

private:
    int reap(std::chrono::seconds limit) {
        if (pid_ <= 0) {
            return -1;
        }
        auto deadline = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    pid_t pid_ = -1;
    FileDescriptor output_;
};

Finished run(const std::vector<std::string>& arguments) {
    return Cedevice(arguments).finish();
}

std::vector<std::uint8_t> wire(std::u16string_view text) {
    return common::encodeWireText(text);
}

struct Call {
    HRESULT status = common::E_FAIL;
    std::vector<std::uint8_t> reply;
};

Call invoke(const char16_t* library, const char16_t* function,
            const std::vector<std::uint8_t>& input) {
    Call call;
    DWORD size = 0;
    BYTE* output = nullptr;
    call.status = CeRapiInvoke(library, function, static_cast<DWORD>(input.size()),
                               input.empty() ? nullptr : input.data(), &size, &output, nullptr, 0);
    if (output != nullptr) {
        call.reply.assign(output, output + size);
    }
    CeRapiFreeBuffer(output);
    return call;
}

// Connects as the desktop does: the record, then at most 5000 ms for the event.
HRESULT connectDevice() {
    RAPIINIT init{sizeof(RAPIINIT), -1, common::E_FAIL};
    if (CeRapiInitEx(&init) != common::S_OK) {
        return common::E_FAIL;
    }
    if (WaitForSingleObject(init.heRapiInit, 5000) != WAIT_OBJECT_0) {
        return static_cast<HRESULT>(HRESULT_FROM_WIN32(common::ERROR_TIMEOUT));
    }
    return init.hrRapiInit;
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        socketAddress_ = "unix:" + (temp_ / "run/device.sock").string();
        ::setenv("DESKBRIDGE_DEVICE", socketAddress_.c_str(), 1);
        Finished init = run({"--root", root().string(), "init", "--library", TEST_LIBRARY});
        ASSERT_EQ(init.exitStatus, 0) << init.output;
        // The test process opens the same handheld, to change its registry and files.
        device::initialize(root(), std::cerr);
    }
    void TearDown() override {
        CeRapiUninit();
        host_.reset();
        ::unsetenv("DESKBRIDGE_DEVICE");
    }

    std::filesystem::path root() const { return temp_ / "handheld"; }

    void startHost() {
        host_ = std::make_unique<Cedevice>(std::vector<std::string>{
            "--root", root().string(), "serve", "--listen", socketAddress_});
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
    EXPECT_EQ(invoke(kLibrary, u"Echo", wire(u"x")).status, common::E_FAIL);
    CeRapiUninit();

    // A socket that accepts connections but never answers does not count as a handheld, and
    // giving up on it does not hang.
    std::filesystem::create_directories(temp_ / "run");
    FileDescriptor silent(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = (temp_ / "run/device.sock").string();
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(::bind(silent.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(silent.get(), 1), 0);
    RAPIINIT init{sizeof(RAPIINIT), -1, common::S_OK};
    ASSERT_EQ(CeRapiInitEx(&init), common::S_OK);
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

    std::vector<std::uint8_t> large(6 * 1024 * 1024 + 3);
    for (std::size_t index = 0; index < large.size(); ++index) {
        large[index] = static_cast<std::uint8_t>(index % 251);
    }
    echo = invoke(u"\\sdmmc\\\\CEBRIDGE.DLL", u"Echo", large);
    EXPECT_EQ(echo.status, common::S_OK);
    EXPECT_EQ(echo.reply, large);

    Call empty = invoke(kLibrary, u"Echo", {});
    EXPECT_EQ(empty.status, common::S_FALSE);
    EXPECT_TRUE(empty.reply.empty());
}

TEST_F(EndToEnd, OnlyInstalledLibrariesAreLoaded) {
    startHost();
    constexpr HRESULT kNoModule = HRESULT_FROM_WIN32(common::ERROR_MOD_NOT_FOUND);
    constexpr HRESULT kNoFunction = HRESULT_FROM_WIN32(common::ERROR_PROC_NOT_FOUND);
    // A copy of the very same library that the desktop could have written as a note.
    std::filesystem::copy_file(TEST_LIBRARY, device::fileSystemRoot() / "My Documents/x.dll");
    struct Case {
        const char16_t* library;
        const char16_t* function;
        HRESULT status;
    };
    for (const Case& call :
         {Case{u"\\SDMMC\\missing.dll", u"Echo", kNoModule},
          Case{u"\\My Documents\\x.dll", u"Echo", kNoModule},
          Case{u"\\SDMMC\\..\\SDMMC\\cebridge.dll", u"Echo", kNoModule},
          Case{u"", u"Echo", kNoModule}, Case{kLibrary, u"NoSuchExport", kNoFunction},
          Case{kLibrary, u"", kNoFunction}}) {
        EXPECT_EQ(invoke(call.library, call.function, wire(u"1")).status, call.status)
            << std::string(call.library,
                           call.library + std::char_traits<char16_t>::length(call.library));
    }
    // The installed file overwritten in place, then gone: no longer the library installed.
    std::filesystem::path installed = device::fileSystemRoot() / "SDMMC/cebridge.dll";
    { std::ofstream(installed, std::ios::app) << "tail"; }
    EXPECT_EQ(invoke(kLibrary, u"Echo", wire(u"1")).status, kNoModule);
    std::filesystem::remove(installed);
    EXPECT_EQ(invoke(kLibrary, u"Echo", wire(u"1")).status, kNoModule);
}

TEST_F(EndToEnd, AHostThatDiesMidCallFailsTheCallAtOnce) {
    startHost();
    std::uint32_t minute = 60000;
    std::vector<std::uint8_t> input(4);
    std::memcpy(input.data(), &minute, 4);
    auto pending = std::make_shared<std::promise<HRESULT>>();
    std::future<HRESULT> result = pending->get_future();
    std::thread([pending, input] {
        pending->set_value(invoke(kLibrary, u"Sleep", input).status);
    }).detach();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    host_->kill(SIGKILL);
    ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(result.get(), kLost);
    // The connection stays down until the desktop connects again.
    EXPECT_EQ(invoke(kLibrary, u"Echo", wire(u"1")).status, kLost);
    HKEY key = 0;
    EXPECT_EQ(CeRegOpenKeyEx(HKEY_LOCAL_MACHINE, u"Ident", 0, 0, &key), RPC_S_SERVER_UNAVAILABLE);
}

TEST_F(EndToEnd, TheHostOutlivesDesktopsThatMisbehave) {
    startHost();
    CeRapiUninit();
    std::string path = (temp_ / "run/device.sock").string();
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
        std::uint32_t shortWhile = 200;
        std::vector<std::uint8_t> input(4);
        std::memcpy(input.data(), &shortWhile, 4);
        ASSERT_TRUE(protocol::writeFrame(
            client.get(), protocol::encodeRequest(protocol::Invoke{kLibrary, "Sleep", input})));
    }
    {
        // An oversized frame: the host drops the connection.
        FileDescriptor client = rawClient();
        std::vector<std::uint8_t> header = {0xFF, 0xFF, 0xFF, 0x7F};
        ASSERT_EQ(::send(client.get(), header.data(), header.size(), MSG_NOSIGNAL), 4);
        std::vector<std::uint8_t> body;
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
    ASSERT_EQ(connectDevice(), common::S_OK);
    EXPECT_EQ(invoke(kLibrary, u"Echo", wire(u"still here")).reply, wire(u"still here"));
}

TEST_F(EndToEnd, TheRegistryReadsAsTheDesktopReadsIt) {
    startHost();
    auto readName = [](LONG& status) {
        HKEY key = 0;
        status = CeRegOpenKeyEx(HKEY_LOCAL_MACHINE, u"Ident", 0, 0, &key);
        if (status != ERROR_SUCCESS) {
            return std::u16string();
        }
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
    EXPECT_EQ(CeRegQueryValueEx(sync, u"dll_path", nullptr, nullptr, nullptr, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(size, 14u);  // "\SDMMC" and its terminator
    EXPECT_EQ(CeRegQueryValueEx(sync, u"missing", nullptr, nullptr, nullptr, &size),
              static_cast<LONG>(common::ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(CeRegCloseKey(sync), ERROR_SUCCESS);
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
        for (const auto& arguments : {local, remote}) {
            Finished done = run(arguments);
            EXPECT_EQ(done.exitStatus, 0) << call.arguments[1];
            EXPECT_EQ(done.output, call.output) << call.arguments[1];
        }
    }
    Finished unreachable = run({"--root", rootOption, "--device",
                                "unix:" + (temp_ / "nobody.sock").string(), "call", "Echo"});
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
    EXPECT_EQ(host_->kill(SIGTERM), 0);
    EXPECT_FALSE(std::filesystem::exists(socket));
}

}  // namespace
