#pragma once
// The desktop's side of note conversion: RTF to and from the handheld's ink-note format
// through the control in richink.so, which lies in the converter folder.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/richink/RichInkInterface.h"

namespace richink {

class InkConverter {
public:
    // Nothing is loaded yet: the library is opened by the first conversion and kept until
    // the converter goes. An empty folder never loads anything.
    explicit InkConverter(std::filesystem::path folder);
    ~InkConverter();
    InkConverter(const InkConverter&) = delete;
    InkConverter& operator=(const InkConverter&) = delete;

    // The converted bytes, exactly as many as the control gives out. None when the library
    // cannot be loaded or the control cannot be made; the note then goes without content.
    // Input the control finds damaged converts as far as it could be read.
    std::optional<std::vector<std::uint8_t>> convertFromRtf(const std::uint8_t* bytes,
                                                            std::size_t length,
                                                            std::uintptr_t format);
    std::optional<std::vector<std::uint8_t>> convertToRtf(const std::uint8_t* bytes,
                                                          std::size_t length,
                                                          std::uintptr_t format);

    // Whether the control found the input of the last conversion damaged (RTF cut short, a
    // note that is not whole): its result then holds what could be read. False after a
    // conversion that gave no buffer.
    bool lastInputDamaged() const { return lastInputDamaged_; }

    // True when the library can be loaded and the conversions can work at all.
    bool available() { return load(); }

private:
    bool load();
    std::optional<std::vector<std::uint8_t>> convert(const std::uint8_t* bytes, std::size_t length,
                                                     std::uintptr_t inputFormat,
                                                     std::uintptr_t outputFormat);

    std::filesystem::path folder_;
    void* library_ = nullptr;
    RichInkCreateFunction create_ = nullptr;
    RichInkSendMessageFunction sendMessage_ = nullptr;
    RichInkDestroyFunction destroy_ = nullptr;
    bool lastInputDamaged_ = false;
};

}  // namespace richink
