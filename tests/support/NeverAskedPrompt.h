#pragma once
// A password prompt for tests of unprotected organizer files: being asked is a failure.

#include <gtest/gtest.h>

#include <string>

#include "organizerdb/PasswordPrompt.h"

class NeverAskedPrompt final : public PasswordPrompt {
public:
    std::string AskPassword(bool) override {
        ADD_FAILURE() << "the password prompt was shown";
        return {};
    }
};
