/*
 * Wraps vorbisfile in an opaque heap handle: a successful open yields it, the other calls pass it
 * on, and the clear ends its life; a null handle gets a failure value without reaching the
 * library.
 */
#include "os/vorbis.h"

#include <vorbis/vorbisfile.h>

#include <new>

struct OsVorbisFile {
    OggVorbis_File vf;
};

int OsVorbisOpen(void* source, const OsVorbisCallbacks& callbacks, OsVorbisFile** file)
{
    *file = nullptr;
    auto* f = new (std::nothrow) OsVorbisFile;
    if (!f)
        return OV_EFAULT;
    ov_callbacks io;
    io.read_func = callbacks.read;
    io.seek_func = callbacks.seek;
    io.close_func = callbacks.close;
    io.tell_func = callbacks.tell;
    int result = ov_open_callbacks(source, &f->vf, nullptr, 0, io);
    if (result < 0) {
        // A failed open leaves the source to the caller.
        delete f;
        return result;
    }
    *file = f;
    return result;
}

int64_t OsVorbisPcmTotal(OsVorbisFile* file) { return file ? ov_pcm_total(&file->vf, -1) : -1; }

bool OsVorbisInfo(OsVorbisFile* file, long* rate, int* channels)
{
    vorbis_info* info = file ? ov_info(&file->vf, -1) : nullptr;
    if (!info)
        return false;
    *rate = info->rate;
    *channels = info->channels;
    return true;
}

long OsVorbisRead(OsVorbisFile* file, void* buffer, int bytes)
{
    if (!file)
        return -1;
    int section = 0;
    // 0, 2, 1: little-endian, two bytes a sample, signed. A call may deliver fewer than `bytes`,
    // so filling a buffer takes a loop.
    return ov_read(&file->vf, static_cast<char*>(buffer), bytes, 0, 2, 1, &section);
}

int OsVorbisRawSeek(OsVorbisFile* file, int64_t offset) { return file ? ov_raw_seek(&file->vf, offset) : -1; }

void OsVorbisClear(OsVorbisFile* file)
{
    if (!file)
        return;
    // Comes before the delete, since it works on `vf` and calls the close callback, which still
    // needs the source.
    ov_clear(&file->vf);
    delete file;
}
