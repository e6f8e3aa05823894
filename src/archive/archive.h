// The archive reader's entry: extract one named member of a RAR archive into memory.
#pragma once
#include <cstdint>

// Finds memberName in archivePath, produces its bytes in a malloc'd buffer of the
// member's size and checks its CRC-32. 1: *outBuffer owns the bytes, *outSize is
// their count. 0: *outBuffer is null and *outSize 0. password may be null (none).
int ArchiveExtract(uint8_t** outBuffer, uint32_t* outSize, const char* memberName,
                   const char* archivePath, const char* password);

// Closes the archive that the reader keeps open after a success (to continue a
// solid stream at the next request) and forgets the last password's key
// schedule; the next extraction starts afresh. The reused window stays.
void ArchiveCloseSession();

// Path of the debug log the reader writes to ("" until the first extraction).
const char* ArchiveLogPath();
// Makes the next extraction create (truncate) the log again, as at start-up.
void ArchiveLogRearm();
// One-line reason why the last extraction failed; "" after a success.
const char* ArchiveFailureReason();
// Appends one entry from outside the reader (the engine's loaders) to the debug
// log, in the reader's own entry format; nothing when no log is open.
void ArchiveLogNote(const char* source, int line, const char* text);
