/*
 * Hands out blocks aligned to their own size. On Linux they come from mmap and must go back
 * through munmap; elsewhere aligned operator new and delete form the pair.
 */
#include "platform/large_blocks.h"

#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>

void* AllocateLargeBlock() {
    // Twice the size, so that an aligned block lies inside; the rest goes back.
    const std::size_t Span = 2 * kLargeBlockBytes;
    void* Mapped = mmap(nullptr, Span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (Mapped == MAP_FAILED) throw std::bad_alloc();
    const auto Start = reinterpret_cast<std::uintptr_t>(Mapped);
    // Rounds up to the next multiple of 2 MiB. A start of 0x7f0000123000 gives 0x7f0000200000, so
    // Head is 0xDD000 and Tail 0x123000, and both are unmapped.
    const std::uintptr_t Aligned = (Start + kLargeBlockBytes - 1) & ~std::uintptr_t(kLargeBlockBytes - 1);
    const std::size_t Head = Aligned - Start;
    const std::size_t Tail = Span - Head - kLargeBlockBytes;
    if (Head > 0) munmap(Mapped, Head);
    if (Tail > 0) munmap(reinterpret_cast<void*>(Aligned + kLargeBlockBytes), Tail);
    auto* Block = reinterpret_cast<void*>(Aligned);
#ifdef MADV_HUGEPAGE
    madvise(Block, kLargeBlockBytes, MADV_HUGEPAGE);  // advice only: small pages serve as well
#endif
    return Block;
}

void FreeLargeBlock(void* Block) {
    if (Block) munmap(Block, kLargeBlockBytes);
}

#else

void* AllocateLargeBlock() {
    return ::operator new(kLargeBlockBytes, std::align_val_t(kLargeBlockBytes));
}

void FreeLargeBlock(void* Block) {
    if (Block) ::operator delete(Block, std::align_val_t(kLargeBlockBytes));
}

#endif
