// What a host does with messages it must not trust: every malformed, unexpected, unknown or
// unauthorised message is dropped whole and counted, nothing half-runs, and a connection that
// keeps sending them is closed while the others play on.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "platform/log/Log.h"
#include "platform/net/MessageType.h"
#include "platform/net/NetworkTestHooks.h"
#include "platform/net/PacketFraming.h"
#include "tests/net/NetTestSupport.h"

namespace vk::test {
namespace {

// Packs a single message into a packet of its own. AppendFramed puts the header in front of the
// body: the low byte of the type, its high byte, then the body's length, in the layout that `cut`
// spells out by hand further down.
std::vector<uint8_t> Framed(uint16_t type, const NetWriter& body) {
  std::vector<uint8_t> p;
  AppendFramed(p, type, body.Data(), body.Size());
  return p;
}

// Starts the body of a call: call id, then net id, both packed. The caller appends the arguments
// in the order the call reads them. Ids are signed but travel as unsigned, so -1003 is written as
// 4294966293 and casts back to the same id.
NetWriter Call(int32_t id, uint32_t netId) {
  NetWriter w;
  w.WritePackedUInt32(static_cast<uint32_t>(id));
  w.WritePackedUInt32(netId);
  return w;
}

class NetworkRobustnessTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterTestNetTypes(); }
  // Starts a server without a local client and gives two socketless connections one object each.
  // The tests send as `a`, while `b` and `objB` stand by to show that one sender's faults don't
  // touch another.
  void SetUp() override {
    ASSERT_TRUE(host.net->StartServer(LoopbackServer()));
    a = &NetworkTestHooks::AddTestConnection(*host.net);
    b = &NetworkTestHooks::AddTestConnection(*host.net);
    objA = host.Spawn("test/player", a);
    objB = host.Spawn("test/player", b);
    ASSERT_TRUE(objA && objB);
    idA = objA->GetComponent<NetworkIdentity>()->NetId();
    idB = objB->GetComponent<NetworkIdentity>()->NetId();
  }
  // Reads the id through `c`, so the connection must still be open here. Tests that may get it
  // closed look it up with FindConnection before every call.
  void Inject(NetworkConnection& c, const std::vector<uint8_t>& packet, uint8_t channel = 0) {
    NetworkTestHooks::InjectServerPacket(*host.net, c.Id(), channel, packet.data(), packet.size());
  }
  TestPlayer* PA() { return objA->GetComponent<TestPlayer>(); }

  Peer host;
  NetworkConnection *a = nullptr, *b = nullptr;
  SceneObject *objA = nullptr, *objB = nullptr;
  uint32_t idA = 0, idB = 0;
};

// The control for the tests below: the same helpers with correct contents do run the command, so a
// drop elsewhere comes from the one thing that a case changes.
TEST_F(NetworkRobustnessTest, AWellFormedCommandFromTheOwnerRuns) {
  NetWriter w = Call(1001, idA);
  w.WriteString("hello");
  Inject(*a, Framed(msg::kCommand, w));
  EXPECT_EQ(PA()->said, std::vector<std::string>{"hello"});
  EXPECT_EQ(PA()->lastCommandConnection, a->Id()) << "the sender is the connection it came on";
  EXPECT_EQ(a->Stats().messagesDropped, 0u);
}

TEST_F(NetworkRobustnessTest, BadMessagesAreDroppedWholeAndCounted) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Each case builds its packet for an object the sending connection owns (`own`) next to one
  // owned by connection b (`other`).
  struct Case {
    const char* what;
    std::function<std::vector<uint8_t>(uint32_t own, uint32_t other)> packet;
    // Marks a case that the host counts in staleMessages instead of messagesDropped. A case raises
    // exactly one of the two counters, by one.
    bool stale = false;
  };
  const Case cases[] = {
      {"truncated string argument",
       [](uint32_t own, uint32_t) {
         NetWriter w = Call(1001, own);
         // Announces a string of 10 bytes and supplies 3, so reading it would run past the end of
         // the body.
         w.WritePackedUInt32(10);
         w.WriteBytes("abc", 3);
         return Framed(msg::kCommand, w);
       }},
      {"NaN in a vector argument",
       [nan](uint32_t own, uint32_t) {
         NetWriter w = Call(-1003, own);
         // Every field is present and has the right size, so only a check of the values can refuse
         // this. The NaN follows a valid x of 1, and that 1 must not show up in `aim` either.
         w.WriteVector3({1, nan, 3});
         w.WriteFloat(2);
         return Framed(msg::kCommand, w);
       }},
      {"infinity in a float argument",
       [](uint32_t own, uint32_t) {
         NetWriter w = Call(-1003, own);
         w.WriteVector3({1, 2, 3});
         // The bad value comes last, after a complete and valid vector. `aim.x` must still be 0
         // and not 1, so all arguments have to be read and checked before the command body starts.
         w.WriteFloat(std::numeric_limits<float>::infinity());
         return Framed(msg::kCommand, w);
       }},
      {"trailing bytes",
       [](uint32_t own, uint32_t) {
         NetWriter w = Call(1001, own);
         w.WriteString("ok");
         // The string "ok" is complete and readable, yet `said` must stay empty: the host has to
         // see that the body is used up before it runs the call.
         w.WriteByte(0);
         return Framed(msg::kCommand, w);
       }},
      {"invalid UTF-8",
       [](uint32_t own, uint32_t) {
         NetWriter w = Call(1001, own);
         w.WritePackedUInt32(2);
         // 0xC3 opens a two-byte UTF-8 sequence and needs a second byte from 0x80 to 0xBF. 0x28 is
         // not one, although the length of 2 is right.
         w.WriteByte(0xC3);
         w.WriteByte(0x28);
         return Framed(msg::kCommand, w);
       }},
      {"unknown call id", [](uint32_t own, uint32_t) { return Framed(msg::kCommand, Call(424242, own)); }},
      {"call id of another kind",
       [](uint32_t own, uint32_t) {
         NetWriter w = Call(2001, own);  // a client call's id sent as a command
         w.WritePackedInt32(1);
         return Framed(msg::kCommand, w);
       }},
      {"object owned by another connection",
       [](uint32_t, uint32_t other) {
         // Nothing is wrong with the message itself; sent by `b` it would run. Only the comparison
         // of the sender with the object's owner can refuse it.
         NetWriter w = Call(1001, other);
         w.WriteString("not mine");
         return Framed(msg::kCommand, w);
       }},
      {"overlong call id",
       [](uint32_t, uint32_t) {
         NetWriter w;
         w.WriteBytes("\xFF\xFF\xFF\xFF\xFF\x01", 6);
         return Framed(msg::kCommand, w);
       }},
      {"a server-to-client type",
       [](uint32_t own, uint32_t) {
         NetWriter w;
         w.WritePackedUInt32(own);
         return Framed(msg::kSpawnAsset, w);
       }},
      {"type 0", [](uint32_t, uint32_t) { return Framed(0, NetWriter()); }},
      {"unused engine type", [](uint32_t, uint32_t) { return Framed(40, NetWriter()); }},
      {"custom type without handler", [](uint32_t, uint32_t) { return Framed(300, NetWriter()); }},
      {"second handshake", [](uint32_t, uint32_t) { return Framed(msg::kHello, NetWriter()); }},
      {"controller id out of range",
       [](uint32_t, uint32_t) {
         NetWriter w;
         w.WritePackedUInt32(40);
         return Framed(msg::kAddPlayer, w);
       }},
      {"unknown instance id",
       [](uint32_t, uint32_t) {
         NetWriter w = Call(1001, 99999);
         w.WriteString("gone");
         return Framed(msg::kCommand, w);
       },
       true},
  };
  for (const Case& c : cases) {
    // A new connection for each case starts with its counters at zero, so the expected 1 belongs
    // to this case alone and faults don't add up to a closed connection.
    NetworkConnection& sender = NetworkTestHooks::AddTestConnection(*host.net);
    SceneObject* own = host.Spawn("test/player", &sender);
    ASSERT_NE(own, nullptr);
    Inject(sender, c.packet(own->GetComponent<NetworkIdentity>()->NetId(), idB));
    // Comes before the Stats checks because `sender` is a reference into the host and may be used
    // only while the connection exists.
    ASSERT_NE(host.net->FindConnection(sender.Id()), nullptr) << c.what << ": one fault does not close";
    EXPECT_EQ(sender.Stats().staleMessages, c.stale ? 1u : 0u) << c.what;
    EXPECT_EQ(sender.Stats().messagesDropped, c.stale ? 0u : 1u) << c.what;
    EXPECT_TRUE(own->GetComponent<TestPlayer>()->said.empty()) << c.what;
    EXPECT_EQ(own->GetComponent<TestPlayer>()->aim.x, 0.0f) << c.what;
    EXPECT_TRUE(objB->GetComponent<TestPlayer>()->said.empty()) << c.what;
  }
}

TEST_F(NetworkRobustnessTest, FaultsAreLoggedWithoutFloodingTheLog) {
  LogCapture log;
  for (int i = 0; i < 8; ++i) Inject(*a, Framed(300, NetWriter()));
  // Eight identical faults give five log lines, while the counter below still reaches eight: the
  // cap applies to logging, not to counting.
  EXPECT_EQ(log.Count("Dropped custom message (type 300) from connection"), 5u);
  EXPECT_EQ(a->Stats().messagesDropped, 8u);
}

TEST_F(NetworkRobustnessTest, OneBadMessageDoesNotSpoilTheOthersInItsPacket) {
  NetWriter good = Call(1001, idA);
  good.WriteString("first");
  NetWriter bad = Call(1001, idA);
  // A string length of 99 with nothing behind it. The frame around it is intact, so the host still
  // knows where the next message starts.
  bad.WritePackedUInt32(99);
  NetWriter good2 = Call(1001, idA);
  good2.WriteString("second");
  std::vector<uint8_t> packet;
  AppendFramed(packet, msg::kCommand, good.Data(), good.Size());
  AppendFramed(packet, msg::kCommand, bad.Data(), bad.Size());
  AppendFramed(packet, msg::kCommand, good2.Data(), good2.Size());
  Inject(*a, packet);
  EXPECT_EQ(PA()->said, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(a->Stats().messagesDropped, 1u);
}

// A length that runs past the packet loses the rest of it; the log names the message it broke in.
TEST_F(NetworkRobustnessTest, BrokenFramingKeepsWhatCameBeforeAndNamesTheMessage) {
  NetWriter good = Call(1001, idA);
  good.WriteString("kept");
  std::vector<uint8_t> packet;
  AppendFramed(packet, msg::kCommand, good.Data(), good.Size());
  const uint8_t cut[] = {static_cast<uint8_t>(msg::kCommand), 0, 40, 1, 2};  // says 40 bytes, has 2
  packet.insert(packet.end(), std::begin(cut), std::end(cut));
  LogCapture log;
  Inject(*a, packet);
  EXPECT_EQ(PA()->said, std::vector<std::string>{"kept"});
  EXPECT_EQ(a->Stats().messagesDropped, 1u);
  EXPECT_TRUE(log.Contains("Dropped Command message (type 15)"));
}

TEST_F(NetworkRobustnessTest, AConnectionThatKeepsFaultingIsClosedAndTheOthersPlayOn) {
  // Both ids are copied first, since the connection and its object are gone by the time they are
  // looked up.
  int aId = a->Id();
  uint32_t objAId = objA->GetComponent<NetworkIdentity>()->NetId();
  // 30 is only an upper bound for the test; the loop ends as soon as the host closes the
  // connection, so the exact threshold can change without breaking it.
  for (int i = 0; i < 30 && host.net->FindConnection(aId); ++i) Inject(*a, Framed(300, NetWriter()));
  EXPECT_EQ(host.net->FindConnection(aId), nullptr);
  const NetEvent* e = host.Last(NetEventType::ServerDisconnect);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->connectionId, aId);
  EXPECT_EQ(e->code, static_cast<int>(NetCloseReason::ProtocolViolation));
  host.world->Frame();
  EXPECT_EQ(host.net->FindObject(objAId), nullptr) << "its objects leave with it";

  NetWriter w = Call(1001, idB);
  w.WriteString("still here");
  Inject(*b, Framed(msg::kCommand, w));
  EXPECT_EQ(objB->GetComponent<TestPlayer>()->said, std::vector<std::string>{"still here"});
}

TEST_F(NetworkRobustnessTest, StaleIdsAreToleratedFarLongerThanFaults) {
  // Commands for objects destroyed while they were in flight are a race, not an attack.
  for (int i = 0; i < 40; ++i) {
    // The 40 ids from 500000 up name no spawned object. 40 is more than the 30 messages within
    // which real faults must close a connection.
    NetWriter w = Call(1001, 500000 + i);
    w.WriteString("late");
    Inject(*a, Framed(msg::kCommand, w));
  }
  EXPECT_NE(host.net->FindConnection(a->Id()), nullptr);
  EXPECT_EQ(a->Stats().staleMessages, 40u);
}

TEST_F(NetworkRobustnessTest, RandomBytesNeverCrashOrStallTheHost) {
  std::mt19937 rng(1234);
  std::uniform_int_distribution<int> len(0, 64), byte(0, 255), kind(0, 3);
  int victims = 0;
  for (int i = 0; i < 3000; ++i) {
    NetworkConnection& c = NetworkTestHooks::AddTestConnection(*host.net);
    int id = c.Id();
    for (int k = 0; k < 20 && host.net->FindConnection(id); ++k) {
      std::vector<uint8_t> packet;
      // About one packet in four gets a valid header. The rest are random from the first byte and
      // mostly test the framing.
      if (kind(rng) == 0) {
        // Framed garbage behind a plausible header: reaches the message handlers.
        uint16_t type = static_cast<uint16_t>(byte(rng) % 60);
        std::vector<uint8_t> body(static_cast<size_t>(len(rng)));
        for (auto& x : body) x = static_cast<uint8_t>(byte(rng));
        // If the random call id takes one byte, the net id starts at the second. Putting `idA`
        // there lets some commands name an object that exists but belongs to another connection.
        if (type == msg::kCommand && body.size() >= 2) body[1] = static_cast<uint8_t>(idA);
        AppendFramed(packet, type, body.data(), body.size());
      } else {
        packet.resize(static_cast<size_t>(len(rng)));
        for (auto& x : packet) x = static_cast<uint8_t>(byte(rng));
      }
      // Gives channels 0 to 3, one more than the three that the host uses, so an out-of-range
      // channel is covered too.
      NetworkTestHooks::InjectServerPacket(*host.net, id, static_cast<uint8_t>(byte(rng) % 4), packet.data(), packet.size());
    }
    if (!host.net->FindConnection(id)) ++victims;
    if (i % 100 == 0) host.world->Frame();
  }
  // Guards the test itself: if no connection had been closed, the random packets would not have
  // reached the path that closes them.
  EXPECT_GT(victims, 0);
  NetWriter w = Call(1001, idB);
  w.WriteString("alive");
  Inject(*b, Framed(msg::kCommand, w));
  EXPECT_EQ(objB->GetComponent<TestPlayer>()->said.back(), "alive");
}

TEST_F(NetworkRobustnessTest, CustomMessagesReachTheHandlerOfTheirConnection) {
  std::vector<std::pair<int, uint16_t>> seen;
  ASSERT_TRUE(a->RegisterHandler(48, [&](NetMessage& m) { seen.emplace_back(m.connection->Id(), m.type); }));
  // Type 48 is registered on `a` alone and 49 for the whole server. That is why 49 works from both
  // connections, while 48 from `b` counts as a dropped message.
  ASSERT_TRUE(host.net->RegisterServerHandler(49, [&](NetMessage& m) { seen.emplace_back(m.connection->Id(), m.type); }));
  LogCapture log;
  EXPECT_FALSE(a->RegisterHandler(47, [](NetMessage&) {})) << "the layer's own types are not for handlers";
  EXPECT_TRUE(log.Contains("reserved", LogLevel::Error));
  Inject(*a, Framed(48, NetWriter()));
  Inject(*a, Framed(49, NetWriter()));
  Inject(*b, Framed(49, NetWriter()));
  Inject(*b, Framed(48, NetWriter()));  // b has no handler for 48
  EXPECT_EQ(seen, (std::vector<std::pair<int, uint16_t>>{{a->Id(), 48}, {a->Id(), 49}, {b->Id(), 49}}));
  EXPECT_EQ(b->Stats().messagesDropped, 1u);
}

}  // namespace
}  // namespace vk::test
