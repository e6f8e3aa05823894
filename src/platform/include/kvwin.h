// kvwin.h: our own declarations of the window-system, DirectDraw and timer calls the shell makes.
#pragma once
// Written from what the shell uses; on Windows the shell takes the real
// headers instead (see shell/winapi.h) and this layer is not compiled.
#include <cstdint>

#define WINAPI
#define CALLBACK
#define APIENTRY

// A full int, because calls return FALSE, TRUE or, in the case of GetMessageA, -1.
typedef int BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint16_t ATOM;
typedef uint32_t DWORD;
typedef uint32_t ULONG;
typedef int32_t LONG;
// Signed, so the failure codes below, which have the top bit set, are negative, while DD_OK is 0.
typedef int32_t HRESULT;
typedef unsigned int UINT;
// Pointer-sized, so a handle or pointer fits in a message parameter; LPARAM and LRESULT are
// signed, WPARAM is unsigned.
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef void* HANDLE;

// Opaque handles: distinct pointer types so a mix-up does not compile.
struct KvWindowTag;
// The tags are declared and never defined, so handles can be compared and passed around but not
// dereferenced.
struct KvInstanceTag;
struct KvIconTag;
struct KvMenuTag;
struct KvGdiTag;
typedef KvWindowTag* HWND;
typedef KvInstanceTag* HINSTANCE;
typedef KvIconTag* HICON;
// HCURSOR shares the icon tag and HBRUSH shares HGDIOBJ's, so each of those pairs converts freely,
// while other handle types do not.
typedef KvIconTag* HCURSOR;
typedef KvMenuTag* HMENU;
typedef KvGdiTag* HGDIOBJ;
typedef KvGdiTag* HBRUSH;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);

struct POINT {
  LONG x;
  LONG y;
};

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

// Messages built by the window system are zero-initialised, so time and pt stay 0.
struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

// RegisterClassExA checks cbSize and keeps only style, lpfnWndProc and lpszClassName; it accepts
// the other fields and ignores them.
struct WNDCLASSEXA {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
  HICON hIconSm;
};

// Window messages.
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_SHOWWINDOW 0x0018
#define WM_NCDESTROY 0x0082
// Key messages come as down/up pairs; the SYS forms are used for F10, Alt and keys pressed with
// Alt.
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205

// Virtual-key codes.
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
// Letters and digits have no constants: their virtual keys are their uppercase character codes,
// which CharacterFor relies on.
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F4 0x73
#define VK_F10 0x79
#define VK_F12 0x7B

// Message retrieval, class styles, window styles, show commands.
#define PM_NOREMOVE 0x0000
// PeekMessageA tests only this bit; any value without it peeks.
#define PM_REMOVE 0x0001
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define WS_POPUP 0x80000000u
// CreateWindowExA ignores positions and sizes, so this value is never read.
#define CW_USEDEFAULT (static_cast<int>(0x80000000u))
// ShowWindow treats every value except SW_HIDE as showing.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5
#define SW_SHOWDEFAULT 10

// System resources are named by small numbers passed where a name goes.
#define KV_RESOURCE_ID(n) (reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(n)))
// Both names carry the same number; LoadIconA and LoadCursorA tell them apart only by which
// function receives them, comparing the pointer value.
#define IDI_APPLICATION KV_RESOURCE_ID(32512)
#define IDC_ARROW KV_RESOURCE_ID(32512)
// GetStockObject turns these into distinct handles by adding them to a fixed base.
#define WHITE_BRUSH 0
#define BLACK_BRUSH 4

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* windowClass);
HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                            int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL WINAPI ShowWindow(HWND window, int showCommand);
BOOL WINAPI UpdateWindow(HWND window);
BOOL WINAPI DestroyWindow(HWND window);
BOOL WINAPI IsWindow(HWND window);
HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name);
HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name);
HGDIOBJ WINAPI GetStockObject(int object);
HINSTANCE WINAPI GetModuleHandleA(LPCSTR moduleName);
LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Window and message-range filters are accepted but ignored.
BOOL WINAPI PeekMessageA(MSG* message, HWND window, UINT first, UINT last, UINT removeFlags);
BOOL WINAPI GetMessageA(MSG* message, HWND window, UINT first, UINT last);
BOOL WINAPI TranslateMessage(const MSG* message);
LRESULT WINAPI DispatchMessageA(const MSG* message);
BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
void WINAPI PostQuitMessage(int exitCode);
// Formats into a buffer of at least 1024 bytes; output is cut at 1023 characters.
int wsprintfA(LPSTR out, LPCSTR format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
// Both clocks read the backend's milliseconds and wrap at 32 bits.
DWORD WINAPI timeGetTime();
DWORD WINAPI GetTickCount();
// Waits about that many milliseconds (the headless clock just moves on).
void WINAPI Sleep(DWORD milliseconds);
// The running program's own path (module must be null): its length, 0 when
// it is unknown or does not fit with its NUL (the buffer then holds "").
DWORD WINAPI GetModuleFileNameA(HINSTANCE module, LPSTR path, DWORD size);

// The program's entry, called by main() on this platform.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);

// DirectDraw.
struct GUID;
struct IUnknown;

#define DD_OK 0
// Failure codes; the top bit is set, so each one is negative as an HRESULT.
#define DDERR_GENERIC (static_cast<HRESULT>(0x80004005u))
#define DDERR_OUTOFMEMORY (static_cast<HRESULT>(0x8007000Eu))
#define DDERR_INVALIDPARAMS (static_cast<HRESULT>(0x80070057u))
#define DDERR_INVALIDOBJECT (static_cast<HRESULT>(0x88760082u))
#define DDERR_INVALIDMODE (static_cast<HRESULT>(0x88760078u))
#define DDERR_NOEXCLUSIVEMODE (static_cast<HRESULT>(0x887600E1u))
#define DDERR_PRIMARYSURFACEALREADYEXISTS (static_cast<HRESULT>(0x88760234u))
#define DDERR_SURFACEBUSY (static_cast<HRESULT>(0x887601AEu))
#define DDERR_NOTLOCKED (static_cast<HRESULT>(0x88760248u))
#define DDERR_NODIRECTDRAWHW (static_cast<HRESULT>(0x88760255u))

// Single-bit flags for SetCooperativeLevel, meant to be ored together.
#define DDSCL_FULLSCREEN 0x00000001u
#define DDSCL_ALLOWREBOOT 0x00000002u
#define DDSCL_NOWINDOWCHANGES 0x00000004u
#define DDSCL_NORMAL 0x00000008u
#define DDSCL_EXCLUSIVE 0x00000010u

// Bits of dwFlags that tell which fields of a DDSURFACEDESC are valid.
#define DDSD_CAPS 0x00000001u
#define DDSD_HEIGHT 0x00000002u
#define DDSD_WIDTH 0x00000004u
#define DDSD_PITCH 0x00000008u
#define DDSD_PIXELFORMAT 0x00001000u
#define DDSD_LPSURFACE 0x00000800u
#define DDSCAPS_PRIMARYSURFACE 0x00000200u

// Palette caps for CreatePalette; without ALLOW256, entries 0 and 255 stay black and white in the
// headless frames.
#define DDPCAPS_8BIT 0x00000004u
#define DDPCAPS_ALLOW256 0x00000040u

struct PALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
};

struct DDCOLORKEY {
  DWORD dwColorSpaceLowValue;
  DWORD dwColorSpaceHighValue;
};

struct DDPIXELFORMAT {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwFourCC;
  DWORD dwRGBBitCount;
  DWORD dwRBitMask;
  DWORD dwGBitMask;
  DWORD dwBBitMask;
  DWORD dwRGBAlphaBitMask;
};

struct DDSCAPS {
  DWORD dwCaps;
};

// The surface description: 108 bytes where pointers are 4 bytes wide.
struct DDSURFACEDESC {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwHeight;
  DWORD dwWidth;
  // Bytes between row starts; it may exceed the width, so rows must be addressed through it, as
  // CopyScreen does with screen.pitch.
  LONG lPitch;
  DWORD dwBackBufferCount;
  DWORD dwRefreshRate;
  DWORD dwAlphaBitDepth;
  DWORD dwReserved;
  LPVOID lpSurface;
  DDCOLORKEY ddckCKDestOverlay;
  DDCOLORKEY ddckCKDestBlt;
  DDCOLORKEY ddckCKSrcOverlay;
  DDCOLORKEY ddckCKSrcBlt;
  DDPIXELFORMAT ddpfPixelFormat;
  DDSCAPS ddsCaps;
};
// Checked only where pointers are 4 bytes wide; elsewhere the pointer and padding change the size.
static_assert(sizeof(void*) != 4 || sizeof(DDSURFACEDESC) == 108, "surface description layout");

// The display objects, called like their C++ interfaces: obj->Method(...).
struct IDirectDrawPalette {
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT GetEntries(DWORD flags, DWORD first, DWORD count, PALETTEENTRY* entries) = 0;

 protected:
  // Protected and non-virtual, so a delete through an interface pointer does not compile; objects
  // are ended through Release instead.
  ~IDirectDrawPalette() = default;
};

struct IDirectDrawSurface {
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // The shell draws between Lock and Unlock; in the headless backend, each unlock of the primary
  // surface counts as a shown frame.
  virtual HRESULT Lock(RECT* rect, DDSURFACEDESC* desc, DWORD flags, HANDLE event) = 0;
  virtual HRESULT Unlock(LPVOID surfaceData) = 0;
  virtual HRESULT SetPalette(IDirectDrawPalette* palette) = 0;

 protected:
  ~IDirectDrawSurface() = default;
};

struct IDirectDraw {
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
  virtual HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel) = 0;
  virtual HRESULT CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** surface, IUnknown* outer) = 0;
  virtual HRESULT CreatePalette(DWORD flags, PALETTEENTRY* entries, IDirectDrawPalette** palette,
                                IUnknown* outer) = 0;

 protected:
  ~IDirectDraw() = default;
};

typedef IDirectDraw* LPDIRECTDRAW;
typedef IDirectDrawSurface* LPDIRECTDRAWSURFACE;
typedef IDirectDrawPalette* LPDIRECTDRAWPALETTE;

// Creates the display object; the headless backend can make this step fail through
// HeadlessStepCreate.
HRESULT WINAPI DirectDrawCreate(GUID* driver, IDirectDraw** directDraw, IUnknown* outer);
