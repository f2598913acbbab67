#pragma once

// The online tests' stand-in for the system's name lookup. It replaces
// getaddrinfo for the whole test program, libcurl's resolver threads
// included, and handles two made-up domains; every other name goes to the
// system as before:
// - "<anything>.hang.test" blocks, as a lookup does when no name server
//   answers, until releaseHungLookups() (or half a minute) and then fails;
// - "<ms>.late.test" answers with 127.0.0.1 after <ms> milliseconds.

#include <chrono>

namespace t5::test {

// Waits until at least n lookups are blocked; false when limit passes first.
bool waitForHungLookups(int n, std::chrono::milliseconds limit);
// Lets every blocked lookup fail and waits until each has returned.
void releaseHungLookups();

}  // namespace t5::test
