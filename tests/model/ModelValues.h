#pragma once
// The model test's own vocabulary: an item's values as a person set them, one text per value
// ("title", "due", "completion", ...), in the same form whichever side holds them. Each kind
// (ModelKind.h) writes such values to a side in that side's own terms (SQL columns, store
// properties, note files) and reads them back into this form, so that the model, the
// handheld and the organizer can be compared value by value.

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/DateTime.h"

namespace model {

using common::DateTime;

// An item's values by name. A value the test leaves open holds kAnyValue.
using Values = std::map<std::string, std::string>;
inline constexpr const char* kAnyValue = "*";

enum class Side { Organizer, Handheld };
inline const char* sideName(Side side) {
    return side == Side::Organizer ? "organizer" : "handheld";
}

// The seeded generator every random choice of a run comes from.
class Random {
public:
    explicit Random(unsigned seed) : generator_(seed) {}
    int below(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(generator_); }
    bool chance(int percent) { return below(100) < percent; }
    template <typename T>
    const T& pick(const std::vector<T>& choices) {
        return choices[static_cast<std::size_t>(below(static_cast<int>(choices.size())))];
    }
    std::mt19937& generator() { return generator_; }

private:
    std::mt19937 generator_;
};

// --- Dates ------------------------------------------------------------------------------------

// "YYYY-MM-DD HH:MM:SS" to the second, "" for the empty date. Values that are not whole
// seconds keep their millisecond, so that a drift shows.
std::string formatDateTime(DateTime value);
// "YYYY-MM-DD", "" for the empty date.
std::string formatDay(DateTime value);
DateTime parseDateTime(const std::string& text);  // "" gives 0
// Midnight of today, local time.
DateTime today();

// --- Texts ------------------------------------------------------------------------------------

// Every item's key is the first word of its title (or of a contact's last name): "K12".
std::string keyOf(const std::string& label);
std::string randomWords(Random& random, int count);
// Line ends as LF: the two sides may end a description's paragraphs either way.
std::string withLfLineEnds(std::string text);
std::string trimmed(const std::string& text);

// A description or note body: its plain text and whether it is formatted. Formatted bodies
// are two paragraphs with a bold, red Courier run in the first; their text is the two
// paragraphs joined by "\n".
enum class BodyFormat { Plain, Bold, Rich };
const char* formatName(BodyFormat format);
std::vector<std::uint8_t> descriptionRvf(const std::string& text, BodyFormat format);
std::vector<std::uint8_t> noteInk(const std::string& text, BodyFormat format);
// The text and format of a stored description or note body; false when it does not read.
bool readRvf(const std::vector<std::uint8_t>& bytes, std::string& text, std::string& format);
bool readInk(const std::vector<std::uint8_t>& bytes, std::string& text, std::string& format);

}  // namespace model
