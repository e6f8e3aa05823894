// window_system.cpp: window classes, the one thread's message queue, key translation and the timers.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/platform.h"

namespace {

// Keeps a single-threaded window system in fixed tables: registered classes, windows whose handles
// are their slot plus one, and a ring of queued messages. Backend input enters through
// PlatformPostKey and PlatformPostInput addressed to a marker handle, which PeekMessageA and
// GetMessageA replace with the focus window (the last one created) when they take it; both poll
// the backend first when the queue is empty. Key state is kept twice, as posted and as taken, and
// TranslateMessage uses the taken state to push a character message to the front of the queue.
// DispatchMessageA hands messages straight to the class procedure.
constexpr int kMaxClasses = 8;
constexpr int kMaxWindows = 4;
constexpr int kClassNameSize = 64;
constexpr int kQueueCapacity = 512;
constexpr int kFormatLimit = 1024;  // wsprintfA never writes more than this, NUL included

// Key-message parameter bits.
constexpr uint32_t kRepeatCountOne = 1u;
// Bits 29, 30 and 31 of a key message's lParam; the low bits hold the repeat count, which is
// always 1 here.
constexpr uint32_t kAltHeldBit = 1u << 29;
constexpr uint32_t kWasDownBit = 1u << 30;
constexpr uint32_t kReleasedBit = 1u << 31;

// A registered class; used marks the slot as taken, and the atom handed out is the slot index plus
// one.
struct WindowClass {
  int used;
  char name[kClassNameSize];
  WNDPROC proc;
  UINT style;
};

constexpr int kWindowNameSize = 64;

// alive marks the slot as taken; once it is cleared, SlotOf fails and the window's handle stops
// working at once.
struct Window {
  int alive;
  int visible;
  int classIndex;
  char name[kWindowNameSize];  // cut to fit: it is only shown
};

WindowClass Classes[kMaxClasses];
Window Windows[kMaxWindows];
// Slot of the window that receives input addressed to kToFocus, or -1 for none; every
// CreateWindowExA sets it, so the newest window has the keyboard.
int FocusSlot = -1;

// Ring buffer of posted messages; TranslateMessage puts characters in front.
MSG Queue[kQueueCapacity];
// Index of the oldest message and the number queued; entry i sits at (QueueHead + i) %
// kQueueCapacity.
int QueueHead = 0;
int QueueCount = 0;

// Input is queued for "whichever window has the keyboard" and given its
// window when taken, so keys pressed before the window exists still arrive.
HWND const kToFocus = reinterpret_cast<HWND>(~static_cast<uintptr_t>(0));

uint8_t InputKeys[256];   // as the keyboard is now (posting side)
uint8_t ThreadKeys[256];  // as the messages taken so far say (translation side)

// The character a key gives, without and with shift; 0 for none.
struct CharacterKey {
  uint8_t virtualKey;
  char plain;
  char shifted;
};
// Keys whose character ignores control; letters are handled separately in CharacterFor.
constexpr CharacterKey kCharacterKeys[] = {
    {VK_BACK, 8, 8},      {VK_TAB, 9, 9},       {VK_RETURN, 13, 13},  {VK_ESCAPE, 27, 27},
    {VK_SPACE, ' ', ' '}, {'0', '0', ')'},      {'1', '1', '!'},      {'2', '2', '@'},
    {'3', '3', '#'},      {'4', '4', '$'},      {'5', '5', '%'},      {'6', '6', '^'},
    {'7', '7', '&'},      {'8', '8', '*'},      {'9', '9', '('},      {0xBA, ';', ':'},
    {0xBB, '=', '+'},     {0xBC, ',', '<'},     {0xBD, '-', '_'},     {0xBE, '.', '>'},
    {0xBF, '/', '?'},     {0xC0, '`', '~'},     {0xDB, '[', '{'},     {0xDC, '\\', '|'},
    {0xDD, ']', '}'},     {0xDE, '\'', '"'},
};

// Reads shift and control as the messages already taken left them. For example, 'A' gives 'a',
// with shift 'A' and with control 1 (control wins over shift); '1' with shift gives '!'; a key not
// listed gives 0.
int CharacterFor(uint8_t virtualKey) {
  const bool shift = ThreadKeys[VK_SHIFT] != 0;
  const bool control = ThreadKeys[VK_CONTROL] != 0;
  if (virtualKey >= 'A' && virtualKey <= 'Z') {
    if (control) return virtualKey - 'A' + 1;
    return shift ? virtualKey : virtualKey - 'A' + 'a';
  }
  for (const CharacterKey& key : kCharacterKeys) {
    if (key.virtualKey == virtualKey) return shift ? key.shifted : key.plain;
  }
  return 0;
}

// Handles are slot + 1, so the values 1 to kMaxWindows map to slots 0 to kMaxWindows - 1; null,
// kToFocus, larger values and dead slots all give -1.
int SlotOf(HWND window) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(window);
  if (value == 0 || value > kMaxWindows) return -1;
  const int slot = static_cast<int>(value) - 1;
  return Windows[slot].alive ? slot : -1;
}

HWND HandleOf(int slot) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(slot + 1)); }

// Calls the class procedure directly and returns its result; a dead or unknown handle gives 0
// without any call.
LRESULT SendToWindow(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  const int slot = SlotOf(window);
  if (slot < 0) return 0;
  return Classes[Windows[slot].classIndex].proc(window, message, wparam, lparam);
}

// When all kQueueCapacity entries are in use, returns false and the message is dropped.
bool PushBack(const MSG& message) {
  if (QueueCount == kQueueCapacity) return false;
  Queue[(QueueHead + QueueCount) % kQueueCapacity] = message;
  ++QueueCount;
  return true;
}

// Steps the head back by one with wrap-around (a head of 0 becomes 511), so the new message is the
// next one taken.
bool PushFront(const MSG& message) {
  if (QueueCount == kQueueCapacity) return false;
  QueueHead = (QueueHead + kQueueCapacity - 1) % kQueueCapacity;
  Queue[QueueHead] = message;
  ++QueueCount;
  return true;
}

HWND FocusOrNone() { return FocusSlot >= 0 && Windows[FocusSlot].alive ? HandleOf(FocusSlot) : nullptr; }

// Copies without removing. The marker handle is resolved on every look, so the window seen is
// whichever has focus at that moment.
void PeekFront(MSG* out) {
  *out = Queue[QueueHead];
  if (out->hwnd == kToFocus) out->hwnd = FocusOrNone();
}

// Takes the front message; the thread's key state follows what it says.
void PopFront(MSG* out) {
  PeekFront(out);
  QueueHead = (QueueHead + 1) % kQueueCapacity;
  --QueueCount;
  const UINT m = out->message;
  // Updated when a message is removed, not when it is posted, so TranslateMessage sees shift as
  // the program has seen it; only the low byte indexes the 256 entries.
  if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN) ThreadKeys[out->wParam & 0xFF] = 1;
  if (m == WM_KEYUP || m == WM_SYSKEYUP) ThreadKeys[out->wParam & 0xFF] = 0;
}

MSG MakeMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  MSG m{};
  m.hwnd = window;
  m.message = message;
  m.wParam = wparam;
  m.lParam = lparam;
  return m;
}

}  // namespace

// Returns the class atom, slot index plus one, or 0 for a wrong cbSize, a missing procedure or
// name, a name of 64 characters or more, a duplicate name, or a full table.
ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* windowClass) {
  if (windowClass == nullptr || windowClass->cbSize != sizeof(WNDCLASSEXA)) return 0;
  if (windowClass->lpfnWndProc == nullptr || windowClass->lpszClassName == nullptr) return 0;
  if (std::strlen(windowClass->lpszClassName) >= static_cast<size_t>(kClassNameSize)) return 0;
  int free = -1;
  // Scanning continues after a free slot is found, so a duplicate stored later in the table is
  // still caught.
  for (int i = 0; i < kMaxClasses; ++i) {
    if (!Classes[i].used) {
      if (free < 0) free = i;
    } else if (std::strcmp(Classes[i].name, windowClass->lpszClassName) == 0) {
      return 0;  // already registered
    }
  }
  if (free < 0) return 0;
  WindowClass& c = Classes[free];
  c.used = 1;
  std::strcpy(c.name, windowClass->lpszClassName);
  c.proc = windowClass->lpfnWndProc;
  c.style = windowClass->style;
  return static_cast<ATOM>(free + 1);
}

// Only the class and window names are used; style, position, size, parent, menu, instance and
// parameter are ignored.
HWND WINAPI CreateWindowExA(DWORD, LPCSTR className, LPCSTR windowName, DWORD, int, int, int, int, HWND, HMENU, HINSTANCE,
                            LPVOID) {
  if (className == nullptr) return nullptr;
  int classIndex = -1;
  for (int i = 0; i < kMaxClasses; ++i) {
    if (Classes[i].used && std::strcmp(Classes[i].name, className) == 0) classIndex = i;
  }
  if (classIndex < 0) return nullptr;
  for (int slot = 0; slot < kMaxWindows; ++slot) {
    if (Windows[slot].alive) continue;
    Windows[slot] = Window{1, 0, classIndex, {}};
    if (windowName != nullptr) std::snprintf(Windows[slot].name, kWindowNameSize, "%s", windowName);
    // Focus moves before WM_CREATE is sent, so the procedure already sees the new window as the
    // focus window.
    FocusSlot = slot;
    const HWND window = HandleOf(slot);
    // WM_CREATE is sent, not posted: the procedure runs before this returns.
    if (SendToWindow(window, WM_CREATE, 0, 0) == -1) {
      // A procedure that returns -1 refuses creation: the slot is freed and afterwards no window
      // has focus.
      Windows[slot].alive = 0;
      FocusSlot = -1;
      return nullptr;
    }
    return window;
  }
  return nullptr;
}

// Returns the previous visibility; every command except SW_HIDE makes the window visible.
BOOL WINAPI ShowWindow(HWND window, int showCommand) {
  const int slot = SlotOf(window);
  if (slot < 0) return FALSE;
  const BOOL wasVisible = Windows[slot].visible;
  Windows[slot].visible = showCommand != SW_HIDE;
  return wasVisible;
}

BOOL WINAPI UpdateWindow(HWND window) { return SlotOf(window) >= 0 ? TRUE : FALSE; }

BOOL WINAPI IsWindow(HWND window) { return SlotOf(window) >= 0 ? TRUE : FALSE; }

BOOL WINAPI DestroyWindow(HWND window) {
  const int slot = SlotOf(window);
  if (slot < 0) return FALSE;
  // Both messages are sent while the slot is still alive; marking it dead first would make SlotOf
  // fail, and the procedure would never hear of its destruction.
  SendToWindow(window, WM_DESTROY, 0, 0);
  SendToWindow(window, WM_NCDESTROY, 0, 0);
  Windows[slot].alive = 0;
  if (FocusSlot == slot) FocusSlot = -1;
  return TRUE;
}

// A fixed non-null handle for the one name recognised, compared by pointer value; any other name
// gives null.
HICON WINAPI LoadIconA(HINSTANCE, LPCSTR name) {
  return name == IDI_APPLICATION ? reinterpret_cast<HICON>(static_cast<uintptr_t>(1)) : nullptr;
}

HCURSOR WINAPI LoadCursorA(HINSTANCE, LPCSTR name) {
  return name == IDC_ARROW ? reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(2)) : nullptr;
}

// Each stock object number maps to its own non-null handle value; nothing is looked up.
HGDIOBJ WINAPI GetStockObject(int object) {
  return reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(0x100 + object));
}

// The address of a local static gives a stable non-null handle for the program itself; any named
// module gives null.
HINSTANCE WINAPI GetModuleHandleA(LPCSTR moduleName) {
  static char module;
  return moduleName == nullptr ? reinterpret_cast<HINSTANCE>(&module) : nullptr;
}

LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    // By default, closing destroys the window, which in turn sends WM_DESTROY and WM_NCDESTROY.
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_SYSKEYDOWN:
      // Alt+F4 is the window system's close command.
      if (wparam == VK_F4 && (static_cast<uint32_t>(lparam) & kAltHeldBit)) SendToWindow(window, WM_CLOSE, 0, 0);
      return 0;
    default:
      // System keys (F10, Alt combinations) and everything else end here.
      return 0;
  }
}

// The shell never filters, so window and range filters are not supported:
// every call looks at the whole queue.
BOOL WINAPI PeekMessageA(MSG* message, HWND, UINT, UINT, UINT removeFlags) {
  if (message == nullptr) return FALSE;
  // The backend is polled, without waiting, only when nothing is queued, so messages already
  // queued always come first.
  if (QueueCount == 0) BackendPollInput(0);
  if (QueueCount == 0) return FALSE;
  // Only a removed message updates the thread's key state; a peeked message stays at the front
  // unchanged.
  if (removeFlags & PM_REMOVE) {
    PopFront(message);
  } else {
    PeekFront(message);
  }
  return TRUE;
}

// 0 for the quit message, 1 for any other, -1 when the queue stays empty
// (a backend with nothing to wait for cannot block).
BOOL WINAPI GetMessageA(MSG* message, HWND, UINT, UINT) {
  if (message == nullptr) return -1;
  // The argument 1 lets the backend wait for input; the headless backend returns at once.
  if (QueueCount == 0) BackendPollInput(1);
  if (QueueCount == 0) {
    *message = MSG{};
    return -1;
  }
  PopFront(message);
  return message->message == WM_QUIT ? 0 : 1;
}

BOOL WINAPI TranslateMessage(const MSG* message) {
  if (message == nullptr) return FALSE;
  const UINT m = message->message;
  if (m != WM_KEYDOWN && m != WM_SYSKEYDOWN && m != WM_KEYUP && m != WM_SYSKEYUP) return FALSE;
  if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN) {
    const int character = CharacterFor(static_cast<uint8_t>(message->wParam));
    if (character != 0) {
      const UINT charMessage = m == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
      // Pushed to the front so the character is taken right after its key-down, ahead of anything
      // queued since; when the queue is full it is dropped.
      PushFront(MakeMessage(message->hwnd, charMessage, static_cast<WPARAM>(character), message->lParam));
    }
  }
  return TRUE;
}

LRESULT WINAPI DispatchMessageA(const MSG* message) {
  // WM_QUIT reaches no procedure; messages for null or dead handles return 0 through SendToWindow.
  if (message == nullptr || message->message == WM_QUIT) return 0;
  return SendToWindow(message->hwnd, message->message, message->wParam, message->lParam);
}

BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // A null window posts a thread message, which comes back from PeekMessageA with a null hwnd; any
  // other handle must be live. FALSE is also returned when the queue is full.
  if (window != nullptr && SlotOf(window) < 0) return FALSE;
  return PushBack(MakeMessage(window, message, wparam, lparam)) ? TRUE : FALSE;
}

void WINAPI PostQuitMessage(int exitCode) {
  PushBack(MakeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0));
}

int wsprintfA(LPSTR out, LPCSTR format, ...) {
  if (out == nullptr || format == nullptr) return 0;
  va_list args;
  va_start(args, format);
  // vsnprintf returns the length it needed, not the length that fit, so the result is capped: 2000
  // characters of output return 1023.
  const int n = std::vsnprintf(out, kFormatLimit, format, args);
  va_end(args);
  if (n < 0) {
    out[0] = '\0';
    return 0;
  }
  return n < kFormatLimit ? n : kFormatLimit - 1;
}

DWORD WINAPI timeGetTime() { return BackendMilliseconds(); }

DWORD WINAPI GetTickCount() { return BackendMilliseconds(); }

// Must be called for key-downs and key-ups alike, because InputKeys is what tells an auto-repeat
// apart from a first press.
void PlatformPostKey(uint8_t virtualKey, int down) {
  const bool wasDown = InputKeys[virtualKey] != 0;
  InputKeys[virtualKey] = down ? 1 : 0;
  // Read after the update, so Alt's own key-down counts as held (WM_SYSKEYDOWN with bit 29), while
  // Alt's key-up does not (WM_SYSKEYUP without it).
  const bool alt = InputKeys[VK_MENU] != 0;
  // F10, Alt itself and anything pressed with Alt are system keys.
  const bool system = virtualKey == VK_F10 || virtualKey == VK_MENU || alt;
  UINT message = down ? WM_KEYDOWN : WM_KEYUP;
  if (system) message = down ? WM_SYSKEYDOWN : WM_SYSKEYUP;
  uint32_t bits = kRepeatCountOne;
  if (alt) bits |= kAltHeldBit;
  // Worked values: a first press of 'A' gives 1; a second down with no up between gives 1 | 1 <<
  // 30; the release gives 1 | 1 << 30 | 1 << 31.
  if (wasDown || !down) bits |= kWasDownBit;
  if (!down) bits |= kReleasedBit;
  PlatformPostInput(message, virtualKey, static_cast<LPARAM>(bits));
}

// All backend input is addressed to kToFocus, so its window is chosen when the message is taken,
// not when it is posted.
void PlatformPostInput(UINT message, WPARAM wparam, LPARAM lparam) {
  PushBack(MakeMessage(kToFocus, message, wparam, lparam));
}

HWND PlatformFocusWindow() { return FocusOrNone(); }

const char* PlatformWindowName() {
  const HWND window = FocusOrNone();
  // The pointer is to the table entry, so reusing or resetting that slot changes what it reads.
  return window != nullptr ? Windows[SlotOf(window)].name : "";
}

// Queued message contents are not wiped; a count of 0 makes them unreachable.
void PlatformResetWindows() {
  std::memset(Classes, 0, sizeof Classes);
  std::memset(Windows, 0, sizeof Windows);
  FocusSlot = -1;
  QueueHead = 0;
  QueueCount = 0;
  std::memset(InputKeys, 0, sizeof InputKeys);
  std::memset(ThreadKeys, 0, sizeof ThreadKeys);
}

int PlatformQueueLength() { return QueueCount; }
