// RAR 2.0 decompression: LZ matches, repeat distances, table sets and multimedia mode.
#include <cstring>

#include "reader.h"

// The window is flushed when fewer free bytes than this remain before the
// oldest byte not yet handed out; no single step writes more than 260 bytes.
constexpr uint32_t FlushMargin = 270;

void ResetDecoderState(bool continueSolid) {
  Reader.input.position = 0;
  Reader.input.bitOffset = 0;
  DecoderState& d = Reader.decoder;
  d.inputExhausted = false;
  if (continueSolid) return;
  d.currentChannel = 0;
  std::memset(d.channels, 0, sizeof d.channels);
  d.sharedDelta = 0;
  std::memset(d.recentDistances, 0, sizeof d.recentDistances);
  d.recentIndex = 0;
  std::memset(d.previousLengths, 0, sizeof d.previousLengths);
  d.lastDistance = 0;
  d.lastLength = 0;
  d.writePosition = 0;
  d.flushedPosition = 0;
  // Instead of clearing the whole window, what is left in it is cleared the
  // first time a match reaches back past the first byte written (ClearStaleWindow).
  d.windowStale = true;
  d.writtenBefore = 0;
}

// Adds the bytes written by the current member so far to writtenBefore.
static void AccountWritten(DecoderState& d) {
  d.writtenBefore += uint64_t(d.memberStartRemaining - d.remaining);
  d.memberStartRemaining = d.remaining;
}

// A match from before the first byte written since the reset reads zeros, as
// from a cleared window: clear the part not yet written, once. When the window
// has been written all round, nothing stale is left.
static void ClearStaleWindow(DecoderState& d) {
  uint64_t written = d.writtenBefore + uint64_t(d.memberStartRemaining - d.remaining);
  if (written < WindowSize) std::memset(d.window + written, 0, WindowSize - size_t(written));
  d.windowStale = false;
}

// Fills `count` lengths from i on with value, stopping at the end of the set.
static uint32_t FillLengths(uint8_t* lengths, uint32_t i, uint32_t count, uint32_t setSize, uint8_t value) {
  while (count-- > 0 && i < setSize) lengths[i++] = value;
  return i;
}

void ReadCodeLengths() {
  BitInput& in = Reader.input;
  DecoderState& d = Reader.decoder;
  if (in.position > InputRefillTables) RefillInput(false);
  // Two flag bits: multimedia set, and whether the lengths are deltas to the last set.
  uint32_t flags = PeekBits16();
  d.audioMode = (flags & 0x8000) != 0;
  if (!(flags & 0x4000)) std::memset(d.previousLengths, 0, sizeof d.previousLengths);
  SkipBits(2);
  uint32_t setSize = CodeSetSize;
  if (d.audioMode) {
    d.channelCount = ((flags >> 12) & 3) + 1;
    if (d.currentChannel >= d.channelCount) d.currentChannel = 0;
    SkipBits(2);
    setSize = d.channelCount * AudioTableSize;
  }
  // The 19 lengths of the code that carries all the other lengths, 4 bits each.
  uint8_t codeLengths[LengthCodeTableSize];
  for (int i = 0; i < LengthCodeTableSize; i++) {
    codeLengths[i] = uint8_t(PeekBits16() >> 12);
    SkipBits(4);
  }
  BuildDecodeTable(codeLengths, d.lengthCodeTable, LengthCodeTableSize);
  // Entries beyond this set's size stay zero, so a later larger set that keeps
  // its lengths as deltas starts those entries from nothing.
  uint8_t lengths[MaxCodeSetSize] = {0};
  for (uint32_t i = 0; i < setSize;) {
    if (in.position > InputRefillLength) RefillInput(false);
    uint32_t n = DecodeSymbol(d.lengthCodeTable);
    if (n < 16) {
      lengths[i] = uint8_t((n + d.previousLengths[i]) & 15);
      i++;
    } else if (n == 16) {
      // Repeat the previous length; as the first code of a set it repeats 0.
      uint32_t count = (PeekBits16() >> 14) + 3;
      SkipBits(2);
      i = FillLengths(lengths, i, count, setSize, i > 0 ? lengths[i - 1] : 0);
    } else if (n == 17) {
      uint32_t count = (PeekBits16() >> 13) + 3;
      SkipBits(3);
      i = FillLengths(lengths, i, count, setSize, 0);
    } else {
      uint32_t count = (PeekBits16() >> 9) + 11;
      SkipBits(7);
      i = FillLengths(lengths, i, count, setSize, 0);
    }
  }
  if (d.audioMode) {
    for (uint32_t k = 0; k < d.channelCount; k++)
      BuildDecodeTable(lengths + k * AudioTableSize, d.audioTables[k], AudioTableSize);
  } else {
    BuildDecodeTable(lengths, d.mainTable, MainTableSize);
    BuildDecodeTable(lengths + MainTableSize, d.distanceTable, DistanceTableSize);
    BuildDecodeTable(lengths + MainTableSize + DistanceTableSize, d.repeatTable, RepeatTableSize);
  }
  std::memcpy(d.previousLengths, lengths, sizeof d.previousLengths);
}

void FlushWindow() {
  DecoderState& d = Reader.decoder;
  const uint32_t to = d.writePosition & WindowMask;
  if (Reader.memberWanted && Reader.output) {
    const uint32_t from = d.flushedPosition & WindowMask;
    const uint32_t pending = (to - from) & WindowMask;
    uint32_t& produced = *Reader.sizeRecord;
    if (uint64_t(produced) + pending > Reader.fileHeader.unpackSize) {
      ARCHIVE_LOG("Fatal! Buffer overrun during decompression!");
      AccountWritten(d);
      d.remaining = -1;
      d.memberStartRemaining = -1;
    } else if (!GrowOutput(produced + pending)) {
      // The output grows with the data, so a false size costs no memory up front.
      AccountWritten(d);
      d.remaining = -1;
      d.memberStartRemaining = -1;
    } else {
      // The pending range may wrap: the window's end first, then its start.
      uint32_t first = to >= from ? pending : WindowSize - from;
      std::memcpy(Reader.output + produced, d.window + from, first);
      std::memcpy(Reader.output + produced + first, d.window, pending - first);
      produced += pending;
    }
  }
  d.flushedPosition = to;
}

static void StoreDistance(DecoderState& d, uint32_t distance) {
  d.recentDistances[d.recentIndex & 3] = distance;
  d.recentIndex++;
}

// Copies length bytes from distance back; overlapping ranges repeat bytes.
static void CopyMatch(DecoderState& d, uint32_t length, uint32_t distance) {
  uint32_t dst = d.writePosition;
  // A distance beyond the bytes written, or 0 (never set), reads unwritten bytes.
  if (distance - 1 >= dst && d.windowStale) ClearStaleWindow(d);
  d.remaining -= length;
  uint8_t* w = d.window;
  uint32_t src = (dst - distance) & WindowMask;
  if (distance >= 8 && length >= 8 && distance <= dst && dst + length <= WindowSize) {
    // Source behind the destination by at least 8, neither wrapping: 8 bytes at a
    // time read only bytes already final, and the last 8 end exactly at the
    // match's end, so nothing past it is touched.
    uint32_t i = 0;
    for (; i + 8 <= length; i += 8) std::memcpy(w + dst + i, w + src + i, 8);
    std::memcpy(w + dst + length - 8, w + src + length - 8, 8);
  } else if (dst + length <= WindowSize && src + length <= WindowSize) {
    for (uint32_t i = 0; i < length; i++) w[dst + i] = w[src + i];
  } else {
    for (uint32_t i = 0; i < length; i++) {
      w[dst] = w[src];
      dst = (dst + 1) & WindowMask;
      src = (src + 1) & WindowMask;
    }
  }
  d.writePosition = (d.writePosition + length) & WindowMask;
}

// True once the decoder has consumed bits that the member's packed data never held.
static bool InputIsExhausted() {
  const BitInput& in = Reader.input;
  return in.position > in.readTop || (in.position == in.readTop && in.bitOffset > 0);
}

// True when fewer than FlushMargin bytes are free before the oldest byte not yet
// handed out, so the next step could overwrite it.
static bool WindowNeedsFlush(const DecoderState& d) {
  return ((d.flushedPosition - d.writePosition) & WindowMask) < FlushMargin && d.flushedPosition != d.writePosition;
}

// A run of steps ends before the main loop's next refill (the byte position past
// InputRefillStep) or once a bit beyond the read top was consumed: in bits, one bound.
static uint32_t RunBitLimit() {
  const uint32_t refillBits = InputRefillStep * 8 + 7, topBits = Reader.input.readTop * 8;
  return refillBits < topBits ? refillBits : topBits;
}

// Multimedia bytes until the main loop has work to do: a refill, a flush, the end
// of the input or of the member, or a new table set. The cursor, positions and
// predictor states live in locals meanwhile, so the window stores cannot alias them.
struct AudioRun {
  BitCursor c;
  uint32_t write;
  uint32_t budget;  // bytes allowed before the member ends or the window needs a flush
  uint32_t bitLimit;
  int32_t shared;
  bool newTables;
};

// One channel: its table and predictor stay put, so the state can live in registers.
static void DecodeMonoAudio(DecoderState& d, AudioRun& r, AudioRunChannel& channel) {
  BitCursor c = r.c;
  uint32_t write = r.write, budget = r.budget;
  int32_t shared = r.shared;
  uint8_t* const window = d.window;
  const DecodeTable& table = d.audioTables[0];
  for (;;) {
    uint32_t s = CursorDecode(c, table);
    if (s == AudioTableSwitch) {
      r.newTables = true;
      break;
    }
    window[write] = PredictAudioRunByte(channel, shared, s);
    write = (write + 1) & WindowMask;
    if (--budget == 0 || c.bits > r.bitLimit) break;
  }
  r.c = c;
  r.write = write;
  r.budget = budget;
  r.shared = shared;
}

// Two to four channels, taken in turn from the current one.
static uint32_t DecodeInterleavedAudio(DecoderState& d, AudioRun& r, AudioRunChannel* channels) {
  BitCursor c = r.c;
  uint32_t write = r.write, budget = r.budget;
  int32_t shared = r.shared;
  uint8_t* const window = d.window;
  // The channel's table and predictor move together, back to the first after the last.
  const DecodeTable* table = d.audioTables + d.currentChannel;
  AudioRunChannel* state = channels + d.currentChannel;
  AudioRunChannel* const lastState = channels + (d.channelCount - 1);
  for (;;) {
    uint32_t s = CursorDecode(c, *table);
    if (s == AudioTableSwitch) {
      r.newTables = true;
      break;
    }
    window[write] = PredictAudioRunByte(*state, shared, s);
    write = (write + 1) & WindowMask;
    if (state >= lastState) {
      table = d.audioTables;
      state = channels;
    } else {
      table++;
      state++;
    }
    if (--budget == 0 || c.bits > r.bitLimit) break;
  }
  r.c = c;
  r.write = write;
  r.budget = budget;
  r.shared = shared;
  return uint32_t(state - channels);
}

// Whole frames of N channels from channel 0, while the budget holds a frame:
// the channel, its table and its predictor are fixed per slot of the frame, and
// the budget and the input bound are checked once per frame (a frame reads at
// most 60 bits past the bound, within the input buffer's margin). Returns the
// channel that a new table set interrupted, else 0.
template <uint32_t N>
static uint32_t DecodeAudioFrames(DecoderState& d, AudioRun& r, AudioRunChannel* channels) {
  BitCursor c = r.c;
  uint32_t write = r.write, budget = r.budget;
  int32_t shared = r.shared;
  uint8_t* const window = d.window;
  const DecodeTable* const tables = d.audioTables;
  const uint32_t bitLimit = r.bitLimit;
  uint32_t stop = N;
  while (budget >= N) {
#pragma GCC unroll 4
    for (uint32_t k = 0; k < N; k++) {
      uint32_t s = CursorDecode(c, tables[k]);
      if (s == AudioTableSwitch) {
        stop = k;
        break;
      }
      window[write] = PredictAudioRunByte(channels[k], shared, s);
      write = (write + 1) & WindowMask;
    }
    if (stop < N) {
      budget -= stop;
      r.newTables = true;
      break;
    }
    budget -= N;
    if (c.bits > bitLimit) break;
  }
  r.c = c;
  r.write = write;
  r.budget = budget;
  r.shared = shared;
  return stop < N ? stop : 0;
}

// Two to four channels: single bytes up to the next frame start, whole frames,
// then single bytes for what is left of the budget.
static uint32_t DecodeManyChannels(DecoderState& d, AudioRun& r, AudioRunChannel* channels, uint32_t n) {
  uint32_t channel = d.currentChannel;
  if (channel != 0) {
    const uint32_t budget = r.budget, lead = n - channel < budget ? n - channel : budget;
    r.budget = lead;
    channel = DecodeInterleavedAudio(d, r, channels);
    r.budget = budget - (lead - r.budget);
  }
  if (channel == 0 && !r.newTables && r.budget >= n && r.c.bits <= r.bitLimit) {
    if (n == 2) {
      channel = DecodeAudioFrames<2>(d, r, channels);
    } else if (n == 3) {
      channel = DecodeAudioFrames<3>(d, r, channels);
    } else {
      channel = DecodeAudioFrames<4>(d, r, channels);
    }
  }
  if (!r.newTables && r.budget > 0 && r.c.bits <= r.bitLimit) {
    d.currentChannel = channel;
    channel = DecodeInterleavedAudio(d, r, channels);
  }
  return channel;
}

static void DecodeAudioRun(DecoderState& d) {
  AudioRun r;
  r.c = InputCursor();
  r.write = d.writePosition;
  r.shared = d.sharedDelta;
  r.newTables = false;
  r.bitLimit = RunBitLimit();
  // Both limits count down one per byte, so one budget serves for the two.
  const uint32_t free = d.flushedPosition == r.write ? WindowSize : (d.flushedPosition - r.write) & WindowMask;
  r.budget = free >= FlushMargin ? free - FlushMargin + 1 : 1;
  if (d.remaining + 1 < int64_t(r.budget)) r.budget = uint32_t(d.remaining + 1);
  const uint32_t startBudget = r.budget;
  const uint32_t used = d.channelCount < uint32_t(AudioMaxChannels) ? d.channelCount : uint32_t(AudioMaxChannels);
  AudioRunChannel channels[AudioMaxChannels];
  for (uint32_t k = 0; k < used; k++) LoadAudioRunChannel(channels[k], d.channels[k]);
  if (used == 1) {
    DecodeMonoAudio(d, r, channels[0]);
  } else {
    d.currentChannel = DecodeManyChannels(d, r, channels, used);
  }
  for (uint32_t k = 0; k < used; k++) StoreAudioRunChannel(channels[k], d.channels[k]);
  StoreCursor(r.c);
  d.sharedDelta = r.shared;
  d.writePosition = r.write;
  d.remaining -= startBudget - r.budget;
  if (r.newTables) ReadCodeLengths();
}

// Symbols 257..260: one of the four latest distances with a newly coded length.
static void DecodeRepeatedDistance(DecoderState& d, BitCursor& c, uint32_t s) {
  uint32_t distance = d.recentDistances[(d.recentIndex - (s - MainFirstRepeat)) & 3];
  uint32_t k = CursorDecode(c, d.repeatTable);
  uint32_t length = LengthBase[k] + 2 + CursorExtraBits(c, LengthBits[k]);
  // Far distances carry longer minimum matches.
  if (distance >= 0x2000) length++;
  if (distance >= 0x40000) length++;
  if (distance >= 257) length++;
  d.lastLength = length;
  d.lastDistance = distance;
  StoreDistance(d, distance);
  CopyMatch(d, length, distance);
}

// Symbols 261..268: a two-byte match at a short coded distance.
static void DecodeShortMatch(DecoderState& d, BitCursor& c, uint32_t s) {
  uint32_t k = s - MainFirstShort;
  uint32_t distance = ShortDistanceBase[k] + 1 + CursorExtraBits(c, ShortDistanceBits[k]);
  d.lastLength = 2;
  d.lastDistance = distance;
  StoreDistance(d, distance);
  CopyMatch(d, 2, distance);
}

// Symbols 270..297: coded length, then a coded distance.
static void DecodeLongMatch(DecoderState& d, BitCursor& c, uint32_t s) {
  uint32_t k = s - MainFirstLong;
  uint32_t length = LengthBase[k] + 3 + CursorExtraBits(c, LengthBits[k]);
  uint32_t code = CursorDecode(c, d.distanceTable);
  uint32_t distance = DistanceBase[code] + 1 + CursorExtraBits(c, DistanceBits[code]);
  if (distance >= 0x2000) length++;
  if (distance >= 0x40000) length++;
  d.lastLength = length;
  d.lastDistance = distance;
  StoreDistance(d, distance);
  CopyMatch(d, length, distance);
}

// Literals and matches until the main loop has work to do: a refill, a flush,
// the end of the input or of the member, or a new table set. The cursor stays in
// a local meanwhile, out of reach of the window stores.
static void DecodeLzRun(DecoderState& d) {
  BitCursor c = InputCursor();
  const uint32_t bitLimit = RunBitLimit();
  for (;;) {
    uint32_t s = CursorDecode(c, d.mainTable);
    if (s < MainFirstRepeat) {
      d.window[d.writePosition] = uint8_t(s);
      d.writePosition = (d.writePosition + 1) & WindowMask;
      d.remaining--;
    } else if (s == MainFirstRepeat) {
      StoreDistance(d, d.lastDistance);
      CopyMatch(d, d.lastLength, d.lastDistance);
    } else if (s < MainFirstShort) {
      DecodeRepeatedDistance(d, c, s);
    } else if (s < MainTableSwitch) {
      DecodeShortMatch(d, c, s);
    } else if (s == MainTableSwitch) {
      StoreCursor(c);
      ReadCodeLengths();
      return;
    } else {
      DecodeLongMatch(d, c, s);
    }
    // The main loop's own checks for the next step.
    if (d.remaining < 0 || c.bits > bitLimit || WindowNeedsFlush(d)) break;
  }
  StoreCursor(c);
}

// A table set sent after the member's last byte belongs to the next solid member.
static void ReadTrailingTableSwitch(DecoderState& d) {
  const BitInput& in = Reader.input;
  if (in.readTop < in.position + 5) return;
  if (d.audioMode) {
    if (DecodeSymbol(d.audioTables[d.currentChannel]) == AudioTableSwitch) ReadCodeLengths();
  } else if (DecodeSymbol(d.mainTable) == MainTableSwitch) {
    ReadCodeLengths();
  }
}

void DecompressMember(uint8_t* window) {
  DecoderState& d = Reader.decoder;
  BitInput& in = Reader.input;
  d.window = window;
  const bool continueSolid = (Reader.fileHeader.flags & FlagSolidContinue) != 0;
  ResetDecoderState(continueSolid);
  RefillInput(true);
  if (!continueSolid) ReadCodeLengths();
  d.remaining--;
  d.memberStartRemaining = d.remaining;
  while (d.remaining >= 0) {
    d.writePosition &= WindowMask;
    if (in.position > InputRefillStep) RefillInput(false);
    if (InputIsExhausted()) {
      ARCHIVE_LOG("packed data ended before the member did");
      d.inputExhausted = true;
      break;
    }
    if (WindowNeedsFlush(d)) FlushWindow();
    if (d.audioMode) {
      DecodeAudioRun(d);
    } else {
      DecodeLzRun(d);
    }
  }
  AccountWritten(d);
  ReadTrailingTableSwitch(d);
  if (Reader.memberWanted) FlushWindow();
  d.flushedPosition = d.writePosition;
}
