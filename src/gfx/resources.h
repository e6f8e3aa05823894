// resources.h: the extraction holder, the archive password and the start-up
// asset sequence.
#pragma once
#include <cstdint>

struct ExtractedFileRecord {
  uint8_t* data;
  uint32_t size;
  ExtractedFileRecord();
};
extern ExtractedFileRecord ExtractedFile;

constexpr uint32_t kPTableSize = 0x40000;
extern uint8_t PTable[kPTableSize];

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
// The start-up asset sequence: "ptable.dat" (a member shorter than the table
// is refused), ApplyPalette, both fonts, ResetSpriteBanks and banks 0..7.
// Returns the result of the load of bank 7.
int LoadResources();
// 1 when the member was extracted (whatever the bank loader made of it), else 0.
int LoadSpriteBankFile(int bank, const char* memberName);
