#pragma once

// Whether this machine is on a network at all, asked of the system directly:
// the answer must not map the network stack into the process.
namespace NetworkState {

// An interface that is up, is not the loopback and has an address.
bool hasActiveInterface();

} // namespace NetworkState
