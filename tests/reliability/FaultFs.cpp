/*
 * Wraps the process's default SQLite file system so that each open main database and main journal
 * goes through a shim that counts reads, writes, truncates and syncs, and can make the n-th one of
 * a kind fail or cut the power. With tracking on, each write or truncate first saves the bytes it
 * is about to replace into a per-path Shadow, and a successful sync drops that history and records
 * the synced size. On a power cut, losePower reads each tracked file, rolls the saved bytes back,
 * cuts it to its synced size, rewrites unlinked files whose folder was never synced, and exits at
 * once. All of this shares one function-local State under a recursive mutex; install registers the
 * layer, and arming only acts on files opened through it.
 */
#include "FaultFs.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace ll::rel::faultfs {

namespace {

// The bytes a write or truncate replaced, to be put back when the power goes.
struct Undo {
    // Where the replaced bytes began. They may be fewer than the write, because remember clips the
    // range to the file's size at that moment.
    sqlite3_int64 offset;
    std::string bytes;
};

// What a file looked like at its last completed sync, kept as the changes since then.
struct Shadow {
    // Kept in the order the changes happened. applyUndo walks it backwards, so where ranges
    // overlap the oldest saved bytes, the ones present at the sync, win.
    std::vector<Undo> undo;
    // File length at the last successful sync, or at the first open while tracking. A power loss
    // zero-pads or cuts the file to this length.
    sqlite3_int64 syncedSize = 0;
};

struct State {
    // The default file system found at install; every call this layer does not intercept is
    // forwarded to it.
    sqlite3_vfs *base = nullptr;
    sqlite3_vfs vfs{};
    // When false, shadowOf returns null and vfsDelete records nothing, so later changes leave
    // nothing for a power loss to undo.
    bool track = false;
    std::map<std::string, Shadow> shadows;
    // Unlinked files whose folder has not been synced since: a power loss brings them back.
    std::map<std::string, std::string> unlinked;
    // Zero disables the power cut. powerOps counts writes and syncs since armPowerLoss: with
    // powerAt 3, the third of them cuts the power before it reaches the file.
    long powerAt = 0;
    long powerOps = 0;
    int powerExitCode = 0;
    Op faultOp = Op::Write;
    // Zero disables the fault. It is compared with the 1-based counts[faultOp], which armFault
    // zeroes.
    long faultAt = 0;
    int faultCode = SQLITE_OK;
    bool persistent = false;
    bool struck = false;
    long counts[kOpCount] = {};
    std::recursive_mutex mutex;
};

State &state()
{
    static State s;
    return s;
}

// Sits at the start of the block SQLite allocates with szOsFile bytes, and the base layer's own
// file follows right after it (file + 1). That is why install adds sizeof(File) to the base size.
// base must stay the first member so a sqlite3_file pointer can be cast to File.
struct File {
    sqlite3_file base;
    sqlite3_file *real;
    std::string *path; // null for files a power loss need not restore
    bool syncsFolder;  // a new journal: its first sync also syncs its folder, as the unix layer does
};

sqlite3_file *real(sqlite3_file *f)
{
    return reinterpret_cast<File *>(f)->real;
}

// For "/tmp/a/db-journal" it gives "/tmp/a". A name without a slash gives the empty string, so all
// such names count as one folder.
std::string folderOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Yields an empty string when the file cannot be opened, and stops at the first read that returns
// zero or an error.
std::string readWhole(const std::string &path)
{
    std::string content;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return content;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        content.append(buffer, size_t(n));
    }
    ::close(fd);
    return content;
}

// Example: the file is synced at 10 bytes, then a 4-byte write at offset 8 saves only bytes 8 and
// 9, and the file grows to 12. Putting those two bytes back and resizing to 10 gives the synced
// image again.
void applyUndo(std::string &image, const Shadow &shadow)
{
    for (auto it = shadow.undo.rbegin(); it != shadow.undo.rend(); ++it) {
        const size_t end = size_t(it->offset) + it->bytes.size();
        if (image.size() < end)
            image.resize(end, '\0');
        image.replace(size_t(it->offset), it->bytes.size(), it->bytes);
    }
    image.resize(size_t(shadow.syncedSize), '\0');
}

// Replaces the whole content. A failed open or write is silently ignored.
void writeWhole(const std::string &path, const std::string &content)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n <= 0)
            break;
        done += size_t(n);
    }
    ::close(fd);
}

// Runs with the mutex held and rewrites files through plain POSIX calls rather than SQLite.
// Tracked files are rolled back first, then unlinked images are recreated. _exit skips
// destructors, atexit handlers and stdio flushing.
[[noreturn]] void losePower()
{
    State &s = state();
    for (const auto &[path, shadow] : s.shadows) {
        std::string image = readWhole(path);
        applyUndo(image, shadow);
        writeWhole(path, image);
    }
    for (const auto &[path, image] : s.unlinked)
        writeWhole(path, image);
    ::_exit(s.powerExitCode);
}

// Counts an operation; the power goes or the armed fault strikes here.
int intercept(Op op)
{
    State &s = state();
    // The count rises before any check, so the operation that fails or cuts the power is itself
    // counted.
    const long n = ++s.counts[int(op)];
    // Only writes and syncs advance the power counter; reads and truncates never cut the power.
    if ((op == Op::Write || op == Op::Sync) && s.powerAt > 0 && ++s.powerOps >= s.powerAt)
        losePower();
    // With faultAt 2, a one-off fault fails only the second call. A persistent one fails the
    // second call and every later one of that kind.
    if (s.faultAt > 0 && op == s.faultOp && (n == s.faultAt || (s.persistent && n > s.faultAt))) {
        s.struck = true;
        return s.faultCode;
    }
    return SQLITE_OK;
}

// operator[] creates an empty Shadow, with syncedSize 0, for a path not seen while tracking. A
// power loss would then cut that file to zero length.
Shadow *shadowOf(sqlite3_file *f)
{
    State &s = state();
    auto *file = reinterpret_cast<File *>(f);
    if (!s.track || !file->path)
        return nullptr;
    return &s.shadows[*file->path];
}

// An error reading the size counts as an empty file.
sqlite3_int64 sizeOf(sqlite3_file *f)
{
    sqlite3_int64 size = 0;
    if (real(f)->pMethods->xFileSize(real(f), &size) != SQLITE_OK)
        return 0;
    return size;
}

// Remembers the bytes in [from, to) before they are overwritten or cut off.
void remember(sqlite3_file *f, Shadow *shadow, sqlite3_int64 from, sqlite3_int64 to)
{
    // Bytes past the current end did not exist before the change, so there is nothing to save for
    // them. Any growth is undone by the resize to syncedSize.
    to = std::min(to, sizeOf(f));
    if (!shadow || to <= from)
        return;
    std::string old(size_t(to - from), '\0');
    // If the read fails, this range is not saved.
    if (real(f)->pMethods->xRead(real(f), old.data(), int(old.size()), from) == SQLITE_OK)
        shadow->undo.push_back({from, std::move(old)});
}

// Only the path is freed. The Shadow stays in State, so a power loss after the close still
// restores the file.
int fsClose(sqlite3_file *f)
{
    std::lock_guard lock(state().mutex);
    auto *file = reinterpret_cast<File *>(f);
    const int rc = file->real->pMethods->xClose(file->real);
    delete file->path;
    file->path = nullptr;
    return rc;
}

int fsRead(sqlite3_file *f, void *buffer, int amount, sqlite3_int64 offset)
{
    std::lock_guard lock(state().mutex);
    if (const int rc = intercept(Op::Read))
        return rc;
    return real(f)->pMethods->xRead(real(f), buffer, amount, offset);
}

// intercept comes first, so an injected failure or a power cut happens before the bytes are saved
// or written.
int fsWrite(sqlite3_file *f, const void *buffer, int amount, sqlite3_int64 offset)
{
    std::lock_guard lock(state().mutex);
    if (const int rc = intercept(Op::Write))
        return rc;
    remember(f, shadowOf(f), offset, offset + amount);
    return real(f)->pMethods->xWrite(real(f), buffer, amount, offset);
}

int fsTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    std::lock_guard lock(state().mutex);
    if (const int rc = intercept(Op::Truncate))
        return rc;
    // Saves the tail that a shrinking truncate cuts off. A truncate that grows the file saves
    // nothing.
    remember(f, shadowOf(f), size, sizeOf(f));
    return real(f)->pMethods->xTruncate(real(f), size);
}

// The power cut is checked before the real sync, so a cut at a sync loses everything since the
// previous one. History is cleared only when the real sync succeeds.
int fsSync(sqlite3_file *f, int flags)
{
    std::lock_guard lock(state().mutex);
    if (const int rc = intercept(Op::Sync))
        return rc;
    const int rc = real(f)->pMethods->xSync(real(f), flags);
    auto *file = reinterpret_cast<File *>(f);
    if (rc == SQLITE_OK) {
        if (Shadow *shadow = shadowOf(f)) {
            shadow->undo.clear();
            shadow->syncedSize = sizeOf(f);
        }
        // Matches the folder sync the unix layer does on a new journal's first sync: pending
        // unlinks in that folder become permanent. syncsFolder is cleared after the first
        // successful sync whether or not a path was kept.
        if (file->syncsFolder && file->path) {
            const std::string folder = folderOf(*file->path);
            std::erase_if(state().unlinked, [&](const auto &entry) { return folderOf(entry.first) == folder; });
        }
        file->syncsFolder = false;
    }
    return rc;
}

// These forwarders neither count nor fail, so locks, shared memory and fetches are never
// interrupted.
int fsFileSize(sqlite3_file *f, sqlite3_int64 *size) { return real(f)->pMethods->xFileSize(real(f), size); }
int fsLock(sqlite3_file *f, int level) { return real(f)->pMethods->xLock(real(f), level); }
int fsUnlock(sqlite3_file *f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
int fsCheckReservedLock(sqlite3_file *f, int *out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
int fsFileControl(sqlite3_file *f, int op, void *arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }
int fsSectorSize(sqlite3_file *f) { return real(f)->pMethods->xSectorSize(real(f)); }
int fsDeviceCharacteristics(sqlite3_file *f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
int fsShmMap(sqlite3_file *f, int region, int size, int extend, void volatile **out)
{
    return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
}
int fsShmLock(sqlite3_file *f, int offset, int n, int flags) { return real(f)->pMethods->xShmLock(real(f), offset, n, flags); }
void fsShmBarrier(sqlite3_file *f) { real(f)->pMethods->xShmBarrier(real(f)); }
int fsShmUnmap(sqlite3_file *f, int deleteFlag) { return real(f)->pMethods->xShmUnmap(real(f), deleteFlag); }
int fsFetch(sqlite3_file *f, sqlite3_int64 offset, int amount, void **out)
{
    return real(f)->pMethods->xFetch(real(f), offset, amount, out);
}
int fsUnfetch(sqlite3_file *f, sqlite3_int64 offset, void *p) { return real(f)->pMethods->xUnfetch(real(f), offset, p); }

// Version 3, so SQLite also uses the shared-memory and fetch entries, which pass straight through.
const sqlite3_io_methods kMethods = {
    3, fsClose, fsRead, fsWrite, fsTruncate, fsSync, fsFileSize, fsLock, fsUnlock, fsCheckReservedLock,
    fsFileControl, fsSectorSize, fsDeviceCharacteristics, fsShmMap, fsShmLock, fsShmBarrier, fsShmUnmap,
    fsFetch, fsUnfetch,
};

// The real file is placed right after the File header. pMethods is set to null first so that, if
// the open fails, SQLite does not call this layer's close on a half-built file.
int vfsOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *outFlags)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    auto *file = reinterpret_cast<File *>(f);
    file->base.pMethods = nullptr;
    file->real = reinterpret_cast<sqlite3_file *>(file + 1);
    file->path = nullptr;
    file->syncsFolder = false;
    const int rc = s.base->xOpen(s.base, name, file->real, flags, outFlags);
    if (rc != SQLITE_OK || !file->real->pMethods)
        return rc;
    file->base.pMethods = &kMethods;
    // Only the main database and main journal keep a path. Temp, WAL and other files are neither
    // shadowed nor restored.
    if (name && (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL))) {
        file->path = new std::string(name);
        file->syncsFolder = (flags & SQLITE_OPEN_MAIN_JOURNAL) && (flags & SQLITE_OPEN_CREATE);
        // A reopened path keeps its existing Shadow, so unsynced history survives a close and
        // reopen.
        if (s.track && !s.shadows.count(*file->path))
            s.shadows[*file->path].syncedSize = sizeOf(f);
    }
    return rc;
}

// Works out the file's last synced image before deleting it: it reads the current content, rolls
// back unsynced changes and drops the Shadow. If the delete succeeds with syncFolder set, all
// pending unlinks in that folder become final. Otherwise the image is kept so a power loss
// recreates the file. A file with no Shadow keeps its current content as that image.
int vfsDelete(sqlite3_vfs *, const char *name, int syncFolder)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    std::string image;
    bool known = false;
    if (s.track && name) {
        image = readWhole(name);
        const auto it = s.shadows.find(name);
        if (it != s.shadows.end()) {
            applyUndo(image, it->second);
            s.shadows.erase(it);
        }
        known = true;
    }
    const int rc = s.base->xDelete(s.base, name, syncFolder);
    if (rc == SQLITE_OK && known) {
        if (syncFolder) {
            const std::string folder = folderOf(name);
            std::erase_if(s.unlinked, [&](const auto &entry) { return folderOf(entry.first) == folder; });
        } else {
            s.unlinked[name] = std::move(image);
        }
    }
    return rc;
}

int vfsAccess(sqlite3_vfs *, const char *name, int flags, int *out) { return state().base->xAccess(state().base, name, flags, out); }
int vfsFullPathname(sqlite3_vfs *, const char *name, int n, char *out)
{
    return state().base->xFullPathname(state().base, name, n, out);
}
void *vfsDlOpen(sqlite3_vfs *, const char *name) { return state().base->xDlOpen(state().base, name); }
void vfsDlError(sqlite3_vfs *, int n, char *out) { state().base->xDlError(state().base, n, out); }
void (*vfsDlSym(sqlite3_vfs *, void *handle, const char *symbol))(void)
{
    return state().base->xDlSym(state().base, handle, symbol);
}
void vfsDlClose(sqlite3_vfs *, void *handle) { state().base->xDlClose(state().base, handle); }
int vfsRandomness(sqlite3_vfs *, int n, char *out) { return state().base->xRandomness(state().base, n, out); }
int vfsSleep(sqlite3_vfs *, int micros) { return state().base->xSleep(state().base, micros); }
int vfsCurrentTime(sqlite3_vfs *, double *out) { return state().base->xCurrentTime(state().base, out); }
int vfsGetLastError(sqlite3_vfs *, int n, char *out) { return state().base->xGetLastError(state().base, n, out); }
int vfsCurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *out) { return state().base->xCurrentTimeInt64(state().base, out); }

} // namespace

const char *opName(Op op)
{
    switch (op) {
    case Op::Write:
        return "write";
    case Op::Sync:
        return "sync";
    case Op::Truncate:
        return "truncate";
    case Op::Read:
        return "read";
    }
    return "?";
}

// track is updated on every call, but the layer is built and registered only on the first.
// iVersion 2 makes SQLite use xCurrentTimeInt64 but not the system-call entries. Registering with
// makeDflt 1 affects connections opened from then on.
void install(bool trackUnsynced)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.track = trackUnsynced;
    if (s.base)
        return;
    sqlite3_initialize();
    s.base = sqlite3_vfs_find(nullptr);
    s.vfs.iVersion = 2;
    s.vfs.szOsFile = int(sizeof(File)) + s.base->szOsFile;
    s.vfs.mxPathname = s.base->mxPathname;
    s.vfs.zName = "ll-faults";
    s.vfs.xOpen = vfsOpen;
    s.vfs.xDelete = vfsDelete;
    s.vfs.xAccess = vfsAccess;
    s.vfs.xFullPathname = vfsFullPathname;
    s.vfs.xDlOpen = vfsDlOpen;
    s.vfs.xDlError = vfsDlError;
    s.vfs.xDlSym = vfsDlSym;
    s.vfs.xDlClose = vfsDlClose;
    s.vfs.xRandomness = vfsRandomness;
    s.vfs.xSleep = vfsSleep;
    s.vfs.xCurrentTime = vfsCurrentTime;
    s.vfs.xGetLastError = vfsGetLastError;
    s.vfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
    sqlite3_vfs_register(&s.vfs, 1);
}

// Resets powerOps, so n counts from this call; n 0 disables.
void armPowerLoss(long n, int exitCode)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.powerAt = n;
    s.powerOps = 0;
    s.powerExitCode = exitCode;
}

// Zeroes every count, not only op's, and clears struck, so n counts from this call.
void armFault(Op op, long n, int code, bool persistent)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    std::fill(std::begin(s.counts), std::end(s.counts), 0);
    s.faultOp = op;
    s.faultAt = n;
    s.faultCode = code;
    s.persistent = persistent;
    s.struck = false;
}

// Leaves counts and struck as they are, so a test can read them after disarming.
void disarm()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.faultAt = 0;
    s.powerAt = 0;
}

long count(Op op)
{
    std::lock_guard lock(state().mutex);
    return state().counts[int(op)];
}

void resetCounts()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    std::fill(std::begin(s.counts), std::end(s.counts), 0);
}

bool faultStruck()
{
    std::lock_guard lock(state().mutex);
    return state().struck;
}

} // namespace ll::rel::faultfs
