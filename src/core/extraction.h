// extraction.h: the extraction holder, the archive path and the password every extraction uses.
#pragma once
#include <cstdint>

struct ExtractedFileRecord {
  uint8_t* data;
  uint32_t size;
  ExtractedFileRecord();
};
extern ExtractedFileRecord ExtractedFile;

// The archive every extraction reads and the base the password is built
// from; the session fills both before the first extraction.
extern char ArchivePath[300];
extern char PasswordBase[300];

// The two built-in pieces of the archive password. The session copies
// kPasswordBaseText into PasswordBase; BuildArchivePassword adds PasswordKey.
extern const char kPasswordBaseText[11];
extern const uint8_t PasswordKey[10];

// Fills password[0..9] with (PasswordBase[i] + PasswordKey[i]) mod 256 and
// password[10] with 0. Reads nothing but PasswordBase and PasswordKey.
void BuildArchivePassword(uint8_t password[11]);
// For tools (the asset build): copies kPasswordBaseText into PasswordBase when
// PasswordBase is still empty, then writes the derived password, zero
// terminated, into out. The result is printable ASCII without quotes,
// backslash or dollar, so it can be passed to "kvpack create -p".
void DerivePasswordText(char out[11]);
// Empties ExtractedFile, builds the password and extracts memberName from
// ArchivePath into it; non-zero on success, 0 (holder empty) on failure.
int ExtractToHolder(const char* memberName);
