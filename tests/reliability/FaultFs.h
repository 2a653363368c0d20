#pragma once

// A file system layer put over the engine's default one, for the reliability suite: it can
// cut the power (every write since a file's last completed sync is lost, and so is an
// unlink whose folder was not synced since) or make one kind of operation fail.
namespace ll::rel::faultfs {

enum class Op { Write, Sync, Truncate, Read };
inline constexpr int kOpCount = 4;
const char *opName(Op op);

// Registers the layer as the default for connections opened from now on; once per
// process. With `trackUnsynced` it keeps what a power loss would take back.
void install(bool trackUnsynced);

// At the n-th write or sync from now (1 = the next) the power goes: the files are put back
// as they were at their last sync and the process ends at once with `exitCode`.
void armPowerLoss(long n, int exitCode);
// The n-th operation of `op` from now fails with `code`; when persistent, every later one
// too (a full disk stays full) until disarm().
void armFault(Op op, long n, int code, bool persistent);
void disarm();
// Operations of each kind counted since the last arm or resetCounts().
long count(Op op);
void resetCounts();
// Whether an armed fault has struck since it was armed.
bool faultStruck();

} // namespace ll::rel::faultfs
