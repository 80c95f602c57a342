#pragma once
// Memory for long runs of small records that a list fills in one go: blocks
// of kLargeBlockBytes that the system is asked to back with large pages, so
// that filling a block touches one page instead of hundreds.
#include <cstddef>

inline constexpr std::size_t kLargeBlockBytes = std::size_t(2) << 20;

// A block of kLargeBlockBytes, aligned to that size, its contents undefined.
// Throws std::bad_alloc when the system has no memory left.
void* AllocateLargeBlock();
// Gives back a block from AllocateLargeBlock; nullptr does nothing.
void FreeLargeBlock(void* Block);
