// kvscene.cpp: runs the real session on the headless platform with scripted keys and a stepped clock, and reports its frames.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/map.h"
#include "headless/headless.h"
#include "png_writer.h"
#include "game/session.h"
#include "world/hero.h"
#include "world/snow.h"
#include "world/windows.h"

namespace {

// One scripted key transition: down is 1 for a "+" press and 0 for a "-" release, and frame is at
// least 1 because SplitFrame rejects 0.
struct KeyEvent {
  uint32_t frame;  // posted before this frame's pump
  int virtualKey;
  int down;
};

// Taken by OnPresent when the presented number matches; a shot whose frame never came is reported
// by main after the run and counts as a failure.
struct Shot {
  uint32_t frame;  // presented frame number, 1 = the first frame of the loop
  std::string path;
};

struct SceneOptions {
  // Last frame of the run: PostKeysFor presses ESC at this frame number.
  uint32_t frames = 600;
  // Milliseconds the headless clock moves at each frame end; 0 is accepted and leaves the clock
  // standing.
  uint32_t msPerFrame = 16;
  std::vector<KeyEvent> keys;
  std::vector<Shot> shots;
  bool hashes = false;
  std::string tracePath;
};

SceneOptions Options;
FILE* TraceFile = nullptr;
// Counts PNG write errors, a failed trace close and shots never presented; any nonzero count makes
// main return 1 instead of the session's result.
int WriteFailures = 0;
uint32_t LastPresented = 0;

struct KeyName {
  const char* name;
  int virtualKey;
};
const KeyName kKeyNames[] = {{"LEFT", 0x25}, {"UP", 0x26},  {"RIGHT", 0x27}, {"DOWN", 0x28},
                             {"ESC", 0x1B},  {"F1", 0x70},  {"F2", 0x71}};

const char kUsage[] =
    "usage: kvscene [--frames N] [--key FRAME:+NAME|FRAME:-NAME]... [--ms-per-frame M]\n"
    "               [--shot FRAME:FILE.png]... [--hashes] [--trace FILE]\n"
    "  NAME: LEFT RIGHT UP DOWN ESC F1 F2 or a virtual-key code 0..255\n"
    "  runs the session on \"gamedata.dat\" in the current folder; ESC goes down at frame N\n";

// A whole decimal number within [low, high].
bool ParseNumber(const char* text, uint32_t low, uint32_t high, uint32_t& out) {
  // Requiring a leading digit stops strtoull from accepting a sign or spaces, so "-1" fails
  // instead of wrapping to a huge value.
  if (text == nullptr || *text < '0' || *text > '9') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 10);
  // A nonzero *end rejects trailing text such as "12x", errno catches overflow, and the range
  // check keeps the cast below lossless.
  if (errno != 0 || *end != 0 || v < low || v > high) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

int ParseKeyName(const char* name) {
  for (const KeyName& k : kKeyNames) {
    if (std::strcmp(k.name, name) == 0) return k.virtualKey;
  }
  uint32_t code = 0;
  // Falls back to a numeric code: "65" gives 65, while "300" or "FOO" gives -1, which ParseKeyArg
  // treats as an error.
  return ParseNumber(name, 0, 255, code) ? static_cast<int>(code) : -1;
}

// Splits "FRAME:REST" into a frame number of at least 1 and the rest.
bool SplitFrame(const char* arg, uint32_t& frame, std::string& rest) {
  const char* colon = std::strchr(arg, ':');
  if (colon == nullptr) return false;
  const std::string number(arg, colon);
  rest = colon + 1;
  // Both "5:" (empty rest) and "x:5" (no number) fail; frame 0 is refused because frame 1 is the
  // first.
  return ParseNumber(number.c_str(), 1, 0xFFFFFFFEu, frame) && !rest.empty();
}

bool ParseKeyArg(const char* arg) {
  KeyEvent e;
  std::string rest;
  // rest[0] is only read after SplitFrame has ensured rest is non-empty; "30:+LEFT" gives frame
  // 30, down 1, key 0x25.
  if (!SplitFrame(arg, e.frame, rest) || (rest[0] != '+' && rest[0] != '-')) return false;
  e.down = rest[0] == '+';
  e.virtualKey = ParseKeyName(rest.c_str() + 1);
  if (e.virtualKey < 0) return false;
  Options.keys.push_back(e);
  return true;
}

bool ParseShotArg(const char* arg) {
  Shot s;
  if (!SplitFrame(arg, s.frame, s.path)) return false;
  Options.shots.push_back(s);
  return true;
}

bool ParseArguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Every option except --hashes consumes this next argument, which is skipped by the ++i at the
    // end of the loop.
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    bool ok = true;
    if (a == "--hashes") {
      Options.hashes = true;
      continue;
    }
    // A missing value fails even for an unknown option, so the usage text is printed without the
    // bad-argument line.
    if (value == nullptr) return false;
    if (a == "--frames") {
      ok = ParseNumber(value, 1, 0xFFFFFFFEu, Options.frames);
    } else if (a == "--ms-per-frame") {
      ok = ParseNumber(value, 0, 0xFFFFFFFFu, Options.msPerFrame);
    } else if (a == "--key") {
      ok = ParseKeyArg(value);
    } else if (a == "--shot") {
      ok = ParseShotArg(value);
    } else if (a == "--trace") {
      Options.tracePath = value;
    } else {
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "kvscene: bad argument: %s %s\n", a.c_str(), value);
      return false;
    }
    ++i;
  }
  return true;
}

// Keys scripted for this frame, in command-line order; ESC at the last frame.
void PostKeysFor(uint32_t frame) {
  // All events scripted for one frame are posted, in the order they were given.
  for (const KeyEvent& e : Options.keys) {
    if (e.frame != frame) continue;
    if (e.down) {
      HeadlessKeyDown(e.virtualKey);
    } else {
      HeadlessKeyUp(e.virtualKey);
    }
  }
  // ESC is posted after that frame's scripted keys.
  if (frame == Options.frames) HeadlessKeyDown(0x1B);
}

// Unlock 1 is the display's start-up lock, before the first frame: the keys
// of frame 1 go in then. Every later unlock is one presented frame.
void OnPresent(const HeadlessFrame& frame, void*) {
  if (frame.number <= 1) {
    PostKeysFor(1);
    return;
  }
  // Unlock 2 becomes presented frame 1, the numbering used by Shot.frame and LastPresented.
  const uint32_t presented = frame.number - 1;
  LastPresented = presented;
  // One line per presented frame: its number and a 16-digit hexadecimal hash.
  if (Options.hashes) std::printf("%u %016llx\n", presented, static_cast<unsigned long long>(HeadlessFrameHash(frame)));
  for (const Shot& s : Options.shots) {
    if (s.frame != presented) continue;
    if (!WriteIndexedPng(s.path.c_str(), frame.pixels, 640, 480, frame.palette)) {
      std::fprintf(stderr, "kvscene: cannot write %s\n", s.path.c_str());
      ++WriteFailures;
    }
  }
}

void WriteTraceLine(unsigned frameNumber) {
  // The trace samples only the first and last flakes, along with hero, scroll and marker state,
  // giving one line per frame end.
  const SnowFlake& first = SnowField.flakes[0];
  const SnowFlake& last = SnowField.flakes[kFlakeCount - 1];
  std::fprintf(TraceFile, "%u %d %d %u %u %d %d %d %d %d %u %d %d %d %u %d\n", frameNumber, Hero.x, Hero.y,
               static_cast<unsigned>(Hero.facing), static_cast<unsigned>(Hero.stepCounter), GameMap.scrollX,
               GameMap.scrollY, SayWindow.markerIndex, first.x, first.y, first.progress, first.groundY, last.x,
               last.y, last.progress, last.groundY);
}

void OnFrameEnd(unsigned frameNumber) {
  if (TraceFile != nullptr) WriteTraceLine(frameNumber);
  // The clock steps before the next frame's keys are queued, so those keys are in place before
  // that frame's pump.
  HeadlessAdvanceTime(Options.msPerFrame);
  PostKeysFor(frameNumber + 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (!ParseArguments(argc, argv)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (!Options.tracePath.empty()) {
    // The trace file is opened before the session starts, so a bad path exits with 1 without
    // running anything.
    TraceFile = std::fopen(Options.tracePath.c_str(), "w");
    if (TraceFile == nullptr) {
      std::fprintf(stderr, "kvscene: cannot write %s\n", Options.tracePath.c_str());
      return 1;
    }
  }
  // The runner's clock is its own: a frame cap meant for the game would only
  // move it and change the run.
  unsetenv("KARUVESTA_FPS");
  HeadlessReset();
  // Both hooks must be installed before WinMain, because the start-up unlock already calls
  // OnPresent.
  HeadlessSetPresentHook(OnPresent, nullptr);
  FrameEndHook = OnFrameEnd;
  char commandLine[1] = {0};
  const int result = WinMain(nullptr, nullptr, commandLine, 1);
  std::fflush(stdout);
  if (TraceFile != nullptr && std::fclose(TraceFile) != 0) ++WriteFailures;
  for (const Shot& s : Options.shots) {
    // Shots up to LastPresented were already handled in OnPresent; later ones were never reached.
    if (s.frame <= LastPresented) continue;
    std::fprintf(stderr, "kvscene: no frame %u was presented for %s\n", s.frame, s.path.c_str());
    ++WriteFailures;
  }
  if (WriteFailures != 0) return 1;
  return result;
}
