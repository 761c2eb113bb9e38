#pragma once
// Command-line options of the game executable.
#include <string>
#include <vector>

namespace vk {

struct GameOptions {
  bool headless = false;
  bool control = false;       // automation console on stdin/stdout
  std::string scene;          // first scene; empty = the content's start-up scene
  long long frames = -1;      // stop after this many frames (-1 = run until quit)
  float fixedDt = 0;          // > 0: every frame advances game time by exactly this much
  float timeScale = 1;
  std::string contentDir;
  std::string prefsPath;      // empty = the per-user default
  std::string logFile;
  std::string screenshot;     // write the last frame here (with --frames)
  int width = 1280;
  int height = 720;
  bool gles = false;
  bool vsync = true;
  bool fullscreen = false;
  bool stats = false;         // start with the performance overlay shown (F3 toggles it)
  bool host = false;          // start a host (server and local client) after the first scene
  int port = 7777;            // the host's port (0 = any free port)
  int maxPlayers = 4;         // remote players a host admits at once (1..1000)
  std::vector<std::string> spawnables;  // templates registered as spawnable before hosting or joining
  std::string join;           // "ADDRESS[:PORT]": join a host after the first scene
  std::string joinAddress;    // `join` split by ParseGameOptions
  int joinPort = 7777;
  long long profile = 0;      // > 0: time this many frames, print the frame-timer table, stop
  std::string bakeNav;        // rebuild this scene's navigation mesh and exit
  bool touch = false;         // phone controls: on-screen sticks and buttons, no mouse lock
  bool netClasses = false;    // print the networked class table and exit
  // A host of a match made through the matchmaking service: the match's network id and the key
  // ("hostSecret" of the create answer, 64 hex digits) that checks its join tokens. The key may
  // also come from VORNIK_JOIN_SECRET, which keeps it out of the process list.
  unsigned long long matchId = 0;
  std::string joinSecret;
  // Game types (scenes with the game's session): single player, LAN host (--host), online host,
  // join by address (--join), join a listed match by name, or print the match list.
  bool single = false;
  std::string hostOnline;  // match name
  std::string password;    // of the match hosted or joined; never logged
  std::string matchmaker;  // HOST:PORT of the matchmaking service (default: the scene's)
  std::string matchmakerHost;  // `matchmaker` split by ParseGameOptions
  int matchmakerPort = 0;
  std::string joinMatch;   // match name
  bool listMatches = false;
  std::string level;  // play scene (default: the session's)
  std::string name;   // the player's name, stored in the profile ("" = keep the stored one)
  // A host that serves matches without a player of its own (implied by --headless without --control).
  bool dedicated = false;
};

// Splits "HOST[:PORT]" (an "http://" prefix is dropped); `port` keeps its value when none is given.
// False when the host is empty or the port is not 1..65535.
bool SplitHostPort(const std::string& text, std::string& host, int& port);

// Parses argv. Returns -1 to go on, or the process exit code (after --help or an error).
int ParseGameOptions(int argc, char** argv, GameOptions& options);

}  // namespace vk
