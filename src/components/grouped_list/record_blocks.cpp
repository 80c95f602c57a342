/*
 * Allocates the growing blocks from which places are cut and releases each through the allocator
 * it came from.
 */
#include "components/record_blocks.h"

#include <new>

#include "platform/large_blocks.h"

void TRecordBlocks::Grow() {
    // Heap blocks hold 256, then 512, then 1024 records, until a block would count as large.
    std::size_t Records = FCapacity == 0 ? kFirstRecords : FCapacity * 2;
    // Blocks of a quarter of a large one or more are large ones.
    const bool Large = Records * FRecordBytes >= kLargeBlockBytes / 4;
    if (Large) Records = kLargeBlockBytes / FRecordBytes;
    // Reserving first means push_back cannot throw and lose the block just allocated.
    FBlocks.reserve(FBlocks.size() + 1);
    auto* Bytes =
        static_cast<unsigned char*>(Large ? AllocateLargeBlock() : ::operator new(Records* FRecordBytes));
    FBlocks.push_back({Bytes, Large});
    FCurrent = Bytes;
    FUsed = 0;
    FCapacity = Records;
    FTotal += Records;
}

void TRecordBlocks::Clear() {
    for (const TBlock& Block : FBlocks) {
        if (Block.Large)
            FreeLargeBlock(Block.Bytes);
        else
            ::operator delete(Block.Bytes);
    }
    FBlocks.clear();
    FCurrent = nullptr;
    FUsed = 0;
    FCapacity = 0;
    FTotal = 0;
}
