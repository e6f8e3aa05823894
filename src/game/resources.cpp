// resources.cpp: the start-up asset sequence, which knows every member the scene loads.
#include "game/resources.h"

#include <cstring>

#include "core/display.h"
#include "core/extraction.h"
#include "gfx/loader_problem.h"
#include "gfx/sprites.h"
#include "text/text.h"

uint8_t PTable[kPTableSize];

// The sprite banks in load order: bank b comes from kBankMembers[b].
static const char* const kBankMembers[8] = {"char.sm",   "snow.sm", "statu.sm",   "item.sm",
                                            "saybox.sm", "face.sm", "nextsay.sm", "lface.sm"};

// A short "ptable.dat" is refused: the table stays as it was rather than half filled.
int InstallPTable(const uint8_t* data, uint32_t size) {
  ClearLoaderProblem();
  if (data == nullptr || size < kPTableSize) {
    NoteLoaderProblem("%u bytes, shorter than the blend table's %u", size, kPTableSize);
    return 0;
  }
  std::memcpy(PTable, data, kPTableSize);
  return 1;
}

int LoadResources() {
  if (ExtractToHolder("ptable.dat")) {
    InstallPTable(ExtractedFile.data, ExtractedFile.size);
    LogLoaderProblem("ptable.dat", __FILE__, __LINE__);
  }
  ApplyPalette();
  if (ExtractToHolder("hangul.fnt")) {
    LoadHangulFont(ExtractedFile.data, ExtractedFile.size);
    LogLoaderProblem("hangul.fnt", __FILE__, __LINE__);
  }
  if (ExtractToHolder("english.fnt")) {
    LoadEnglishFont(ExtractedFile.data, ExtractedFile.size);
    LogLoaderProblem("english.fnt", __FILE__, __LINE__);
  }
  ResetSpriteBanks();
  int result = 0;
  for (int bank = 0; bank < 8; ++bank) result = LoadSpriteBankFile(bank, kBankMembers[bank]);
  return result;
}

int LoadSpriteBankFile(int bank, const char* memberName) {
  if (!ExtractToHolder(memberName)) return 0;
  LoadSpriteBank(bank, ExtractedFile.data, ExtractedFile.size);
  LogLoaderProblem(memberName, __FILE__, __LINE__);
  return 1;
}
