// Member names: the reader's matching key, checks for names that are unsafe to write, and escaping for display.
#include "names.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

std::string ReaderViewOfName(const std::string& stored) {
  // Cuts at the first NUL, then at ReaderNameLimit: "abc", NUL, "def" gives "abc".
  size_t end = stored.find('\0');
  if (end == std::string::npos) end = stored.size();
  if (end > ReaderNameLimit) end = ReaderNameLimit;
  return stored.substr(0, end);
}

std::string MemberNameKey(const std::string& name) {
  std::string key = ReaderViewOfName(name);
  // Separators become '_' and ASCII lowercase becomes uppercase, so "dir/a.txt" and "DIR\A.TXT"
  // both give "DIR_A.TXT"; bytes of 0x80 and above are left alone.
  for (char& c : key) {
    if (c == '\\' || c == '/') c = '_';
    if (c >= 'a' && c <= 'z') c = char(c - 0x20);
  }
  return key;
}

static bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }
static bool IsSeparator(char c) { return c == '/' || c == '\\'; }

const char* UnsafePathReason(const std::string& name) {
  // An empty path passes here; UnsafeNameReason rejects empty names itself.
  if (name.empty()) return nullptr;
  for (unsigned char c : name)
    if (IsControl(c)) return "name holds a control character";
  if (IsSeparator(name[0])) return "absolute path";
  bool letter = (name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z');
  if (name.size() >= 2 && letter && name[1] == ':') return "name starts with a drive letter";
  size_t start = 0;
  // Running i up to size treats the end as a final separator, so the last step is checked too.
  // Only a step of exactly two dots counts, so "a/../b" is refused and "..." is not.
  for (size_t i = 0; i <= name.size(); i++) {
    if (i < name.size() && !IsSeparator(name[i])) continue;
    if (i - start == 2 && name[start] == '.' && name[start + 1] == '.') return "name has a '..' component";
    start = i + 1;
  }
  return nullptr;
}

const char* UnsafeNameReason(const std::string& name) {
  if (name.empty()) return "empty name";
  if (const char* reason = UnsafePathReason(name)) return reason;
  // A name made only of "." and empty steps, such as "./", leaves no parts; a trailing separator
  // also leaves no file name.
  std::vector<std::string> parts = NameComponents(name);
  if (parts.empty() || IsSeparator(name.back())) return "name has no file name after its last separator";
  return nullptr;
}

std::vector<std::string> NameComponents(const std::string& name) {
  std::vector<std::string> parts;
  std::string part;
  // The same end-as-separator loop splits the name: "a//./b" gives {"a", "b"}.
  for (size_t i = 0; i <= name.size(); i++) {
    if (i < name.size() && !IsSeparator(name[i])) {
      part += name[i];
      continue;
    }
    if (!part.empty() && part != ".") parts.push_back(part);
    part.clear();
  }
  return parts;
}

// Length of the well-formed UTF-8 sequence at p (at most n bytes), 0 when there is none.
static size_t Utf8Length(const unsigned char* p, size_t n) {
  unsigned char c = p[0];
  // The lead byte sets the length: 0xC0 and up gives 2, 0xE0 and up 3, 0xF0 and up 4, and
  // continuation bytes give 0. 0xC0 and 0xC1 can only start overlong forms, and lead bytes above
  // 0xF4 reach past U+10FFFF.
  size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
  if (length == 0 || c > 0xF4 || c == 0xC0 || c == 0xC1 || length > n) return 0;
  // 0x7F >> length keeps only the lead byte's payload bits: 0x1F for 2 bytes, 0x0F for 3, 0x07 for
  // 4.
  uint32_t code = c & (0x7F >> length);
  for (size_t i = 1; i < length; i++) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    code = code << 6 | (p[i] & 0x3F);
  }
  static const uint32_t Least[5] = {0, 0, 0x80, 0x800, 0x10000};
  // Least holds the smallest code each length may encode, which rejects overlong forms; surrogates
  // are rejected too.
  if (code < Least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  if (code <= 0x9F) return 0;  // C1 controls steer terminals like ESC does
  return length;
}

std::string EscapedName(const std::string& name) {
  std::string out;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(name.data());
  size_t n = name.size();
  for (size_t i = 0; i < n;) {
    // Printable ASCII is copied, a well-formed UTF-8 sequence is copied whole, and any other byte
    // becomes \xHH on its own, so ESC prints as \x1b. hex holds exactly those four characters plus
    // the NUL.
    if (p[i] >= 0x20 && p[i] < 0x7F) {
      out += char(p[i++]);
      continue;
    }
    size_t length = p[i] >= 0x80 ? Utf8Length(p + i, n - i) : 0;
    if (length > 0) {
      out.append(name, i, length);
      i += length;
      continue;
    }
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02x", p[i++]);
    out += hex;
  }
  return out;
}

bool NameRegistry::Add(const std::string& name, std::string& earlier) {
  // The first name stored for a key stays; a later name with the same key is not stored.
  auto placed = byKey.emplace(MemberNameKey(name), name);
  if (!placed.second) earlier = placed.first->second;
  return placed.second;
}
