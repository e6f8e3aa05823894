// resources.cpp: the start-up asset sequence, which knows every member the scene loads.
#include "game/resources.h"

#include <cstring>

#include "core/display.h"
#include "core/extraction.h"
#include "gfx/sprites.h"
#include "text/text.h"

uint8_t PTable[kPTableSize];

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
