#pragma once
// How the program asks the person for the database password. The window shows its dialog,
// the command line prompts on the terminal without echo, and tests answer from a script.

#include <string>

class PasswordPrompt {
public:
    virtual ~PasswordPrompt() = default;
    // The password typed, or the empty text when the person cancelled. `retry` announces
    // that the previous password was wrong.
    virtual std::string AskPassword(bool retry) = 0;
};
