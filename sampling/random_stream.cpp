#include "sampling/random_stream.h"

RandomStream::RandomStream(MersenneTwister& generator, int32_t blockSize)
    : generator(&generator),
      blockSize(blockSize < 1 ? 1 : (blockSize > MAX_BLOCK ? MAX_BLOCK : blockSize)),
      storage(new uint32_t[MAX_PEEK + this->blockSize]),
      words(storage.get()) {}

void RandomStream::Refill() {
    generator->Reserve(words, blockSize);
    count = blockSize;
    next = 0;
}

void RandomStream::TopUp() {
    const int32_t left = count - next;
    for (int32_t i = 0; i < left; ++i) words[i] = words[next + i];
    generator->Reserve(words + left, blockSize);
    count = left + blockSize;
    next = 0;
}
