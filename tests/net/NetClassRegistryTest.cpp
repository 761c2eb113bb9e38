// The class table: dirty bits per class level (counted from the direct base's own variables, so
// levels share bits), the state layout that follows from them, call ids and the table hash.
#include <gtest/gtest.h>

#include "platform/log/Log.h"
#include "platform/net/RegisterType.h"
#include "tests/net/NetTestSupport.h"

namespace vk::test {
namespace {

// The shape of the game's character chain: a six-variable base, a four-variable middle, and two
// leaves whose first variable therefore takes 2^4 = 0x10 again.
class DmLike : public NetworkBehaviour {
  // The two string variables sit in the middle of the six, so UserName is the fifth and gets 1 <<
  // 4 = 0x10. That is the bit the two leaves below take for their first variable, which the
  // shared-bit test relies on.
  VK_COMPONENT(DmLike, NetworkBehaviour)
 public:
  uint8_t HP = 100;
  uint8_t Team = 0;
  int NetID = -1;
  std::string UserID, UserName;
  int LastHitByID = 0;
  std::vector<int> hpHooks;
  // When an update arrives, a hooked variable gets only this call and no assignment. The hook
  // therefore has to store v itself, or HP would keep its old value.
  void OnHPChanged(uint8_t v) { hpHooks.push_back(v); HP = v; }
  // The order of the Var calls is the contract: it decides both the bit (HP 0x1, Team 0x2, up to
  // LastHitByID 0x20) and the position in the written state. Moving a line breaks the expected
  // tables and byte sequences below.
  static void ReflectNet(NetBuilder<DmLike>& n) {
    n.Var("HP", &DmLike::HP, &DmLike::OnHPChanged)
        .Var("Team", &DmLike::Team)
        .Var("NetID", &DmLike::NetID)
        .Var("UserID", &DmLike::UserID)
        .Var("UserName", &DmLike::UserName)
        .Var("LastHitByID", &DmLike::LastHitByID);
  }
};
class CsLike : public DmLike {
  VK_COMPONENT(CsLike, DmLike)
 public:
  std::string CharacterKey;
  uint8_t MovementIndex = 0;
  Vector3 positionSync;
  float rotationYSync = 0;
  // Counting goes on after the six variables of DmLike, so the first one here is 1 << 6 = 0x40 and
  // the fourth 0x200.
  static void ReflectNet(NetBuilder<CsLike>& n) {
    n.Var("CharacterKey", &CsLike::CharacterKey)
        .Var("MovementIndex", &CsLike::MovementIndex)
        .Var("positionSync", &CsLike::positionSync)
        .Var("rotationYSync", &CsLike::rotationYSync);
  }
};
class HumanLike : public CsLike {
  VK_COMPONENT(HumanLike, CsLike)
 public:
  uint8_t Pill = 0;
  static void ReflectNet(NetBuilder<HumanLike>& n) { n.Var("Pill", &HumanLike::Pill); }
};
class PlayerLike : public CsLike {
  VK_COMPONENT(PlayerLike, CsLike)
 public:
  Quaternion CameraRotation;
  static void ReflectNet(NetBuilder<PlayerLike>& n) { n.Var("CameraRotation", &PlayerLike::CameraRotation); }
};
// A level without variables in the middle: its child counts from 0 again.
class QuietMiddle : public DmLike {
  // It has no ReflectNet of its own, and its level must come out empty instead of repeating the
  // variables of DmLike.
  VK_COMPONENT(QuietMiddle, DmLike)
};
class AfterQuiet : public QuietMiddle {
  VK_COMPONENT(AfterQuiet, QuietMiddle)
 public:
  int extra = 0;
  static void ReflectNet(NetBuilder<AfterQuiet>& n) { n.Var("extra", &AfterQuiet::extra); }
};

// Searches a single level, not its bases. An unknown name gives 0, which no expected bit equals,
// so a misspelt name fails the comparison.
uint32_t BitOf(const NetLevel& level, const char* name) {
  for (const SyncVarInfo& v : level.vars)
    if (v.name == name) return v.bit;
  return 0;
}

class NetClassRegistryTest : public ::testing::Test {
 protected:
  // Only the leaves are registered here, yet the tests look up DmLike and CsLike as well, so
  // registering a leaf must also enter its bases. StateFixture inherits this function and gtest
  // runs it once for each suite, so repeated registration has to be harmless.
  static void SetUpTestSuite() {
    RegisterTestNetTypes();
    TypeRegistry::Add<HumanLike>();
    TypeRegistry::Add<PlayerLike>();
    TypeRegistry::Add<AfterQuiet>();
    NetRegistry::Register<HumanLike>();
    NetRegistry::Register<PlayerLike>();
    NetRegistry::Register<AfterQuiet>();
  }
};

TEST_F(NetClassRegistryTest, BitsCountFromTheDirectBaseClassAlone) {
  const NetLevel& dm = *NetRegistry::LevelOf(TypeInfo::Of<DmLike>());
  const NetLevel& cs = *NetRegistry::LevelOf(TypeInfo::Of<CsLike>());
  struct Case {
    const NetLevel* level;
    const char* name;
    uint32_t bit;
  };
  // The shift is the number of variables the direct base declares itself. Pill gets 1 << 4 because
  // CsLike declares four, although ten variables precede it in the chain; extra gets 1 << 0
  // because QuietMiddle declares none.
  const Case cases[] = {
      {&dm, "HP", 0x1},
      {&dm, "Team", 0x2},
      {&dm, "NetID", 0x4},
      {&dm, "UserID", 0x8},
      {&dm, "UserName", 0x10},
      {&dm, "LastHitByID", 0x20},
      {&cs, "CharacterKey", 0x40},
      {&cs, "MovementIndex", 0x80},
      {&cs, "positionSync", 0x100},
      {&cs, "rotationYSync", 0x200},
      {NetRegistry::LevelOf(TypeInfo::Of<HumanLike>()), "Pill", 0x10},
      {NetRegistry::LevelOf(TypeInfo::Of<PlayerLike>()), "CameraRotation", 0x10},
      {NetRegistry::LevelOf(TypeInfo::Of<AfterQuiet>()), "extra", 0x1},
  };
  for (const Case& c : cases) EXPECT_EQ(BitOf(*c.level, c.name), c.bit) << c.name;
  // Levels are found root first, and a class without variables still has its (empty) level.
  auto chain = NetRegistry::Chain(TypeInfo::Of<AfterQuiet>());
  // Three levels are DmLike, QuietMiddle and AfterQuiet; NetworkBehaviour is not counted. The
  // check is fatal because the next lines index the vector.
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(chain[0]->type, &TypeInfo::Of<DmLike>());
  EXPECT_TRUE(chain[1]->vars.empty());
}

// One object carrying a HumanLike, on a running server (SetSyncVar marks only where a server runs).
class StateFixture : public NetClassRegistryTest {
 protected:
  // The server has to run before a test calls SetSyncVar, or no bit would be marked. If
  // StartServer fails, the fatal assertion ends SetUp and gtest skips the test body, so a body
  // never sees a null human.
  void SetUp() override {
    world = std::make_unique<World>();
    sys = &NetworkSystem::Of(*world);
    ASSERT_TRUE(sys->StartServer(LoopbackServer()));
    SceneObject& o = world->CreateObject("Human");
    o.AddComponent<NetworkIdentity>();
    human = &o.AddComponent<HumanLike>();
  }
  std::unique_ptr<World> world;
  NetworkSystem* sys = nullptr;
  HumanLike* human = nullptr;
};

TEST_F(StateFixture, SettingASharedBitSendsBothLevelsVariables) {
  // A direct write to the field marks nothing. The only bit set is the one for Pill, and UserName
  // goes out solely because its bit in the DmLike level has the same value.
  human->UserName = "old";
  human->SetSyncVar(&HumanLike::Pill, uint8_t{3});
  EXPECT_EQ(human->DirtyBits(), 0x10u);

  NetWriter w;
  human->WriteState(w, false);
  // An update repeats the whole mask in front of each level, root first, and each level then
  // writes those of its own variables whose bits are in it. A level with no match still writes its
  // mask, so the reader stays in step.
  NetWriter expected;
  expected.WritePackedUInt32(0x10);  // DmLike level: mask, then UserName (its 0x10)
  expected.WriteString("old");
  expected.WritePackedUInt32(0x10);  // CsLike level: mask, none of 0x40..0x200
  expected.WritePackedUInt32(0x10);  // HumanLike level: mask, then Pill
  expected.WritePackedUInt32(3);
  EXPECT_EQ(w.Bytes(), expected.Bytes());
}

TEST_F(StateFixture, SetterMarksOnlyRealChangesAndStringsCompareByValue) {
  // The direct write prepares an equal value without marking it, so the setter below sees a
  // different string object with the same text.
  human->UserID = "abc";
  human->SetSyncVar(&HumanLike::UserID, std::string("abc"));
  human->SetSyncVar(&HumanLike::positionSync, Vector3{0, 0, 0});
  EXPECT_EQ(human->DirtyBits(), 0u);
  human->SetSyncVar(&HumanLike::positionSync, Vector3{0, 0, 1e-7f});  // exact, not approximate
  EXPECT_EQ(human->DirtyBits(), 0x100u);
  human->SetSyncVar(&HumanLike::UserID, std::string("abd"));
  // Nothing sends or clears the bits in between, so they add up: 0x100 for positionSync and 0x8
  // for UserID.
  EXPECT_EQ(human->DirtyBits(), 0x108u);
}

TEST_F(StateFixture, FullStateIsEveryVariableBaseFirstAndAppliesWithoutHooks) {
  // The fields are written directly, so no dirty bit is set. The full state must contain them all
  // the same, since it does not depend on the mask.
  human->HP = 42;
  human->Team = 2;
  human->NetID = -1;
  human->UserID = "u";
  human->UserName = "n";
  human->LastHitByID = 7;
  human->CharacterKey = "k";
  human->MovementIndex = 1;
  human->positionSync = {1, 2, 3};
  human->rotationYSync = 90;
  human->Pill = 5;
  NetWriter w;
  human->WriteState(w, true);
  // The full state has no masks, just the values in declaration order from DmLike to HumanLike.
  // Byte-sized and int fields both travel as packed integers; writing 7 as unsigned gives the same
  // bytes as writing it signed, while -1 takes five.
  NetWriter e;
  e.WritePackedUInt32(42);
  e.WritePackedUInt32(2);
  e.WritePackedInt32(-1);
  e.WriteString("u");
  e.WriteString("n");
  e.WritePackedUInt32(7);
  e.WriteString("k");
  e.WritePackedUInt32(1);
  e.WriteVector3({1, 2, 3});
  e.WriteFloat(90);
  e.WritePackedUInt32(5);
  ASSERT_EQ(w.Bytes(), e.Bytes());

  SceneObject& o = world->CreateObject("Copy");
  auto& copy = o.AddComponent<HumanLike>();
  NetReader r(w.Data(), w.Size());
  NetReadContext ctx{sys};
  std::vector<NetworkBehaviour::StagedVar> staged;
  bool unresolved = false;
  // Receiving has two steps: StageState decodes into the list, and ApplyStaged then stores the
  // values. The flag must match how the bytes were written, because the full form has no masks to
  // read.
  ASSERT_TRUE(copy.StageState(r, ctx, true, staged, unresolved));
  EXPECT_TRUE(r.Finished());
  NetworkBehaviour::ApplyStaged(staged, true);
  EXPECT_EQ(copy.HP, 42);
  EXPECT_EQ(copy.NetID, -1);
  EXPECT_EQ(copy.Pill, 5);
  EXPECT_EQ(copy.positionSync.z, 3.0f);
  EXPECT_TRUE(copy.hpHooks.empty()) << "the initial state never runs hooks";

  // An update: the hooked variable gets only its hook, the others are assigned.
  NetWriter u;
  // The mask 0x3 selects HP and Team in the DmLike level, so 10 and 3 follow it. The other two
  // levels start at 0x40 and 0x10, match nothing, and consist of the repeated mask alone.
  u.WritePackedUInt32(0x1 | 0x2);
  u.WritePackedUInt32(10);
  u.WritePackedUInt32(3);
  u.WritePackedUInt32(0x1 | 0x2);
  u.WritePackedUInt32(0x1 | 0x2);
  NetReader ur(u.Data(), u.Size());
  staged.clear();
  ASSERT_TRUE(copy.StageState(ur, ctx, false, staged, unresolved));
  NetworkBehaviour::ApplyStaged(staged, false);
  // One entry shows that the hook ran exactly once, and not for the earlier full state.
  EXPECT_EQ(copy.hpHooks, std::vector<int>{10});
  EXPECT_EQ(copy.Team, 3);
}

TEST_F(StateFixture, AMalformedSectionChangesNothing) {
  NetWriter u;
  // Team comes first and is well formed, so the failure happens after one variable has already
  // been decoded. This is the case where applying values while reading would leave a half-updated
  // object.
  u.WritePackedUInt32(0x2 | 0x10);
  u.WritePackedUInt32(9);              // Team
  u.WritePackedUInt32(50);             // UserName: length 50 ...
  u.WriteBytes("short", 5);            // ... but only 5 bytes follow
  NetReader r(u.Data(), u.Size());
  NetReadContext ctx{sys};
  std::vector<NetworkBehaviour::StagedVar> staged;
  bool unresolved = false;
  human->Team = 1;
  EXPECT_FALSE(human->StageState(r, ctx, false, staged, unresolved));
  EXPECT_EQ(human->Team, 1) << "nothing is applied from a message that did not read cleanly";

  // A non-finite float in a variable fails the message.
  NetWriter nan;
  // The DmLike mask is empty and the CsLike mask selects rotationYSync. Its bits are written raw:
  // 0x7FC00000 has all exponent bits set and a non-zero fraction, which makes it a NaN. The
  // HumanLike mask is not needed, as reading stops before it.
  nan.WritePackedUInt32(0x0);
  nan.WritePackedUInt32(0x200);
  nan.WriteUInt32Fixed(0x7FC00000u);
  NetReader nr(nan.Data(), nan.Size());
  staged.clear();
  EXPECT_FALSE(human->StageState(nr, ctx, false, staged, unresolved));
  EXPECT_TRUE(staged.empty());

  // A byte-typed variable receiving a value above 255 is out of range.
  NetWriter big;
  // The mask selects HP, a uint8_t. A plain cast would turn 256 into 0, so the range has to be
  // checked before narrowing.
  big.WritePackedUInt32(0x1);
  big.WritePackedUInt32(256);
  NetReader br(big.Data(), big.Size());
  staged.clear();
  EXPECT_FALSE(human->StageState(br, ctx, false, staged, unresolved));
}

// CmdClash asks for 1001, which TestPlayer.CmdSay already holds, while 99001 is free. One class
// with both shows that a refusal affects the single call and not the rest of the class.
class DuplicateId : public NetworkBehaviour {
  VK_COMPONENT(DuplicateId, NetworkBehaviour)
 public:
  void CmdClash() {}
  void CmdFine() {}
  static void ReflectNet(NetBuilder<DuplicateId>& n) {
    n.Command("CmdClash", 1001, &DuplicateId::CmdClash).Command("CmdFine", 99001, &DuplicateId::CmdFine);
  }
};

// Classes no other test registers, so that what RegisterType did is all there is to see.
class OnlyByRegisterType : public DmLike {
  VK_COMPONENT(OnlyByRegisterType, DmLike)
 public:
  bool Open = false;
  static void ReflectNet(NetBuilder<OnlyByRegisterType>& n) { n.Var("Open", &OnlyByRegisterType::Open); }
};
class PlainByRegisterType : public Behaviour {
  VK_COMPONENT(PlainByRegisterType, Behaviour)
};

TEST(RegisterTypeTest, OneCallCoversReflectionAndTheNetworkTable) {
  // Both lookups must be empty beforehand, or the checks after RegisterType would prove nothing.
  // No other test in the same process may register this class first.
  ASSERT_EQ(TypeRegistry::Find("OnlyByRegisterType"), nullptr);
  ASSERT_EQ(NetRegistry::LevelOf(TypeInfo::Of<OnlyByRegisterType>()), nullptr);
  RegisterType<OnlyByRegisterType>();
  EXPECT_NE(TypeRegistry::Find("OnlyByRegisterType"), nullptr) << "known by name to content";
  const NetLevel* level = NetRegistry::LevelOf(TypeInfo::Of<OnlyByRegisterType>());
  ASSERT_NE(level, nullptr) << "networked: in the class table";
  EXPECT_EQ(BitOf(*level, "Open"), 0x40u) << "after the base's six variables";
  EXPECT_NE(NetRegistry::LevelOf(TypeInfo::Of<DmLike>()), nullptr) << "its networked base comes along";
  // Taken after the first registration, so it already includes the new level. Both the repeated
  // call and the class without networking must leave it as it is.
  const uint32_t hash = NetRegistry::TableHash();
  RegisterType<OnlyByRegisterType>();
  EXPECT_EQ(NetRegistry::TableHash(), hash) << "registering twice changes nothing";

  RegisterType<PlainByRegisterType>();
  EXPECT_NE(TypeRegistry::Find("PlainByRegisterType"), nullptr);
  EXPECT_EQ(NetRegistry::LevelOf(TypeInfo::Of<PlainByRegisterType>()), nullptr) << "not networked: no level";
  EXPECT_EQ(NetRegistry::TableHash(), hash);
}

TEST_F(NetClassRegistryTest, ATakenCallIdIsRefusedAndTheHashCoversTheTable) {
  uint32_t before = NetRegistry::TableHash();
  EXPECT_EQ(before, NetRegistry::TableHash()) << "the hash is stable";
  // The capture has to exist before Register runs, since the refusal is reported through the log
  // during that call.
  LogCapture log;
  NetRegistry::Register<DuplicateId>();
  EXPECT_TRUE(log.Contains("CmdClash id 1001 is already taken by TestPlayer.CmdSay", LogLevel::Error));
  EXPECT_EQ(NetRegistry::FindCall(NetCallKind::Command, 1001)->name, "CmdSay");
  EXPECT_EQ(NetRegistry::FindCall(NetCallKind::Command, 99001)->name, "CmdFine");
  EXPECT_EQ(NetRegistry::FindCall(NetCallKind::ClientRpc, 1001), nullptr) << "ids are per kind";
  // The hash differs although one call was refused, because the class still brought new entries
  // such as CmdFine into the table.
  EXPECT_NE(NetRegistry::TableHash(), before);
}

}  // namespace
}  // namespace vk::test
