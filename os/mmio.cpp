/*
 * Reads files, and the RIFF chunks in them, either from a stdio stream or through an installed
 * procedure. mmioOpenA picks the route from the name, and reading, seeking and closing then follow
 * whichever the MmioFile holds. mmioDescend and mmioAscend use only mmioRead and mmioSeek, so they
 * work the same over both. The table of procedures is shared by the process and guarded by a
 * mutex, while an open file has no lock of its own.
 */
#include "os/mmio.h"

#include "os/fs.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

// Allocated once and never destroyed, so it can still be used by destructors that run at exit.
std::mutex& ProcLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

std::map<FOURCC, LPMMIOPROC>& Procs()
{
    static auto* procs = new std::map<FOURCC, LPMMIOPROC>;
    return *procs;
}

// After a successful open exactly one of `plain` and `proc` is set. The HMMIO given to the caller
// is this object's address, valid until mmioClose deletes it.
struct MmioFile {
    MMIOINFO info {};
    FILE* plain = nullptr;
    LPMMIOPROC proc = nullptr;
};

MmioFile* File(HMMIO h) { return reinterpret_cast<MmioFile*>(h); }

// The code of a compound name "name.XXXX+ext": the four characters after the
// last dot that is followed, five characters on, by a "+".
bool CompoundCode(const char* name, FOURCC* code)
{
    // The shortest accepted tail is six characters, as in ".ABCD+"; the length test also keeps
    // dot[5] inside the string.
    const char* dot = std::strrchr(name, '.');
    if (!dot || std::strlen(dot) < 6 || dot[5] != '+')
        return false;
    *code = mmioFOURCC(dot[1], dot[2], dot[3], dot[4]);
    return true;
}

LONG Read(MmioFile* f, void* buffer, LONG count)
{
    if (f->proc)
        return LONG(f->proc(reinterpret_cast<LPSTR>(&f->info), MMIOM_READ, LPARAM(buffer), LPARAM(count)));
    size_t n = std::fread(buffer, 1, size_t(count), f->plain);
    // Nothing read without an error is the end of the file and returns 0; a short read returns the
    // bytes it got.
    if (n == 0 && std::ferror(f->plain))
        return -1;
    // The offset is kept up to date here for plain files only; a procedure receives the info block
    // and has to look after its own.
    f->info.lDiskOffset += LONG(n);
    return LONG(n);
}

} // namespace

// Install is tested before remove, and with neither flag the call is a lookup. Installing under a
// code already in use replaces the old procedure. Removing with a null `proc` takes out whatever
// is installed, otherwise it must be the same one.
LPMMIOPROC mmioInstallIOProcA(FOURCC code, LPMMIOPROC proc, DWORD flags)
{
    std::lock_guard<std::mutex> hold(ProcLock());
    auto it = Procs().find(code);
    if (flags & MMIO_INSTALLPROC) {
        if (!proc)
            return nullptr;
        Procs()[code] = proc;
        return proc;
    }
    if (flags & MMIO_REMOVEPROC) {
        if (it == Procs().end() || (proc && it->second != proc))
            return nullptr;
        LPMMIOPROC removed = it->second;
        Procs().erase(it);
        return removed;
    }
    return it == Procs().end() ? nullptr : it->second;
}

HMMIO mmioOpenA(LPSTR name, MMIOINFO* info, DWORD)
{
    if (info)
        info->wErrorRet = 0;
    if (!name) {
        if (info)
            info->wErrorRet = MMIOERR_CANNOTOPEN;
        return nullptr;
    }
    auto* f = new MmioFile;
    if (info)
        f->info = *info;
    // Set after the copy of the caller's info, which would overwrite it.
    f->info.hmmio = reinterpret_cast<HMMIO>(f);
    FOURCC code = 0;
    if (CompoundCode(name, &code)) {
        f->proc = mmioInstallIOProcA(code, nullptr, MMIO_FINDPROC);
        if (!f->proc) {
            delete f;
            if (info)
                info->wErrorRet = MMIOERR_CANNOTOPEN;
            return nullptr;
        }
        f->info.fccIOProc = code;
        f->info.pIOProc = f->proc;
        // The table's lock was released when the lookup returned, so the procedure may itself call
        // mmioInstallIOProcA.
        LRESULT r = f->proc(reinterpret_cast<LPSTR>(&f->info), MMIOM_OPEN, LPARAM(name), 0);
        if (r != 0) {
            // A procedure that fails its open gets no MMIOM_CLOSE; its result becomes the caller's
            // wErrorRet.
            delete f;
            if (info)
                info->wErrorRet = UINT(r);
            return nullptr;
        }
    } else {
        f->plain = OpenWindowsFile(name, "rb");
        if (!f->plain) {
            delete f;
            if (info)
                info->wErrorRet = MMIOERR_CANNOTOPEN;
            return nullptr;
        }
    }
    return f->info.hmmio;
}

LONG mmioRead(HMMIO file, void* buffer, LONG count)
{
    // A negative count must stop here, as the cast to size_t would make it huge. A null buffer
    // passes only with a count of 0.
    if (!file || count < 0 || (!buffer && count))
        return -1;
    return Read(File(file), buffer, count);
}

LONG mmioSeek(HMMIO file, LONG offset, int origin)
{
    if (!file)
        return -1;
    MmioFile* f = File(file);
    if (f->proc)
        return LONG(f->proc(reinterpret_cast<LPSTR>(&f->info), MMIOM_SEEK, LPARAM(offset), LPARAM(origin)));
    if (origin != SEEK_SET && origin != SEEK_CUR && origin != SEEK_END)
        return -1;
    if (std::fseek(f->plain, offset, origin) != 0)
        return -1;
    long at = std::ftell(f->plain);
    // Positions beyond 0x7FFFFFFF do not fit the LONG that is returned.
    if (at < 0 || at > 0x7FFFFFFFL)
        return -1;
    f->info.lDiskOffset = LONG(at);
    return LONG(at);
}

UINT mmioClose(HMMIO file, UINT)
{
    if (!file)
        return MMIOERR_INVALIDFILE;
    MmioFile* f = File(file);
    UINT r = 0;
    if (f->proc)
        r = UINT(f->proc(reinterpret_cast<LPSTR>(&f->info), MMIOM_CLOSE, 0, 0));
    else
        std::fclose(f->plain);
    // The object goes even when the procedure reports an error, so the handle must not be used
    // again.
    delete f;
    return r;
}

UINT mmioDescend(HMMIO file, MMCKINFO* chunk, const MMCKINFO* parent, UINT flags)
{
    if (!file || !chunk)
        return MMIOERR_INVALIDFILE;
    // `chunk` is both request and result: the wanted id and type are saved before the headers read
    // below overwrite them.
    FOURCC wantId = chunk->ckid;
    FOURCC wantType = chunk->fccType;
    // With no parent the end is the largest 64-bit value, so only the file itself bounds the
    // search. A parent with data at 8 and size 100 ends at 108, and the last header that fits
    // starts at 100.
    uint64_t end = parent ? uint64_t(parent->dwDataOffset) + parent->cksize : ~uint64_t(0);
    for (;;) {
        LONG at = mmioSeek(file, 0, SEEK_CUR);
        if (at < 0)
            return MMIOERR_CANNOTSEEK;
        if (uint64_t(at) + 8 > end)
            return MMIOERR_CHUNKNOTFOUND;
        BYTE header[8];
        if (mmioRead(file, header, 8) != 8)
            return MMIOERR_CHUNKNOTFOUND;
        chunk->ckid = DWORD(header[0]) | DWORD(header[1]) << 8 | DWORD(header[2]) << 16 | DWORD(header[3]) << 24;
        chunk->cksize = DWORD(header[4]) | DWORD(header[5]) << 8 | DWORD(header[6]) << 16 | DWORD(header[7]) << 24;
        // For a RIFF or LIST chunk this is the offset of the type code, which counts as part of
        // cksize.
        chunk->dwDataOffset = DWORD(at) + 8;
        chunk->dwFlags = 0;
        chunk->fccType = 0;
        bool container = chunk->ckid == mmioFOURCC('R', 'I', 'F', 'F') || chunk->ckid == mmioFOURCC('L', 'I', 'S', 'T');
        if (container) {
            BYTE type[4];
            if (mmioRead(file, type, 4) != 4)
                return MMIOERR_CHUNKNOTFOUND;
            chunk->fccType = DWORD(type[0]) | DWORD(type[1]) << 8 | DWORD(type[2]) << 16 | DWORD(type[3]) << 24;
        }
        // Without a find flag the next chunk matches, whatever it is. The file is then left at its
        // data, past the type code for a container.
        bool match = true;
        if (flags & MMIO_FINDCHUNK)
            match = chunk->ckid == wantId;
        else if (flags & MMIO_FINDRIFF)
            match = chunk->ckid == mmioFOURCC('R', 'I', 'F', 'F') && chunk->fccType == wantType;
        else if (flags & MMIO_FINDLIST)
            match = chunk->ckid == mmioFOURCC('L', 'I', 'S', 'T') && chunk->fccType == wantType;
        if (match)
            return 0;
        // Chunks are padded to an even length: data at 20 with size 5 puts the next header at 26.
        // The 64-bit sum cannot wrap, so each round moves forward.
        uint64_t next = uint64_t(chunk->dwDataOffset) + chunk->cksize + (chunk->cksize & 1);
        if (next > 0x7FFFFFFF || mmioSeek(file, LONG(next), SEEK_SET) != LONG(next))
            return MMIOERR_CHUNKNOTFOUND;
    }
}

UINT mmioAscend(HMMIO file, MMCKINFO* chunk, UINT)
{
    if (!file || !chunk)
        return MMIOERR_INVALIDFILE;
    // Worked out from the chunk's own fields as mmioDescend filled them, so it does not matter how
    // much of the data was read.
    uint64_t next = uint64_t(chunk->dwDataOffset) + chunk->cksize + (chunk->cksize & 1);
    if (next > 0x7FFFFFFF || mmioSeek(file, LONG(next), SEEK_SET) != LONG(next))
        return MMIOERR_CANNOTSEEK;
    return 0;
}
