// A connection's outgoing side: per-channel batching and the reliable tail that makes the last
// message of every channel-1 stream arrive even when the unreliable copies are lost.
#include <gtest/gtest.h>

#include "platform/net/MessageType.h"
#include "platform/net/NetworkTestHooks.h"
#include "platform/net/PacketFraming.h"
#include "tests/net/NetTestSupport.h"

namespace vk::test {
namespace {

// One packet taken apart into (type, body) pairs, so that tests compare content and order in place
// of raw bytes. The bodies are copies, so a Decoded stays usable after its OutPacket is gone.
struct Decoded {
  uint8_t channel;
  bool reliable;
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> messages;
};

// Keeps the packets in the order the connection handed them out and the messages in the order they
// were framed; the tests index into both.
std::vector<Decoded> Decode(const std::vector<NetworkConnection::OutPacket>& packets) {
  std::vector<Decoded> out;
  for (const auto& p : packets) {
    Decoded d{p.channel, p.reliable, {}};
    PacketParser parser(p.bytes.data(), p.bytes.size());
    uint16_t type;
    const uint8_t* body;
    size_t size;
    while (parser.Next(type, body, size)) d.messages.emplace_back(type, std::vector<uint8_t>(body, body + size));
    // Next returning false ends the loop for a finished packet and for bad framing alike, so
    // Broken is asked afterwards. It is an EXPECT because gtest's ASSERT macros work only in
    // functions that return void.
    EXPECT_FALSE(parser.Broken());
    out.push_back(std::move(d));
  }
  return out;
}

// A server on the loopback with one test connection and no client behind it. Whatever the
// connection wants to send stays queued until Take collects it, and time moves only when a test
// advances the clock.
class NetworkConnectionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterTestNetTypes(); }
  void SetUp() override {
    host.net->SetClock(&clock);
    ASSERT_TRUE(host.net->StartServer(LoopbackServer()));
    conn = &NetworkTestHooks::AddTestConnection(*host.net);
  }
  // Drains the connection as of the clock's current time, so each call shows only what was queued,
  // or what tail fell due, since the previous one.
  std::vector<Decoded> Take() {
    std::vector<NetworkConnection::OutPacket> out;
    conn->TakePackets(out, clock.NowSeconds());
    return Decode(out);
  }
  // Declared before host because members are destroyed in reverse order: host.net holds this
  // clock's address and must go first.
  ManualClock clock{100.0};
  Peer host;
  // Borrowed from host.net, not owned by the fixture.
  NetworkConnection* conn = nullptr;
};

TEST_F(NetworkConnectionTest, MessagesOfOneFrameShareAPacketPerChannel) {
  const uint8_t a = 1, b = 2;
  conn->Send(60, &a, 1, NetChannel::Reliable);
  conn->Send(61, &b, 1, NetChannel::Large);
  conn->Send(62, &b, 1, NetChannel::Reliable);
  auto packets = Take();
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(packets[0].channel, 0);
  EXPECT_TRUE(packets[0].reliable);
  ASSERT_EQ(packets[0].messages.size(), 2u);
  EXPECT_EQ(packets[0].messages[1].first, 62) << "in the order sent";
  EXPECT_EQ(packets[1].channel, 2);
  // Counts messages, not packets: three sends travelled in two packets.
  EXPECT_EQ(conn->Stats().messagesSent, 3u);
  EXPECT_TRUE(Take().empty());
}

TEST_F(NetworkConnectionTest, UnreliableBatchesNeverExceedOneDatagram) {
  std::vector<uint8_t> body(100, 7);
  // Each message gets its own call number and therefore its own stream, so nothing can be merged:
  // 40 bodies of 100 bytes must all go out.
  for (int i = 0; i < 40; ++i) conn->SendStream(msg::kRpc, static_cast<uint32_t>(i), 1, body.data(), body.size());
  auto packets = Take();
  size_t messages = 0;
  for (const Decoded& d : packets) {
    EXPECT_EQ(d.channel, 1);
    EXPECT_FALSE(d.reliable);
    size_t bytes = 0;
    // Decode dropped the framing, so the header size is added back to get the bytes the message
    // took in the packet.
    for (auto& m : d.messages) bytes += FramedHeaderSize(m.second.size()) + m.second.size();
    EXPECT_LE(bytes, NetworkConnection::kUnreliableBatchBytes);
    messages += d.messages.size();
  }
  EXPECT_EQ(messages, 40u);
  // Three packets would force at least 14 messages into one of them, which is 1400 body bytes plus
  // headers.
  EXPECT_GE(packets.size(), 4u);
}

// A stream is one (call, object) pair. The test follows three of them through the unreliable
// batch, the wait of kTailDelay and the single reliable resend.
TEST_F(NetworkConnectionTest, AQuietStreamResendsOnlyItsLastMessageReliablyOnce) {
  auto send = [&](uint32_t call, uint32_t object, uint8_t value) {
    conn->SendStream(msg::kRpc, call, object, &value, 1);
  };
  send(5, 1, 10);
  send(5, 1, 11);
  send(5, 1, 12);  // stream (5, 1): 12 is its last value
  send(5, 2, 20);  // another object: its own stream
  send(6, 1, 30);  // another call: its own stream
  auto first = Take();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_FALSE(first[0].reliable);
  EXPECT_EQ(first[0].messages.size(), 5u);

  clock.Advance(0.1);
  send(6, 1, 31);  // stream (6, 1) is still busy
  // Takes away the unreliable copy of 31, so that the next Take shows nothing but tails.
  Take();
  // The first sends are now kTailDelay + 0.01 old and due, while 31 is only kTailDelay - 0.09 old
  // and is not.
  clock.Advance(NetworkConnection::kTailDelay - 0.09);  // the others have been quiet long enough
  auto tail = Take();
  ASSERT_EQ(tail.size(), 1u);
  EXPECT_TRUE(tail[0].reliable);
  EXPECT_EQ(tail[0].channel, 2) << "never reliable on channel 1, where it would hold back every later update";
  std::vector<uint8_t> values;
  for (auto& m : tail[0].messages) values.push_back(m.second[0]);
  EXPECT_EQ(values, (std::vector<uint8_t>{12, 20})) << "the last value of each quiet stream, nothing older";

  clock.Advance(NetworkConnection::kTailDelay);
  auto later = Take();
  ASSERT_EQ(later.size(), 1u);
  ASSERT_EQ(later[0].messages.size(), 1u);
  EXPECT_EQ(later[0].messages[0].second[0], 31);
  clock.Advance(1.0);
  EXPECT_TRUE(Take().empty()) << "each tail goes once";
}

TEST_F(NetworkConnectionTest, AClosedConnectionRefusesToSend) {
  int id = conn->Id();
  host.net->Disconnect(id, NetCloseReason::Kicked);
  // The connection is gone from lookup at once, although conn still points at a live object. No
  // frame may run before the Send below, or that pointer could dangle.
  EXPECT_EQ(host.net->FindConnection(id), nullptr);
  const uint8_t a = 1;
  EXPECT_FALSE(conn->Send(60, &a, 1)) << "the object lives until the dispatch unwinds, but sends nothing";
}

// Calls and ownership notices that name an object go only to a connection that is ready and has
// been sent that object; a server-only object is never named to anyone.
TEST_F(NetworkConnectionTest, ObjectMessagesReachOnlyConnectionsThatKnowTheObject) {
  // Empties the queue as it reads, so two checks on the same traffic must share one result.
  auto typesSent = [&] {
    std::vector<uint16_t> types;
    for (const Decoded& d : Take())
      for (auto& m : d.messages) types.push_back(m.first);
    return types;
  };
  auto has = [](const std::vector<uint16_t>& v, uint16_t t) { return std::find(v.begin(), v.end(), t) != v.end(); };
  SceneObject* seen = host.Spawn("test/player");
  SceneObject* hidden = host.world->Instantiate("test/player", Vector3{}, Quaternion::Identity());
  ASSERT_TRUE(seen && hidden);
  // Set before Spawn, so that spawning already treats the object as server-only.
  hidden->GetComponent<NetworkIdentity>()->SetServerOnly(true);
  ASSERT_TRUE(host.net->Spawn(*hidden));
  TestPlayer* p = seen->GetComponent<TestPlayer>();
  TestPlayer* q = hidden->GetComponent<TestPlayer>();
  typesSent();

  // Welcomed but not ready (say, still loading the scene): it has not been sent the object.
  p->SendTargetRpc(&TestPlayer::TargetHello, conn, std::string("early"));
  p->SendRpc(&TestPlayer::RpcPing, 1);
  std::vector<uint16_t> before = typesSent();
  EXPECT_FALSE(has(before, msg::kTargetRpc));
  EXPECT_FALSE(has(before, msg::kRpc));

  std::vector<uint8_t> ready;
  AppendFramed(ready, msg::kReady, nullptr, 0);
  // Plays the client's part: a framed kReady with no body, fed in as if it had arrived on channel
  // 0.
  NetworkTestHooks::InjectServerPacket(*host.net, conn->Id(), 0, ready.data(), ready.size());
  std::vector<uint16_t> batch = typesSent();
  EXPECT_TRUE(has(batch, msg::kSpawnAsset)) << "ready: the object is sent";

  p->SendTargetRpc(&TestPlayer::TargetHello, conn, std::string("now"));
  p->SendRpc(&TestPlayer::RpcPing, 2);
  std::vector<uint16_t> after = typesSent();
  EXPECT_TRUE(has(after, msg::kTargetRpc));
  EXPECT_TRUE(has(after, msg::kRpc));

  q->SendTargetRpc(&TestPlayer::TargetHello, conn, std::string("secret"));
  q->SendRpc(&TestPlayer::RpcPing, 3);
  // The connection is ready here, so only the server-only flag can hold these calls back. The
  // whole list must be empty, which also rules out a late spawn message.
  EXPECT_TRUE(typesSent().empty()) << "a server-only object is never named to a client";
}

}  // namespace
}  // namespace vk::test
