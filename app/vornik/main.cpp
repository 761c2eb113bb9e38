// vornik: the game. See `vornik --help` and docs/automation.md.
#include "app/vornik/GameApp.h"

#include <cstdio>

#include "platform/net/NetClassTableText.h"

int main(int argc, char** argv) {
  vk::GameOptions options;
  int code = vk::ParseGameOptions(argc, argv, options);
  // The parser returns a negative code to carry on with the options; zero or above ends the
  // process here with that exit code.
  if (code >= 0) return code;
  if (options.netClasses) {
    vk::RegisterAllTypes();
    std::fputs(vk::NetClassTableText().c_str(), stdout);
    return 0;
  }
  vk::GameApp app(std::move(options));
  return app.Run();
}
