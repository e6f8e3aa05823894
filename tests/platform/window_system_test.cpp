// window_system_test.cpp: the headless window system: creation, key messages, translation, the queue, closing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "headless/headless.h"

namespace {

// One call seen by the window procedure. lparam is cut to 32 bits so the tests can mask the repeat
// count (low 16 bits) and bits 29, 30 and 31, which the key test names Alt, previous state and
// transition.
struct Seen {
  UINT message;
  WPARAM wparam;
  uint32_t lparam;
};
// Every message the procedure receives, in delivery order. Tests share it, and SetUp clears it.
std::vector<Seen> Log;
// Counts the WM_CREATE messages that reach the procedure, so a test can show the message arrived
// while CreateWindowExA was still running.
int CreateSeenInside = 0;

// Records the message, then hands it to DefWindowProcA so default handling still happens, such as
// a close turning into WM_DESTROY.
LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  Log.push_back(Seen{message, wparam, static_cast<uint32_t>(lparam)});
  if (message == WM_CREATE) ++CreateSeenInside;
  return DefWindowProcA(window, message, wparam, lparam);
}

class WindowSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    // Resetting first gives every test, and every loop case that calls SetUp again, a fresh start
    // with no classes, windows, queued input or clock. Without it, registering "Test" again would
    // fail, because a class name registers only once.
    HeadlessReset();
    Log.clear();
    CreateSeenInside = 0;
    WNDCLASSEXA c;
    std::memset(&c, 0, sizeof c);
    c.cbSize = sizeof c;
    c.lpfnWndProc = RecordingProc;
    c.lpszClassName = "Test";
    ASSERT_NE(RegisterClassExA(&c), 0);
    window = CreateWindowExA(0, "Test", "Test", WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                             nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // Clearing again drops the messages sent during creation, so the tests count only what their
    // own input causes.
    Log.clear();
  }

  // Takes every waiting message the way the shell's pump does.
  void Pump() {
    MSG m;
    // PeekMessageA with PM_NOREMOVE only looks at the queue; GetMessageA then takes the message. A
    // result of 0 (WM_QUIT) or -1 is taken but not dispatched.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE)) {
      if (GetMessageA(&m, nullptr, 0, 0) > 0) {
        // A character made here is queued and taken on the next pass, so it arrives right after
        // its key-down.
        TranslateMessage(&m);
        DispatchMessageA(&m);
      }
    }
  }

  HWND window = nullptr;
};

TEST_F(WindowSystem, CreateIsSentBeforeCreateWindowReturns) {
  HeadlessReset();
  WNDCLASSEXA c;
  std::memset(&c, 0, sizeof c);
  c.cbSize = sizeof c;
  c.lpfnWndProc = RecordingProc;
  c.lpszClassName = "Again";
  ASSERT_NE(RegisterClassExA(&c), 0);
  // Registering the same WNDCLASSEXA twice returns 0 the second time.
  EXPECT_EQ(RegisterClassExA(&c), 0) << "a class name is registered once";
  CreateSeenInside = 0;
  HWND w = CreateWindowExA(0, "Again", "Again", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NE(w, nullptr);
  EXPECT_EQ(CreateSeenInside, 1);
  // An empty queue after creation shows that WM_CREATE went straight to the procedure.
  EXPECT_EQ(HeadlessQueueLength(), 0) << "WM_CREATE is sent, not posted";
  EXPECT_EQ(CreateWindowExA(0, "Unknown", "x", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr), nullptr);
}

// Which message a key press becomes, and the bits of its parameter.
TEST_F(WindowSystem, KeyMessagesCarryVirtualKeysAndState) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> keys;  // (virtual key, down)
    UINT lastMessage;
    WPARAM lastKey;
    uint32_t lastBits;  // transition, previous state, Alt context
  };
  constexpr uint32_t kAlt = 1u << 29, kWas = 1u << 30, kUp = 1u << 31;
  const Case cases[] = {
      {"press", {{VK_RIGHT, 1}}, WM_KEYDOWN, VK_RIGHT, 0},
      {"auto-repeat", {{VK_RIGHT, 1}, {VK_RIGHT, 1}}, WM_KEYDOWN, VK_RIGHT, kWas},
      {"release", {{VK_LEFT, 1}, {VK_LEFT, 0}}, WM_KEYUP, VK_LEFT, kWas | kUp},
      {"F10 is a system key", {{VK_F10, 1}}, WM_SYSKEYDOWN, VK_F10, 0},
      {"Alt itself", {{VK_MENU, 1}}, WM_SYSKEYDOWN, VK_MENU, kAlt},
      {"Alt+X", {{VK_MENU, 1}, {'X', 1}}, WM_SYSKEYDOWN, 'X', kAlt},
      {"X released under Alt", {{VK_MENU, 1}, {'X', 1}, {'X', 0}}, WM_SYSKEYUP, 'X', kAlt | kWas | kUp},
      {"Alt released", {{VK_MENU, 1}, {VK_MENU, 0}}, WM_SYSKEYUP, VK_MENU, kWas | kUp},
      {"after Alt is up", {{VK_MENU, 1}, {VK_MENU, 0}, {'X', 1}}, WM_KEYDOWN, 'X', 0},
  };
  for (const Case& c : cases) {
    // The fixture runs SetUp only once per TEST_F, so each case calls it again to reset the system
    // and recreate the window.
    SetUp();
    for (auto [key, down] : c.keys) down ? HeadlessKeyDown(key) : HeadlessKeyUp(key);
    Pump();
    std::vector<Seen> keys;
    for (const Seen& s : Log) {
      // Dropping character messages leaves exactly one entry per scripted key event. For example,
      // "X released under Alt" gives three entries, the last being WM_SYSKEYUP with kAlt | kWas |
      // kUp.
      if (s.message != WM_CHAR && s.message != WM_SYSCHAR) keys.push_back(s);
    }
    ASSERT_EQ(keys.size(), c.keys.size()) << c.what;
    EXPECT_EQ(keys.back().message, c.lastMessage) << c.what;
    EXPECT_EQ(keys.back().wparam, c.lastKey) << c.what;
    EXPECT_EQ(keys.back().lparam & (kAlt | kWas | kUp), c.lastBits) << c.what;
    EXPECT_EQ(keys.back().lparam & 0xFFFF, 1u) << c.what << ": repeat count";
  }
}

// TranslateMessage turns character key-downs into a character message that
// is taken right after the key message, in the same pump.
TEST_F(WindowSystem, TranslateMakesCharactersFromKeyDowns) {
  struct Case {
    std::vector<int> downs;
    UINT message;  // WM_NULL: no character
    int code;
  };
  const Case cases[] = {
      {{'A'}, WM_CHAR, 'a'},
      {{VK_SHIFT, 'A'}, WM_CHAR, 'A'},
      {{'7'}, WM_CHAR, '7'},
      {{VK_SHIFT, '1'}, WM_CHAR, '!'},
      {{VK_SPACE}, WM_CHAR, ' '},
      {{VK_RETURN}, WM_CHAR, 13},
      {{VK_ESCAPE}, WM_CHAR, 27},
      {{VK_CONTROL, 'C'}, WM_CHAR, 3},
      {{VK_MENU, 'Q'}, WM_SYSCHAR, 'q'},
      {{VK_LEFT}, WM_NULL, 0},
      {{VK_F1}, WM_NULL, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    for (int key : c.downs) HeadlessKeyDown(key);
    Pump();
    int characters = 0;
    // Each character message is checked against the case and must directly follow the key-down of
    // the last key pressed.
    for (size_t i = 0; i < Log.size(); ++i) {
      if (Log[i].message != WM_CHAR && Log[i].message != WM_SYSCHAR) continue;
      ++characters;
      EXPECT_EQ(Log[i].message, c.message) << c.code;
      EXPECT_EQ(static_cast<int>(Log[i].wparam), c.code);
      ASSERT_GT(i, 0u);
      EXPECT_EQ(Log[i - 1].wparam, static_cast<WPARAM>(c.downs.back())) << "follows its key-down";
    }
    EXPECT_EQ(characters, c.message == WM_NULL ? 0 : 1) << c.code;
  }
}

TEST_F(WindowSystem, KeyUpsMakeNoCharacters) {
  HeadlessKeyDown('B');
  HeadlessKeyUp('B');
  Pump();
  // B down, then up gives three messages: the key-down, its WM_CHAR and the key-up. The key-up
  // adds no character.
  ASSERT_EQ(Log.size(), 3u);
  EXPECT_EQ(Log[0].message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(Log[1].message, static_cast<UINT>(WM_CHAR));
  EXPECT_EQ(Log[2].message, static_cast<UINT>(WM_KEYUP));
}

TEST_F(WindowSystem, GetMessageReturnsZeroForQuitAndPeekLeavesMessages) {
  HeadlessKeyDown(VK_UP);
  HeadlessQuit();
  MSG m;
  // The key-down was queued before the quit, so it is seen first, and the queue still holds both
  // messages.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(m.hwnd, window);
  EXPECT_EQ(HeadlessQueueLength(), 2) << "PM_NOREMOVE leaves it";
  EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), 1);
  EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), 0);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
  // Once the queue is empty, GetMessageA returns -1 instead of waiting.
  EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), -1) << "nothing to wait for headless";
}

TEST_F(WindowSystem, InputQueuedBeforeTheWindowReachesIt) {
  HeadlessReset();
  // This key is queued before any window exists. Once a window is created, GetMessageA delivers
  // the key addressed to it.
  HeadlessKeyDown(VK_ESCAPE);
  WNDCLASSEXA c;
  std::memset(&c, 0, sizeof c);
  c.cbSize = sizeof c;
  c.lpfnWndProc = RecordingProc;
  c.lpszClassName = "Late";
  RegisterClassExA(&c);
  HWND late = CreateWindowExA(0, "Late", "Late", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  MSG m;
  ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), 1);
  EXPECT_EQ(m.hwnd, late);
  EXPECT_EQ(m.wParam, static_cast<WPARAM>(VK_ESCAPE));
}

// The close command and Alt+F4 destroy the window through DefWindowProcA.
TEST_F(WindowSystem, ClosingLeadsToDestroy) {
  struct Case {
    const char* what;
    void (*act)();
  };
  const Case cases[] = {
      {"close command", [] { HeadlessClose(); }},
      {"Alt+F4", [] {
         HeadlessKeyDown(VK_MENU);
         HeadlessKeyDown(VK_F4);
       }},
  };
  for (const Case& c : cases) {
    SetUp();
    c.act();
    Pump();
    bool destroyed = false;
    for (const Seen& s : Log) destroyed = destroyed || s.message == WM_DESTROY;
    EXPECT_TRUE(destroyed) << c.what;
    EXPECT_FALSE(IsWindow(window)) << c.what;
  }
}

TEST_F(WindowSystem, MessagesForADestroyedWindowAreNotDelivered) {
  HeadlessKeyDown('Z');
  // Destroying the window while a key is queued means the key is never dispatched, and a second
  // DestroyWindow returns false.
  ASSERT_TRUE(DestroyWindow(window));
  Log.clear();
  Pump();
  EXPECT_TRUE(Log.empty());
  EXPECT_FALSE(DestroyWindow(window));
}

TEST(Wsprintf, FormatsAndCutsAt1023Characters) {
  char out[1100];
  // 13 is the length of "DRAW 3ms %5.7"; "%%" writes one percent sign.
  EXPECT_EQ(wsprintfA(out, "%s %dms %%%d.%d", "DRAW", 3, 5, 7), 13);
  EXPECT_STREQ(out, "DRAW 3ms %5.7");
  char longText[1500];
  // 1499 'x' characters plus the terminator. The output stops at 1023 characters, and that is also
  // the return value.
  std::memset(longText, 'x', sizeof longText - 1);
  longText[sizeof longText - 1] = '\0';
  EXPECT_EQ(wsprintfA(out, "%s", longText), 1023);
  EXPECT_EQ(std::strlen(out), 1023u);
}

TEST(Clock, ControlledAutoAdvancingAndWrapping) {
  HeadlessReset();
  EXPECT_EQ(timeGetTime(), 0u);
  // The clock starts 16 below the wrap, and each read then advances it by 0x10. The first read
  // returns 0xFFFFFFF0 and moves the clock to 0; the second read returns 0 and moves it to 0x10.
  HeadlessSetTime(0xFFFFFFF0u);
  HeadlessSetAutoAdvance(0x10);
  EXPECT_EQ(timeGetTime(), 0xFFFFFFF0u);
  EXPECT_EQ(GetTickCount(), 0u) << "the reading before wrapped past 2^32";
  EXPECT_EQ(HeadlessTime(), 0x10u) << "looking does not advance";
  HeadlessSetAutoAdvance(0);
  // With auto-advance off, 0x10 + 5 = 0x15, and repeated reads no longer change the clock.
  HeadlessAdvanceTime(5);
  EXPECT_EQ(timeGetTime(), 0x15u);
  EXPECT_EQ(timeGetTime(), 0x15u);
}

}  // namespace
