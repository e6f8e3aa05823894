// profiler.cpp: the section profiler: timings per named section and "profile.txt".
#include "core/profiler.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/user_files.h"
#include "core/winapi.h"

namespace {

constexpr double kShareUnits = 100000.0;  // 100 % of section 0
constexpr uint32_t kShareUnitsPerPercent = 1000;
constexpr char kProfileFile[] = "profile.txt";
constexpr double kInt32Max = 2147483647.0;
constexpr double kUint32Max = 4294967295.0;

// Double to 32 bits, truncated toward zero; values outside the range are
// held at its ends so the conversion is always defined.
int32_t ClampToInt32(double value) {
  if (value != value) return 0;
  if (value >= kInt32Max) return INT32_MAX;
  if (value <= -kInt32Max - 1.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}

uint32_t ClampToUint32(double value) {
  if (!(value > 0.0)) return 0;
  if (value > kUint32Max) return UINT32_MAX;
  return static_cast<uint32_t>(value);
}

}  // namespace

ProfilerState::ProfilerState() {
  frameCount = 0;
  finished = 0;
}

void ProfilerState::AddSection(SectionInfo info) {
  if (sectionCount >= kProfilerCapacity) return;  // the tables hold 100
  const int n = sectionCount;
  info.name[sizeof info.name - 1] = '\0';
  std::strcpy(names[n], info.name);
  depths[n] = info.depth;
  live[n] = SectionTiming{0, 0, 0.0, 0};
  ++sectionCount;
}

void ProfilerState::BeginSection(int n) {
  if (n < 0 || n >= kProfilerCapacity) return;
  live[n].start = timeGetTime();
}

void ProfilerState::EndSection(int n) {
  if (n < 0 || n >= kProfilerCapacity) return;
  const uint32_t now = timeGetTime();
  live[n].end = now;
  live[n].total += static_cast<double>(now - live[n].start);
}

void ProfilerState::FinishFrame() {
  finished = 1;
  const double whole = live[0].total;
  for (int n = 0; n < sectionCount; ++n) {
    // While section 0 has measured nothing there is nothing to share.
    live[n].share = whole > 0.0 ? ClampToInt32(live[n].total * kShareUnits / whole) : 0;
  }
  std::memcpy(snapshot, live, sizeof snapshot);
  ++frameCount;
}

// Writes value as "%d" does at out; returns the characters written (at most 11).
static int PutDecimal(char* out, int32_t value) {
  char digits[10];
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  int length = 0;
  if (value < 0) out[length++] = '-';
  while (count > 0) out[length++] = digits[--count];
  return length;
}

void ProfilerState::FormatLine(int n, char* out, int outSize) const {
  if (out == nullptr || outSize <= 0) return;
  out[0] = '\0';
  if (n < 0 || n >= sectionCount) return;
  const uint32_t average = frameCount != 0 ? ClampToUint32(snapshot[n].total) / frameCount : 0;
  const uint32_t share = static_cast<uint32_t>(snapshot[n].share);
  // "%s %dms %%%d.%d" built by hand (the list formats twelve lines every
  // frame); the remainder is printed as a plain number: 5007 reads "%5.7".
  char line[kProfileLineSize];
  static_assert(kProfileLineSize >= 100 + 1 + 11 + 4 + 11 + 1 + 11 + 1, "a whole line fits");
  int length = 0;
  for (int k = 0; k < static_cast<int>(sizeof names[n]) && names[n][k] != '\0'; ++k) line[length++] = names[n][k];
  line[length++] = ' ';
  length += PutDecimal(line + length, static_cast<int32_t>(average));
  line[length++] = 'm';
  line[length++] = 's';
  line[length++] = ' ';
  line[length++] = '%';
  length += PutDecimal(line + length, static_cast<int32_t>(share / kShareUnitsPerPercent));
  line[length++] = '.';
  length += PutDecimal(line + length, static_cast<int32_t>(share % kShareUnitsPerPercent));
  // Cut as snprintf cuts: at most outSize - 1 characters and the NUL.
  const int kept = length < outSize - 1 ? length : outSize - 1;
  std::memcpy(out, line, static_cast<size_t>(kept));
  out[kept] = '\0';
}

void ProfilerState::WriteProfileFile() {
  // Here, else in the per-user data folder; where it cannot go at all it is
  // skipped, and stderr says so.
  FILE* file = CreateUserFile(kProfileFile, "wt");
  if (file == nullptr) return;
  char line[kProfileLineSize];
  for (int n = 0; n < sectionCount; ++n) {
    for (int d = 0; d < depths[n]; ++d) std::fputc('\t', file);
    FormatLine(n, line, sizeof line);
    std::fprintf(file, "%s\n", line);
  }
  std::fclose(file);
}
