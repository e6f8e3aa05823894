// screen_probe.h: test helpers that clear the back buffer and compare the pixels a drawing call changed.
#pragma once
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <utility>
#include <vector>

#include "core/display.h"

// A set of screen pixels, kept as one flag per pixel so that whole-screen
// comparisons stay cheap. Points off the screen are recorded as such, so an
// expectation that names one can never match a real drawing.
class PixelSet {
 public:
  PixelSet() : on_(kScreenWidth * kScreenHeight, 0) {}
  PixelSet(std::initializer_list<std::pair<int, int>> pts) : PixelSet() { insert(pts); }
  void insert(std::pair<int, int> p) {
    if (p.first < 0 || p.first >= kScreenWidth || p.second < 0 || p.second >= kScreenHeight) {
      offScreen_ = true;
      return;
    }
    on_[p.second * kScreenWidth + p.first] = 1;
  }
  void insert(std::initializer_list<std::pair<int, int>> pts) {
    for (const auto& p : pts) insert(p);
  }
  void Merge(const PixelSet& other) {
    for (size_t i = 0; i < on_.size(); ++i) on_[i] |= other.on_[i];
    offScreen_ |= other.offScreen_;
  }
  std::vector<std::pair<int, int>> List() const {
    std::vector<std::pair<int, int>> out;
    for (size_t i = 0; i < on_.size(); ++i) {
      if (on_[i]) out.push_back({static_cast<int>(i % kScreenWidth), static_cast<int>(i / kScreenWidth)});
    }
    return out;
  }
  bool empty() const { return !offScreen_ && List().empty(); }
  bool operator==(const PixelSet& o) const { return offScreen_ == o.offScreen_ && on_ == o.on_; }
  friend void PrintTo(const PixelSet& s, std::ostream* os) {
    std::vector<std::pair<int, int>> pts = s.List();
    *os << pts.size() << " pixels" << (s.offScreen_ ? " and some off screen" : "");
    if (pts.empty()) return;
    int x0 = pts[0].first, x1 = x0, y0 = pts[0].second, y1 = y0;
    for (const auto& p : pts) {
      x0 = p.first < x0 ? p.first : x0;
      x1 = p.first > x1 ? p.first : x1;
      y0 = p.second < y0 ? p.second : y0;
      y1 = p.second > y1 ? p.second : y1;
    }
    *os << " in (" << x0 << "," << y0 << ")..(" << x1 << "," << y1 << "), first:";
    for (size_t i = 0; i < pts.size() && i < 8; ++i) *os << " (" << pts[i].first << "," << pts[i].second << ")";
  }

 private:
  std::vector<uint8_t> on_;
  bool offScreen_ = false;
};

inline void ClearScreen(uint8_t background) { std::memset(BackBuffer, background, sizeof BackBuffer); }

// Every pixel whose value differs from the background.
inline PixelSet ChangedPixels(uint8_t background) {
  PixelSet out;
  for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) {
    if (BackBuffer[i] != background) out.insert({i % kScreenWidth, i / kScreenWidth});
  }
  return out;
}

// All pixels of the inclusive rectangle (x1, y1)..(x2, y2).
inline void AddRect(PixelSet& set, int x1, int y1, int x2, int y2) {
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) set.insert({x, y});
  }
}

inline PixelSet RectPixels(int x1, int y1, int x2, int y2) {
  PixelSet s;
  AddRect(s, x1, y1, x2, y2);
  return s;
}

inline uint8_t ScreenAt(int x, int y) { return BackBuffer[y * kScreenWidth + x]; }
