#pragma once
// What the desktop and the plugin richink.so agree on: a control made by name, driven by
// two messages that move a document in or out through a stream descriptor, in one of two
// formats. Plain C types only, since the two sides are built and loaded apart.
//
//   void* control = RichInkCreate("richink");
//   RichInkSendMessage(control, kRichInkStreamIn, kRichInkFormatRtf, &in);
//   RichInkSendMessage(control, kRichInkStreamOut, kRichInkFormatInk, &out);
//   RichInkDestroy(control);

#include <cstddef>
#include <cstdint>

extern "C" {

// Asked to fill or to take `size` bytes at `buffer`; stores how many it did in
// `*transferred`. On stream in, 0 transferred means the input has ended. A non-zero return
// stops the stream; the control then stores it in the descriptor's `error`.
typedef std::uint32_t (*RichInkStreamCallback)(std::uintptr_t cookie, std::uint8_t* buffer,
                                               std::size_t size, std::size_t* transferred);

struct RichInkStream {
    std::uintptr_t cookie;  // handed to the callback as it is
    std::uint32_t error;    // 0, or why the stream stopped (below, or the callback's code)
    RichInkStreamCallback callback;
};

// The control's class name; RichInkCreate makes nothing for any other.
inline constexpr char kRichInkClassName[] = "richink";

// Messages. Stream in replaces the control's document with the input; stream out writes
// the document out whole. Each answers the number of bytes it moved.
inline constexpr std::uint32_t kRichInkStreamIn = 1097;
inline constexpr std::uint32_t kRichInkStreamOut = 1098;

// Formats, the first parameter of both messages.
inline constexpr std::uintptr_t kRichInkFormatRtf = 2;
inline constexpr std::uintptr_t kRichInkFormatInk = 67586;

// Errors the control stores in a descriptor's `error`. On kRichInkErrorDamaged the
// document holds what could be read of the input.
inline constexpr std::uint32_t kRichInkErrorDamaged = 0x7101;
inline constexpr std::uint32_t kRichInkErrorUnsupported = 0x7102;  // message or format
inline constexpr std::uint32_t kRichInkErrorNoMemory = 0x7103;
// The callback moved no bytes, or claimed more than it was offered.
inline constexpr std::uint32_t kRichInkErrorCallback = 0x7104;

// The plugin's entry points, and their types for the side that looks them up.
#define RICHINK_EXPORT __attribute__((visibility("default")))
RICHINK_EXPORT void* RichInkCreate(const char* className);
RICHINK_EXPORT std::intptr_t RichInkSendMessage(void* control, std::uint32_t message,
                                                std::uintptr_t format, RichInkStream* stream);
RICHINK_EXPORT void RichInkDestroy(void* control);

typedef void* (*RichInkCreateFunction)(const char*);
typedef std::intptr_t (*RichInkSendMessageFunction)(void*, std::uint32_t, std::uintptr_t,
                                                    RichInkStream*);
typedef void (*RichInkDestroyFunction)(void*);

}  // extern "C"

// The plugin's file name inside the converter folder.
inline constexpr char kRichInkLibraryName[] = "richink.so";
