// loader_problem.cpp: the last asset loader's reason for refusing its member, logged through the archive reader's log.
#include "gfx/loader_problem.h"

#include <cstdarg>
#include <cstdio>

#include "archive/archive.h"

// An empty string means no reason has been recorded. Reasons longer than 159 characters are cut.
static char Problem[160];

const char* LoaderProblem() { return Problem; }

void ClearLoaderProblem() { Problem[0] = '\0'; }

void NoteLoaderProblem(const char* format, ...) {
  if (Problem[0] != '\0') return;  // the first reason is the one that matters
  va_list args;
  va_start(args, format);
  std::vsnprintf(Problem, sizeof Problem, format, args);
  va_end(args);
}

void EscapeText(const char* text, char* out, unsigned size) {
  if (size == 0) return;
  unsigned n = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; ++p) {
    const bool plain = *p >= 0x20 && *p < 0x7F && *p != '"' && *p != '\\';
    const unsigned need = plain ? 1 : 4;
    // need leaves room for the terminator. With size 5, one escape fits (n becomes 4), and out[4]
    // receives the terminator.
    if (n + need >= size) break;
    if (plain) {
      out[n++] = static_cast<char>(*p);
    } else {
      // Writes the four escape characters plus a terminator, which the next byte or the final
      // out[n] overwrites.
      std::snprintf(out + n, 5, "\\x%02X", *p);
      n += 4;
    }
  }
  out[n] = '\0';
}

void LogLoaderProblem(const char* memberName, const char* sourceFile, int line) {
  // Nothing is logged when the last load took its member whole.
  if (Problem[0] == '\0') return;
  char name[160];
  EscapeText(memberName, name, sizeof name);
  char text[400];
  // The prefix plus a 159-byte name and a 159-byte reason fit in 400 bytes.
  std::snprintf(text, sizeof text, "member \"%s\" rejected by its loader: %s", name, Problem);
  ArchiveLogNote(sourceFile, line, text);
}
