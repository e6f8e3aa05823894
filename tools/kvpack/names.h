// Member names: the reader's matching key, checks for names that are unsafe to write, and escaping for display.
#pragma once
#include <map>
#include <string>
#include <vector>

// The longest name the reader keeps; a longer stored name is cut to this.
constexpr size_t ReaderNameLimit = 259;

// The name as the reader sees it: up to the first NUL byte, at most 259 bytes.
std::string ReaderViewOfName(const std::string& stored);

// Two names with the same key are one name to the reader: ASCII letters in any
// case, and '\', '/' and '_' all alike.
std::string MemberNameKey(const std::string& name);

// Why a path must not become a member name: a control character, an absolute
// path, a drive letter or a ".." component; null when it may.
const char* UnsafePathReason(const std::string& path);

// Why a name cannot be written below a folder (control character, absolute
// path, drive letter, ".." component, empty name or last component); null when it can.
const char* UnsafeNameReason(const std::string& name);

// The name's folder steps and file name, split at '/' and '\', "." and empty steps
// dropped. Only meaningful for names UnsafeNameReason accepts.
std::vector<std::string> NameComponents(const std::string& name);

// The name printable on one line: control bytes, bytes outside well-formed UTF-8
// and UTF-8 C1 controls become \xHH; everything else is kept as stored.
std::string EscapedName(const std::string& name);

// The member names of an archive being made, by their reader's key.
struct NameRegistry {
  std::map<std::string, std::string> byKey;
  // Adds name; false when an earlier name has its key, which is then put in earlier.
  bool Add(const std::string& name, std::string& earlier);
};
