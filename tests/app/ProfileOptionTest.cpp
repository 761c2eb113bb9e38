// `vornik --profile N`: the real executable times N frames and prints the frame-timer table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/core/FrameTimers.h"

namespace {

// Returns what the process printed to stdout, and sets status to the raw pclose value, which is
// zero only for a normal exit with code 0. If the pipe cannot be opened, status is left untouched,
// so callers start it at -1.
std::string RunVornik(const std::string& args, int* status) {
  std::string dir = ::testing::TempDir();
  std::string bin = std::string(std::getenv("VK_BINARY_DIR")) + "/bin/vornik";
  std::string cmd =
      bin + " --headless --fixed-dt 0.02 --prefs " + dir + "/vk_profile_prefs.db " + args + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return {};
  std::string out;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  *status = pclose(p);
  return out;
}

TEST(ProfileOption, PrintsEveryPhaseAndTheEngineSystemsAfterNFramesAndStops) {
  int status = -1;
  std::string out = RunVornik("--scene sandbox --profile 30", &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("over 30 frames"), std::string::npos) << out;
  // Walks the phases by number up to kFramePhaseCount, so a phase added to the enum is checked
  // here without a change to the test.
  for (size_t i = 0; i < vk::kFramePhaseCount; ++i)
    EXPECT_NE(out.find(std::string("phase   ") + vk::FramePhaseName(static_cast<vk::FramePhase>(i))), std::string::npos)
        << out;
  for (const char* system : {"PhysicsSystem", "NetworkSystem", "RenderSystem"})
    EXPECT_NE(out.find(std::string("system  ") + system), std::string::npos) << out;
}

TEST(ProfileOption, ARunShorterThanTheProfileReportsWhatItMeasuredAndBadValuesAreRefused) {
  int status = -1;
  // The run ends at frame 12 of the 500 asked for, and the table must give the frames really
  // measured.
  std::string out = RunVornik("--scene sandbox --profile 500 --frames 12", &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("over 12 frames"), std::string::npos) << out;
  for (const char* bad : {"--profile 0", "--profile -3", "--profile 5 --control"}) {
    // With empty input, a run that wrongly accepted --control would not wait for commands from the
    // terminal.
    RunVornik(std::string("--scene sandbox ") + bad + " </dev/null", &status);
    EXPECT_NE(status, 0) << bad;
  }
}

}  // namespace
