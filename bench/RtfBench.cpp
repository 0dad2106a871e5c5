// The RTF reader's cost per byte as a body grows: Japanese text in code page 932 written
// the way word processors write it (lead bytes as \'hh, trail bytes below 0x80 as plain
// characters), plain English, and a picture's hexadecimal body. Each should cost about the
// same per byte at 1 KB as at 1 MB.

#include <benchmark/benchmark.h>

#include <string>

#include "platform/richtext/Rtf.h"

namespace {

// A body of about `size` bytes made of `unit` repeated, in paragraphs of 40 units.
std::string body(const std::string& head, const std::string& unit, std::size_t size,
                 const std::string& tail) {
    std::string rtf = head;
    for (std::size_t count = 0; rtf.size() < size; ++count) {
        rtf += unit;
        if (count % 40 == 39) {
            rtf += "\\par\n";
        }
    }
    return rtf + tail;
}

void read(benchmark::State& state, const std::string& rtf) {
    for (auto _ : state) {
        richtext::Document document;
        benchmark::DoNotOptimize(richtext::readRtf(rtf, document));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(rtf.size()));
}

void Cp932Text(benchmark::State& state) {
    // "\'83A" is katakana A; "\'93\'fa" is the kanji for day.
    read(state, body("{\\rtf1\\ansi\\ansicpg932 ", "\\'83A\\'93\\'fa ",
                     static_cast<std::size_t>(state.range(0)), "}"));
}

void EnglishText(benchmark::State& state) {
    read(state,
         body("{\\rtf1\\ansi ", "Plain words, {\\b bold} and \\ldblquote quoted\\rdblquote . ",
              static_cast<std::size_t>(state.range(0)), "}"));
}

void PictureBody(benchmark::State& state) {
    read(state, body("{\\rtf1\\ansi {\\pict\\pngblip ", "89504e470d0a1a0a",
                     static_cast<std::size_t>(state.range(0)), "}}"));
}

BENCHMARK(Cp932Text)->Range(1 << 10, 1 << 20);
BENCHMARK(EnglishText)->Range(1 << 10, 1 << 20);
BENCHMARK(PictureBody)->Range(1 << 10, 1 << 20);

}  // namespace

BENCHMARK_MAIN();
