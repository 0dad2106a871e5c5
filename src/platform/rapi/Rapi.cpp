/*
 * Keeps the process's single connection to the remote-call host and runs each call over it.
 * CeRapiInitEx prepares the session and starts a worker thread, which connects, exchanges
 * greetings, stores the socket and the result under the session mutex and then signals the event.
 * From then on CeRapiInvoke and the registry calls go through exchange, holding the mutex for the
 * whole round trip, so concurrent calls take turns. A failed exchange closes the socket and marks
 * the connection lost. CeRapiUninit cancels an attempt, joins the worker and resets the session,
 * after which CeRapiInitEx can start again.
 */
#include "platform/rapi/Rapi.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "common/DebugOutput.h"
#include "common/Utf.h"
#include "platform/rapi/Address.h"
#include "platform/rapi/FileDescriptor.h"
#include "platform/rapi/Protocol.h"
#include "platform/rapi/Secret.h"

namespace rapi {
namespace {

using common::E_FAIL;
using common::E_INVALIDARG;
using common::HRESULT_FROM_WIN32;
using common::S_OK;

// CeRapiInvoke reports Win32 codes wrapped in an HRESULT while the registry calls return them
// bare, so the timeout exists in both forms.
constexpr HRESULT kConnectionLost = HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);
constexpr HRESULT kTimedOut = HRESULT_FROM_WIN32(common::ERROR_TIMEOUT);
constexpr LONG kRegistryTimedOut = static_cast<LONG>(common::ERROR_TIMEOUT);

// How long one call may take unless $DESKBRIDGE_DEVICE_TIMEOUT says otherwise (seconds): a
// handheld that stops answering fails the call instead of hanging the run.
constexpr std::chrono::seconds kDefaultCallLimit{60};
// The greeting is answered at once by a live host; the caller's own wait bounds it further.
constexpr std::chrono::seconds kGreetingLimit{10};

std::chrono::milliseconds configuredCallLimit() {
    const char* text = std::getenv("DESKBRIDGE_DEVICE_TIMEOUT");
    if (text == nullptr || *text == '\0') {
        return kDefaultCallLimit;
    }
    char* end = nullptr;
    long seconds = std::strtol(text, &end, 10);
    // `end` must have reached the end of the text, so "30s" falls back to the default while "90"
    // gives 90 seconds. A number too large for long is clamped by strtol and then fails the range
    // check.
    if (*end != '\0' || seconds < 1 || seconds > 86'400) {
        common::OutputDebugString("DESKBRIDGE_DEVICE_TIMEOUT is not a number of seconds from 1 to "
                                  "86400; using the default\n");
        return kDefaultCallLimit;
    }
    return std::chrono::seconds(seconds);
}

// The process's one connection. `mutex` guards everything but `worker`, which only
// CeRapiInitEx and CeRapiUninit touch, and which callers must not run concurrently.
struct Session {
    std::mutex mutex;
    // Must be joined before it is assigned again or destroyed, since std::thread otherwise
    // terminates the process. CeRapiUninit does that, so an initialised session needs it before a
    // normal exit.
    std::thread worker;
    // Signalled when the attempt ends. The session owns the descriptor; callers hold only its
    // number, as heRapiInit.
    FileDescriptor event;
    // Turns readable when CeRapiUninit wants the attempt to end. It is never read, so it stays
    // readable and also stops later waits of the same attempt.
    FileDescriptor cancel;
    // Valid only once the greeting has succeeded, so exchange can take a valid socket as a usable
    // connection.
    FileDescriptor socket;
    bool active = false;          // between CeRapiInitEx and CeRapiUninit
    bool connectionLost = false;  // connected once, then dropped
    std::chrono::milliseconds callLimit = kDefaultCallLimit;
};

Session& session() {
    static Session instance;
    return instance;
}

// Adds 1 to an eventfd, which takes writes of exactly this 8-byte integer.
void signal(int event) {
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(event, &one, sizeof one);
}

// Waits until `socket` is ready for `events` or the attempt is cancelled; false when
// cancelled or failed.
bool waitReady(int socket, short events, int cancel) {
    pollfd watched[2] = {{socket, events, 0}, {cancel, POLLIN, 0}};
    // There is no time limit here: the wait lasts until the socket reports something or the
    // attempt is cancelled. Cancellation wins when both are ready.
    while (true) {
        int ready = ::poll(watched, 2, -1);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        return ready > 0 && watched[1].revents == 0 && watched[0].revents != 0;
    }
}

HRESULT connectEndpoint(const Endpoint& endpoint, int cancel, FileDescriptor& connected) {
    // Opened non-blocking so that a slow connect waits in waitReady, where `cancel` can interrupt
    // it, and not inside connect itself.
    FileDescriptor socket(::socket(endpoint.family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.valid()) {
        return HRESULT_FROM_WIN32(static_cast<std::uint32_t>(errno));
    }
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&endpoint.storage),
                  endpoint.length) != 0) {
        if (errno != EINPROGRESS && errno != EAGAIN) {
            return HRESULT_FROM_WIN32(static_cast<std::uint32_t>(errno));
        }
        if (!waitReady(socket.get(), POLLOUT, cancel)) {
            return E_FAIL;
        }
        // Readiness says only that the attempt is over, as a refused connection wakes the poll
        // too. SO_ERROR tells which it was.
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length);
        if (error != 0) {
            return HRESULT_FROM_WIN32(static_cast<std::uint32_t>(error));
        }
    }
    ::fcntl(socket.get(), F_SETFL, ::fcntl(socket.get(), F_GETFL) & ~O_NONBLOCK);
    // Handed over only on success; on the earlier returns the local descriptor is dropped and
    // `connected` stays unchanged.
    connected = std::move(socket);
    return S_OK;
}

// A host that accepts the connection but never answers (one that serves another desktop,
// or no host at all behind the socket) must not count as connected. A host on TCP is
// sent the secret that shows this desktop to be its owner's.
HRESULT greet(int socket, int cancel, std::vector<std::uint8_t> secret) {
    try {
        // Passing `cancel` as the stop descriptor lets CeRapiUninit break off a greeting that
        // waits for the host. One limit covers both sending and receiving.
        protocol::Wait wait = protocol::Wait::within(kGreetingLimit, cancel);
        if (!protocol::writeFrame(socket, protocol::encodeRequest(protocol::Hello{
                                              protocol::kVersion, std::move(secret)}),
                                  wait)) {
            return kConnectionLost;
        }
        std::vector<std::uint8_t> body;
        if (!protocol::readFrame(socket, body, wait)) {
            return E_FAIL;
        }
        protocol::Reply reply = protocol::decodeReply(body);
        // A refusal is passed on unchanged so that the caller can tell it from a host that gave no
        // proper answer; other failing statuses become E_FAIL below.
        if (reply.status == HRESULT_FROM_WIN32(common::ERROR_ACCESS_DENIED)) {
            return reply.status;
        }
        // The version must match exactly; a host that reports any other is not used.
        return reply.status == S_OK && reply.word == protocol::kVersion ? S_OK : E_FAIL;
    } catch (const std::exception& error) {
        common::OutputDebugString(std::string("remote-call greeting failed: ") + error.what() +
                                  "\n");
        return E_FAIL;
    }
}

void connectInBackground(std::vector<Endpoint> endpoints, std::vector<std::uint8_t> secret,
                         int cancel, RAPIINIT* init) {
    // Remains the result when the list of endpoints is empty.
    HRESULT status = E_FAIL;
    FileDescriptor socket;
    for (const Endpoint& endpoint : endpoints) {
        status = connectEndpoint(endpoint, cancel, socket);
        if (status == S_OK) {
            // The first endpoint that accepts is final, even when its greeting fails. The secret
            // is moved away here, so the loop must not go on to another endpoint after this.
            status = greet(socket.get(), cancel, std::move(secret));
            break;
        }
    }
    Session& state = session();
    // CeRapiInitEx holds this mutex until it returns, so the result cannot be published before the
    // session is fully set up.
    std::lock_guard lock(state.mutex);
    if (status == S_OK) {
        state.socket = std::move(socket);
    }
    // Written before the signal, because the caller reads it as soon as the event wakes it.
    init->hrRapiInit = status;
    signal(state.event.get());
}

// What a call reports when it cannot be made: before any connection, after the connection
// was lost, and when the handheld did not answer within the call's time limit.
template <typename Code>
struct Failures {
    Code notConnected;
    Code lost;
    Code timedOut;
};

// One request and its reply over the connection, within the call's time limit. A
// connection that fails or times out is dropped, so that every later call fails at once
// (a late reply must never be taken for the next call's).
template <typename Code>
std::optional<protocol::Reply> exchange(const protocol::Request& request, Code& failure,
                                        const Failures<Code>& failures) {
    // The caller must already hold the session mutex, which is not recursive, so it is not taken
    // here.
    Session& state = session();
    if (!state.socket.valid()) {
        failure = state.connectionLost ? failures.lost : failures.notConnected;
        return std::nullopt;
    }
    // Preset for a peer that has gone and for errors other than a timeout; only the TimedOut
    // handler changes it.
    failure = failures.lost;
    try {
        // One deadline covers request and reply: with 60 seconds, a write that takes 20 leaves 40
        // for the answer. Time spent waiting for the mutex is not counted. There is no stop
        // descriptor, so CeRapiUninit waits for a running call.
        protocol::Wait wait = protocol::Wait::within(state.callLimit);
        std::vector<std::uint8_t> body = protocol::encodeRequest(request);
        if (protocol::writeFrame(state.socket.get(), body, wait) &&
            protocol::readFrame(state.socket.get(), body, wait)) {
            return protocol::decodeReply(body);
        }
    } catch (const protocol::TimedOut& error) {
        common::OutputDebugString(std::string("remote call failed: ") + error.what() + "\n");
        failure = failures.timedOut;
    } catch (const std::exception& error) {
        common::OutputDebugString(std::string("remote call failed: ") + error.what() + "\n");
    }
    state.socket.reset();
    state.connectionLost = true;
    return std::nullopt;
}

// A registry call: the registry functions report a missing or lost connection with their
// own codes.
std::optional<protocol::Reply> registryExchange(const protocol::Request& request, LONG& failure) {
    std::lock_guard lock(session().mutex);
    return exchange<LONG>(request, failure,
                          {ERROR_NOT_READY, RPC_S_SERVER_UNAVAILABLE, kRegistryTimedOut});
}

}  // namespace

HRESULT CeRapiInitEx(RAPIINIT* init) {
    if (init == nullptr || init->cbSize != sizeof(RAPIINIT)) {
        return E_INVALIDARG;
    }
    Session& state = session();
    std::unique_lock lock(state.mutex);
    // Remains true after a failed attempt or a lost connection, so a retry needs CeRapiUninit
    // first.
    if (state.active) {
        return E_FAIL;
    }
    // Kept in locals until the address and secret are known, so that a failure up to there leaves
    // the session untouched.
    FileDescriptor event(::eventfd(0, EFD_CLOEXEC));
    FileDescriptor cancel(::eventfd(0, EFD_CLOEXEC));
    if (!event.valid() || !cancel.valid()) {
        return E_FAIL;
    }
    std::vector<Endpoint> endpoints;
    std::vector<std::uint8_t> secret;
    try {
        Address address = defaultAddress();
        endpoints = resolve(address);
        secret = readSecret(address);
    } catch (const std::exception& error) {
        common::OutputDebugString(std::string("remote-call address: ") + error.what() + "\n");
        return E_FAIL;
    }
    state.event = std::move(event);
    state.cancel = std::move(cancel);
    state.active = true;
    state.callLimit = configuredCallLimit();
    init->heRapiInit = state.event.get();
    // Set before the thread starts, since from then on the worker may write this field.
    init->hrRapiInit = E_FAIL;
    try {
        state.worker =
            std::thread(connectInBackground, std::move(endpoints), std::move(secret),
                        state.cancel.get(), init);
    } catch (const std::system_error&) {
        // Undone so that a later CeRapiInitEx is not turned away by `active`.
        state.event.reset();
        state.cancel.reset();
        state.active = false;
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CeRapiUninit() {
    Session& state = session();
    {
        std::lock_guard lock(state.mutex);
        if (!state.active) {
            return S_OK;
        }
        // Signalled under the lock, but joined after releasing it: the worker needs the same mutex
        // to publish its result, and joining while holding it would deadlock.
        signal(state.cancel.get());
    }
    if (state.worker.joinable()) {
        state.worker.join();
    }
    std::lock_guard lock(state.mutex);
    // The worker may still have connected before it noticed the cancellation, so its socket is
    // closed here after the join. Closing the event makes the caller's heRapiInit invalid.
    state.socket.reset();
    state.event.reset();
    state.cancel.reset();
    state.active = false;
    state.connectionLost = false;
    return S_OK;
}

DWORD WaitForSingleObject(HANDLE event, DWORD milliseconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    pollfd watched{event, POLLIN, 0};
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Recomputed after each interruption: a 100 ms wait interrupted after 30 ms goes on for
        // about 70. A deadline already past becomes 0, which still checks the event once. The
        // event is not consumed, so later waits on it succeed as well.
        int ready = ::poll(&watched, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready > 0) {
            return (watched.revents & POLLIN) != 0 ? WAIT_OBJECT_0 : WAIT_FAILED;
        }
        if (ready == 0) {
            return WAIT_TIMEOUT;
        }
        if (errno != EINTR) {
            return WAIT_FAILED;
        }
    }
}

HRESULT CeRapiInvoke(const char16_t* dllPath, const char16_t* functionName, DWORD cbInput,
                     const BYTE* pInput, DWORD* pcbOutput, BYTE** ppOutput, void* stream,
                     DWORD /*reserved*/) {
    // Cleared before the arguments are checked, so that each failing return leaves the outputs
    // empty.
    if (pcbOutput != nullptr) {
        *pcbOutput = 0;
    }
    if (ppOutput != nullptr) {
        *ppOutput = nullptr;
    }
    if (dllPath == nullptr || functionName == nullptr || stream != nullptr ||
        (cbInput > 0 && pInput == nullptr) || cbInput > protocol::kMaxFrameBytes) {
        return E_INVALIDARG;
    }
    protocol::Invoke call;
    call.library = dllPath;
    call.function = common::utf16ToUtf8(functionName);
    if (cbInput > 0) {
        call.input.assign(pInput, pInput + cbInput);
    }
    Session& state = session();
    std::lock_guard lock(state.mutex);
    HRESULT failure = S_OK;
    auto reply = exchange<HRESULT>(call, failure, {E_FAIL, kConnectionLost, kTimedOut});
    if (!reply) {
        return failure;
    }
    // Output is handed over whatever the status, so a caller may have a buffer to free after a
    // failing HRESULT too. If either output pointer is null the data is dropped and only the
    // status returned.
    if (!reply->data.empty() && pcbOutput != nullptr && ppOutput != nullptr) {
        // Comes from malloc because CeRapiFreeBuffer releases it with free. Failure here does not
        // undo the call, which the host has already answered.
        auto* buffer = static_cast<BYTE*>(std::malloc(reply->data.size()));
        if (buffer == nullptr) {
            return common::E_OUTOFMEMORY;
        }
        std::memcpy(buffer, reply->data.data(), reply->data.size());
        *ppOutput = buffer;
        *pcbOutput = static_cast<DWORD>(reply->data.size());
    }
    return reply->status;
}

void CeRapiFreeBuffer(void* buffer) {
    std::free(buffer);
}

LONG CeRegOpenKeyEx(HKEY hKey, const char16_t* subKey, DWORD /*options*/, DWORD /*samDesired*/,
                    HKEY* result) {
    if (result == nullptr) {
        return static_cast<LONG>(common::ERROR_INVALID_PARAMETER);
    }
    *result = 0;
    LONG failure = ERROR_SUCCESS;
    auto reply =
        registryExchange(protocol::RegOpenKey{hKey, subKey != nullptr ? subKey : u""}, failure);
    if (!reply) {
        return failure;
    }
    if (reply->status == ERROR_SUCCESS) {
        *result = reply->word;
    }
    return reply->status;
}

LONG CeRegQueryValueEx(HKEY hKey, const char16_t* valueName, DWORD* /*reserved*/, DWORD* type,
                       BYTE* data, DWORD* cbData) {
    if (data != nullptr && cbData == nullptr) {
        return static_cast<LONG>(common::ERROR_INVALID_PARAMETER);
    }
    LONG failure = ERROR_SUCCESS;
    // The host sends the whole value even when only its size or type is wanted, so asking for the
    // size first transfers it twice.
    auto reply = registryExchange(
        protocol::RegQueryValue{hKey, valueName != nullptr ? valueName : u""}, failure);
    if (!reply) {
        return failure;
    }
    if (reply->status != ERROR_SUCCESS) {
        return reply->status;
    }
    if (type != nullptr) {
        *type = reply->word;
    }
    auto size = static_cast<DWORD>(reply->data.size());
    // With a 12-byte value and room for 8, *cbData becomes 12 and nothing is copied; the type has
    // already been stored by then.
    if (data != nullptr && *cbData < size) {
        *cbData = size;
        return ERROR_MORE_DATA;
    }
    if (data != nullptr) {
        std::memcpy(data, reply->data.data(), size);
    }
    if (cbData != nullptr) {
        *cbData = size;
    }
    return ERROR_SUCCESS;
}

LONG CeRegCloseKey(HKEY hKey) {
    // The predefined roots were never opened by a call, so closing them succeeds without
    // contacting the host, even with no connection.
    if (hKey == HKEY_CURRENT_USER || hKey == HKEY_LOCAL_MACHINE) {
        return ERROR_SUCCESS;
    }
    LONG failure = ERROR_SUCCESS;
    auto reply = registryExchange(protocol::RegCloseKey{hKey}, failure);
    return reply ? reply->status : failure;
}

}  // namespace rapi
