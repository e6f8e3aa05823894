// The RAR 2.0 block cipher: key schedule from a password and 16-byte block transforms.
#pragma once
#include <cstdint>

extern uint32_t CipherKey[4];
extern uint8_t SubstitutionTable[256];

// Derives CipherKey and SubstitutionTable from the password (at most 255 characters
// are used). CrcTable must have been built.
void PreparePasswordKeys(const char* password);
// Both transform one block in place and advance CipherKey from its ciphertext.
void EncipherBlock(uint8_t block[16]);
void DecipherBlock(uint8_t block[16]);
// Deciphers `blocks` consecutive 16-byte blocks in place, as DecipherBlock on each
// in turn would, through substitution tables widened to 32 bits.
void DecipherBlocks(uint8_t* data, uint32_t blocks);
