/*
 * Checks the unit's packet encoders and reply decoders against hand-worked byte layouts. The areas
 * covered are the command length table, fixed-point and level encodings, and the frequency, slope,
 * speaker and source codes. Whole write and request packets are checked, as are the checks a reply
 * must pass before its values are used. Each case builds a packet or decodes a byte vector and
 * compares fixed offsets, so a moved field or a changed scale shows up as a mismatch.
 */
#include "device/packets.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "device/encoding.h"
#include "model/filter_design.h"

namespace t5::device {
namespace {

TEST(CommandTable, LengthsAndUnknownCommands) {
  int known = 0;
  // All 256 command codes are tried. A code counts as known when any of its three lengths is
  // nonzero, and no write or reply length may exceed 64.
  for (int c = 0; c < 256; ++c) {
    const CommandLengths l = commandLengths(static_cast<std::uint8_t>(c));
    if (l.write || l.request || l.reply) ++known;
    EXPECT_LE(l.write, 64);
    EXPECT_LE(l.reply, 64);
  }
  EXPECT_EQ(known, 41);
  EXPECT_EQ(commandLength(116, Column::Write), 64);
  EXPECT_EQ(commandLength(204, Column::Reply), 12);
  EXPECT_EQ(commandLength(7, Column::Request), 0);
  EXPECT_TRUE(buildRequest(132).empty());  // progress is a reply only
  EXPECT_TRUE(buildRequest(7).empty());
}

TEST(Encoding, FixedPointRoundsHalfAwayFromZero) {
  struct Case {
    double x;
    int bits;
    std::uint32_t expected;
  };
  // Expected words are x times 2 to the bits: 0.5 at 31 bits is 0x40000000, 1.0 at 17 bits is
  // 0x20000, and -12 at 26 bits is -12 times 67108864 in two's complement.
  const Case cases[] = {
      {0.5, 31, 0x40000000u}, {-0.5, 31, 0xC0000000u}, {1.0, 30, 0x40000000u}, {1.0, 17, 0x00020000u},
      {0.5 / 1073741824.0, 30, 1u},   // exactly half a step rounds up
      {-0.5 / 1073741824.0, 30, 0xFFFFFFFFu},  // and away from zero below it
      {-12.0, 26, static_cast<std::uint32_t>(-12 * 67108864)},
  };
  for (const Case& c : cases) EXPECT_EQ(static_cast<std::uint32_t>(toFixed(c.x, c.bits)), c.expected) << c.x;
  // -7.25 times 2 to the 26 is a whole number, so the round trip is exact.
  EXPECT_DOUBLE_EQ(fromQ26(q26(-7.25)), -7.25);
}

TEST(Encoding, LevelsAndFloors) {
  // -60 dB gives an all-zero payload after the two header bytes.
  EXPECT_EQ(buildVolume(-60.0), (Packet{80, 0, 0, 0, 0, 0}));
  // The level travels as the raw bits of a float linear gain at offset 2: -20 dB is 10 to the -1,
  // so 0.1f.
  EXPECT_EQ(getU32(buildVolume(-20.0), 2), std::bit_cast<std::uint32_t>(0.1f));
  EXPECT_EQ(getU32(buildSubVol(-12.0), 2), 0u);
  // A zero pattern decodes to whatever floor is passed in.
  EXPECT_EQ(levelFromPattern(0, kVolumeFloorDb), -60.0);
  EXPECT_NEAR(levelFromPattern(gainPattern(-3.5)), -3.5, 1e-5);
}

TEST(Encoding, Codes) {
  struct Freq {
    double hz;
    int code;
  };
  // Frequencies beyond the table clamp to its ends. 1 Hz gives code 2 like 20 Hz, and 19500 Hz
  // gives 69 like 20000 Hz; 130 Hz takes the code above 125 Hz's 15.
  for (const Freq f : {Freq{20, 2}, Freq{20000, 69}, Freq{100, 13}, Freq{125, 15}, Freq{19500, 69}, Freq{130, 16},
                       Freq{1, 2}})
    EXPECT_EQ(frequencyCode(f.hz), f.code) << f.hz;
  EXPECT_EQ(frequencyFromCode(15), 125.0f);
  // Codes 1 and 70 lie outside the table and decode to -1.
  EXPECT_EQ(frequencyFromCode(1), -1.0f);
  EXPECT_EQ(frequencyFromCode(70), -1.0f);
  EXPECT_EQ(slopeCode(6), 0);
  EXPECT_EQ(slopeCode(24), 3);
  EXPECT_EQ(slopeFromCode(0), 6.0f);
  for (int t = 0; t < 4; ++t) EXPECT_EQ(filterTypeFromCode(filterTypeCode(t)), t);
  struct Speaker {
    int position, type, variant, code;
  };
  // Each row is position, type, variant and expected code. The 52 for position 2, type 1 reappears
  // in the channel map test.
  for (const Speaker s : {Speaker{0, 3, 0, 43}, Speaker{2, 1, 0, 52}, Speaker{1, 0, 9, 96}, Speaker{4, 5, 0, 128},
                          Speaker{4, 6, 0, 136}, Speaker{0, 2, 3, 42}, Speaker{2, 2, 3, 48}, Speaker{2, 2, 7, 50},
                          Speaker{5, 4, 0, 88}})
    EXPECT_EQ(speakerCode(s.position, s.type, s.variant), s.code) << s.position << "," << s.type;
  for (int sel = 0; sel < 4; ++sel) EXPECT_EQ(sourceFromCode(sourceCode(sel)), sel);
  EXPECT_EQ(sourceFromCode(7), 3);
}

TEST(Packets, WritesAndRequests) {
  EXPECT_EQ(buildRequest(Cmd::Serial), (Packet{0x24, 0xFF}));
  EXPECT_EQ(buildRequest(Cmd::LoaderQuery), (Packet{2}));
  // The delay packet is 14 bytes long. It holds the delay as a 17-bit-fraction word at offset 4
  // (0x20000 is 1.0, as in the fixed-point cases), the distance at offset 8 and the signed fine
  // delay at offset 10.
  const Packet delay = buildDelay(1, 5, 300, 48, 0);
  ASSERT_EQ(delay.size(), 14u);
  EXPECT_EQ(getU32(delay, 4), 0x00020000u);  // 48 samples are 1 ms
  EXPECT_EQ(getU16(delay, 8), 300);
  const Packet negFine = buildDelay(0, 0, 0, 40, -10);
  EXPECT_EQ(static_cast<std::int16_t>(getU16(negFine, 10)), -10);
  const Packet eq = buildEqBand(1, 2, 30, -6.5, 1);
  // -6.5 dB in Q26 is 6.5 times 2 to the 26, 0x1A000000, negated to 0xE6000000. It is stored
  // big-endian in bytes 5 to 8, after preset 1, output 2 and band 30.
  EXPECT_EQ(eq, (Packet{115, 0, 1, 2, 30, 0xE6, 0x00, 0x00, 0x00, 1}));
  EXPECT_EQ(buildListeningPoints(3, 2), (Packet{150, 0, 11}));
  EXPECT_EQ(buildInputSource(0), (Packet{122, 0, 0xFF}));
  EXPECT_EQ(buildLeaveWizard(1), (Packet{180, 0xFF, 1}));
  // The request form puts 0xFF in byte 1 and ends after the band byte.
  EXPECT_EQ(buildEqBandRequest(1, 7, 30), (Packet{115, 0xFF, 1, 7, 30}));
}

TEST(Packets, ChannelMapWithoutValidRecords) {
  // Records with outputIndex, position and speakerType all -1 are not valid and leave the map at
  // its defaults.
  ChannelRecord none[8] = {};
  for (ChannelRecord& r : none) r.outputIndex = r.position = r.speakerType = -1;
  const Packet p = buildChannelMap(std::span<const ChannelRecord, 8>(none, 8));
  // Eight bytes from offset 2, sixteen from 10 and sixteen from 26. With no valid record only the
  // block at 10 is 0xFF.
  ASSERT_EQ(p.size(), 42u);
  for (std::size_t i = 2; i < 10; ++i) EXPECT_EQ(p[i], 0);
  for (std::size_t i = 10; i < 26; ++i) EXPECT_EQ(p[i], 0xFF);
  for (std::size_t i = 26; i < 42; ++i) EXPECT_EQ(p[i], 0);

  // A later record for the same output wins.
  const ChannelMapEntry entries[] = {{3, 0, 3, 0, 9}, {3, 2, 1, 0, 4}, {9, 0, 0, 0, 0}};
  const Packet m = buildChannelMap(entries);
  // Output 3's slots are byte 2+3 for the speaker code (speakerCode(2,1,0) is 52), 10+3 for the
  // position and 34+3 for the entry's last field, all taken from the second entry.
  EXPECT_EQ(m[2 + 3], 52);
  EXPECT_EQ(m[10 + 3], 2);
  EXPECT_EQ(m[34 + 3], 4);
}

TEST(Packets, CrossoverLayout) {
  CrossoverBlock b{};
  b.filterType = FilterType::HighPass;
  b.butterworth = 1;
  b.invertPhase = 1;
  b.hiPassFreq = 3500;
  b.hiPassSlope = 24;
  b.loPassFreq = 125;
  b.loPassSlope = 6;
  // The coefficients packed below come from hpCoef, so the design has to succeed first.
  ASSERT_TRUE(designUnitStages(b));
  const Packet p = buildCrossover(1, 6, b);
  ASSERT_EQ(p.size(), 64u);
  EXPECT_EQ(p[2], 1);
  EXPECT_EQ(p[3], 6);
  EXPECT_EQ(p[60], 0x0D);  // High Pass, Butterworth, inverted
  EXPECT_EQ(p[61], 3);     // high-pass 24 dB, low-pass 6 dB
  EXPECT_EQ(p[62], frequencyCode(3500));
  // Byte 63 is the low-pass frequency code, 15 for 125 Hz as in the Codes test.
  EXPECT_EQ(p[63], 15);
  EXPECT_EQ(getI32(p, 4), -q30(1.0));  // the high-pass gain carries the polarity
  EXPECT_EQ(getI32(p, 32), q30(1.0));
  EXPECT_EQ(getI32(p, 8), q31(b.hpCoef[0]));
  EXPECT_EQ(getI32(p, 16), 1);   // second-order slot
  EXPECT_EQ(getI32(p, 44), -1);  // the unused low-pass half is empty
  // invertPhase stays set, so on a low pass the negative unity gain moves to the low-pass half at
  // offset 32.
  b.filterType = FilterType::LowPass;
  designUnitStages(b);
  const Packet lp = buildCrossover(0, 0, b);
  EXPECT_EQ(getI32(lp, 4), q30(1.0));
  EXPECT_EQ(getI32(lp, 32), -q30(1.0));
}

TEST(Replies, CheckedBeforeUse) {
  // Command 117, preset 1, output 4, then big-endian distance 0x012C = 300, fine delay 0xFFF6 =
  // -10 and delay 0x0028 = 40.
  const std::vector<std::uint8_t> delay = {117, 1, 4, 0x01, 0x2C, 0xFF, 0xF6, 0x00, 0x28};
  const auto d = decodeDelay(delay, 1, 4);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->distance, 300);
  EXPECT_EQ(d->fineDelay, -10);
  EXPECT_EQ(d->delay, 40);
  EXPECT_FALSE(decodeDelay(delay, 1, 5));                                    // another output
  EXPECT_FALSE(decodeDelay(std::span(delay).first(8), 1, 4));                // short
  // Nine bytes of 115 name band 115 where band 0 is expected.
  EXPECT_FALSE(decodeEqBand(std::vector<std::uint8_t>(9, 115), 115, 115, 0)); // wrong band
  // Twelve bytes, the reply length the table gives command 204, with the firmware in bytes 2 to 5.
  const std::vector<std::uint8_t> id = {204, 11, 1, 1, 0, 5, 1, 0, 9, 9, 9, 9};
  const auto i = decodeIdentification(id);
  ASSERT_TRUE(i);
  EXPECT_EQ(i->firmware, (std::array<std::uint8_t, 4>{1, 1, 0, 5}));
  auto bad = id;
  bad[1] = 10;
  EXPECT_FALSE(decodeIdentification(bad));
  // The flags 0x0D match the layout test. Slope byte 3 decodes to a 24 dB high pass and low-pass
  // code 15 to 125 Hz.
  const std::vector<std::uint8_t> crossover = {116, 0, 2, 0x0D, 0x03, 45, 15};
  const auto x = decodeCrossover(crossover, 0, 2);
  ASSERT_TRUE(x);
  EXPECT_EQ(x->filterType, FilterType::HighPass);
  EXPECT_EQ(x->hiPassSlope, 24.0f);
  EXPECT_EQ(x->loPassFreq, 125.0f);
}

}  // namespace
}  // namespace t5::device
