// loader_problem.h: why the last asset loader refused (part of) its member, and its note in the debug log.
#pragma once

// The reason the last loader recorded, "" when it took its member whole.
const char* LoaderProblem();
// Every loader clears the reason when it starts.
void ClearLoaderProblem();
// Records a reason (printf-style, cut to fit); only the first of one load is kept.
void NoteLoaderProblem(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
// Appends "member "NAME" rejected by its loader: REASON" to the archive reader's debug log
// when the last load recorded a reason; the name is escaped like any outside text.
void LogLoaderProblem(const char* memberName, const char* sourceFile, int line);
// Copies text into out (size bytes, always terminated), printable ASCII
// kept, every other byte, quote and backslash written as \xNN.
void EscapeText(const char* text, char* out, unsigned size);
