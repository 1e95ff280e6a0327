// The checkpoint file's bytes: what is written where, that it reads back
// exactly, and every kind of damage refused with its reason.

#include "tools/checkpoint_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/tools/checkpoint_bytes.h"

namespace {

// A version 1 header is 2536 bytes: an 8-byte mark, eight 32-bit fields from byte 8 to byte 39
// (version, width, height, passes, snapshot exponent, seed count, generator flag, generator index)
// and the 624 generator words from byte 40.
constexpr size_t VERSION_1_HEADER = 40 + 4 * 624;
// Version 2 appends two 32-bit fields, the kind of random words at 2536 and the scene at 2540, so
// the seeds start at 2544. The edits below write these offsets as plain numbers and must move with
// the layout.
constexpr size_t HEADER = VERSION_1_HEADER + 8;
constexpr size_t SUMS = 512 * 512 * 3;

// A checkpoint the decoder accepts, which the tests then alter. The exponent has to fit the
// passes: 2^7 = 128 is the first power of two above 100, and any other exponent would be refused
// before the field under test was reached. The kind of random words keeps its default, which is
// written as 0.
Checkpoint Sample() {
    Checkpoint checkpoint;
    checkpoint.width = 512;
    checkpoint.height = 512;
    checkpoint.passes = 100;
    checkpoint.snapshotExponent = 7;
    checkpoint.seeds = {42};
    checkpoint.hasGenerator = true;
    checkpoint.scene = 0x5ce2e5u;
    // Unsigned multiplication wraps modulo 2^32, and the odd factor keeps all 624 words different,
    // so a word dropped or put in another's place shows.
    for (int k = 0; k < 624; ++k) checkpoint.generator.words[k] = 0x9e3779b9u * (k + 1);
    checkpoint.generator.index = 331;
    checkpoint.sums.resize(SUMS);
    // Quarters from 0 to 244 are exact in a float, so the sums can be compared for equality. The
    // period 977 shares no factor with the 512 x 3 sums of a row, so neighbouring rows differ.
    for (size_t i = 0; i < SUMS; ++i) checkpoint.sums[i] = 0.25f * static_cast<float>(i % 977);
    checkpoint.sums[5] = -3.5f;  // sums may be negative; the display clamps, not the file
    return checkpoint;
}

// Reads four bytes, lowest first: 64 00 00 00 in hex gives 100. The top byte is widened before its
// shift because a byte of 0x80 or more would not fit a signed int when shifted by 24. There is no
// bounds check, so at + 4 must not exceed the size.
uint32_t U32At(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
}

TEST(CheckpointFile, TheChecksumIsTheStandardCrc32) {
    const char* text = "123456789";  // the check value of the CRC-32 of zlib and PNG
    EXPECT_EQ(Crc32(reinterpret_cast<const uint8_t*>(text), 9), 0xcbf43926u);
    // Empty input has a defined checksum of 0, and the null pointer must not be read.
    EXPECT_EQ(Crc32(nullptr, 0), 0u);
}

TEST(CheckpointFile, HoldsEachFieldWhereTheLayoutSays) {
    const Checkpoint checkpoint = Sample();
    const std::vector<uint8_t> bytes = EncodeCheckpoint(checkpoint);
    // 2544 + 4 for the one seed + 3145728 for the sums + 4 for the checksum = 3148280 bytes, the
    // length the truncation messages below quote.
    ASSERT_EQ(bytes.size(), HEADER + 4 + 4 * SUMS + 4);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "KIRUNECK");
    EXPECT_EQ(U32At(bytes, 8), 2u);
    EXPECT_EQ(U32At(bytes, 12), 512u);
    EXPECT_EQ(U32At(bytes, 16), 512u);
    EXPECT_EQ(U32At(bytes, 20), 100u);
    EXPECT_EQ(U32At(bytes, 24), 7u);
    EXPECT_EQ(U32At(bytes, 28), 1u);
    EXPECT_EQ(U32At(bytes, 32), 1u);
    EXPECT_EQ(U32At(bytes, 36), 331u);
    EXPECT_EQ(U32At(bytes, 40), checkpoint.generator.words[0]);
    EXPECT_EQ(U32At(bytes, 40 + 4 * 623), checkpoint.generator.words[623]);
    EXPECT_EQ(U32At(bytes, 2536), 0u) << "the shared generator";
    EXPECT_EQ(U32At(bytes, 2540), 0x5ce2e5u);
    EXPECT_EQ(U32At(bytes, HEADER), 42u);
    float sum;
    // The sums follow the single seed, so sum 5 is at 2544 + 4 + 20 = 2568. Its bits are copied
    // into a float, as reading them through a cast pointer would break the aliasing rules.
    const uint32_t bits = U32At(bytes, HEADER + 4 + 4 * 5);
    std::memcpy(&sum, &bits, 4);
    EXPECT_EQ(sum, -3.5f);
    // The checksum covers everything before it and not itself, which is also how Reseal computes
    // it.
    EXPECT_EQ(U32At(bytes, bytes.size() - 4), Crc32(bytes.data(), bytes.size() - 4));
}

TEST(CheckpointFile, ReadsBackExactly) {
    const Checkpoint written = Sample();
    Checkpoint read;
    // An empty string means success; otherwise the result is the reason for refusal, and the
    // fields are not worth comparing.
    ASSERT_EQ(DecodeCheckpoint(EncodeCheckpoint(written), read), "");
    EXPECT_EQ(read.passes, written.passes);
    EXPECT_EQ(read.snapshotExponent, written.snapshotExponent);
    EXPECT_EQ(read.seeds, written.seeds);
    EXPECT_TRUE(read.hasGenerator);
    EXPECT_EQ(read.randomMode, RANDOM_SHARED);
    EXPECT_EQ(read.scene, written.scene);
    EXPECT_EQ(read.generator.index, written.generator.index);
    EXPECT_EQ(std::memcmp(read.generator.words, written.generator.words, 4 * 624), 0);
    EXPECT_TRUE(read.sums == written.sums);
}

TEST(CheckpointFile, AMergedOneHasManySeedsAndNoGenerator) {
    Checkpoint written = Sample();
    written.seeds = {1, 2, 3};
    // Only the flag is cleared. The generator words of the sample are still in the struct, so the
    // zero found at byte 40 shows that the encoder leaves them out.
    written.hasGenerator = false;
    const std::vector<uint8_t> bytes = EncodeCheckpoint(written);
    // Three seeds take 12 bytes, which moves the sums 8 bytes further on than with one seed.
    EXPECT_EQ(bytes.size(), HEADER + 12 + 4 * SUMS + 4);
    EXPECT_EQ(U32At(bytes, 40), 0u) << "no generator words";
    Checkpoint read;
    ASSERT_EQ(DecodeCheckpoint(bytes, read), "");
    EXPECT_EQ(read.seeds, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_FALSE(read.hasGenerator);
}

TEST(CheckpointFile, APerPixelOneHasNoGenerator) {
    Checkpoint written = Sample();
    written.randomMode = RANDOM_PIXEL;
    // The per-pixel kind goes with no generator; the two together are refused, as a damage case
    // below checks. The struct still holds index 331, yet 0 must be written.
    written.hasGenerator = false;
    const std::vector<uint8_t> bytes = EncodeCheckpoint(written);
    EXPECT_EQ(U32At(bytes, 2536), 1u);
    EXPECT_EQ(U32At(bytes, 36), 0u) << "no generator index";
    Checkpoint read;
    ASSERT_EQ(DecodeCheckpoint(bytes, read), "");
    EXPECT_EQ(read.randomMode, RANDOM_PIXEL);
    EXPECT_FALSE(read.hasGenerator);
    EXPECT_EQ(read.seeds, written.seeds);
}

// A file of the first version: the same fields without the random words'
// kind and the scene, which it reads as the shared generator's and this
// program's scene.
TEST(CheckpointFile, AVersion1FileReadsAsASharedRender) {
    std::vector<uint8_t> bytes = EncodeCheckpoint(Sample());
    // Removing bytes 2536 to 2543 brings the seed to where version 1 has it. The reseal has to
    // come last, since the checksum covers the version and its own place depends on the new
    // length.
    bytes.erase(bytes.begin() + VERSION_1_HEADER, bytes.begin() + HEADER);
    PutU32At(bytes, 8, 1);
    Reseal(bytes);
    Checkpoint read;
    ASSERT_EQ(DecodeCheckpoint(bytes, read), "");
    EXPECT_EQ(read.randomMode, RANDOM_SHARED);
    // The sample's scene is not 0, so this value comes from reading the older version and not from
    // the bytes removed.
    EXPECT_EQ(read.scene, 0u);
    EXPECT_EQ(read.seeds, std::vector<uint32_t>{42});
    EXPECT_EQ(read.generator.index, 331);
    EXPECT_TRUE(read.sums == Sample().sums);
}

// The counts a render or a merge leaves, with the exponent each leaves.
struct Schedule {
    int64_t passes;
    // The smallest e with 2^e above the passes: 3 gives 2, as 4 is next, while 4 itself gives 3.
    int32_t snapshotExponent;
};

class ScheduleOfACheckpoint : public ::testing::TestWithParam<Schedule> {};

TEST_P(ScheduleOfACheckpoint, ReadsBack) {
    Checkpoint written = Sample();
    written.passes = GetParam().passes;
    written.snapshotExponent = GetParam().snapshotExponent;
    // Checks the table against the function first, so that a wrong row is told apart from a fault
    // in the round trip.
    EXPECT_EQ(SnapshotExponentAfter(written.passes), written.snapshotExponent);
    Checkpoint read;
    ASSERT_EQ(DecodeCheckpoint(EncodeCheckpoint(written), read), "");
    EXPECT_EQ(read.passes, written.passes);
    EXPECT_EQ(read.snapshotExponent, written.snapshotExponent);
}

// The counts lie on and beside powers of two, where the exponent steps, up to the largest count
// accepted: 16777215 still waits for 2^24, and 16777216 has moved on to 25.
INSTANTIATE_TEST_SUITE_P(Cases, ScheduleOfACheckpoint,
                         ::testing::Values(Schedule{1, 1}, Schedule{2, 2}, Schedule{3, 2},
                                           Schedule{4, 3}, Schedule{100, 7}, Schedule{16777215, 24},
                                           Schedule{16777216, 25}));

struct Damage {
    const char* name;
    // Edits a freshly encoded sample in place, so no damage carries over to another case. A plain
    // function pointer takes only lambdas without captures.
    void (*apply)(std::vector<uint8_t>& bytes);
    // The whole text the decoder returns, compared for equality, so a change of wording there must
    // be made here too.
    const char* reason;
};

class DamagedCheckpoint : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedCheckpoint, IsRefusedWithItsReason) {
    std::vector<uint8_t> bytes = EncodeCheckpoint(Sample());
    GetParam().apply(bytes);
    Checkpoint read;
    EXPECT_EQ(DecodeCheckpoint(bytes, read), GetParam().reason);
}

// Some cases are left unsealed on purpose, and their reasons fix the order of the checks: a wrong
// length or a wrong mark is reported as such, although the checksum no longer matches either.
// Cases aimed at a single field are resealed, or the checksum would be blamed instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedCheckpoint,
    ::testing::Values(
        Damage{"empty", [](std::vector<uint8_t>& b) { b.clear(); },
               "is truncated: 0 bytes, shorter than any checkpoint"},
        Damage{"cut_in_the_header", [](std::vector<uint8_t>& b) { b.resize(100); },
               "is truncated: 100 bytes, shorter than a checkpoint's header"},
        Damage{"cut_in_the_sums", [](std::vector<uint8_t>& b) { b.erase(b.end() - 1000, b.end()); },
               "is truncated: 3147280 bytes of the 3148280 bytes it should have"},
        Damage{"one_byte_short", [](std::vector<uint8_t>& b) { b.pop_back(); },
               "is truncated: 3148279 bytes of the 3148280 bytes it should have"},
        Damage{"one_byte_more", [](std::vector<uint8_t>& b) { b.push_back(0); },
               "is corrupt: 3148281 bytes, 1 byte more than it should have"},
        Damage{"a_sum_changed", [](std::vector<uint8_t>& b) { b[HEADER + 4 + 4000] ^= 0x10; },
               "is corrupt: its checksum does not match its content"},
        Damage{"a_generator_word_changed", [](std::vector<uint8_t>& b) { b[50] ^= 1; },
               "is corrupt: its checksum does not match its content"},
        Damage{"the_checksum_changed", [](std::vector<uint8_t>& b) { b.back() ^= 0x80; },
               "is corrupt: its checksum does not match its content"},
        Damage{"another_file", [](std::vector<uint8_t>& b) { std::memcpy(b.data(), "BM6\0", 4); },
               "is not a kirune checkpoint"},
        Damage{"another_version",
               [](std::vector<uint8_t>& b) {
                   PutU32At(b, 8, 3);
                   Reseal(b);
               },
               "is of version 3; this program reads versions 1 to 2"},
        Damage{"an_unknown_kind_of_random_words",
               [](std::vector<uint8_t>& b) {
                   // The kinds in use are 0 and 1, so 2 is the first unknown one.
                   PutU32At(b, 2536, 2);
                   Reseal(b);
               },
               "is corrupt: its fields are out of range"},
        Damage{"per_pixel_streams_with_a_generator",
               [](std::vector<uint8_t>& b) {
                   // Each field is valid alone; the refusal comes from kind 1 standing beside a
                   // generator flag that is still 1.
                   PutU32At(b, 2536, 1);
                   Reseal(b);
               },
               "is corrupt: its fields are out of range"},
        Damage{"another_image_size",
               [](std::vector<uint8_t>& b) {
                   PutU32At(b, 12, 256);
                   Reseal(b);
               },
               "is of a 256 x 512 image; this program renders 512 x 512"},
        Damage{"no_passes",
               [](std::vector<uint8_t>& b) {
                   // An average over 0 passes has no value. The exponent stays 7, yet the reason
                   // is the range, so the count is judged before the schedule.
                   PutU32At(b, 20, 0);
                   Reseal(b);
               },
               "is corrupt: its fields are out of range"},
        Damage{"generator_index_beyond_the_state",
               [](std::vector<uint8_t>& b) {
                   // With 624 words, 624 is the position just after the last, and 625 lies beyond
                   // even that.
                   PutU32At(b, 36, 625);
                   Reseal(b);
               },
               "is corrupt: its fields are out of range"}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// Sealed with a right checksum, so only the count or the schedule is wrong.
INSTANTIATE_TEST_SUITE_P(
    Counts, DamagedCheckpoint,
    ::testing::Values(
        Damage{"one_pass_more_than_the_counter_holds",
               [](std::vector<uint8_t>& b) {
                   // 2^24 + 1, one past the limit. The exponent is set to 25 because 2^25 is the
                   // next power of two, which leaves the count as the only thing wrong.
                   PutU32At(b, 20, 16777217);
                   PutU32At(b, 24, 25);  // the exponent moved along with it
                   Reseal(b);
               },
               "is corrupt: it holds 16777217 passes, more than the 16777216 a picture can count"},
        // After 100 passes 128 is due next: e = 7.
        Damage{"snapshot_exponent_behind",
               [](std::vector<uint8_t>& b) {
                   // 2^6 = 64 is already behind 100 passes.
                   PutU32At(b, 24, 6);
                   Reseal(b);
               },
               "is corrupt: its snapshot exponent is 6; after 100 passes it is 7"},
        Damage{"snapshot_exponent_ahead",
               [](std::vector<uint8_t>& b) {
                   // Exponent 8 would wait for 256 and pass over the snapshot due at 128.
                   PutU32At(b, 24, 8);
                   Reseal(b);
               },
               "is corrupt: its snapshot exponent is 8; after 100 passes it is 7"},
        Damage{"snapshot_exponent_negative",
               [](std::vector<uint8_t>& b) {
                   // These are the bits of -1 in a signed field; the message shows them unsigned,
                   // as 4294967295.
                   PutU32At(b, 24, 0xffffffffu);
                   Reseal(b);
               },
               "is corrupt: its snapshot exponent is 4294967295; after 100 passes it is 7"},
        // At a power of two its snapshot is written: the exponent is past it.
        Damage{"snapshot_still_due_at_a_power_of_two",
               [](std::vector<uint8_t>& b) {
                   // 64 is 2^6, so with its snapshot done the next is 128 and the exponent must be
                   // 7. Both fields are set because the sample holds 100 passes.
                   PutU32At(b, 20, 64);
                   PutU32At(b, 24, 6);
                   Reseal(b);
               },
               "is corrupt: its snapshot exponent is 6; after 64 passes it is 7"}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

}  // namespace
