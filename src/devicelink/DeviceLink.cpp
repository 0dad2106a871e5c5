#include "devicelink/DeviceLink.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>

#include "common/Utf.h"
#include "common/Wire.h"
#include "platform/rapi/Rapi.h"
#include "platform/win/SystemMessages.h"

namespace {

// Registry texts are read into fixed buffers of this many bytes, terminator included: a
// longer value cannot be read at all.
constexpr rapi::DWORD kRegistryBufferBytes = 200;

constexpr char16_t kIdentKey[] = u"Ident";
constexpr char16_t kNameValue[] = u"Name";
constexpr char16_t kSyncKey[] = u"Software\\Quillery Sync";
constexpr char16_t kLibraryFolderValue[] = u"dll_path";
constexpr char16_t kLibraryFileName[] = u"\\cebridge.dll";

constexpr std::string_view kConnectionFailed = "Connection failed...";
constexpr std::string_view kRegistryBoxCaption = "LError";

// A text value of an open key, read as the handheld hands it over; none when the query
// fails, a value too long for the buffer included.
std::optional<std::u16string> queryText(rapi::HKEY key, const char16_t* valueName) {
    std::array<rapi::BYTE, kRegistryBufferBytes> buffer{};
    rapi::DWORD size = kRegistryBufferBytes;
    rapi::DWORD type = 0;
    if (rapi::CeRegQueryValueEx(key, valueName, nullptr, &type, buffer.data(), &size) !=
        rapi::ERROR_SUCCESS) {
        return std::nullopt;
    }
    return common::decodeWireText(std::span(buffer.data(), std::min(size, kRegistryBufferBytes)));
}

}  // namespace

DeviceLink::DeviceLink(win::ProgressLog& log, win::MessageBoxes& boxes)
    : log_(log), boxes_(boxes) {}

DeviceLink::~DeviceLink() {
    if (connected_) {
        DisconnectDevice();
    }
}

bool DeviceLink::ConnectDevice() {
    rapi::RAPIINIT init{sizeof(rapi::RAPIINIT), -1, common::E_FAIL};
    // The record's result may be read only once its event has been signalled.
    bool answered =
        rapi::CeRapiInitEx(&init) == common::S_OK &&
        rapi::WaitForSingleObject(init.heRapiInit, kConnectTimeoutMs) == rapi::WAIT_OBJECT_0 &&
        !common::FAILED(init.hrRapiInit);
    if (!answered) {
        log_.appendLine(kConnectionFailed);
        DisconnectDevice();
        return false;
    }
    connected_ = true;
    readIdentity();
    return true;
}

void DeviceLink::readIdentity() {
    deviceName_.clear();

    // Without the handheld's identity nothing else is read: the library path stays as it was.
    rapi::HKEY ident = 0;
    if (rapi::CeRegOpenKeyEx(rapi::HKEY_LOCAL_MACHINE, kIdentKey, 0, 0, &ident) !=
        rapi::ERROR_SUCCESS) {
        return;
    }
    std::optional<std::u16string> name = queryText(ident, kNameValue);
    rapi::CeRegCloseKey(ident);
    if (!name) {
        return;
    }
    deviceName_ = common::utf16ToUtf8(*name);

    rapi::HKEY sync = 0;
    rapi::LONG opened = rapi::CeRegOpenKeyEx(rapi::HKEY_CURRENT_USER, kSyncKey, 0, 0, &sync);
    if (opened != rapi::ERROR_SUCCESS) {
        boxes_.showMessage(
            kRegistryBoxCaption,
            win::FormatMessage(static_cast<std::uint32_t>(opened), kMessageBufferChars),
            win::MessageIcon::Information);
        return;
    }
    // The value names the folder, without a trailing backslash; without it the path read
    // earlier in this program run stays in effect.
    if (std::optional<std::u16string> folder = queryText(sync, kLibraryFolderValue)) {
        deviceLibraryPath_ = *folder + kLibraryFileName;
    }
    rapi::CeRegCloseKey(sync);
}

DeviceReply DeviceLink::InvokeDevice(std::u16string_view functionName,
                                     std::optional<std::u16string_view> input) {
    std::vector<std::uint8_t> request;
    if (input) {
        request = common::encodeWireText(*input);
    }
    std::u16string function(functionName);
    rapi::DWORD replyBytes = 0;
    rapi::BYTE* replyBuffer = nullptr;
    DeviceReply reply;
    reply.status = rapi::CeRapiInvoke(
        deviceLibraryPath_.c_str(), function.c_str(), static_cast<rapi::DWORD>(request.size()),
        request.empty() ? nullptr : request.data(), &replyBytes, &replyBuffer, nullptr, 0);
    if (replyBuffer != nullptr) {
        reply.bytes.assign(replyBuffer, replyBuffer + replyBytes);
    }
    rapi::CeRapiFreeBuffer(replyBuffer);
    return reply;
}

void DeviceLink::ReportDeviceError(common::HRESULT status) {
    log_.appendLine(MessageText(status));
}

std::string DeviceLink::MessageText(common::HRESULT status) const {
    return win::FormatMessage(static_cast<std::uint32_t>(status), kMessageBufferChars);
}

void DeviceLink::Log(std::string_view line) {
    log_.appendLine(line);
}

void DeviceLink::DisconnectDevice() {
    rapi::CeRapiUninit();
    connected_ = false;
}
