// resources.h: the start-up asset sequence and the palette blend table it loads.
#pragma once
#include <cstdint>

constexpr uint32_t kPTableSize = 0x40000;
extern uint8_t PTable[kPTableSize];

// Copies the first 262144 bytes into PTable; a shorter member is refused
// with 0 (the reason in LoaderProblem()) and the table stays as it was.
int InstallPTable(const uint8_t* data, uint32_t size);
// The start-up asset sequence: "ptable.dat" (a member shorter than the table
// is refused), ApplyPalette, both fonts, ResetSpriteBanks and banks 0..7.
// Returns the result of the load of bank 7.
int LoadResources();
// 1 when the member was extracted (whatever the bank loader made of it), else 0.
int LoadSpriteBankFile(int bank, const char* memberName);
