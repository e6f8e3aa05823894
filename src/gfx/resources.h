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

void BuildArchivePassword(uint8_t password[11]);
int ExtractToHolder(const char* memberName);
int LoadResources();
int LoadSpriteBankFile(int bank, const char* memberName);
