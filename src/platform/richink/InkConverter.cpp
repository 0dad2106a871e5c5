// The conversion calls: stream the input into a fresh control, stream the output out once
// to count it, then again into a buffer of that size.

#include "platform/richink/InkConverter.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace richink {
namespace {

// Hands out the input bytes in order, as many as asked while any remain.
struct InputCursor {
    const std::uint8_t* bytes;
    std::size_t length;
    std::size_t position = 0;
};

std::uint32_t readInput(std::uintptr_t cookie, std::uint8_t* buffer, std::size_t size,
                        std::size_t* transferred) {
    auto& input = *reinterpret_cast<InputCursor*>(cookie);
    const std::size_t count = std::min(size, input.length - input.position);
    if (count > 0) {
        std::memcpy(buffer, input.bytes + input.position, count);
    }
    input.position += count;
    *transferred = count;
    return 0;
}

std::uint32_t countOutput(std::uintptr_t cookie, std::uint8_t*, std::size_t size,
                          std::size_t* transferred) {
    *reinterpret_cast<std::size_t*>(cookie) += size;
    *transferred = size;
    return 0;
}

// Copies the output in order and never past the end of the buffer: output beyond the
// counted size (a control that gives out more the second time) is dropped.
struct OutputCursor {
    std::vector<std::uint8_t>* buffer;
    std::size_t position = 0;
};

std::uint32_t copyOutput(std::uintptr_t cookie, std::uint8_t* bytes, std::size_t size,
                         std::size_t* transferred) {
    auto& output = *reinterpret_cast<OutputCursor*>(cookie);
    const std::size_t count = std::min(size, output.buffer->size() - output.position);
    if (count > 0) {
        std::memcpy(output.buffer->data() + output.position, bytes, count);
    }
    output.position += count;
    // The whole chunk is taken so that the control does not stall on a full buffer.
    *transferred = size;
    return 0;
}

}  // namespace

InkConverter::InkConverter(std::filesystem::path folder) : folder_(std::move(folder)) {}

InkConverter::~InkConverter() {
    if (library_ != nullptr) {
        ::dlclose(library_);
    }
}

std::optional<std::vector<std::uint8_t>> InkConverter::convertFromRtf(const std::uint8_t* bytes,
                                                                      std::size_t length,
                                                                      std::uintptr_t format) {
    return convert(bytes, length, kRichInkFormatRtf, format);
}

std::optional<std::vector<std::uint8_t>> InkConverter::convertToRtf(const std::uint8_t* bytes,
                                                                    std::size_t length,
                                                                    std::uintptr_t format) {
    return convert(bytes, length, format, kRichInkFormatRtf);
}

bool InkConverter::load() {
    if (library_ != nullptr) {
        return true;
    }
    // An empty folder would make dlopen search the system's library path for the name.
    if (folder_.empty()) {
        return false;
    }
    const std::string file = (folder_ / kRichInkLibraryName).string();
    void* library = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return false;
    }
    auto create = reinterpret_cast<RichInkCreateFunction>(::dlsym(library, "RichInkCreate"));
    auto sendMessage =
        reinterpret_cast<RichInkSendMessageFunction>(::dlsym(library, "RichInkSendMessage"));
    auto destroy = reinterpret_cast<RichInkDestroyFunction>(::dlsym(library, "RichInkDestroy"));
    if (create == nullptr || sendMessage == nullptr || destroy == nullptr) {
        ::dlclose(library);
        return false;
    }
    library_ = library;
    create_ = create;
    sendMessage_ = sendMessage;
    destroy_ = destroy;
    return true;
}

std::optional<std::vector<std::uint8_t>> InkConverter::convert(const std::uint8_t* bytes,
                                                               std::size_t length,
                                                               std::uintptr_t inputFormat,
                                                               std::uintptr_t outputFormat) {
    lastInputDamaged_ = false;
    if (!load()) {
        return std::nullopt;
    }
    // A control for each conversion: nothing of one note can leak into the next.
    std::unique_ptr<void, RichInkDestroyFunction> control(create_(kRichInkClassName), destroy_);
    if (control == nullptr) {
        return std::nullopt;
    }

    InputCursor input{bytes, bytes != nullptr ? length : 0};
    RichInkStream in{reinterpret_cast<std::uintptr_t>(&input), 0, readInput};
    sendMessage_(control.get(), kRichInkStreamIn, inputFormat, &in);
    lastInputDamaged_ = in.error == kRichInkErrorDamaged;

    std::size_t total = 0;
    RichInkStream count{reinterpret_cast<std::uintptr_t>(&total), 0, countOutput};
    sendMessage_(control.get(), kRichInkStreamOut, outputFormat, &count);

    // Exactly the converted bytes: no room for padding that would travel with every note.
    std::vector<std::uint8_t> converted(total);
    OutputCursor output{&converted};
    RichInkStream out{reinterpret_cast<std::uintptr_t>(&output), 0, copyOutput};
    sendMessage_(control.get(), kRichInkStreamOut, outputFormat, &out);
    converted.resize(std::min(output.position, converted.size()));
    return converted;
}

}  // namespace richink
