#pragma once

// The checkpoint file: everything a render needs to go on later, or to be
// added to the renders of other machines. All numbers little-endian:
//
//   offset  size  field
//        0     8  magic "KIRUNECK"
//        8     4  version, 2 (version 1 has no random words' kind and no
//                 scene: its renders drew from the shared generator)
//       12     4  image width, 512
//       16     4  image height, 512
//       20     4  passes done, 1 to 2^24
//       24     4  snapshot exponent: the next snapshot falls due at pass 2^e,
//                 the first power of two above the passes
//       28     4  seed count n: 1 for a run, more once runs are merged
//       32     4  1 when the shared generator follows (a run's own), 0 once
//                 merged or with per-pixel streams, which need no state
//       36     4  the generator's index: its next word to temper, 624 to regenerate first
//       40  2496  the generator's 624 words, untempered (zeros when none)
//     2536     4  the random words: 0 the shared generator, 1 per-pixel
//                 streams (--rng); a merge of per-pixel renders only is 1
//     2540     4  the scene: a CRC-32 of its tables and camera, so that a
//                 render of another scene is not taken for this one's
//     2544    4n  the seeds, each run's once
//        …  12wh  the sums of the samples: r, g, b as 32-bit floats, pixel by
//                 pixel, rows top down, x fastest
//        …     4  CRC-32 (the zlib and PNG one) of every byte before it

#include <cstdint>
#include <string>
#include <vector>

#include "render/render_context.h"
#include "sampling/generator_state.h"

inline constexpr uint32_t CHECKPOINT_VERSION = 2;

struct Checkpoint {
    int32_t width = 0;
    int32_t height = 0;
    int64_t passes = 0;
    int32_t snapshotExponent = 0;
    std::vector<uint32_t> seeds;
    bool hasGenerator = false;
    GeneratorState generator = {};
    RandomMode randomMode = RANDOM_SHARED;
    // 0 in a version-1 file, which is of this program's scene.
    uint32_t scene = 0;
    std::vector<float> sums;  // width x height x 3
};

// The power-of-two schedule's next exponent once passes are done: the
// first e with 2^e above passes (after 3 passes 2: pass 4 takes the next).
int32_t SnapshotExponentAfter(int64_t passes);

uint32_t Crc32(const uint8_t* data, size_t size);

std::vector<uint8_t> EncodeCheckpoint(const Checkpoint& checkpoint);

// "" when bytes hold a checkpoint of this program's version or version 1, else what is
// wrong, said so that it can follow "the checkpoint 'F' ".
std::string DecodeCheckpoint(const std::vector<uint8_t>& bytes, Checkpoint& checkpoint);

// Crash-safe: the name holds the older checkpoint or the whole new one.
// Non-zero on success, else errno says why.
int WriteCheckpoint(const char* fileName, const Checkpoint& checkpoint);

// "" when fileName holds a good checkpoint, else why not (as above).
std::string ReadCheckpoint(const char* fileName, Checkpoint& checkpoint);
