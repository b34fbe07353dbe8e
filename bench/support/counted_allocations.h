#pragma once
// The bytes a benchmark's program holds from operator new, for the ones that report what a call
// allocates: a program that links counted_allocations.cpp has its operator new and delete counted.

namespace vy::bench {

// The bytes held now.
long long allocated_bytes();
// Starts a new peak at the bytes held now.
void reset_allocation_peak();
// The most bytes held since the last reset.
long long allocation_peak();

}  // namespace vy::bench
