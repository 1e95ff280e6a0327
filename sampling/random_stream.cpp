/*
 * Buffers random words between their origin and the draws; the unread ones run from next up to
 * count. Refill overwrites a spent buffer, while TopUp appends a block behind words still waiting.
 * Both go through Reserve, which turns to the per-pixel generator, a source stream or the shared
 * generator.
 */
#include "sampling/random_stream.h"

#include <cassert>
#include <cstring>

#include "sampling/philox.h"

namespace {

int32_t ClampedBlock(int32_t blockSize) {
    return blockSize < 1
               ? 1
               : (blockSize > RandomStream::MAX_BLOCK ? RandomStream::MAX_BLOCK : blockSize);
}

}  // namespace

// The buffer is sized by this->blockSize, the clamped member, not the parameter; it is declared
// before storage, so it is already set.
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

RandomStream::RandomStream(uint32_t seed)
    : perPixel(true),
      seed(seed),
      blockSize(4),
      storage(new uint32_t[MAX_PEEK + blockSize]),
      words(storage.get()) {}

void RandomStream::StartSample(uint32_t samplePass, uint32_t samplePixel) {
    assert(perPixel);
    pass = samplePass;
    pixel = samplePixel;
    nextBlock = 0;
    // Emptying the buffer drops the previous sample's leftovers, so the next draw makes block 0;
    // draws runs on across samples.
    next = count = 0;
}

void RandomStream::Reserve(uint32_t* out, int32_t count) {
    if (perPixel) {
        // A block at a time: the stream's blocks are the generator's.
        assert(count % 4 == 0);
        for (int32_t i = 0; i < count; i += 4) {
            int32_t block[4];
            PixelBlock<int32_t>({seed, pass}, static_cast<int32_t>(pixel),
                                static_cast<int32_t>(nextBlock++), block);
            for (int32_t k = 0; k < 4; ++k) out[i + k] = static_cast<uint32_t>(block[k]);
        }
    } else if (source != nullptr) {
        // Take advances the source's draws too, so a word counts there once reserved and here once
        // drawn.
        source->Take(out, count);
    } else {
        generator->Reserve(out, count);
    }
}

void RandomStream::Take(uint32_t* out, int32_t wanted) {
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
    // With 3 left and blocks of 4, the leftovers move to 0..2, new words fill 3..6 and count
    // becomes 7.
    for (int32_t i = 0; i < left; ++i) words[i] = words[next + i];
    Reserve(words + left, blockSize);
    count = left + blockSize;
    next = 0;
}
