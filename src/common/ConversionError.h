#pragma once
// The error of number and date conversion: a text that is not a number, a set of date
// parts that is no date. Readers let it escape so that the caller that asked for the
// conversion decides what becomes of the record; it is a type of its own so that callers
// can tell it apart from other failures.

#include <stdexcept>
#include <string>

namespace common {

class ConversionError : public std::runtime_error {
public:
    explicit ConversionError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace common
