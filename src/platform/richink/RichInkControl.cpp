// The control of richink.so and the plugin's C entry points.

#include "platform/richink/RichInkControl.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "platform/richink/InkFormat.h"
#include "platform/richtext/Rtf.h"

namespace richink {
namespace {

// Bytes asked of or handed to a callback at a time.
constexpr std::size_t kChunkSize = 4096;

bool knownFormat(std::uintptr_t format) {
    return format == kRichInkFormatRtf || format == kRichInkFormatInk;
}

}  // namespace

// Gathers the whole input before parsing, because document_ may be replaced only once the callback
// has reported the end. The answer counts the bytes received, even when the parser could use only
// some of them.
std::intptr_t RichInkControl::streamIn(std::uintptr_t format, RichInkStream& stream) {
    if (!knownFormat(format) || stream.callback == nullptr) {
        stream.error = kRichInkErrorUnsupported;
        return 0;
    }
    std::vector<std::uint8_t> input;
    std::uint8_t chunk[kChunkSize];
    for (;;) {
        // Reset on each round, so a callback that stores no count ends the input instead of
        // repeating the last one.
        std::size_t transferred = 0;
        const std::uint32_t code = stream.callback(stream.cookie, chunk, kChunkSize, &transferred);
        if (code != 0) {
            // The caller stopped: its document stays as it was.
            stream.error = code;
            return static_cast<std::intptr_t>(input.size());
        }
        // Checked before the insert, which would otherwise read past the end of `chunk`.
        if (transferred > kChunkSize) {
            stream.error = kRichInkErrorCallback;
            return static_cast<std::intptr_t>(input.size());
        }
        if (transferred == 0) {
            break;
        }
        input.insert(input.end(), chunk, chunk + transferred);
    }
    // Starts from an empty document because loadInk appends to the one it is given. From here on
    // the former content is gone, even if the new input turns out damaged.
    document_ = richtext::Document{};
    const bool complete =
        format == kRichInkFormatRtf
            ? richtext::loadRtf(
                  std::string_view(reinterpret_cast<const char*>(input.data()), input.size()),
                  document_)
            : loadInk(input, document_);
    stream.error = complete ? 0 : kRichInkErrorDamaged;
    return static_cast<std::intptr_t>(input.size());
}

// Builds the output anew from document_ on each call, which lets InkConverter stream out once to
// count and once more to copy.
std::intptr_t RichInkControl::streamOut(std::uintptr_t format, RichInkStream& stream) {
    if (!knownFormat(format) || stream.callback == nullptr) {
        stream.error = kRichInkErrorUnsupported;
        return 0;
    }
    std::vector<std::uint8_t> output;
    if (format == kRichInkFormatRtf) {
        const std::string rtf = richtext::saveRtf(document_);
        output.assign(rtf.begin(), rtf.end());
    } else {
        output = saveInk(document_);
    }
    std::size_t written = 0;
    // Set before the loop, so that a stream that completes leaves no earlier code behind.
    stream.error = 0;
    while (written < output.size()) {
        // A callback may take less than it is offered. With 5000 bytes to give, it is offered
        // 4096; if it takes 1000, the next offer starts at byte 1000 and holds 4000.
        const std::size_t offered = std::min(kChunkSize, output.size() - written);
        std::size_t transferred = 0;
        const std::uint32_t code =
            stream.callback(stream.cookie, output.data() + written, offered, &transferred);
        if (code != 0) {
            stream.error = code;
            break;
        }
        // Taking nothing would repeat the same offer forever, and a count above the offer would
        // skip bytes the callback never saw.
        if (transferred == 0 || transferred > offered) {
            stream.error = kRichInkErrorCallback;
            break;
        }
        written += transferred;
    }
    return static_cast<std::intptr_t>(written);
}

}  // namespace richink

// The entry points answer for the control: nothing thrown inside may reach a caller that
// may not be C++ at all.

extern "C" RICHINK_EXPORT void* RichInkCreate(const char* className) {
    if (className == nullptr || std::strcmp(className, kRichInkClassName) != 0) {
        return nullptr;
    }
    // A failed allocation gives null instead of throwing. The caller owns the control and gives it
    // back through RichInkDestroy.
    return new (std::nothrow) richink::RichInkControl;
}

extern "C" RICHINK_EXPORT std::intptr_t RichInkSendMessage(void* control, std::uint32_t message,
                                                           std::uintptr_t format,
                                                           RichInkStream* stream) {
    // Without a descriptor there is nowhere to store an error, so the answer is just 0.
    if (control == nullptr || stream == nullptr) {
        return 0;
    }
    auto& self = *static_cast<richink::RichInkControl*>(control);
    try {
        switch (message) {
            case kRichInkStreamIn:
                return self.streamIn(format, *stream);
            case kRichInkStreamOut:
                return self.streamOut(format, *stream);
            default:
                stream->error = kRichInkErrorUnsupported;
                return 0;
        }
    } catch (const std::bad_alloc&) {
        stream->error = kRichInkErrorNoMemory;
    } catch (...) {
        stream->error = kRichInkErrorDamaged;
    }
    return 0;
}

extern "C" RICHINK_EXPORT void RichInkDestroy(void* control) {
    // The cast restores the type made in RichInkCreate so that its document is destroyed too; null
    // is accepted and does nothing.
    delete static_cast<richink::RichInkControl*>(control);
}
