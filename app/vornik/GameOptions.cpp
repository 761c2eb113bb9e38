/*
 * Turns the command line into a filled GameOptions or into a process exit code. CLI11 writes
 * values straight into the struct and checks the range of single options; the code after the parse
 * then refuses combinations that no single option can check, with exit code 2. Two steps there
 * also complete the options: the join key may come from the environment, and the address texts are
 * split into host and port by SplitHostPort. Defaults set in GameOptions survive for options that
 * were not given, and later checks rely on them to tell "given" from "not given".
 */
#include "app/vornik/GameOptions.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>

namespace vk {

bool SplitHostPort(const std::string& text, std::string& host, int& port) {
  std::string hp = text.rfind("http://", 0) == 0 ? text.substr(7) : text;
  size_t colon = hp.rfind(':');
  // Without a colon the count is npos, so the whole text becomes the host.
  host = hp.substr(0, colon);
  if (host.empty()) return false;
  if (colon == std::string::npos) return true;
  std::string digits = hp.substr(colon + 1);
  char* end = nullptr;
  // `end` stays null for empty digits ("box:"), so the next line must test for emptiness before it
  // reads *end. "77x" stops at the x and is refused; a number too large for long is clamped by
  // strtol and fails the upper limit.
  long n = digits.empty() ? 0 : std::strtol(digits.c_str(), &end, 10);
  if (digits.empty() || *end != '\0' || n < 1 || n > 65535) return false;
  port = static_cast<int>(n);
  return true;
}

// The options are bound by reference, so a failed parse or check can leave `o` partly filled; use
// it only after a return of -1.
int ParseGameOptions(int argc, char** argv, GameOptions& o) {
  CLI::App app{"Vornik"};
  app.add_flag("--headless", o.headless, "Run without a window or sound device");
  app.add_flag("--control", o.control, "Automation console: JSON commands on stdin, answers on stdout");
  app.add_option("--scene", o.scene, "First scene to load");
  // Range checks run on given values only, so the default of -1 (no limit) stands although it lies
  // outside the range.
  app.add_option("--frames", o.frames, "Stop after N frames")->check(CLI::Range(0LL, 1'000'000'000LL));
  app.add_option("--fixed-dt", o.fixedDt, "Advance game time by exactly S seconds per frame")
      ->check(CLI::Range(0.0f, 1.0f));
  app.add_option("--timescale", o.timeScale, "Game time scale")->check(CLI::Range(0.0f, 100.0f));
  app.add_option("--content", o.contentDir, "Content folder");
  app.add_option("--prefs", o.prefsPath, "Preference store file (default: per-user data folder or VORNIK_PREFS)");
  app.add_option("--log", o.logFile, "Also write the log to this file");
  app.add_option("--screenshot", o.screenshot, "Write the last rendered frame as PNG");
  app.add_option("--width", o.width, "Window width")->check(CLI::Range(64, 16384));
  app.add_option("--height", o.height, "Window height")->check(CLI::Range(64, 16384));
  app.add_flag("--gles", o.gles, "Use an OpenGL ES 3.0 context");
  // The leading "!" makes this a negated flag: giving --no-vsync stores false in `vsync`.
  app.add_flag("!--no-vsync", o.vsync, "Do not wait for vertical sync");
  app.add_flag("--fullscreen", o.fullscreen, "Full-screen window");
  app.add_flag("--stats", o.stats, "Show the performance overlay (F3 toggles it)");
  app.add_flag("--host", o.host, "Host a game (server and local client) on --port");
  app.add_option("--port", o.port, "Port to host on (0 = any free port)")->check(CLI::Range(0, 65535));
  app.add_option("--join", o.join, "Join the host at ADDRESS[:PORT]");
  app.add_option("--profile", o.profile,
                 "Run N frames with frame timers on, print the time of each phase and system, stop")
      ->check(CLI::Range(1LL, 1'000'000'000LL));
  app.add_option("--register", o.spawnables, "Make TEMPLATE spawnable before hosting or joining (repeatable)");
  app.add_option("--max-players", o.maxPlayers, "Remote players a host admits at once (see docs/protocol.md for the bandwidth)")
      ->check(CLI::Range(1, 1000));
  app.add_option("--bake-nav", o.bakeNav, "Rebuild the navigation mesh of SCENE beside its file and exit");
  app.add_option("--match-id", o.matchId, "With --host: the matchmade match this host serves (join tokens required)");
  app.add_option("--join-secret", o.joinSecret,
                 "With --match-id: the match's host key (hex); default $VORNIK_JOIN_SECRET");
  app.add_flag("--touch", o.touch, "Phone controls: play with the on-screen stick, pad and buttons");
  app.add_flag("--net-classes", o.netClasses, "Print the networked class table (Markdown) and exit");
  app.add_flag("--single", o.single, "Single player: host locally and start at once");
  app.add_option("--host-online", o.hostOnline, "Host a match NAME listed by the matchmaking service");
  app.add_option("--password", o.password, "Password of the match hosted (--host-online) or joined (--join-match)");
  app.add_option("--matchmaker", o.matchmaker, "Matchmaking service HOST:PORT");
  app.add_option("--join-match", o.joinMatch, "Join the listed match NAME");
  app.add_flag("--list-matches", o.listMatches, "Print the match list with player counts and exit");
  app.add_option("--level", o.level, "Play scene of a hosted game");
  app.add_option("--name", o.name, "Player name (stored in the profile like the menu's name)");
  app.add_flag("--dedicated", o.dedicated,
               "Host without a player of its own, match after match (implied by --headless without --control)");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);  // prints help or the error; 0 after --help
  }
  // The range of --profile starts at 1, so a value above 0 means that the option was given.
  if (o.profile > 0 && o.control) {
    std::fprintf(stderr, "--profile and --control exclude each other\n");
    return 2;
  }
  // Runs before the key checks below so that a key from the environment counts. It is read only
  // with a match id; otherwise a variable left set in the shell would make every plain start fail
  // the "--join-secret needs --match-id" check. A key on the command line wins.
  if (o.matchId && o.joinSecret.empty())
    if (const char* env = std::getenv("VORNIK_JOIN_SECRET")) o.joinSecret = env;
  if (o.matchId && !o.host) {
    std::fprintf(stderr, "--match-id needs --host\n");
    return 2;
  }
  if (o.matchId && o.joinSecret.empty()) {
    std::fprintf(stderr, "--match-id needs the match's key: --join-secret or VORNIK_JOIN_SECRET\n");
    return 2;
  }
  if (!o.joinSecret.empty() && !o.matchId) {
    std::fprintf(stderr, "--join-secret needs --match-id\n");
    return 2;
  }
  // Counts the chosen game types: "--host --join box" gives 2 and is refused, while 0 is fine and
  // means that none was asked for.
  int types = (o.host ? 1 : 0) + (o.join.empty() ? 0 : 1) + (o.single ? 1 : 0) + (o.hostOnline.empty() ? 0 : 1) +
              (o.joinMatch.empty() ? 0 : 1) + (o.listMatches ? 1 : 0);
  if (types > 1) {
    std::fprintf(stderr,
                 "--host, --join, --single, --host-online, --join-match and --list-matches exclude each other\n");
    return 2;
  }
  if (o.headless && !o.control) o.dedicated = true;
  if (!o.join.empty()) {
    o.joinAddress.clear();
    // Without a port, `joinPort` keeps its preset: "--join box" gives "box" and 7777.
    if (!SplitHostPort(o.join, o.joinAddress, o.joinPort)) {
      std::fprintf(stderr, "--join must be ADDRESS[:PORT] with a port of 1..65535\n");
      return 2;
    }
  }
  if (!o.matchmaker.empty()) {
    // A port is required here, but SplitHostPort accepts a text without one and leaves the port
    // alone. Since it never stores 0 itself, a 0 after the call shows that the port was missing.
    o.matchmakerPort = 0;
    if (!SplitHostPort(o.matchmaker, o.matchmakerHost, o.matchmakerPort) || o.matchmakerPort == 0) {
      std::fprintf(stderr, "--matchmaker must be HOST:PORT with a port of 1..65535\n");
      return 2;
    }
  }
  return -1;
}

}  // namespace vk
