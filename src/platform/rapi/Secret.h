#pragma once
// The secret of a host that listens on TCP. A Unix socket lives in the user's private
// run-time folder and the host checks its peer's account; a TCP port on the loopback
// address is open to every account of the machine and tells nothing of the peer. So a host
// on TCP makes a fresh random secret, writes it where only its own user can read it, and
// serves only a desktop whose greeting carries it:
//
//   $XDG_RUNTIME_DIR/deskbridge/tcp-127.0.0.1-5678.key     (mode 0600, folder 0700)
//
// one file per address, so that two hosts on one machine never share a secret. The file is
// removed when the host ends. A desktop reads the file of the address it connects to, or
// the file that $DESKBRIDGE_DEVICE_KEY names (for a desktop of another account that the
// owner has handed the secret).

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "platform/rapi/Address.h"

namespace rapi {

// Where the secret of a TCP `address` lives.
std::filesystem::path secretFile(const Address& address);

// Makes a new secret for `address` and writes its file; throws AddressError on failure.
std::vector<std::uint8_t> createSecret(const Address& address);
void removeSecret(const Address& address);

// The secret a desktop sends to `address`: empty for a Unix address or when no file can be
// read.
std::vector<std::uint8_t> readSecret(const Address& address);

// Compares in time that does not depend on where the two differ.
bool sameSecret(std::span<const std::uint8_t> expected, std::span<const std::uint8_t> given);

}  // namespace rapi
