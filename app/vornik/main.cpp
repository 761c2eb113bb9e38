// vornik: the game. See `vornik --help` and docs/automation.md.
#include "app/vornik/GameApp.h"

int main(int argc, char** argv) {
  vk::GameOptions options;
  int code = vk::ParseGameOptions(argc, argv, options);
  if (code >= 0) return code;
  vk::GameApp app(std::move(options));
  return app.Run();
}
