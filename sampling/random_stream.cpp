/*
 * Hands out words from a window between next and count, filled by the generator or by another
 * stream's draws. Refill overwrites the window, so it must be empty, while TopUp keeps the
 * leftovers. The generator or source is held by address and must outlive the stream.
 */
#include "sampling/random_stream.h"

#include <cstring>

namespace {

int32_t ClampedBlock(int32_t blockSize) {
    return blockSize < 1
               ? 1
               : (blockSize > RandomStream::MAX_BLOCK ? RandomStream::MAX_BLOCK : blockSize);
}

}  // namespace

// The parameter hides the member, so this-> is what sizes the storage by the clamped value.
RandomStream::RandomStream(MersenneTwister& generator, int32_t blockSize)
    : generator(&generator),
      blockSize(ClampedBlock(blockSize)),
      storage(new uint32_t[MAX_PEEK + this->blockSize]),
      words(storage.get()) {}

RandomStream::RandomStream(RandomStream& source, int32_t blockSize)
    : source(&source),
      blockSize(ClampedBlock(blockSize)),
      storage(new uint32_t[MAX_PEEK + this->blockSize]),
      words(storage.get()) {}

void RandomStream::Reserve(uint32_t* out, int32_t count) {
    if (source != nullptr) {
        source->Take(out, count);
    } else {
        generator->Reserve(out, count);
    }
}

void RandomStream::Take(uint32_t* out, int32_t wanted) {
    // Taking 10 words with 3 left and blocks of 4 copies runs of 3, 4 and 3.
    while (wanted > 0) {
        if (next == count) Refill();
        const int32_t run = wanted < count - next ? wanted : count - next;
        std::memcpy(out, words + next, sizeof(uint32_t) * static_cast<size_t>(run));
        next += run;
        draws += static_cast<uint64_t>(run);
        out += run;
        wanted -= run;
    }
}

void RandomStream::Refill() {
    Reserve(words, blockSize);
    count = blockSize;
    next = 0;
}

void RandomStream::TopUp() {
    const int32_t left = count - next;
    // Copying upwards is right for overlapping ranges, as words only move down. Peek leaves at
    // most 7, so the block fits behind them.
    for (int32_t i = 0; i < left; ++i) words[i] = words[next + i];
    Reserve(words + left, blockSize);
    count = left + blockSize;
    next = 0;
}
