// window_proc_test.cpp: the window procedure's message table and the per-frame message pump.
#include "core/shell_fixture.h"

namespace {

// Every test starts from ResetShellState, so values such as KeyState, MouseState and MainWindow
// that an earlier test left set cannot leak into this one.
class WindowProcTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetShellState(); }
};

// What one message does to the input state, starting from a known state.
TEST_F(WindowProcTest, MessageTable) {
  // One row per message: the message with its wParam and lParam, then the fields expected after
  // WindowProc returns. lparam is uint32_t so that values with the top bit set, such as
  // 0xC0000001, can be written as plain literals and cast at the call.
  struct Case {
    const char* what;
    UINT message;
    WPARAM wparam;
    uint32_t lparam;
    int keyRight;  // KeyState[VK_RIGHT] after
    int lastKey;
    int charArrived;
    int charCode;
    int mouseX;
    int mouseY;
    int left;
    int right;
  };
  // Start: right arrow down (last key 0x27), no character, mouse (1, 2), both buttons up.
  const Case cases[] = {
      {"key down", WM_KEYDOWN, 'A', 1, 1, 'A', 0, 0, 1, 2, 0, 0},
      {"auto-repeat", WM_KEYDOWN, VK_RIGHT, 1u | 1u << 30, 1, VK_RIGHT, 0, 0, 1, 2, 0, 0},
      {"key up", WM_KEYUP, VK_RIGHT, 0xC0000001u, 0, VK_RIGHT, 0, 0, 1, 2, 0, 0},
      {"system key up", WM_SYSKEYUP, VK_RIGHT, 0xE0000001u, 1, VK_RIGHT, 0, 0, 1, 2, 0, 0},
      {"system key down", WM_SYSKEYDOWN, VK_F10, 1, 1, VK_RIGHT, 0, 0, 1, 2, 0, 0},
      {"character", WM_CHAR, 'q', 1, 1, VK_RIGHT, 1, 'q', 1, 2, 0, 0},
      {"system character", WM_SYSCHAR, 'q', 1u << 29, 1, VK_RIGHT, 0, 0, 1, 2, 0, 0},
      {"mouse at (5, 300)", WM_MOUSEMOVE, 0, 5u | 300u << 16, 1, VK_RIGHT, 0, 0, 5, 300, 0, 0},
      {"mouse halves unsigned", WM_MOUSEMOVE, 0, 0xFFFF8000u, 1, VK_RIGHT, 0, 0, 0x8000, 0xFFFF, 0, 0},
      {"left down", WM_LBUTTONDOWN, 1, 0, 1, VK_RIGHT, 0, 0, 1, 2, 1, 0},
      {"right down", WM_RBUTTONDOWN, 2, 0, 1, VK_RIGHT, 0, 0, 1, 2, 0, 1},
  };
  // Each row first restores the same start state, so no row depends on the one before it, and
  // every expected value is measured from right arrow down with mouse at (1, 2).
  for (const Case& c : cases) {
    KeyState[VK_RIGHT] = 1;
    LastKeyDown = VK_RIGHT;
    CharInput = CharInputRecord{0, 0};
    MouseState = MouseStateRecord{1, 2, 0, 0};
    // Every message in the table makes WindowProc return 0. In the unsigned row, lParam 0xFFFF8000
    // splits into x 0x8000 and y 0xFFFF: each half is read as unsigned, not sign-extended to
    // -32768 and -1. The system key-up row leaves KeyState[VK_RIGHT] at 1, unlike the plain key-up
    // row.
    EXPECT_EQ(WindowProc(nullptr, c.message, c.wparam, static_cast<LPARAM>(c.lparam)), 0) << c.what;
    EXPECT_EQ(KeyState[VK_RIGHT], c.keyRight) << c.what;
    EXPECT_EQ(LastKeyDown, c.lastKey) << c.what;
    EXPECT_EQ(CharInput.arrived, c.charArrived) << c.what;
    EXPECT_EQ(CharInput.code, c.charCode) << c.what;
    EXPECT_EQ(MouseState.x, c.mouseX) << c.what;
    EXPECT_EQ(MouseState.y, c.mouseY) << c.what;
    EXPECT_EQ(MouseState.left, c.left) << c.what;
    EXPECT_EQ(MouseState.right, c.right) << c.what;
  }
  // F10 never reached KeyState.
  EXPECT_EQ(KeyState[VK_F10], 0);
}

// Both buttons go down and then up through WindowProc directly, so each up message must clear the
// flag its down message set.
TEST_F(WindowProcTest, ButtonsComeUpAgain) {
  for (UINT m : {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONUP}) WindowProc(nullptr, m, 0, 0);
  EXPECT_EQ(MouseState.left, 0);
  EXPECT_EQ(MouseState.right, 0);
}

// memset writes byte 1 into every element, so each entry starts non-zero whatever its type.
// Creating the window must zero all 256 entries.
TEST_F(WindowProcTest, CreateClearsEveryKey) {
  std::memset(KeyState, 1, sizeof KeyState);
  ASSERT_NE(MakeShellWindow(), nullptr);
  for (int k = 0; k < 256; ++k) ASSERT_EQ(KeyState[k], 0) << k;
}

// The close only takes effect once PumpMessages dispatches it. The destroy path then releases both
// display pointers, and the headless display object is no longer alive.
TEST_F(WindowProcTest, DestroyReleasesTheDisplayAndMarksTheWindowGone) {
  ASSERT_NE(MakeShellWindow(), nullptr);
  ASSERT_EQ(InitDisplay(), 0);
  HeadlessClose();
  PumpMessages();
  EXPECT_EQ(WindowDestroyed, 1);
  EXPECT_EQ(DisplayDevice.directDraw, nullptr);
  EXPECT_EQ(DisplayDevice.primary, nullptr);
  EXPECT_EQ(HeadlessDisplay().objectAlive, 0);
}

// Keys through the platform: system keys never reach KeyState, and the
// character fields describe the current pump only.
TEST_F(WindowProcTest, PumpDispatchesKeysAndClearsCharactersEachTime) {
  // Five key-downs are queued before a single pump. Once VK_MENU is down, VK_LEFT arrives as a
  // system key. Only 'H' and 'I' reach KeyState. CharInput keeps the last character, 'i', and a
  // second pump with an empty queue clears it.
  ASSERT_NE(MakeShellWindow(), nullptr);
  HeadlessKeyDown('H');
  HeadlessKeyDown('I');
  HeadlessKeyDown(VK_F10);
  HeadlessKeyDown(VK_MENU);
  HeadlessKeyDown(VK_LEFT);  // with Alt held: a system key
  EXPECT_EQ(PumpMessages(), 0);
  EXPECT_EQ(HeadlessQueueLength(), 0);
  EXPECT_EQ(KeyState['H'] + KeyState['I'], 2);
  EXPECT_EQ(KeyState[VK_F10] + KeyState[VK_MENU] + KeyState[VK_LEFT], 0);
  EXPECT_EQ(LastKeyDown, 'I');
  EXPECT_EQ(CharInput.arrived, 1);
  EXPECT_EQ(CharInput.code, 'i') << "the second character wins";
  PumpMessages();
  EXPECT_EQ(CharInput.arrived, 0);
  EXPECT_EQ(CharInput.code, 0);
  EXPECT_EQ(KeyState['H'], 1) << "keys stay down until their key-up";
}

// The quit message is queued ahead of a key. The pump still handles that key and returns 0, and
// the window is neither cleared nor destroyed.
TEST_F(WindowProcTest, QuitMessageIsDroppedAndThePumpGoesOn) {
  ASSERT_NE(MakeShellWindow(), nullptr);
  HeadlessQuit();
  HeadlessKeyDown(VK_DOWN);
  EXPECT_EQ(PumpMessages(), 0);
  EXPECT_EQ(KeyState[VK_DOWN], 1);
  EXPECT_EQ(HeadlessQueueLength(), 0);
  EXPECT_NE(MainWindow, nullptr);
  EXPECT_EQ(WindowDestroyed, 0);
}

// A double click is two plain down/up pairs: the class asks for no double clicks.
TEST_F(WindowProcTest, MouseThroughThePump) {
  // Position and the left button are set from queued messages. Up, down, up in one pump ends with
  // left at 0 because the last message is an up.
  ASSERT_NE(MakeShellWindow(), nullptr);
  HeadlessMouse(WM_MOUSEMOVE, 5, 300);
  HeadlessMouse(WM_LBUTTONDOWN, 5, 300);
  PumpMessages();
  EXPECT_EQ(MouseState.x, 5);
  EXPECT_EQ(MouseState.y, 300);
  EXPECT_EQ(MouseState.left, 1);
  for (UINT m : {WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}) HeadlessMouse(m, 5, 300);
  PumpMessages();
  EXPECT_EQ(MouseState.left, 0);
}

}  // namespace
