// player_platform_test.cpp: the platform's player pieces: hot keys kept from the scene, screenshots as PNG files never overwriting, the program path and Sleep.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/platform.h"
#include "headless/headless.h"

namespace {

// Creates a unique directory under /tmp and makes it the current directory. The path is left empty
// if either step fails, and tests assert on that.
class TempCwd {
 public:
  TempCwd() {
    char name[] = "/tmp/kvshot.XXXXXX";
    const char* made = mkdtemp(name);
    path_ = made != nullptr ? made : "";
    if (!path_.empty() && chdir(path_.c_str()) != 0) path_.clear();
  }
  ~TempCwd() {
    // The directory is left before it is removed. If chdir fails, removal is skipped.
    if (chdir("/") != 0) return;
    if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A screen with a pitch wider than the frame: pixel (x, y) = x + 3y, and a
// palette where entry i is (i, 255 - i, i / 2).
struct TestScreen {
  std::vector<uint8_t> pixels;
  PALETTEENTRY shown[256];
  ScreenView view;
  // Bytes beyond the frame width in each row are filled with 0xEE, so reading past the frame would
  // produce wrong colours. Pixel values x + 3y wrap modulo 256.
  explicit TestScreen(int pitch) : pixels(static_cast<size_t>(pitch) * kFrameHeight, 0xEE) {
    for (int y = 0; y < kFrameHeight; ++y) {
      for (int x = 0; x < kFrameWidth; ++x) pixels[static_cast<size_t>(y) * pitch + x] = static_cast<uint8_t>(x + 3 * y);
    }
    for (int i = 0; i < 256; ++i) {
      shown[i] = PALETTEENTRY{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i / 2), 0};
    }
    view = ScreenView{pixels.data(), pitch, shown};
  }
};

// Reads a PNG with libpng (which checks every CRC and the Adler-32) as RGB.
bool ReadPngRgb(const char* path, std::vector<uint8_t>* rgb, int* width, int* height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  // This uses libpng's simplified API. Asking for PNG_FORMAT_RGB has libpng expand palette images
  // to RGB. A row stride of 0 means tightly packed rows.
  if (!png_image_begin_read_from_file(&image, path)) return false;
  image.format = PNG_FORMAT_RGB;
  rgb->assign(PNG_IMAGE_SIZE(image), 0);
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  const bool ok = png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

TEST(HotKeys, AltEnterAndF12AreTheBackendsOwn) {
  struct Case {
    uint8_t key;
    int alt;
    HotKey hot;
  };
  const Case cases[] = {
      {VK_RETURN, 1, HotKeyWindowToggle}, {VK_RETURN, 0, HotKeyNone}, {VK_F12, 0, HotKeyScreenshot},
      {VK_F12, 1, HotKeyScreenshot},      {VK_ESCAPE, 1, HotKeyNone}, {VK_F1, 0, HotKeyNone},
      {VK_F4, 1, HotKeyNone},             {VK_MENU, 1, HotKeyNone},
  };
  for (const Case& c : cases) EXPECT_EQ(HotKeyFor(c.key, c.alt), c.hot) << int(c.key) << " alt " << c.alt;
}

TEST(Screenshot, ThePngIsTheScreenAsShown) {
  TempCwd dir;
  ASSERT_FALSE(dir.path().empty());
  // The PNG must be 640 x 480 at both pitches. Each pixel must match the palette colour of index x
  // + 3y.
  for (int pitch : {640, 1024}) {
    TestScreen screen(pitch);
    char name[64];
    const int number = SaveScreenshot(screen.view, name, sizeof name);
    ASSERT_GT(number, 0);
    std::vector<uint8_t> rgb;
    int w = 0;
    int h = 0;
    ASSERT_TRUE(ReadPngRgb(name, &rgb, &w, &h)) << name;
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    int wrong = 0;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        const uint8_t index = static_cast<uint8_t>(x + 3 * y);
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * 640 + x) * 3];
        // Mismatching pixels are counted rather than asserted one by one, so a bad image fails
        // once with a total.
        wrong += p[0] != index || p[1] != 255 - index || p[2] != index / 2;
      }
    }
    EXPECT_EQ(wrong, 0) << "pitch " << pitch;
  }
}

TEST(Screenshot, NextFreeNumberNeverOverwriting) {
  TempCwd dir;
  ASSERT_FALSE(dir.path().empty());
  TestScreen screen(640);
  // 0001 is someone's file, 0002 free, 0003 a folder.
  FILE* f = std::fopen("karuvesta-0001.png", "w");
  ASSERT_NE(f, nullptr);
  std::fputs("keep", f);
  std::fclose(f);
  ASSERT_EQ(mkdir("karuvesta-0003.png", 0755), 0);
  char name[64];
  EXPECT_EQ(SaveScreenshot(screen.view, name, sizeof name), 2);
  EXPECT_STREQ(name, "karuvesta-0002.png");
  EXPECT_EQ(SaveScreenshot(screen.view, name, sizeof name), 4);
  EXPECT_STREQ(name, "karuvesta-0004.png");
  f = std::fopen("karuvesta-0001.png", "r");
  ASSERT_NE(f, nullptr);
  char text[8] = {};
  EXPECT_EQ(std::fread(text, 1, sizeof text, f), 4u);
  std::fclose(f);
  EXPECT_STREQ(text, "keep");
  // A dangling link is not followed: O_EXCL refuses it, the next number is used.
  ASSERT_EQ(symlink((dir.path() + "/elsewhere.png").c_str(), "karuvesta-0005.png"), 0);
  EXPECT_EQ(SaveScreenshot(screen.view, name, sizeof name), 6);
  EXPECT_NE(access((dir.path() + "/elsewhere.png").c_str(), F_OK), 0);
}

TEST(Screenshot, NothingToSaveOrNowhereToSave) {
  TempCwd dir;
  TestScreen screen(640);
  char name[64] = "junk";
  // A view with no pixels saves nothing, returns 0 and clears the name buffer.
  ScreenView none{nullptr, 640, screen.shown};
  EXPECT_EQ(SaveScreenshot(none, name, sizeof name), 0);
  EXPECT_STREQ(name, "");
  // The current folder removed: nothing can be created, nothing is claimed.
  const std::string gone = dir.path() + "/gone";
  // The directory is entered and then removed, so no file can be created in the current directory.
  ASSERT_EQ(mkdir(gone.c_str(), 0755), 0);
  ASSERT_EQ(chdir(gone.c_str()), 0);
  ASSERT_EQ(rmdir(gone.c_str()), 0);
  EXPECT_EQ(SaveScreenshot(screen.view, name, sizeof name), 0);
  EXPECT_STREQ(name, "");
  // A write that fails part-way removes its own file only.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  // The descriptor is opened read-only, so every write through it fails and WriteScreenPng must
  // return 0.
  const int readOnly = open("karuvesta-0009.png", O_RDONLY | O_CREAT, 0644);
  ASSERT_GE(readOnly, 0);
  EXPECT_EQ(WriteScreenPng(readOnly, screen.view), 0);
  close(readOnly);
}

TEST(Process, ProgramPathAndSleep) {
  HeadlessReset();
  char path[4096];
  EXPECT_EQ(GetModuleFileNameA(nullptr, path, sizeof path), 0u) << "headless: no program path by default";
  EXPECT_STREQ(path, "");
  HeadlessSetModulePath("/opt/game/bin/karuvesta");
  // 23 is the length of the path that was set, without the terminating zero.
  EXPECT_EQ(GetModuleFileNameA(nullptr, path, sizeof path), 23u);
  EXPECT_STREQ(path, "/opt/game/bin/karuvesta");
  char small[10] = "junk";
  // A buffer too small for the path gets 0 and an empty string rather than a cut-off path.
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), 0u) << "cut paths are refused";
  EXPECT_STREQ(small, "");
  // The real program, through /proc/self/exe.
  const char* kept = PlatformModulePath;
  // With no path set, the real program path is read. The global is restored before any ASSERT can
  // return early, so later tests still see the path set here.
  PlatformModulePath = nullptr;
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  char tiny[4] = "abc";
  const DWORD cut = GetModuleFileNameA(nullptr, tiny, sizeof tiny);
  PlatformModulePath = kept;
  ASSERT_GT(length, 0u);
  EXPECT_EQ(std::strlen(path), length);
  EXPECT_NE(std::strstr(path, "test_platform"), nullptr) << path;
  EXPECT_EQ(cut, 0u);
  EXPECT_STREQ(tiny, "");
  // Headless sleeping moves the clock.
  HeadlessSetTime(100);
  // In headless mode, Sleep advances the clock, from 100 to 125, and adds to the total slept.
  // HeadlessReset clears that total.
  Sleep(25);
  EXPECT_EQ(HeadlessTime(), 125u);
  EXPECT_EQ(HeadlessSleptTotal(), 25u);
  HeadlessReset();
  EXPECT_EQ(HeadlessSleptTotal(), 0u);
}

TEST(WindowName, TheFocusWindowsNameIsKept) {
  // No window exists yet, so the name is empty. The reset at the end leaves no window name for
  // later tests.
  HeadlessReset();
  EXPECT_STREQ(PlatformWindowName(), "");
  WNDCLASSEXA c{};
  c.cbSize = sizeof c;
  c.lpfnWndProc = DefWindowProcA;
  c.lpszClassName = "Karuvesta";
  ASSERT_NE(RegisterClassExA(&c), 0);
  const HWND w = CreateWindowExA(0, "Karuvesta", "Karuvesta 9.8.7", WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(PlatformWindowName(), "Karuvesta 9.8.7");
  HeadlessReset();
}

}  // namespace
