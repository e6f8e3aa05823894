// profiler.h: named frame sections timed with the millisecond timer.
#pragma once
#include <cstdint>

constexpr int kProfilerCapacity = 100;
// Room for one formatted section line ("%s %dms %%%d.%d" of a 99-character name).
constexpr int kProfileLineSize = 160;

struct SectionTiming {
  uint32_t start;  // timer at the last BeginSection
  uint32_t end;    // timer at the last EndSection
  double total;    // sum of all intervals, ms
  int32_t share;   // of section 0's total, in 1/100000
};

struct SectionInfo {
  char name[100];
  uint8_t depth;
};

struct ProfilerState {
  uint32_t frameCount;
  uint8_t sectionCount;
  char names[kProfilerCapacity][100];
  uint8_t depths[kProfilerCapacity];
  uint8_t finished;
  SectionTiming snapshot[kProfilerCapacity];
  SectionTiming live[kProfilerCapacity];

  ProfilerState();
  void AddSection(SectionInfo info);
  void BeginSection(int n);
  void EndSection(int n);
  void FinishFrame();
  void WriteProfileFile();
  // Formats the line text of section n ("%s %dms %%%d.%d") into out.
  void FormatLine(int n, char* out, int outSize) const;
};

extern ProfilerState Profiler;
