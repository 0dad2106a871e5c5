#pragma once
// The error of the database layer. Every error carries the database engine's number for it,
// as the organizer's engine numbers its errors, so that callers can tell apart the few they
// handle: a missing table, a wrong or missing password, a file in use by another program.
// Other errors carry 0 and the underlying message. No message ever holds a password.

#include <stdexcept>
#include <string>

namespace db {

inline constexpr int kJetNoSuchTable = 3011;
inline constexpr int kJetInvalidPassword = 3031;
inline constexpr int kJetFileInUse = 3045;

class DatabaseError : public std::runtime_error {
public:
    DatabaseError(int jetError, const std::string& message)
        : std::runtime_error(message), jetError_(jetError) {}

    // 3011, 3031, 3045, or 0 for an error without a number of its own.
    int jetError() const { return jetError_; }
    // The engine's help context for the error, 5,000,000 plus its number.
    int helpContext() const { return jetError_ == 0 ? 0 : 5'000'000 + jetError_; }

private:
    int jetError_;
};

}  // namespace db
