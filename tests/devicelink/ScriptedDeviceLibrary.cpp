// A device library for tests that answers what the test scripted, whatever the call: it
// stands in for a handheld library that misbehaves (garbage, empty or huge replies, failing
// statuses) and records every call it gets, so that a test can see what the desktop sent.
//
// Everything lives in the handheld's folder \Scripted (see ScriptedLibrary.h):
//   calls.log            one line per call: the export's name, the input byte count and the
//                        input text ("ReadTaskByOid 4 7")
//   NAME.INPUT.status    the status of the export NAME for the input text INPUT (decimal)
//   NAME.INPUT.reply     its reply bytes, exactly
//   NAME.status, NAME.reply  the same for any other input
// Without a status file the status is 0; without a reply file there is no reply.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "cebridge/Exports.h"
#include "common/Status.h"
#include "common/Utf.h"
#include "common/Wire.h"
#include "platform/device/Device.h"
#include "platform/device/LocalHeap.h"
#include "platform/device/RemoteExports.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::filesystem::path scriptFolder() {
    return device::fileSystemRoot() / "Scripted";
}

std::optional<Bytes> readScript(const std::string& name) {
    std::ifstream file(scriptFolder() / name, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The script of `function` for this input, else the one for any input.
std::optional<Bytes> scriptFor(const std::string& function, const std::string& input,
                               const std::string& suffix) {
    if (!input.empty() && input.find('/') == std::string::npos) {
        if (auto bytes = readScript(function + "." + input + suffix)) {
            return bytes;
        }
    }
    return readScript(function + suffix);
}

common::HRESULT answer(const char* function, std::uint32_t cbInput, const std::uint8_t* pInput,
                       std::uint32_t* pcbOutput, std::uint8_t** ppOutput) {
    std::string input;
    if (cbInput > 0 && pInput != nullptr) {
        input = common::utf16ToUtf8(common::decodeWireText(std::span(pInput, cbInput)));
    }
    std::ofstream(scriptFolder() / "calls.log", std::ios::app)
        << function << ' ' << cbInput << ' ' << input << '\n';

    common::HRESULT status = common::S_OK;
    if (auto text = scriptFor(function, input, ".status")) {
        status = static_cast<common::HRESULT>(std::stoll(std::string(text->begin(), text->end())));
    }
    *pcbOutput = 0;
    *ppOutput = nullptr;
    if (auto reply = scriptFor(function, input, ".reply")) {
        auto* buffer = static_cast<std::uint8_t*>(device::LocalAlloc(reply->size()));
        if (buffer == nullptr) {
            return common::E_OUTOFMEMORY;
        }
        if (!reply->empty()) {
            std::memcpy(buffer, reply->data(), reply->size());
        }
        *pcbOutput = static_cast<std::uint32_t>(reply->size());
        *ppOutput = buffer;
    }
    return status;
}

}  // namespace

#define SCRIPTED_EXPORT(name)                                                  \
    extern "C" __attribute__((visibility("default"))) common::HRESULT name(    \
        std::uint32_t cbInput, std::uint8_t* pInput, std::uint32_t* pcbOutput, \
        std::uint8_t** ppOutput, void*) {                                      \
        return answer(#name, cbInput, pInput, pcbOutput, ppOutput);            \
    }

// Built twice: as a library with the batch reads and writes (SCRIPTED_BATCH_READS), and as
// one of a handheld that has only the seventeen, whose host refuses a batch call before the
// library could log it.
#ifdef SCRIPTED_BATCH_READS
#define SCRIPTED_EXPORT_NAMES CEBRIDGE_EXPORT_NAMES
#else
#define SCRIPTED_EXPORT_NAMES CEBRIDGE_SINGLE_EXPORT_NAMES
#endif

SCRIPTED_EXPORT_NAMES(SCRIPTED_EXPORT)
CE_REMOTE_EXPORTS(SCRIPTED_EXPORT_NAMES(CE_REMOTE_EXPORT))
