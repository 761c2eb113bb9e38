// The standard encoding: what the writer produces byte for byte, and how the reader refuses
// truncated, oversized and ill-formed values without reading past the message.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/net/NetReader.h"
#include "platform/net/NetWriter.h"
#include "platform/net/PacketFraming.h"

namespace vk {
namespace {

// Encodes one value with a fresh writer. The first test checks it against bytes written out by
// hand, and the signed test then uses it as its reference.
std::vector<uint8_t> Packed(uint32_t v) {
  NetWriter w;
  w.WritePackedUInt32(v);
  return w.Bytes();
}

TEST(NetEncoding, PackedUnsignedIsLeb128WithAtMostFiveBytes) {
  struct Case {
    uint32_t value;
    std::vector<uint8_t> bytes;
  };
  // Each byte carries seven bits, lowest first, with the top bit set when more follow. For 300 the
  // low seven bits are 0x2C, sent as 0xAC, and 300 >> 7 leaves 0x02. The rows sit on both sides of
  // the size steps; the fifth byte has only 32 - 28 = 4 bits left, hence 0x0F for the largest
  // value.
  const Case cases[] = {
      {0, {0x00}},
      {1, {0x01}},
      {127, {0x7F}},
      {128, {0x80, 0x01}},
      {300, {0xAC, 0x02}},
      {16383, {0xFF, 0x7F}},
      {16384, {0x80, 0x80, 0x01}},
      {(1u << 21) - 1, {0xFF, 0xFF, 0x7F}},
      {1u << 28, {0x80, 0x80, 0x80, 0x80, 0x01}},
      {0xFFFFFFFFu, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Packed(c.value), c.bytes) << c.value;
    // The size is computed without writing, so it has to agree with the writer at each step.
    EXPECT_EQ(NetWriter::PackedSize(c.value), c.bytes.size()) << c.value;
    NetReader r(c.bytes.data(), c.bytes.size());
    uint32_t back = 0;
    ASSERT_TRUE(r.ReadPackedUInt32(back)) << c.value;
    EXPECT_EQ(back, c.value);
    EXPECT_TRUE(r.Finished());
  }
}

TEST(NetEncoding, SignedValuesTravelAsTheir32BitPattern) {
  for (int32_t v : {0, 1, -1, -2, 123456, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
    NetWriter w;
    w.WritePackedInt32(v);
    // There is no zigzag step: the signed value must give the same bytes as its unsigned cast.
    EXPECT_EQ(w.Bytes(), Packed(static_cast<uint32_t>(v)));
    NetReader r(w.Data(), w.Size());
    int32_t back = 0;
    ASSERT_TRUE(r.ReadPackedInt32(back));
    EXPECT_EQ(back, v);
  }
  // A negative number has bit 31 set, so it needs the fifth group of seven bits however small its
  // magnitude.
  EXPECT_EQ(Packed(static_cast<uint32_t>(-1)).size(), 5u);  // negatives take five bytes
}

TEST(NetEncoding, FixedLayoutOfFloatsStringsVectorsAndRotations) {
  NetWriter w;
  w.WriteFloat(1.0f);
  w.WriteString("hé");
  w.WriteBool(true);
  w.WriteVector2({2.0f, -2.0f});
  w.WriteVector3({0.5f, 0, 0});
  w.WriteQuaternion({0, 0, 0, 1});
  const std::vector<uint8_t> expected = {
      0x00, 0x00, 0x80, 0x3F,                          // 1.0f little-endian
      0x03, 'h', 0xC3, 0xA9,                           // length 3 (bytes, not characters), UTF-8
      0x01,                                            // true
      0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0xC0,  // (2, -2)
      0x00, 0x00, 0x00, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0,  // (0.5, 0, 0)
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F,  // (0, 0, 0, 1)
  };
  EXPECT_EQ(w.Bytes(), expected);

  NetReader r(w.Data(), w.Size());
  float f;
  std::string s;
  bool b;
  Vector2 v2;
  Vector3 v3;
  Quaternion q;
  // The bytes carry no type tags, so the reads must follow the order of the writes. The check is
  // fatal because the variables above start unset and would otherwise be compared after a failed
  // read.
  ASSERT_TRUE(r.ReadFloat(f) && r.ReadString(s) && r.ReadBool(b) && r.ReadVector2(v2) && r.ReadVector3(v3) &&
              r.ReadQuaternion(q));
  EXPECT_TRUE(r.Finished());
  EXPECT_EQ(f, 1.0f);
  EXPECT_EQ(s, "hé");
  EXPECT_TRUE(b);
  EXPECT_EQ(v2.y, -2.0f);
  EXPECT_EQ(v3.x, 0.5f);
  EXPECT_EQ(q.w, 1.0f);
}

// A message of every kind, cut at every length: each prefix must fail cleanly, never read past
// its end (the buffer is copied so sanitizers see an overrun), and never report success.
TEST(NetEncoding, EveryTruncationFailsWithoutReadingPastTheEnd) {
  NetWriter w;
  w.WritePackedUInt32(0xFFFFFFFFu);
  w.WriteString("payload");
  w.WriteVector3({1, 2, 3});
  w.WriteQuaternion({0, 0, 0, 1});
  w.WriteFloat(4.0f);
  w.WriteBool(false);
  // The message has 5 + 8 + 12 + 16 + 4 + 1 = 46 bytes, and the loop stops at 45 because the whole
  // message would succeed. Length 0 tries an empty buffer.
  for (size_t n = 0; n < w.Size(); ++n) {
    std::vector<uint8_t> cut(w.Bytes().begin(), w.Bytes().begin() + static_cast<long>(n));
    NetReader r(cut.data(), cut.size());
    uint32_t u;
    std::string s;
    Vector3 v;
    Quaternion q;
    float f;
    bool b;
    // The chain stops at the first failed read. With n = 8, for example, the integer and the
    // string length 7 are there but only two of the seven text bytes, which must be reported as
    // Truncated and not as bad text.
    bool all = r.ReadPackedUInt32(u) && r.ReadString(s) && r.ReadVector3(v) && r.ReadQuaternion(q) &&
               r.ReadFloat(f) && r.ReadBool(b);
    EXPECT_FALSE(all) << "prefix of " << n << " bytes";
    EXPECT_EQ(r.Error(), ReadError::Truncated) << n;
    EXPECT_LE(r.Position(), n);
  }
}

TEST(NetEncoding, IllFormedValuesFailTheRead) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    ReadError error;
    std::function<bool(NetReader&)> read;
  };
  // These adapters throw the decoded value away, so that a row can name its read and the loop can
  // look only at the result, the error and the position.
  auto packed = [](NetReader& r) {
    uint32_t v;
    return r.ReadPackedUInt32(v);
  };
  auto str = [](NetReader& r) {
    std::string s;
    return r.ReadString(s);
  };
  auto flt = [](NetReader& r) {
    float f;
    return r.ReadFloat(f);
  };
  auto vec = [](NetReader& r) {
    Vector3 v;
    return r.ReadVector3(v);
  };
  auto boolean = [](NetReader& r) {
    bool b;
    return r.ReadBool(b);
  };
  // The error matters as much as the failure. A value has just one accepted encoding, so padded
  // forms are Overlong, as is 0x10 in the fifth byte, which would be bit 32. A huge length is
  // TooLarge rather than Truncated, so the limit is tested before the bytes left. The cut
  // multibyte row has both bytes its length promises, but 0xE2 starts a three-byte character, so
  // the text is at fault and not the message.
  const Case cases[] = {
      {"six-byte integer", {0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, ReadError::Overlong, packed},
      {"fifth byte above 4 bits", {0xFF, 0xFF, 0xFF, 0xFF, 0x10}, ReadError::Overlong, packed},
      {"zero in two bytes", {0x80, 0x00}, ReadError::Overlong, packed},
      {"one padded to three bytes", {0x81, 0x80, 0x00}, ReadError::Overlong, packed},
      {"a string length padded", {0x81, 0x00, 'a'}, ReadError::Overlong, str},
      {"string longer than the message", {0x05, 'a', 'b'}, ReadError::Truncated, str},
      {"string length near 2^32", {0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 'a'}, ReadError::TooLarge, str},
      {"lone continuation byte", {0x01, 0x80}, ReadError::BadUtf8, str},
      {"overlong slash", {0x02, 0xC0, 0xAF}, ReadError::BadUtf8, str},
      {"surrogate", {0x03, 0xED, 0xA0, 0x80}, ReadError::BadUtf8, str},
      {"above U+10FFFF", {0x04, 0xF4, 0x90, 0x80, 0x80}, ReadError::BadUtf8, str},
      {"cut multibyte", {0x02, 0xE2, 0x82}, ReadError::BadUtf8, str},
      {"NaN", {0x00, 0x00, 0xC0, 0x7F}, ReadError::NotFinite, flt},
      {"+infinity", {0x00, 0x00, 0x80, 0x7F}, ReadError::NotFinite, flt},
      {"-infinity in a vector", {0, 0, 0, 0, 0x00, 0x00, 0x80, 0xFF, 0, 0, 0, 0}, ReadError::NotFinite, vec},
      {"bool 2", {0x02}, ReadError::BadBool, boolean},
  };
  for (const Case& c : cases) {
    NetReader r(c.bytes.data(), c.bytes.size());
    EXPECT_FALSE(c.read(r)) << c.what;
    EXPECT_EQ(r.Error(), c.error) << c.what;
    // This includes reads that fail part way, such as a string whose length was fine or a vector
    // whose first component was.
    EXPECT_EQ(r.Position(), 0u) << c.what << ": a failed read consumes nothing";
  }
}

TEST(NetEncoding, FailureIsStickyAndStringLimitIsEnforced) {
  // The text is three bytes against a limit of two. The 0x01 after it would be a readable byte, so
  // the failing ReadByte below can only come from the earlier error.
  const uint8_t bytes[] = {0x03, 'a', 'b', 'c', 0x01};
  NetReader r(bytes, sizeof bytes);
  r.SetMaxStringBytes(2);
  std::string s = "unchanged";
  EXPECT_FALSE(r.ReadString(s));
  EXPECT_EQ(r.Error(), ReadError::TooLarge);
  EXPECT_EQ(s, "unchanged");
  uint8_t b;
  EXPECT_FALSE(r.ReadByte(b)) << "later reads fail too";
  EXPECT_FALSE(r.Finished());
}

TEST(NetFraming, PacketsCarrySeveralMessagesAndStopAtBrokenFraming) {
  std::vector<uint8_t> packet;
  const uint8_t a[] = {1, 2, 3};
  AppendFramed(packet, 15, a, sizeof a);
  AppendFramed(packet, 49, nullptr, 0);
  std::vector<uint8_t> big(300, 7);
  AppendFramed(packet, 0xFFFF, big.data(), big.size());
  // Each message is a two-byte type, a packed size and the body. The size takes one byte for 3 and
  // 0 but two for 300.
  EXPECT_EQ(packet.size(), (2 + 1 + 3) + (2 + 1) + (2 + 2 + 300));

  PacketParser p(packet.data(), packet.size());
  uint16_t type;
  const uint8_t* body;
  size_t size;
  ASSERT_TRUE(p.Next(type, body, size));
  EXPECT_EQ(type, 15);
  EXPECT_EQ(size, 3u);
  ASSERT_TRUE(p.Next(type, body, size));
  EXPECT_EQ(type, 49);
  EXPECT_EQ(size, 0u);
  ASSERT_TRUE(p.Next(type, body, size));
  EXPECT_EQ(type, 0xFFFF);
  EXPECT_EQ(size, 300u);
  // Next returns false both at the end and on damage; Broken is what tells the two apart.
  EXPECT_FALSE(p.Next(type, body, size));
  EXPECT_FALSE(p.Broken());

  // A length that runs past the packet: the first message still reads, then the parser stops.
  std::vector<uint8_t> broken(packet.begin(), packet.begin() + 6);
  // The six bytes kept are the whole first message. The added header is type 49, low byte first,
  // with a length of 127 but only one byte behind it.
  broken.insert(broken.end(), {49, 0, 0x7F, 1});
  PacketParser q(broken.data(), broken.size());
  ASSERT_TRUE(q.Next(type, body, size));
  EXPECT_FALSE(q.Next(type, body, size));
  EXPECT_TRUE(q.Broken());
}

}  // namespace
}  // namespace vk
