#pragma once
// A short note a process keeps where it outlives the process, for the next start to read when
// the process ended without a word: killed, ended by a signal (an abort, a segmentation fault,
// the out-of-memory killer), or cut off by the crash seam. The note is a small file of the
// user's runtime folder ($XDG_RUNTIME_DIR, else /dev/shm: memory, never a disk), mapped into
// memory and locked by its process for as long as the process lives: setting or clearing it is
// a copy into memory, with no write, no sync and no system call. The lock goes with the
// process however it ends, so a start tells a note of a process still running (another
// instance) from one left behind by the lock alone, never by process numbers.
//
// EndProgram clears this process's note and removes its file: an end the program chose says
// what it has to say itself. A start that takes up the notes of ended processes removes their
// files, each exactly once among starts that race.
#include <string>
#include <string_view>
#include <vector>

namespace zel::platform {

// At start: takes up the notes of ended processes opened for the same `scope` and returns the
// texts of those left set (a set note of another scope is left for that scope; a clear one of
// any scope is only removed), then opens this process's own note for `scope`, clear. Where the
// runtime folder cannot be used nothing is taken up and the note stays closed: setting it then does
// nothing. Failures are passed over.
std::vector<std::string> OpenProcessNote(const std::string& scope);

// Sets this process's note to `text` (a note longer than kProcessNoteCapacity is not kept: the
// note reads clear), or clears it; nothing while the note is not open.
inline constexpr std::size_t kProcessNoteCapacity = 4000;
void SetProcessNote(std::string_view text) noexcept;
void ClearProcessNote() noexcept;

// Clears this process's note and removes its file; it is closed from then on.
void CloseProcessNote() noexcept;

}  // namespace zel::platform
