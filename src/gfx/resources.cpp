// resources.cpp: the extraction holder, the archive password and the start-up asset sequence.
#include "gfx/resources.h"

#include <cstdlib>
#include <cstring>

#include "archive/archive.h"
#include "gfx/sprites.h"
#include "shell/display.h"
#include "shell/session.h"
#include "text/text.h"

uint8_t PTable[kPTableSize];

// Every derived byte (base + key) is printable, non-zero and free of shell
// quoting characters, so the asset build can pass it on a command line.
const char kPasswordBaseText[11] = "QueldraxK9";
const uint8_t PasswordKey[10] = {0x11, 0xF3, 0x07, 0x0A, 0xFE, 0x05, 0x09, 0xEC, 0x0D, 0x21};

ExtractedFileRecord::ExtractedFileRecord() : data(nullptr), size(0) {}

void BuildArchivePassword(uint8_t password[11]) {
  for (int i = 0; i < 10; ++i) {
    password[i] = static_cast<uint8_t>(static_cast<uint8_t>(PasswordBase[i]) + PasswordKey[i]);
  }
  password[10] = 0;
}

void DerivePasswordText(char out[11]) {
  if (PasswordBase[0] == 0) std::memcpy(PasswordBase, kPasswordBaseText, sizeof kPasswordBaseText);
  uint8_t password[11];
  BuildArchivePassword(password);
  std::memcpy(out, password, sizeof password);
}

int ExtractToHolder(const char* memberName) {
  if (ExtractedFile.data != nullptr) {
    std::free(ExtractedFile.data);
    ExtractedFile.data = nullptr;
  }
  ExtractedFile.size = 0;
  uint8_t password[11];
  BuildArchivePassword(password);
  return ArchiveExtract(&ExtractedFile.data, &ExtractedFile.size, memberName, ArchivePath,
                        reinterpret_cast<const char*>(password));
}

// The sprite banks in load order: bank b comes from kBankMembers[b].
static const char* const kBankMembers[8] = {"char.sm",   "snow.sm", "statu.sm",   "item.sm",
                                            "saybox.sm", "face.sm", "nextsay.sm", "lface.sm"};

int LoadResources() {
  // A short "ptable.dat" is refused: the table stays zero rather than half filled.
  if (ExtractToHolder("ptable.dat") && ExtractedFile.size >= kPTableSize) {
    std::memcpy(PTable, ExtractedFile.data, kPTableSize);
  }
  ApplyPalette();
  if (ExtractToHolder("hangul.fnt")) LoadHangulFont(ExtractedFile.data, ExtractedFile.size);
  if (ExtractToHolder("english.fnt")) LoadEnglishFont(ExtractedFile.data, ExtractedFile.size);
  ResetSpriteBanks();
  int result = 0;
  for (int bank = 0; bank < 8; ++bank) result = LoadSpriteBankFile(bank, kBankMembers[bank]);
  return result;
}

int LoadSpriteBankFile(int bank, const char* memberName) {
  if (!ExtractToHolder(memberName)) return 0;
  LoadSpriteBank(bank, ExtractedFile.data, ExtractedFile.size);
  return 1;
}
