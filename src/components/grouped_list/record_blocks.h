#pragma once
// Fresh places for records of one size, handed out one after the other from
// blocks that never move: a few small heap blocks, each twice the one before,
// then large blocks from the platform, so a list of a few rows stays small and
// a list of many touches few pages. Places are uninitialised; the caller makes
// and destroys the records in them, and Clear gives every block back.
#include <cstddef>
#include <vector>

class TRecordBlocks {
public:
    // RecordBytes: a multiple of the records' alignment, which must not
    // exceed alignof(std::max_align_t).
    explicit TRecordBlocks(std::size_t RecordBytes) : FRecordBytes(RecordBytes) {}
    ~TRecordBlocks() { Clear(); }
    TRecordBlocks(const TRecordBlocks&) = delete;
    TRecordBlocks& operator=(const TRecordBlocks&) = delete;

    void* Next() {
        if (FUsed == FCapacity) Grow();
        return FCurrent + FRecordBytes * FUsed++;
    }
    void Clear();
    // Places held in all blocks, handed out or not.
    std::size_t Capacity() const { return FTotal; }

private:
    static constexpr std::size_t kFirstRecords = 256;
    struct TBlock {
        unsigned char* Bytes;
        bool Large;
    };
    void Grow();

    std::size_t FRecordBytes;
    std::vector<TBlock> FBlocks;
    unsigned char* FCurrent = nullptr;
    std::size_t FUsed = 0;
    std::size_t FCapacity = 0;
    std::size_t FTotal = 0;
};
