// `cedevice init`, `serve` and `call`: making a handheld, cradling it for the desktop, and
// calling an export of its device library by hand.

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "common/AtomicFile.h"
#include "common/Number.h"
#include "common/OneLine.h"
#include "common/StorageCapacity.h"
#include "common/Utf.h"
#include "common/Wire.h"
#include "platform/device/Device.h"
#include "platform/device/FileSystem.h"
#include "platform/device/cedevice/Commands.h"
#include "platform/device/host/Host.h"
#include "platform/device/host/InstalledLibraries.h"
#include "platform/device/host/LibraryLoader.h"
#include "platform/device/pim/PocketOutlook.h"
#include "platform/rapi/Address.h"
#include "platform/rapi/FileDescriptor.h"
#include "platform/rapi/Protocol.h"
#include "platform/rapi/Rapi.h"
#include "platform/rapi/Secret.h"

namespace cedevice {
namespace {

// Makes a handheld under a root folder, sets its storage capacity, cradles it for the desktop and
// calls its library by hand. `runInit` lays down the state the others rely on: registry values,
// folders, the store and, when one is found, the device library. `runServe` then answers the
// desktop until a stop signal. `runCall` packs its text for the wire and either loads the library
// in this process or goes through the remote-call client; both paths work out the library's path
// with `libraryPathFrom` and end in `printReply`.
constexpr const char16_t* kLibraryFolder = u"\\SDMMC";
constexpr const char16_t* kLibraryPath = u"\\SDMMC\\cebridge.dll";
constexpr const char* kSyncKey = "Software\\Quillery Sync";
// The desktop reads registry texts into buffers of this size.
constexpr rapi::DWORD kRegistryBuffer = 200;
// How long the desktop waits for the handheld to answer.
constexpr rapi::DWORD kConnectTimeoutMs = 5000;

// Returns the failing status, so a caller can report and leave in a single `return fail(...)`.
int fail(const std::string& message) {
    std::cerr << "cedevice: " << message << "\n";
    return EXIT_FAILURE;
}

// The value that follows `option` at `index`, or nothing (with a message) when it is missing.
std::optional<std::string> optionValue(const Arguments& arguments, std::size_t& index) {
    if (index + 1 >= arguments.size()) {
        std::cerr << "cedevice: " << arguments[index] << " needs a value\n";
        return std::nullopt;
    }
    // Leaves `index` on the value, so that the caller's own `++index` steps past both. For `--name
    // X` at 0 and 1, the index moves to 1 here and the loop goes on at 2.
    return arguments[++index];
}

// The device library built beside this program, when there is one.
std::optional<std::filesystem::path> builtDeviceLibrary() {
    std::error_code error;
    // This link names the running executable, so the search starts from the program's own folder
    // and not from the current directory. With `error` passed in, a failure means "no library"
    // instead of an exception.
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return std::nullopt;
    }
    std::filesystem::path folder = program.parent_path();
    // The first regular file wins, nearest first. For a program in /b/platform/device/cedevice the
    // places are that folder, /b/platform/cebridge and /b/cebridge.
    for (const auto& candidate :
         {folder / "libcebridge.so", folder / "../../cebridge/libcebridge.so",
          folder / "../../../cebridge/libcebridge.so"}) {
        if (std::filesystem::is_regular_file(candidate, error)) {
            return candidate.lexically_normal();
        }
    }
    return std::nullopt;
}

int makeFolder(const char16_t* path) {
    std::uint32_t error = device::createDirectory(path);
    // A folder that is already there counts as success, so `init` can be run again on the same
    // root.
    if (error != 0 && error != common::ERROR_ALREADY_EXISTS) {
        return fail("cannot create " + common::utf16ToUtf8(path) + " (error " +
                    std::to_string(error) + ")");
    }
    return EXIT_SUCCESS;
}

void printReply(common::HRESULT status, std::span<const std::uint8_t> reply) {
    std::printf("status 0x%08x\n", static_cast<unsigned>(status));
    // The length alone decides how the reply is shown: exactly four bytes are printed as an object
    // identifier, other lengths as text, and an empty reply adds nothing to the status line.
    if (reply.size() == 4) {
        std::printf("oid %d\n", *common::decodeWriteReply(reply));
    } else if (!reply.empty()) {
        // The reply holds the handheld's texts: shown without their control characters.
        std::printf("%s\n",
                    common::boxLine(common::utf16ToUtf8(common::decodeWireText(reply))).c_str());
    }
    std::fflush(stdout);
}

// The handheld's library path as the desktop finds it: its "dll_path" folder with
// "\cebridge.dll", or the default when the value is missing.
std::u16string libraryPathFrom(std::optional<std::u16string> folder) {
    // Only a missing value selects the default. The separator is added here, so a stored `\SDMMC`
    // gives `\SDMMC\cebridge.dll`.
    return folder ? *folder + u"\\cebridge.dll" : std::u16string(kLibraryPath);
}

int callInProcess(const GlobalOptions& options, const std::string& function,
                  const std::vector<std::uint8_t>& input) {
    // Checked before `device::initialize`, because `runInit` hands that same call a root that need
    // not exist yet; a mistyped root is reported here instead.
    if (!std::filesystem::is_directory(options.root)) {
        return fail("no handheld at " + options.root.string() + " (run cedevice init)");
    }
    // Message boxes go to standard error so that standard output holds only the reply.
    device::initialize(options.root, std::cerr);
    std::optional<std::u16string> folder;
    // Unlike `runInit`, which passes true and uses the key unchecked, this must cope with an
    // absent key. Testing for the value as well leaves `folder` unset when it is missing, which
    // selects the default path.
    if (auto key = device::registry().openKey(win::RootKey::CurrentUser, kSyncKey, false);
        key && key->valueExists("dll_path")) {
        folder = common::utf8ToUtf16(key->readString("dll_path"));
    }
    device::host::LibraryLoader loader(rapi::protocol::kMaxFrameBytes);
    device::host::Invocation done = loader.invoke(libraryPathFrom(folder), function, input);
    printReply(done.status, done.reply);
    // The command succeeds once the call has been made, even if the export returned a failing
    // status. A script has to read the printed status line to learn the export's own result.
    return EXIT_SUCCESS;
}

// The "dll_path" folder read through the remote registry, as the desktop reads it.
std::optional<std::u16string> remoteLibraryFolder() {
    rapi::HKEY key = 0;
    if (rapi::CeRegOpenKeyEx(rapi::HKEY_CURRENT_USER, u"Software\\Quillery Sync", 0, 0, &key) !=
        rapi::ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::uint8_t buffer[kRegistryBuffer] = {};
    // Goes in as the room in the buffer and comes back as the number of bytes stored, which is the
    // length decoded below.
    rapi::DWORD size = sizeof buffer;
    rapi::DWORD type = 0;
    rapi::LONG status = rapi::CeRegQueryValueEx(key, u"dll_path", nullptr, &type, buffer, &size);
    // Closed before the result is examined, so that both returns below leave no key open.
    rapi::CeRegCloseKey(key);
    // The bytes are decoded as text only if the value is a string. Failures are not reported here:
    // the caller falls back to the default library path.
    if (status != rapi::ERROR_SUCCESS || type != rapi::REG_SZ) {
        return std::nullopt;
    }
    return common::decodeWireText(std::span(buffer, size));
}

int callRemotely(const std::string& address, const std::string& function,
                 std::vector<std::uint8_t>& input) {
    // The parsed result is not kept. The address travels as text through the environment, which
    // has to be set before `CeRapiInitEx` starts connecting.
    rapi::parseAddress(address);
    ::setenv("DESKBRIDGE_DEVICE", address.c_str(), 1);
    // The result starts as a failure, so a wait that runs out before anything is filled in does
    // not look like a refusal, and the message says that no handheld answers.
    rapi::RAPIINIT init{sizeof(rapi::RAPIINIT), -1, common::E_FAIL};
    if (rapi::CeRapiInitEx(&init) != common::S_OK) {
        return fail("cannot start connecting to " + address);
    }
    // The event tells only that the attempt has finished, not that it succeeded, so the result
    // code is tested too.
    if (rapi::WaitForSingleObject(init.heRapiInit, kConnectTimeoutMs) != rapi::WAIT_OBJECT_0 ||
        common::FAILED(init.hrRapiInit)) {
        bool refused = init.hrRapiInit == common::HRESULT_FROM_WIN32(common::ERROR_ACCESS_DENIED);
        rapi::CeRapiUninit();
        return fail(refused ? "the handheld at " + address + " refuses this desktop (no secret)"
                            : "no handheld answers at " + address);
    }
    std::u16string library = libraryPathFrom(remoteLibraryFolder());
    rapi::DWORD replyBytes = 0;
    rapi::BYTE* reply = nullptr;
    common::HRESULT status =
        rapi::CeRapiInvoke(library.c_str(), common::utf8ToUtf16(function).c_str(),
                           static_cast<rapi::DWORD>(input.size()),
                           input.empty() ? nullptr : input.data(), &replyBytes, &reply, nullptr, 0);
    rapi::CeRapiUninit();
    // This status stands for a broken connection and not for an answer from the export, so it
    // becomes an error message instead of a printed reply.
    if (status == common::HRESULT_FROM_WIN32(rapi::RPC_S_SERVER_UNAVAILABLE)) {
        rapi::CeRapiFreeBuffer(reply);
        return fail("the connection to the handheld at " + address + " was lost");
    }
    // The span only borrows the reply buffer, so the buffer is freed after printing.
    printReply(status, std::span<const std::uint8_t>(reply, replyBytes));
    rapi::CeRapiFreeBuffer(reply);
    return EXIT_SUCCESS;
}

}  // namespace

// A capacity in bytes as a person types it: decimal digits only.
std::optional<std::uint64_t> parseCapacity(const std::string& text) {
    std::uint64_t bytes = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bytes);
    // The number must fill the whole text: "12k" stops at the k and is refused, as are "-1", an
    // empty text and 18446744073709551616, which is one more than 64 bits hold.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return bytes;
}

// Arguments and a named library are checked before `device::initialize`, so a mistyped option
// leaves the root untouched. After that, a failing step returns without undoing the earlier ones.
int runInit(const GlobalOptions& options, const Arguments& arguments) {
    std::string name = "Pocket_PC";
    std::optional<std::filesystem::path> library;
    std::optional<std::uint64_t> capacity;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& option = arguments[index];
        if (option != "--name" && option != "--library" && option != "--capacity") {
            return fail("init: unknown argument '" + option + "'");
        }
        // `option` was bound before the index moves, so it still names the option and not its
        // value.
        std::optional<std::string> value = optionValue(arguments, index);
        if (!value) {
            return EXIT_FAILURE;
        }
        if (option == "--name") {
            name = *value;
        } else if (option == "--capacity") {
            capacity = parseCapacity(*value);
            if (!capacity) {
                return fail("init: --capacity takes a number of bytes, not '" + *value + "'");
            }
        } else {
            library = std::filesystem::absolute(*value);
        }
    }
    // A library named by the person must exist, while finding no built one is only mentioned at
    // the end.
    if (library && !std::filesystem::is_regular_file(*library)) {
        return fail("init: the library " + library->string() + " does not exist");
    }
    if (!library) {
        library = builtDeviceLibrary();
    }
    device::initialize(options.root, std::cout);
    device::registry()
        .openKey(win::RootKey::LocalMachine, "Ident", true)
        ->writeString("Name", name);
    if (int status = makeFolder(u"\\My Documents"); status != EXIT_SUCCESS) {
        return status;
    }
    if (int status = makeFolder(kLibraryFolder); status != EXIT_SUCCESS) {
        return status;
    }
    // Holds the folder alone; `libraryPathFrom` appends the file name when a call is made.
    device::registry()
        .openKey(win::RootKey::CurrentUser, kSyncKey, true)
        ->writeString("dll_path", common::utf16ToUtf8(kLibraryFolder));
    // The device library never makes a store of its own (a missing one is a failure there).
    poom::Application store(device::storePath());
    if (common::FAILED(store.Logon())) {
        return fail("cannot make the handheld's store: " + store.LastError());
    }
    // Logging on was needed only to make the store, so the session ends at once.
    store.Logoff();
    if (library) {
        device::host::installLibrary(*library, kLibraryPath);
        std::cout << "installed " << library->string() << " as \\SDMMC\\cebridge.dll\n";
    } else {
        std::cout << "no device library was built; \\SDMMC\\cebridge.dll is not installed\n";
    }
    // Set last: what init itself puts there is what the handheld holds from the start.
    if (capacity) {
        common::setStorageCapacity(device::root(), capacity);
        std::cout << "storage capacity " << *capacity << " bytes\n";
    }
    std::cout << "handheld '" << name << "' is ready at " << device::root().string() << "\n";
    return EXIT_SUCCESS;
}

int runCapacity(const GlobalOptions& options, const Arguments& arguments) {
    if (arguments.size() > 1) {
        return fail("capacity: takes BYTES or none, at most one");
    }
    // This command works on the root directly, without `device::initialize`, and takes the `fs`
    // folder inside it as the sign of a handheld.
    if (!std::filesystem::is_directory(options.root / "fs")) {
        return fail("capacity: there is no handheld at " + options.root.string());
    }
    if (arguments.size() == 1) {
        // Stays empty for `none`, which clears the limit.
        std::optional<std::uint64_t> capacity;
        if (arguments[0] != "none") {
            capacity = parseCapacity(arguments[0]);
            if (!capacity) {
                return fail("capacity: takes a number of bytes or none, not '" + arguments[0] +
                            "'");
            }
        }
        common::setStorageCapacity(options.root, capacity);
    }
    // Read back instead of echoing the argument, so the same line serves when no argument was
    // given.
    const std::optional<std::uint64_t> capacity = common::storageCapacity(options.root);
    std::cout << "capacity " << (capacity ? std::to_string(*capacity) : std::string("none"))
              << ", used " << common::usedStorageBytes(options.root, true) << " bytes\n";
    return EXIT_SUCCESS;
}

// A whole number of seconds, 1 to a day, for a time limit.
std::optional<std::chrono::milliseconds> secondsOption(const std::string& option,
                                                      const std::string& value) {
    std::optional<std::int32_t> seconds = common::tryParseInteger(value);
    if (!seconds || *seconds < 1 || *seconds > 86'400) {
        std::cerr << "cedevice: " << option << " takes a number of seconds from 1 to 86400\n";
        return std::nullopt;
    }
    // Widens without loss: 30 seconds become 30000 milliseconds.
    return std::chrono::seconds(*seconds);
}

int runServe(const GlobalOptions& options, const Arguments& arguments) {
    std::optional<rapi::Address> address;
    device::host::HostLimits limits;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string option = arguments[index];
        if (option != "--listen" && option != "--frame-timeout" && option != "--idle-yield") {
            return fail("serve: unknown argument '" + option + "'");
        }
        std::optional<std::string> value = optionValue(arguments, index);
        if (!value) {
            return EXIT_FAILURE;
        }
        if (option == "--listen") {
            address = rapi::parseAddress(*value);
            continue;
        }
        std::optional<std::chrono::milliseconds> limit = secondsOption(option, *value);
        if (!limit) {
            return EXIT_FAILURE;
        }
        (option == "--frame-timeout" ? limits.frame : limits.idleYield) = *limit;
    }
    if (!address) {
        address = rapi::defaultAddress();
    }
    if (!std::filesystem::is_directory(options.root)) {
        return fail("no handheld at " + options.root.string() + " (run cedevice init)");
    }
    device::initialize(options.root, std::cout);

    // A desktop that goes away must not end the host; SIGINT and SIGTERM end it between calls.
    ::signal(SIGPIPE, SIG_IGN);
    // Blocked signals stay pending and are read from the descriptor. Left unblocked, SIGINT or
    // SIGTERM would end the process at once and `cleanUp` would not run.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    rapi::FileDescriptor stop(::signalfd(-1, &stopSignals, SFD_CLOEXEC));
    if (!stop.valid()) {
        return fail("cannot watch for stop signals");
    }

    // Kept outside the `try`: if listening throws, `cleanUp` does not run, so the socket file or
    // secret of a host already using the address stays.
    rapi::FileDescriptor listener = rapi::listenOn(*address);
    bool tcp = address->kind == rapi::Address::Kind::Tcp;
    // Whoever can reach a TCP port must also prove to be the owner (see rapi/Secret.h).
    auto cleanUp = [&] {
        if (tcp) {
            rapi::removeSecret(*address);
        } else {
            ::unlink(address->path.c_str());
        }
    };
    try {
        if (tcp) {
            // Made before the "listening" line is printed, so whoever waits for that line can
            // already read the secret.
            limits.secret = rapi::createSecret(*address);
        }
        std::cout << "listening on " << address->toString() << std::endl;
        if (tcp) {
            std::cout << "secret in " << rapi::secretFile(*address).string() << std::endl;
        }
        device::host::serve(listener.get(), stop.get(), limits);
    } catch (...) {
        // Removes the socket file or the secret on this path too, then lets the error travel on to
        // the caller.
        cleanUp();
        throw;
    }
    cleanUp();
    return EXIT_SUCCESS;
}

int runCall(const GlobalOptions& options, const Arguments& arguments) {
    if (arguments.empty() || arguments[0].starts_with("--")) {
        return fail("call: name the function to call");
    }
    const std::string& function = arguments[0];
    std::optional<std::string> text;
    for (std::size_t index = 1; index < arguments.size(); ++index) {
        const std::string& option = arguments[index];
        if (option != "--text" && option != "--file") {
            return fail("call: unknown argument '" + option + "'");
        }
        // `text` also marks that a source was given, even an empty one, so a second `--text` or
        // `--file` is refused.
        if (text) {
            return fail("call: give one of --text and --file");
        }
        std::optional<std::string> value = optionValue(arguments, index);
        if (!value) {
            return EXIT_FAILURE;
        }
        text = std::string();
        if (option == "--text") {
            *text = *value;
        } else if (!common::readWholeFile(*value, *text)) {
            return fail("call: the file " + *value + " does not exist");
        }
    }
    std::vector<std::uint8_t> input;
    // Without either option the input stays at zero bytes. Text from the command line and from a
    // file is treated alike, as UTF-8 converted for the wire.
    if (text) {
        input = common::encodeWireText(common::utf8ToUtf16(*text));
    }
    // With a device address the call goes to that handheld and the local root is not consulted.
    if (options.deviceAddress.empty()) {
        return callInProcess(options, function, input);
    }
    return callRemotely(options.deviceAddress, function, input);
}

}  // namespace cedevice
