/*
 * Sends diagnostics to one process-wide sink, or to standard error while none is installed.
 */
#include "common/DebugOutput.h"

#include <cstdio>
#include <utility>

namespace common {
namespace {

// Created on first use, so it is ready even during static initialization.
DebugSink& currentSink() {
    static DebugSink sink;
    return sink;
}

}  // namespace

void OutputDebugString(std::string_view text) {
    if (const DebugSink& sink = currentSink()) {
        sink(text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

DebugSink setDebugSink(DebugSink sink) {
    return std::exchange(currentSink(), std::move(sink));
}

}  // namespace common
