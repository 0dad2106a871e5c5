#include "common/OneLine.h"

namespace common {

std::string oneLine(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\\':
                shown += "\\\\";
                break;
            case '\n':
                shown += "\\n";
                break;
            case '\r':
                shown += "\\r";
                break;
            case '\t':
                shown += "\\t";
                break;
            default:
                shown += c;
        }
    }
    return shown;
}

}  // namespace common
