/*
 * Turns a Checkpoint into the bytes of its file and back, with thin functions around that for the
 * disk. Encoding appends the fields in file order and closes with a checksum over them; decoding
 * reads them at fixed offsets, so the two must change together, along with the version. Decoding
 * moves from identity to size, then checksum, then the meaning of the fields, so that each kind of
 * damage gets its own message. The snapshot schedule's rule also lives here, because decoding
 * holds the stored exponent against it.
 */
#include "tools/checkpoint_file.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "render/image_size.h"
#include "render/whole_file.h"
#include "tools/batch_options.h"

namespace {

// Eight characters with no closing zero, so sizeof is the length in the file and comparisons need
// memcmp, not strcmp.
constexpr char MAGIC[8] = {'K', 'I', 'R', 'U', 'N', 'E', 'C', 'K'};
// Up to the seeds.
constexpr size_t VERSION_1_HEADER_SIZE = 40 + 4 * MersenneTwister::N;
// With 624 generator words version 1's header is 40 + 2496 = 2536 bytes and this one 2544. The 8
// added bytes are the random mode and the scene, so the older size is also the mode's offset.
constexpr size_t HEADER_SIZE = VERSION_1_HEADER_SIZE + 8;
// More seeds than any farm of machines would merge: a count beyond it is damage.
constexpr uint32_t MOST_SEEDS = 1u << 20;

// Lowest byte first whatever the machine's own order: 0x01020304 is stored as 04 03 02 01.
void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// Each byte is widened before its shift; left as a promoted int, a top byte of 128 or more would
// shift into the sign bit. The caller makes sure that four bytes are there.
uint32_t GetU32(const uint8_t* at) {
    return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

// Copies the bits, where a cast would convert 0.5 to 0. Sums therefore come back exactly, which a
// resumed render needs to match an unbroken one.
uint32_t FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float BitsFloat(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string Bytes(size_t count) {
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

}  // namespace

// The bit width is the first exponent whose power lies strictly above passes: 4 is 100 in binary,
// three bits, so the next snapshot falls at 2^3 = 8. Zero passes give 0, for a first snapshot at
// pass 1.
int32_t SnapshotExponentAfter(int64_t passes) {
    return passes > 0 ? static_cast<int32_t>(std::bit_width(static_cast<uint64_t>(passes))) : 0;
}

uint32_t Crc32(const uint8_t* data, size_t size) {
    // Built once, at the first call, and shared by later ones.
    static const auto table = [] {
        std::vector<uint32_t> entries(256);
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            // Eight one-bit steps folded into one entry, so the loop below needs one lookup a
            // byte. Entry 128 shifts down to 1 in seven steps, and the eighth makes it 0xedb88320.
            for (int k = 0; k < 8; ++k) c = (c & 1u) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    // Starting from all ones makes leading zero bytes count; with the final inversion, empty data
    // gives 0.
    uint32_t crc = 0xffffffffu;
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xffu] ^ (crc >> 8);
    return crc ^ 0xffffffffu;
}

std::vector<uint8_t> EncodeCheckpoint(const Checkpoint& checkpoint) {
    std::vector<uint8_t> out(MAGIC, MAGIC + sizeof MAGIC);
    // The exact final size, the last 4 being the checksum, so the megabytes of sums are appended
    // without regrowing.
    out.reserve(HEADER_SIZE + 4 * checkpoint.seeds.size() + 4 * checkpoint.sums.size() + 4);
    PutU32(out, CHECKPOINT_VERSION);
    PutU32(out, static_cast<uint32_t>(checkpoint.width));
    PutU32(out, static_cast<uint32_t>(checkpoint.height));
    PutU32(out, static_cast<uint32_t>(checkpoint.passes));
    PutU32(out, static_cast<uint32_t>(checkpoint.snapshotExponent));
    PutU32(out, static_cast<uint32_t>(checkpoint.seeds.size()));
    PutU32(out, checkpoint.hasGenerator ? 1u : 0u);
    // Without a generator its index and words are written as zeros, so leftover state cannot make
    // equal checkpoints differ in their bytes.
    PutU32(out, checkpoint.hasGenerator ? static_cast<uint32_t>(checkpoint.generator.index) : 0u);
    for (uint32_t word : checkpoint.generator.words)
        PutU32(out, checkpoint.hasGenerator ? word : 0u);
    PutU32(out, static_cast<uint32_t>(checkpoint.randomMode));
    PutU32(out, checkpoint.scene);
    for (uint32_t seed : checkpoint.seeds) PutU32(out, seed);
    for (float sum : checkpoint.sums) PutU32(out, FloatBits(sum));
    // The checksum is computed before its own four bytes are appended, so it covers everything
    // ahead of them.
    PutU32(out, Crc32(out.data(), out.size()));
    return out;
}

// Fills checkpoint only after the last check has passed; on an error it is left as it was.
std::string DecodeCheckpoint(const std::vector<uint8_t>& bytes, Checkpoint& checkpoint) {
    const size_t size = bytes.size();
    // Magic and version take 12 bytes. From 8 bytes on a foreign file can still be told by its
    // magic; anything shorter, even an empty file, is reported as truncated.
    if (size < 12) {
        if (size >= sizeof MAGIC && std::memcmp(bytes.data(), MAGIC, sizeof MAGIC) != 0) {
            return "is not a kirune checkpoint";
        }
        return "is truncated: " + Bytes(size) + ", shorter than any checkpoint";
    }
    if (std::memcmp(bytes.data(), MAGIC, sizeof MAGIC) != 0) return "is not a kirune checkpoint";
    const uint8_t* at = bytes.data();
    const uint32_t version = GetU32(at + 8);
    if (version != CHECKPOINT_VERSION && version != 1) {
        return "is of version " + std::to_string(version) + "; this program reads versions 1 to " +
               std::to_string(CHECKPOINT_VERSION);
    }
    const size_t headerSize = version == 1 ? VERSION_1_HEADER_SIZE : HEADER_SIZE;
    // From here on the fixed fields and a trailing checksum can be read without running past the
    // end.
    if (size < headerSize + 4) {
        return "is truncated: " + Bytes(size) + ", shorter than a checkpoint's header";
    }
    const uint32_t width = GetU32(at + 12);
    const uint32_t height = GetU32(at + 16);
    if (width != IMAGE_WIDTH || height != IMAGE_HEIGHT) {
        return "is of a " + std::to_string(width) + " x " + std::to_string(height) +
               " image; this program renders " + std::to_string(IMAGE_WIDTH) + " x " +
               std::to_string(IMAGE_HEIGHT);
    }
    const uint32_t seedCount = GetU32(at + 28);
    // Bounds the count before it enters the size sum. A wild count would otherwise be reported as
    // a truncated file, so the checksum decides whether the bytes were damaged or the count was
    // written that way.
    if (seedCount == 0 || seedCount > MOST_SEEDS) {
        if (Crc32(at, size - 4) != GetU32(at + size - 4)) {
            return "is corrupt: its checksum does not match its content";
        }
        return "is corrupt: it names " + std::to_string(seedCount) + " seeds";
    }
    // Computed in size_t, 12 bytes being a pixel's three floats. One seed at 512 x 512 gives 2544
    // + 4 + 3145728 + 4 = 3148280 bytes, 8 fewer in version 1.
    const size_t expected = headerSize + 4 * size_t{seedCount} + 12 * size_t{width} * height + 4;
    if (size < expected) {
        return "is truncated: " + Bytes(size) + " of the " + Bytes(expected) + " it should have";
    }
    if (size > expected) {
        return "is corrupt: " + Bytes(size) + ", " + Bytes(size - expected) +
               " more than it "
               "should have";
    }
    if (Crc32(at, size - 4) != GetU32(at + size - 4)) {
        return "is corrupt: its checksum does not match its content";
    }
    const uint32_t passes = GetU32(at + 20);
    const uint32_t hasGenerator = GetU32(at + 32);
    const uint32_t index = GetU32(at + 36);
    // Version 1 has its first seed at this offset, so reading a mode there would misread the seed.
    const uint32_t mode =
        version == 1 ? uint32_t{RANDOM_SHARED} : GetU32(at + VERSION_1_HEADER_SIZE);
    // An index equal to N is valid: all words are used up and new ones are due. Per-pixel streams
    // keep no state, so that mode together with a generator contradicts itself.
    if (passes == 0 || hasGenerator > 1 ||
        (hasGenerator == 1 && index > static_cast<uint32_t>(MersenneTwister::N)) ||
        mode > RANDOM_PIXEL || (mode == RANDOM_PIXEL && hasGenerator == 1)) {
        return "is corrupt: its fields are out of range";
    }
    // No render or merge writes more, and the counter it goes back into
    // would round a larger count.
    if (passes > MAX_PASSES) {
        return "is corrupt: it holds " + std::to_string(passes) + " passes, more than the " +
               std::to_string(MAX_PASSES) + " a picture can count";
    }
    // Any other exponent would write a snapshot twice or leave one out.
    const uint32_t exponent = GetU32(at + 24);
    const int32_t due = SnapshotExponentAfter(passes);
    // passes is 1 to 2^24 by now, so due is 1 to 25 and the cast keeps its value. After 5 passes,
    // for example, only 3 is accepted.
    if (exponent != static_cast<uint32_t>(due)) {
        return "is corrupt: its snapshot exponent is " + std::to_string(exponent) + "; after " +
               std::to_string(passes) + " passes it is " + std::to_string(due);
    }

    checkpoint.width = static_cast<int32_t>(width);
    checkpoint.height = static_cast<int32_t>(height);
    checkpoint.passes = passes;
    checkpoint.snapshotExponent = static_cast<int32_t>(exponent);
    checkpoint.hasGenerator = hasGenerator == 1;
    checkpoint.generator.index = static_cast<int32_t>(index);
    for (int32_t k = 0; k < MersenneTwister::N; ++k) {
        checkpoint.generator.words[k] = GetU32(at + 40 + 4 * k);
    }
    checkpoint.randomMode = static_cast<RandomMode>(mode);
    checkpoint.scene = version == 1 ? 0 : GetU32(at + VERSION_1_HEADER_SIZE + 4);
    // The offsets above count from the start of the file; from here at walks through the seeds and
    // then the sums. The exact size check means it stops right at the checksum.
    at += headerSize;
    checkpoint.seeds.resize(seedCount);
    for (uint32_t& seed : checkpoint.seeds) {
        seed = GetU32(at);
        at += 4;
    }
    checkpoint.sums.resize(size_t{3} * width * height);
    for (float& sum : checkpoint.sums) {
        sum = BitsFloat(GetU32(at));
        at += 4;
    }
    return "";
}

int WriteCheckpoint(const char* fileName, const Checkpoint& checkpoint) {
    const std::vector<uint8_t> bytes = EncodeCheckpoint(checkpoint);
    // piece only points into bytes, which has to live until the write returns.
    const FilePiece piece = {bytes.data(), bytes.size()};
    return WriteWholeFile(fileName, &piece, 1);
}

std::string ReadCheckpoint(const char* fileName, Checkpoint& checkpoint) {
    // Binary mode, since text mode on Windows would translate line ends and change the bytes.
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return std::string("cannot be read: ") + std::strerror(errno);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    if (in.bad()) return std::string("cannot be read: ") + std::strerror(errno);
    return DecodeCheckpoint(bytes, checkpoint);
}
