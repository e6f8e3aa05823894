// direct_draw.cpp: the display objects: the exclusive 640 x 480 8-bit mode, its primary surface and palettes.
#include <cstring>

#include "common/platform.h"

namespace {

// No more than eight palettes can be alive at once; when every slot has refs above zero,
// CreatePalette answers DDERR_OUTOFMEMORY.
constexpr int kPaletteSlots = 8;
constexpr DWORD kPaletteIndexed8 = 0x20;  // pixel format flag: 8-bit palette indices
constexpr DWORD kLockedFields = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_LPSURFACE;

// Rows are Primary.pitch bytes apart, and CreateSurface caps the pitch at kMaxSurfacePitch, so 480
// rows at the widest pitch always fit.
uint8_t SurfaceMemory[kMaxSurfacePitch * kFrameHeight];
// The palette actually in force, rebuilt by ComputeShown whenever the attached palette changes;
// PlatformScreen hands it to the backends.
PALETTEENTRY Shown[256];

class Palette;
void ComputeShown(const Palette* attached);

// A slot in Palettes: refs of zero marks it free for CreatePalette to take again, and Release
// stops at zero instead of wrapping.
class Palette final : public IDirectDrawPalette {
 public:
  ULONG refs = 0;
  DWORD caps = 0;
  PALETTEENTRY entries[256] = {};

  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    if (refs > 0) --refs;
    return refs;
  }
  HRESULT GetEntries(DWORD, DWORD first, DWORD count, PALETTEENTRY* out) override {
    // Checking count against 256 - first rather than first + count against 256 keeps the sum from
    // overflowing; for example, first 250 allows a count of up to 6, and first 256 with count 0
    // copies nothing.
    if (out == nullptr || first > 256 || count > 256 - first) return DDERR_INVALIDPARAMS;
    std::memcpy(out, entries + first, count * sizeof(PALETTEENTRY));
    return DD_OK;
  }
};

Palette Palettes[kPaletteSlots];

class DirectDraw;
DirectDraw& TheDirectDraw();

// The one primary surface; refs of zero means it does not exist, which PlatformScreen and
// CreateSurface both test.
class Surface final : public IDirectDrawSurface {
 public:
  ULONG refs = 0;
  int locked = 0;
  int pitch = kFrameWidth;
  Palette* palette = nullptr;

  ULONG AddRef() override { return ++refs; }
  ULONG Release() override;
  // Only whole-surface locks are accepted, and the backend may refuse one before any state
  // changes; desc is cleared except for dwSize, then filled with SurfaceMemory and the current
  // pitch.
  HRESULT Lock(RECT* rect, DDSURFACEDESC* desc, DWORD, HANDLE) override {
    if (rect != nullptr || desc == nullptr || desc->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
    if (locked) return DDERR_SURFACEBUSY;
    const HRESULT r = BackendDisplayStep(StepLock);
    if (r != DD_OK) return r;
    const DWORD size = desc->dwSize;
    std::memset(desc, 0, sizeof(DDSURFACEDESC));
    desc->dwSize = size;
    desc->dwFlags = kLockedFields;
    desc->dwWidth = kFrameWidth;
    desc->dwHeight = kFrameHeight;
    desc->lPitch = pitch;
    desc->lpSurface = SurfaceMemory;
    desc->ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    desc->ddpfPixelFormat.dwFlags = kPaletteIndexed8;
    desc->ddpfPixelFormat.dwRGBBitCount = 8;
    desc->ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    locked = 1;
    return DD_OK;
  }
  HRESULT Unlock(LPVOID) override {
    if (!locked) return DDERR_NOTLOCKED;
    locked = 0;
    // Every unlock passes the finished frame to the backend, so drawing becomes visible one lock
    // and unlock pair at a time.
    BackendShowFrame(PlatformScreen());
    return DD_OK;
  }
  HRESULT SetPalette(IDirectDrawPalette* next) override {
    Palette* p = static_cast<Palette*>(next);
    // A slot that is not alive cannot be attached; passing null detaches the current palette.
    if (p != nullptr && p->refs == 0) return DDERR_INVALIDOBJECT;
    const HRESULT r = BackendDisplayStep(StepSetPalette);
    if (r != DD_OK) return r;
    // The new palette gains its reference before the old one loses its own, so reattaching the
    // palette already in force never takes its count through zero.
    if (p != nullptr) p->AddRef();
    if (palette != nullptr) palette->Release();
    palette = p;
    ComputeShown(palette);
    BackendPaletteChanged(PlatformScreen());
    return DD_OK;
  }
};

Surface Primary;

// refs counts the creator's reference plus one held by a live primary surface; when the last
// reference goes, mode and cooperative state are wiped and the backend closes the display.
class DirectDraw final : public IDirectDraw {
 public:
  ULONG refs = 0;
  DWORD cooperativeFlags = 0;
  HWND cooperativeWindow = nullptr;
  int modeWidth = 0;
  int modeHeight = 0;
  int modeBits = 0;

  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    if (refs == 0) return 0;
    if (--refs == 0) {
      cooperativeFlags = 0;
      cooperativeWindow = nullptr;
      modeWidth = modeHeight = modeBits = 0;
      BackendCloseDisplay();
    }
    return refs;
  }
  HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
    // The backend is asked first; on a refusal, or on bad exclusive flags, the previous level
    // stays.
    const HRESULT r = BackendDisplayStep(StepCooperativeLevel);
    if (r != DD_OK) return r;
    // Exclusive control is full-screen and needs a live window to own it.
    if (flags & DDSCL_EXCLUSIVE) {
      if (!(flags & DDSCL_FULLSCREEN) || !IsWindow(window)) return DDERR_INVALIDPARAMS;
    }
    cooperativeFlags = flags;
    cooperativeWindow = window;
    return DD_OK;
  }
  HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bits) override {
    if (!(cooperativeFlags & DDSCL_EXCLUSIVE)) return DDERR_NOEXCLUSIVEMODE;
    // The only mode this display has is 640 x 480 at 8 bits.
    if (width != kFrameWidth || height != kFrameHeight || bits != 8) return DDERR_INVALIDMODE;
    const HRESULT r = BackendDisplayStep(StepDisplayMode);
    if (r != DD_OK) return r;
    modeWidth = kFrameWidth;
    modeHeight = kFrameHeight;
    modeBits = 8;
    return DD_OK;
  }
  HRESULT CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** out, IUnknown* outer) override {
    if (out == nullptr) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (desc == nullptr || outer != nullptr || desc->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
    // Only the primary surface exists on this display.
    if (!(desc->dwFlags & DDSD_CAPS) || !(desc->ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE)) return DDERR_INVALIDPARAMS;
    if (modeBits == 0) return DDERR_NOEXCLUSIVEMODE;
    if (Primary.refs != 0) return DDERR_PRIMARYSURFACEALREADYEXISTS;
    const HRESULT r = BackendDisplayStep(StepCreateSurface);
    if (r != DD_OK) return r;
    // The backend's pitch is clamped to 640..4096; for example, 8192 becomes 4096 and 600 becomes
    // 640.
    int pitch = BackendSurfacePitch();
    if (pitch < kFrameWidth) pitch = kFrameWidth;
    if (pitch > kMaxSurfacePitch) pitch = kMaxSurfacePitch;
    std::memset(SurfaceMemory, 0, sizeof SurfaceMemory);
    Primary.refs = 1;
    Primary.locked = 0;
    Primary.pitch = pitch;
    Primary.palette = nullptr;
    // A new surface starts cleared and without a palette, so the default palette (black, with
    // entry 255 white) is in force.
    ComputeShown(nullptr);
    AddRef();  // the surface keeps its display alive
    *out = &Primary;
    return DD_OK;
  }
  HRESULT CreatePalette(DWORD flags, PALETTEENTRY* entries, IDirectDrawPalette** out, IUnknown* outer) override {
    if (out == nullptr) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (!(flags & DDPCAPS_8BIT) || entries == nullptr || outer != nullptr) return DDERR_INVALIDPARAMS;
    const HRESULT r = BackendDisplayStep(StepCreatePalette);
    if (r != DD_OK) return r;
    // The first free slot wins; all 256 entries are copied from the caller.
    for (Palette& p : Palettes) {
      if (p.refs != 0) continue;
      p.refs = 1;
      p.caps = flags;
      std::memcpy(p.entries, entries, sizeof p.entries);
      *out = &p;
      return DD_OK;
    }
    return DDERR_OUTOFMEMORY;
  }
};

DirectDraw TheObject;

DirectDraw& TheDirectDraw() { return TheObject; }

ULONG Surface::Release() {
  if (refs == 0) return 0;
  // The last release detaches the palette and drops the display reference that CreateSurface took.
  if (--refs == 0) {
    locked = 0;
    if (palette != nullptr) palette->Release();
    palette = nullptr;
    TheDirectDraw().Release();
  }
  return refs;
}

// An 8-bit palette without the all-256 capability cannot change entries 0
// and 255: the display holds them at black and white.
void ComputeShown(const Palette* attached) {
  if (attached != nullptr) {
    std::memcpy(Shown, attached->entries, sizeof Shown);
  } else {
    std::memset(Shown, 0, sizeof Shown);
  }
  // For example, a palette created with only DDPCAPS_8BIT whose entry 0 is red still shows black
  // at 0.
  if (attached == nullptr || !(attached->caps & DDPCAPS_ALLOW256)) {
    Shown[0] = PALETTEENTRY{0, 0, 0, 0};
    Shown[255] = PALETTEENTRY{255, 255, 255, 0};
  }
}

}  // namespace

HRESULT WINAPI DirectDrawCreate(GUID* driver, IDirectDraw** out, IUnknown* outer) {
  if (out == nullptr) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  // Only the default display driver is known; one display object at a time.
  if (driver != nullptr || outer != nullptr) return DDERR_INVALIDPARAMS;
  // A second object is refused while the first still has references.
  if (TheObject.refs != 0) return DDERR_GENERIC;
  const HRESULT r = BackendDisplayStep(StepCreate);
  if (r != DD_OK) return r;
  TheObject.refs = 1;
  *out = &TheObject;
  return DD_OK;
}

ScreenView PlatformScreen() {
  ScreenView view{};
  // pitch and shown are still filled in when no surface exists, so callers must test pixels.
  view.pixels = Primary.refs != 0 ? SurfaceMemory : nullptr;
  view.pitch = Primary.pitch;
  view.shown = Shown;
  return view;
}

DisplayInfo PlatformDisplayInfo() {
  DisplayInfo info{};
  info.objectAlive = TheObject.refs != 0;
  info.cooperativeFlags = TheObject.cooperativeFlags;
  info.cooperativeWindow = TheObject.cooperativeWindow;
  info.modeWidth = TheObject.modeWidth;
  info.modeHeight = TheObject.modeHeight;
  info.modeBits = TheObject.modeBits;
  info.surfaceAlive = Primary.refs != 0;
  info.surfaceLocked = Primary.locked;
  info.pitch = Primary.pitch;
  for (const Palette& p : Palettes) info.palettesAlive += p.refs != 0;
  info.attachedPaletteCaps = Primary.palette != nullptr ? Primary.palette->caps : 0;
  return info;
}

// The counters are written directly rather than through Release, so no backend step or close call
// runs; palette entries and the mode state are left at rest values.
void PlatformResetDisplay() {
  TheObject.refs = 0;
  TheObject.cooperativeFlags = 0;
  TheObject.cooperativeWindow = nullptr;
  TheObject.modeWidth = TheObject.modeHeight = TheObject.modeBits = 0;
  Primary.refs = 0;
  Primary.locked = 0;
  Primary.pitch = kFrameWidth;
  Primary.palette = nullptr;
  for (Palette& p : Palettes) p.refs = 0;
  std::memset(SurfaceMemory, 0, sizeof SurfaceMemory);
  ComputeShown(nullptr);
}
