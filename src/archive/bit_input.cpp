// Bit input over the member's packed data and canonical Huffman table building.
#include <cstring>

#include "reader.h"

void RefillInput(bool initial) {
  BitInput& in = Reader.input;
  if (initial) {
    in.position = 0;
    in.readTop = ReadPackedData(in.buffer, InputSize);
    return;
  }
  // Keep the last 32 bytes in front of the new data so unread bits survive; the
  // read size stays a multiple of 16, so enciphered data arrives in whole blocks.
  const uint32_t step = InputSize - InputCarry;
  std::memmove(in.buffer, in.buffer + step, InputCarry);
  in.position -= step;
  uint32_t n = ReadPackedData(in.buffer + InputCarry, step);
  if (n > 0) {
    in.readTop = InputCarry + n;
  } else {
    // Nothing new: the carried-over bytes that were real data stay readable.
    uint32_t carried = in.readTop > step ? in.readTop - step : 0;
    in.readTop = carried > in.position ? carried : in.position;
  }
}

void BuildDecodeTable(const uint8_t* lengths, DecodeTable& t, uint32_t count) {
  uint32_t lengthCount[16] = {0};
  for (uint32_t i = 0; i < count; i++) lengthCount[lengths[i] & 15]++;
  lengthCount[0] = 0;
  uint32_t nextSlot[16];
  uint32_t n = 0;
  t.limits[0] = 0;
  t.positions[0] = 0;
  nextSlot[0] = 0;
  for (uint32_t length = 1; length < 16; length++) {
    n = 2 * (n + lengthCount[length]);
    uint32_t limit = n << (15 - length);
    t.limits[length] = limit > 0xFFFF ? 0xFFFF : limit;
    t.positions[length] = t.positions[length - 1] + lengthCount[length - 1];
    nextSlot[length] = t.positions[length];
  }
  // Slots no code reaches decode as symbol 0 rather than as a stale symbol.
  std::memset(t.symbols, 0, sizeof t.symbols);
  for (uint32_t i = 0; i < count; i++)
    if (lengths[i] & 15) t.symbols[nextSlot[lengths[i] & 15]++] = i;
  t.count = count;
  // Each 10-bit prefix covers a range of peeked values; the smallest length whose
  // limit lies above the range's first value holds for the whole range when it is
  // at most 10, since those limits are multiples of the range size (or 0xFFFF),
  // and so does the symbol, which depends on the first `length` bits only. The
  // limits never decrease, so the prefixes of each length form one run: from the
  // first whose value reaches the previous limit up to the first that reaches its own.
  const uint32_t shift = 16 - QuickBits, prefixes = 1u << QuickBits;
  auto firstPrefixAtOrAbove = [&](uint32_t value) { return (value + (1u << shift) - 1) >> shift; };
  uint32_t prefix = 0;
  for (uint32_t length = 1; length <= QuickBits; length++) {
    const uint32_t end = firstPrefixAtOrAbove(t.limits[length]);
    for (; prefix < end; prefix++) {
      uint32_t index = t.positions[length] + (((prefix << shift) - t.limits[length - 1]) >> (16 - length));
      t.quick[prefix] = uint16_t(length << 12 | t.symbols[index < count ? index : 0]);
    }
  }
  // Longer codes, and values no code reaches, go through the limits.
  for (; prefix < prefixes; prefix++) t.quick[prefix] = 0;
}
