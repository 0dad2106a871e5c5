#pragma once
// The desktop's link to the handheld for one program run: bringing the remote-call
// connection up and down, the handheld's name and the place of the device library on it,
// and the one way every export of the device library is called.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Status.h"
#include "platform/win/Reporting.h"

// What an export answered: its status (0 is success; any other value is a failure, the
// export's own or the remote-call service's) and the reply bytes, which belong to the
// caller.
struct DeviceReply {
    common::HRESULT status = common::E_FAIL;
    std::vector<std::uint8_t> bytes;

    bool succeeded() const { return status == common::S_OK; }
};

// What the call of an export answers when the handheld's library does not have it: an older
// library without the batch reads and writes. The callers then fall back to the single calls.
inline constexpr common::HRESULT kNoSuchExport =
    common::HRESULT_FROM_WIN32(common::ERROR_PROC_NOT_FOUND);

class DeviceLink {
public:
    // Where the device library is looked for until a handheld's registry names its folder.
    static constexpr std::u16string_view kDefaultLibraryPath = u"\\SDMMC\\cebridge.dll";
    // How long a connection attempt may take.
    static constexpr std::uint32_t kConnectTimeoutMs = 5000;
    // The buffer the system's message texts are fetched into, terminator included.
    static constexpr std::size_t kMessageBufferChars = 211;

    DeviceLink(win::ProgressLog& log, win::MessageBoxes& boxes);
    ~DeviceLink();
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    // Connects, waiting at most kConnectTimeoutMs, then reads the handheld's name and the
    // folder of the device library from its registry. On failure writes "Connection
    // failed..." to the log, ends the attempt and answers false.
    bool ConnectDevice();

    // Calls the export `functionName` of the device library: with no input at all, or with
    // `input` as UTF-16 text and its terminating zero. Blocks until the handheld answers.
    DeviceReply InvokeDevice(std::u16string_view functionName,
                             std::optional<std::u16string_view> input = std::nullopt);

    // Writes the system's message text for `status` to the log as one line.
    void ReportDeviceError(common::HRESULT status);
    // The system's message text for `status`, as ReportDeviceError writes it.
    std::string MessageText(common::HRESULT status) const;
    // Writes one line of the device traffic's own to the log: a failure that names its item.
    void Log(std::string_view line);

    // Ends the connection; harmless when there is none.
    void DisconnectDevice();

    // The handheld's name as its registry gave it at the last connection; empty when it
    // could not be read.
    const std::string& deviceName() const { return deviceName_; }
    // The full path of the device library on the handheld.
    const std::u16string& deviceLibraryPath() const { return deviceLibraryPath_; }

private:
    void readIdentity();

    win::ProgressLog& log_;
    win::MessageBoxes& boxes_;
    std::string deviceName_;
    std::u16string deviceLibraryPath_{kDefaultLibraryPath};
    bool connected_ = false;
};
