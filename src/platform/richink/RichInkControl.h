#pragma once
// The control inside richink.so: it holds one document, takes it in as RTF or as an ink
// note and gives it out in either form. The plugin's C entry points (RichInkInterface.h)
// forward to it and keep exceptions from crossing into the caller.

#include <cstdint>
#include <string>

#include "platform/richink/RichInkInterface.h"
#include "platform/richtext/Document.h"

namespace richink {

class RichInkControl {
public:
    // The message's answer: the bytes moved. Errors go to `stream.error`.
    std::intptr_t streamIn(std::uintptr_t format, RichInkStream& stream);
    std::intptr_t streamOut(std::uintptr_t format, RichInkStream& stream);

private:
    richtext::Document document_;
};

}  // namespace richink
