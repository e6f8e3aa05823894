// extraction.cpp: the extraction holder, the archive path and the password every extraction uses.
#include "core/extraction.h"

#include <cstdlib>
#include <cstring>

#include "archive/archive.h"

char ArchivePath[300];
char PasswordBase[300];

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

