// The member table of an archive, read from its block headers and bounded by the file's size.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "archive/reader.h"

struct MemberEntry {
  std::string name;  // every stored byte of the name, as long as the header says
  FileHeaderRecord header;
  int64_t offset;    // where the member's block starts
};

struct MemberTable {
  std::vector<MemberEntry> members;
  std::string damage;  // empty after a clean end of the block chain, else what is broken
  bool opened = false;
};

// Walks every block of the archive at path; the members found before any damage are kept.
MemberTable ReadMemberTable(const char* path);

// The index of the first member that the reader would return for this member's
// name, when that is an earlier one (the later member can then never be extracted); -1 otherwise.
std::vector<int> ShadowingMembers(const MemberTable& table);

// Why the reader's last extraction of a member with this header failed, in
// the user's words. An enciphered member that decodes to garbage fails its
// CRC or runs out of data; both are what a wrong password looks like.
std::string FailureReason(const FileHeaderRecord* header, const char* password);
