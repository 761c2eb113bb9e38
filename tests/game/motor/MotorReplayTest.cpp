// Pinned determinism of the motor and the physics layer: twenty characters replay the same inputs
// for 60 simulated seconds on the motor test scene (flat ground, a steep slope, stairs, moving and
// rotating platforms, each other), and a hash of every step's poses is compared with values pinned
// in motor_replay.pinned beside this file.
//
// The inputs are recorded as a generator: a fixed seed and a 64-bit mixer (no standard-library
// distributions and no trigonometry, so every compiler and library produces the same input bytes).
// Each character holds a direction and stick strength for half a second, sometimes holds jump,
// sometimes crouches (the capsule changes shape), and turns back to the middle when it strays.
//
// A mismatch means the same inputs no longer give the same movement. When a change is meant to
// move characters differently, regenerate on purpose:
//   VK_UPDATE_PINNED=1 ctest -R test_game_motor_replay
// which rewrites the file (the test then reports itself skipped, never passed) and commit it with
// the change. The optimised and the sanitizer build (-O2 and -O0) are compared with the same values:
// the build uses SSE arithmetic without contraction on both, so they agree; if a platform ever
// makes them differ, the file takes one line set per build flavour (see Flavour()).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/motor/MotorTestWorld.h"

using namespace vk;
using namespace vk::test;

namespace {

constexpr int kCharacters = 20;
constexpr int kSeconds = 60;
constexpr int kCheckpointEvery = 10 * 50;  // a hash every 10 simulated seconds of 0.02 s steps
constexpr int kSegmentSteps = 25;          // inputs are held for 0.5 s
constexpr uint64_t kSeed = 0x5EED'2026'0021ull;

uint64_t Mix(uint64_t x) {  // splitmix64 finaliser
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Sixteen directions on the ground plane, exact in binary (no trigonometry).
constexpr std::array<std::array<float, 2>, 16> kDirections{{{1, 0},
                                                            {0.875f, 0.5f},
                                                            {0.6875f, 0.6875f},
                                                            {0.5f, 0.875f},
                                                            {0, 1},
                                                            {-0.5f, 0.875f},
                                                            {-0.6875f, 0.6875f},
                                                            {-0.875f, 0.5f},
                                                            {-1, 0},
                                                            {-0.875f, -0.5f},
                                                            {-0.6875f, -0.6875f},
                                                            {-0.5f, -0.875f},
                                                            {0, -1},
                                                            {0.5f, -0.875f},
                                                            {0.6875f, -0.6875f},
                                                            {0.875f, -0.5f}}};

struct Input {
  Vector3 move;
  bool jump = false;
  int bodyState = 0;
};

// The input of character `who` during segment `segment`, given where it stands now.
Input InputFor(int who, int segment, const Vector3& position) {
  uint64_t r = Mix(kSeed ^ (static_cast<uint64_t>(who) << 40) ^ static_cast<uint64_t>(segment));
  Input in;
  float strength = static_cast<float>((r >> 8) & 7) / 7.0f;  // 0, 1/7 .. 1
  auto dir = kDirections[r & 15];
  in.move = Vector3{dir[0], 0, dir[1]} * strength;
  // Strays beyond 22 m turn back to the middle at full speed.
  if (position.x * position.x + position.z * position.z > 22.0f * 22.0f)
    in.move = Vector3{-position.x, 0, -position.z}.Normalized();
  in.jump = ((r >> 16) & 7) == 0;                // one segment in eight
  in.bodyState = ((r >> 24) & 15) == 0 ? 1 : 0;  // crouched one segment in sixteen
  return in;
}

void HashBytes(uint64_t& h, const void* data, size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) {
    h ^= p[i];
    h *= 0x100000001B3ull;  // FNV-1a, 64 bits
  }
}

void HashFloat(uint64_t& h, float f) {
  if (f == 0.0f) f = 0.0f;  // -0 and +0 are the same pose
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  HashBytes(h, &bits, sizeof bits);
}

struct ReplayResult {
  std::vector<uint64_t> checkpoints;  // running hash after every kCheckpointEvery steps
  float spread = 0;                   // farthest any character got from its start (sanity)
  int airborneSteps = 0;              // character-steps off the ground (sanity: jumps happened)
};

ReplayResult Replay(int seconds = kSeconds) {
  ReplayResult out;
  MotorWorld w;
  if (!w.loaded) {
    ADD_FAILURE() << w.error;
    return out;
  }
  std::vector<SceneObject*> bodies;
  std::vector<Vector3> starts;
  for (int i = 0; i < kCharacters; ++i) {
    const int column = i % 5, row = i / 5;
    Vector3 at{-8.0f + 4.0f * static_cast<float>(column), 0.05f, -6.0f + 4.0f * static_cast<float>(row)};
    SceneObject* o = w.world->Instantiate("test/motor_character", at, Quaternion::Identity());
    if (!o || !o->GetComponent<CharacterMotor>()) {
      ADD_FAILURE() << "cannot make character " << i;
      return out;
    }
    o->SetName("Replay" + std::to_string(i));
    bodies.push_back(o);
    starts.push_back(at);
  }
  uint64_t h = 0xCBF29CE484222325ull;
  for (int step = 0; step < seconds * 50; ++step) {
    if (step % kSegmentSteps == 0)
      for (int i = 0; i < kCharacters; ++i) {
        auto* m = bodies[i]->GetComponent<CharacterMotor>();
        Input in = InputFor(i, step / kSegmentSteps, bodies[i]->GetTransform().Position());
        m->inputMoveDirection = in.move;
        m->inputJump = in.jump;
        m->MovementIndex = in.bodyState;
      }
    w.Step();
    for (int i = 0; i < kCharacters; ++i) {
      const Transform& t = bodies[i]->GetTransform();
      Vector3 p = t.Position();
      Quaternion q = t.Rotation();
      for (float f : {p.x, p.y, p.z, q.x, q.y, q.z, q.w}) HashFloat(h, f);
      out.spread = std::max(out.spread, Vector3::Distance(p, starts[i]));
      if (!bodies[i]->GetComponent<CharacterMotor>()->IsGrounded()) ++out.airborneSteps;
    }
    if ((step + 1) % kCheckpointEvery == 0) out.checkpoints.push_back(h);
  }
  return out;
}

// Results agree between -O2 and -O0 on the platforms we build for; kept as a key so the file can
// hold one set per flavour should that ever change.
std::string Flavour() { return "all"; }

std::string PinnedPath() {
  const char* src = std::getenv("VK_SOURCE_DIR");
  return std::string(src ? src : ".") + "/tests/game/motor/motor_replay.pinned";
}

// "flavour checkpoint hash" lines; '#' starts a comment.
std::map<std::string, std::vector<uint64_t>> ReadPinned(const std::string& path) {
  std::map<std::string, std::vector<uint64_t>> pinned;
  std::ifstream f(path);
  std::string line;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    std::string flavour, at, hex;
    if (!(s >> flavour >> at >> hex)) continue;
    pinned[flavour].push_back(std::stoull(hex, nullptr, 16));
  }
  return pinned;
}

std::string Hex(uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

void WritePinned(const std::string& path, const std::map<std::string, std::vector<uint64_t>>& pinned) {
  std::ofstream f(path, std::ios::trunc);
  f << "# Pose hashes of the motor replay (MotorReplayTest.cpp) after every 10 simulated seconds.\n"
       "# Regenerated on purpose only: VK_UPDATE_PINNED=1 ctest -R test_game_motor_replay\n";
  for (auto& [flavour, hashes] : pinned)
    for (size_t i = 0; i < hashes.size(); ++i) f << flavour << " t=" << (i + 1) * 10 << "s " << Hex(hashes[i]) << "\n";
}

TEST(MotorReplay, TwentyCharactersForSixtySecondsMatchThePinnedPoseHashes) {
  ReplayResult run = Replay();
  ASSERT_EQ(run.checkpoints.size(), static_cast<size_t>(kSeconds / 10));
  // The replay must exercise the motor: characters travel and leave the ground.
  EXPECT_GT(run.spread, 5.0f);
  EXPECT_GT(run.airborneSteps, 100);

  std::string path = PinnedPath();
  auto pinned = ReadPinned(path);
  const char* update = std::getenv("VK_UPDATE_PINNED");
  if (update && std::string(update) == "1") {
    pinned[Flavour()] = run.checkpoints;
    WritePinned(path, pinned);
    GTEST_SKIP() << "pinned values rewritten in " << path << ": review and commit them";
  }
  auto it = pinned.find(Flavour());
  ASSERT_NE(it, pinned.end()) << "no pinned values for \"" << Flavour() << "\" in " << path
                              << " (generate them once with VK_UPDATE_PINNED=1)";
  ASSERT_EQ(it->second.size(), run.checkpoints.size()) << path;
  for (size_t i = 0; i < run.checkpoints.size(); ++i)
    ASSERT_EQ(Hex(run.checkpoints[i]), Hex(it->second[i]))
        << "the replay first differs within seconds " << i * 10 << ".." << (i + 1) * 10
        << ": the same inputs no longer give the same movement";
}

TEST(MotorReplay, TwoWorldsInOneProcessReplayIdentically) {
  // State that leaks from one world into the next (caches, statics) breaks determinism as surely
  // as arithmetic does; a second run must give the first run's hashes (20 s are enough here).
  ReplayResult first = Replay(20);
  ReplayResult second = Replay(20);
  ASSERT_FALSE(first.checkpoints.empty());
  EXPECT_EQ(first.checkpoints, second.checkpoints);
}

}  // namespace
