#include "sampling/random_stream.h"

RandomStream::RandomStream(MersenneTwister& generator, int32_t blockSize)
    : generator(&generator),
      blockSize(blockSize < 1 ? 1 : (blockSize > MAX_BLOCK ? MAX_BLOCK : blockSize)) {}

void RandomStream::Refill() {
    generator->Reserve(words, blockSize);
    count = blockSize;
    next = 0;
}
