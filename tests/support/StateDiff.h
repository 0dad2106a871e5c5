#pragma once
// A store's state as entries, each a key ("tasks 3", "handheld task 1234") with its values by
// name, and what changed between two states, in words, for failure messages: which entries
// went, which came, and for the others each value that changed, as "before -> after".

#include <cstddef>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct StateEntry {
    std::string key;
    std::vector<std::pair<std::string, std::string>> values;

    friend bool operator==(const StateEntry&, const StateEntry&) = default;
};
using StoreState = std::vector<StateEntry>;

// A text in single quotes with its line ends, tabs and other control characters written
// out, so that "a\r\nb" and "a\nb" look different in a message.
inline std::string quotedText(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        switch (c) {
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\'':
                out += "\\'";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char code[8];
                    std::snprintf(code, sizeof code, "\\x%02x", static_cast<unsigned char>(c));
                    out += code;
                } else {
                    out += c;
                }
        }
    }
    return out + "'";
}

inline std::string entryText(const StateEntry& entry) {
    std::string text = entry.key + ":";
    for (const auto& [name, value] : entry.values) {
        text += " " + name + "=" + value;
    }
    return text;
}

// One line per difference; empty when the two states are equal.
inline std::string stateChanges(const StoreState& before, const StoreState& after) {
    std::map<std::string, const StateEntry*> afterByKey;
    for (const StateEntry& entry : after) {
        afterByKey[entry.key] = &entry;
    }
    std::map<std::string, const StateEntry*> beforeByKey;
    std::string changes;
    for (const StateEntry& old : before) {
        beforeByKey[old.key] = &old;
        auto found = afterByKey.find(old.key);
        if (found == afterByKey.end()) {
            changes += "\n  gone  " + entryText(old);
            continue;
        }
        std::map<std::string, std::string> now(found->second->values.begin(),
                                               found->second->values.end());
        for (const auto& [name, value] : old.values) {
            auto current = now.find(name);
            const std::string newValue = current == now.end() ? "(none)" : current->second;
            if (newValue != value) {
                changes += "\n  " + old.key + ": " + name + " " + value + " -> " + newValue;
            }
            if (current != now.end()) {
                now.erase(current);
            }
        }
        for (const auto& [name, value] : now) {
            changes += "\n  " + old.key + ": " + name + " (none) -> " + value;
        }
    }
    for (const StateEntry& entry : after) {
        if (beforeByKey.find(entry.key) == beforeByKey.end()) {
            changes += "\n  new   " + entryText(entry);
        }
    }
    return changes;
}
