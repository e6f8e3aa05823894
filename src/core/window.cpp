// window.cpp: the game window, the window procedure that keeps the input state, and the per-frame message pump.
#include <cstdlib>
#include <cstring>

#include "core/display.h"
#include "core/input.h"
#include "core/window.h"

// Used as the window class name.
const char kGameTitle[] = "Karuvesta";
// The class keeps the bare title; the window's own name carries the version.
const char kGameWindowName[] = "Karuvesta " KV_VERSION;
HWND MainWindow;
int WindowDestroyed;

// Indexed by the low byte of wparam, so every virtual-key code has a slot.
uint8_t KeyState[256];
int32_t LastKeyDown;
CharInputRecord CharInput;
MouseStateRecord MouseState;

namespace {

// One message record, reused by every pump.
MSG PumpMessage;

constexpr UINT kClassStyle = CS_HREDRAW | CS_VREDRAW;  // 3

}  // namespace

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  const uint8_t key = static_cast<uint8_t>(wparam & 0xFF);
  // x is in the low 16 bits of lparam and y in the high 16, both read as unsigned 0..65535.
  const uint32_t position = static_cast<uint32_t>(lparam);
  switch (message) {
    case WM_CREATE:
      // Clears any key state left from before the window existed.
      std::memset(KeyState, 0, sizeof KeyState);
      return 0;
    case WM_DESTROY:
      // The display goes with the window. WindowDestroyed lets the frame loop end.
      ReleaseDisplay();
      WindowDestroyed = 1;
      return 0;
    case WM_KEYDOWN:
      KeyState[key] = 1;
      // Keeps the whole wparam, unlike KeyState, which masks it to 8 bits.
      LastKeyDown = static_cast<int32_t>(wparam);
      return 0;
    case WM_KEYUP:
      KeyState[key] = 0;
      return 0;
    case WM_CHAR:
      // Only the last character of a pump survives, since each one overwrites code. PumpMessages
      // clears both fields first.
      CharInput.arrived = 1;
      CharInput.code = static_cast<int32_t>(wparam);
      return 0;
    case WM_MOUSEMOVE:
      MouseState.x = static_cast<int32_t>(position & 0xFFFF);
      MouseState.y = static_cast<int32_t>((position >> 16) & 0xFFFF);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
      // The same case handles press and release: 1 on down, 0 on up.
      MouseState.left = message == WM_LBUTTONDOWN;
      return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      MouseState.right = message == WM_RBUTTONDOWN;
      return 0;
    default:
      return DefWindowProcA(window, message, wparam, lparam);
  }
}

int PumpMessages() {
  // Reset so that a frame sees only the characters that arrived during its own pump.
  CharInput.code = 0;
  CharInput.arrived = 0;
  // PeekMessage only checks that a message waits, so the GetMessage that removes it never blocks.
  while (PeekMessageA(&PumpMessage, nullptr, 0, 0, PM_NOREMOVE)) {
    // The quit message (0) is dropped: only ESC ends the scene. An error
    // (-1) leaves nothing to dispatch.
    const BOOL got = GetMessageA(&PumpMessage, nullptr, 0, 0);
    if (got > 0) {
      TranslateMessage(&PumpMessage);
      DispatchMessageA(&PumpMessage);
    } else if (got < 0) {
      break;
    }
  }
  return 0;
}

HWND CreateGameWindow(HINSTANCE instance) {
  WNDCLASSEXA windowClass;
  std::memset(&windowClass, 0, sizeof windowClass);
  windowClass.cbSize = sizeof(WNDCLASSEXA);
  windowClass.style = kClassStyle;
  windowClass.lpfnWndProc = WindowProc;
  windowClass.cbClsExtra = 0;
  windowClass.cbWndExtra = 0;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
  windowClass.hIconSm = LoadIconA(nullptr, IDI_APPLICATION);
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  windowClass.lpszMenuName = nullptr;
  windowClass.lpszClassName = kGameTitle;
  // The class must be registered before CreateWindowExA names it below.
  RegisterClassExA(&windowClass);

  // Reset before creation, so a new window starts out as not destroyed.
  WindowDestroyed = 0;
  // WS_POPUP gives no border or caption. Position and size are left to the system defaults.
  MainWindow = CreateWindowExA(0, kGameTitle, kGameWindowName, WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
  return MainWindow;
}
