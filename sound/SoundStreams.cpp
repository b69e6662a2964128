// Position notifications (a worker thread per buffer, a multimedia timer per
// buffer, or the owner's polling) and streams: a ring of parts refilled as the
// play cursor passes the end of each.
#include "sound/SoundManager.h"

#include "os/debugout.h"
#include "os/kernel.h"
#include "sound/DSoundCalls.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Holds lock 2 of a manager (a notification check with its callbacks).
class CLock2 {
public:
    // A null section makes the guard do nothing. The same thread may take the lock again, which
    // lets a callback running inside a check call methods that lock as well.
    explicit CLock2(CRITICAL_SECTION* section)
        : m_section(section)
    {
        if (m_section)
            EnterCriticalSection(m_section);
    }
    ~CLock2()
    {
        if (m_section)
            LeaveCriticalSection(m_section);
    }
    CLock2(const CLock2&) = delete;
    CLock2& operator=(const CLock2&) = delete;

private:
    CRITICAL_SECTION* m_section;
};

// Tests without waiting. The stop events are auto-reset, so a true answer also consumes the
// signal: a second test sees nothing unless the event is set again.
bool Signalled(HANDLE event) { return event && WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

} // namespace

// ---- notifications -------------------------------------------------------------

void CSoundManager::TimerCallback(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    // Runs on the multimedia timer's thread. SetNotifications fills in the manager before it
    // creates the timer, and the buffer must outlive the timer.
    auto* buffer = reinterpret_cast<TSMBUFFER*>(user);
    buffer->manager->CheckNotifications(buffer);
}

namespace {
// What a worker needs, given at its start: the buffer's fields may be taken
// by StopNotifications before the thread runs.
struct WorkerStart {
    TSMBUFFER* buffer;
    CSoundManager* manager;
    HANDLE stop;
    HANDLE done;
};
} // namespace

// Checks one buffer once per period until its notifications run out or a stop is signalled. It
// owns the start record and deletes it once the fields are copied; the handles stay with the
// buffer's side, which closes them after the thread has answered.
DWORD CSoundManager::WorkerThread(LPVOID parameter)
{
    auto* start = static_cast<WorkerStart*>(parameter);
    TSMBUFFER* buffer = start->buffer;
    CSoundManager* manager = start->manager;
    HANDLE stop = start->stop;
    HANDLE done = start->done;
    delete start;
    for (;;) {
        {
            // Reaching the count means the last notification was handled without a new round. This
            // also ends the thread when CheckNotifications has consumed the stop signal itself.
            CLock2 hold(manager->m_lock2);
            if (buffer->next == buffer->count)
                break;
        }
        if (Signalled(stop))
            break;
        manager->CheckNotifications(buffer);
        // The period's sleep, cut short by a stop.
        if (WaitForSingleObject(stop, manager->m_notifyPeriod) == WAIT_OBJECT_0)
            break;
    }
    // Must be the thread's last use of shared data: StopNotifications waits for this event, and
    // its caller may then free the buffer.
    SetEvent(done);
    return 0;
}

// Gives a buffer a sorted private copy of the notifications, then starts what will check them: a
// periodic timer, a worker thread, or nothing when the owner polls. The caller's array is
// reordered in place but stays the caller's, so it may be freed or live on the stack.
BOOL CSoundManager::SetNotifications(TSMBUFFER* buffer, DWORD count, TSMNOTIFY* entries)
{
    ClearError();
    if (!BufferOk(buffer, 1))
        return FALSE;
    if (!entries)
        return Fail(TSMERR_BADARG, 3);
    if (count < 1)
        return Fail(TSMERR_BADARG, 2);
    // Checks walk the entries in play order, hence the sort. It is stable, so entries at the same
    // position fire in the order given.
    std::stable_sort(entries, entries + count,
                     [](const TSMNOTIFY& a, const TSMNOTIFY& b) { return LONG(a.position - b.position) < 0; });
    auto* copy = static_cast<TSMNOTIFY*>(std::malloc(sizeof(TSMNOTIFY) * count));
    if (!copy)
        return Fail(TSMERR_FATAL);
    std::memcpy(copy, entries, sizeof(TSMNOTIFY) * count);
    for (DWORD i = 0; i < count; ++i) {
        TSMNOTIFY& e = copy[i];
        // The callback receives the position as it was asked for, a percentage or a byte, even
        // when the entry's position is converted below.
        e.value = e.position;
        if ((e.mode & TSM_NOTIFY_PERCENT) && LONG(e.position) > 0) {
            if (!buffer->sound) {
                std::free(copy);
                return Fail(TSMERR_PERCENT);
            }
            // In 64 bits: a sound above 42 MB would wrap bytes x percentage.
            uint64_t at = uint64_t(buffer->sound->desc.dwBufferBytes) * e.position / 100;
            // One frame before the computed point, because the play cursor never stands at the
            // buffer's size. For 88200 bytes with 4-byte frames, 100 percent becomes 88196 and 50
            // percent becomes 44096.
            e.position = DWORD(at) - buffer->sound->desc.lpwfxFormat->nBlockAlign;
            e.mode &= ~TSM_NOTIFY_BYTES;
        }
    }
    HANDLE stop = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!stop) {
        std::free(copy);
        return Fail(TSMERR_NOTIFY);
    }
    {
        // All fields change together under lock 2, so that a check sees either no entries or a
        // complete set starting at the first one.
        CLock2 hold(m_lock2);
        buffer->notificationsOn = 1;
        buffer->count = count;
        buffer->entries = copy;
        buffer->next = 0;
        buffer->manager = this;
        buffer->stopEvent = stop;
        buffer->timer = 0;
    }
    // With TSM_OPEN_NO_THREAD and no TSM_OPEN_TIMER nothing is started here: the notifications
    // then advance only when the owner calls PollNotifications.
    if (m_openFlags & TSM_OPEN_NO_THREAD) {
        if (m_openFlags & TSM_OPEN_TIMER) {
            UINT timer = timeSetEvent(m_notifyPeriod, 0, TimerCallback, reinterpret_cast<DWORD_PTR>(buffer),
                                      TIME_PERIODIC);
            if (!timer) {
                // No stream may loop its first ring unrefilled.
                CLock2 hold(m_lock2);
                // Takes back everything set above. Null entries make any later CheckNotifications
                // return at once.
                buffer->count = 0;
                std::free(buffer->entries);
                buffer->entries = nullptr;
                buffer->notificationsOn = 0;
                CloseHandle(buffer->stopEvent);
                buffer->stopEvent = nullptr;
                return Fail(TSMERR_NOTIFY);
            }
            CLock2 hold(m_lock2);
            buffer->timer = timer;
        }
        return TRUE;
    }
    buffer->doneEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // The worker gets its own copies of the handles, since StopNotifications takes them out of the
    // buffer. A failed event or allocation leaves start null and so ends in the same failure
    // branch as a failed thread.
    auto* start = buffer->doneEvent ? new (std::nothrow) WorkerStart { buffer, this, stop, buffer->doneEvent } : nullptr;
    buffer->thread = start ? CreateThread(nullptr, 0, WorkerThread, start, 0, nullptr) : nullptr;
    if (!buffer->thread) {
        // The record still belongs to this side, as no thread exists to delete it.
        delete start;
        CLock2 hold(m_lock2);
        if (buffer->doneEvent)
            CloseHandle(buffer->doneEvent);
        buffer->doneEvent = nullptr;
        CloseHandle(buffer->stopEvent);
        buffer->stopEvent = nullptr;
        std::free(buffer->entries);
        buffer->entries = nullptr;
        buffer->count = 0;
        buffer->notificationsOn = 0;
        return Fail(TSMERR_NOTIFY);
    }
    return TRUE;
}

// Ends a buffer's notifications in three steps: signal and take the handles under lock 2, wait for
// the timer or worker without the lock, then clear the fields under the lock again. Waiting with
// the lock held would block a worker that needs it to finish its check, until the wait timed out.
BOOL CSoundManager::StopNotifications(TSMBUFFER* buffer)
{
    if (!BufferOk(buffer, 1))
        return FALSE;
    UINT timer = 0;
    HANDLE thread = nullptr;
    HANDLE done = nullptr;
    {
        CLock2 hold(m_lock2);
        if (buffer->stopEvent)
            SetEvent(buffer->stopEvent);
        // Each handle is moved out of the buffer, so a second stop finds nothing left to kill,
        // wait for or close.
        timer = buffer->timer;
        buffer->timer = 0;
        thread = buffer->thread;
        buffer->thread = nullptr;
        done = buffer->doneEvent;
        buffer->doneEvent = nullptr;
    }
    // Outside lock 2, so that a running check can finish.
    if (timer)
        timeKillEvent(timer);
    if (done) {
        if (WaitForSingleObject(done, kWorkerWaitMs) != WAIT_OBJECT_0) {
            // Left open: the thread may still use them.
            OutputDebugStringA("Erreur ( CSoundManager \\ StopNotifications ) : the notification thread does not end\n");
            CLock2 hold(m_lock2);
            // Nulled so that ClearNotifications does not close the event the thread may still be
            // waiting on. Closing the thread handle below only gives up the reference; it does not
            // end the thread.
            buffer->stopEvent = nullptr;
            if (thread)
                CloseHandle(thread);
            ClearNotifications(buffer);
            return FALSE;
        }
        CloseHandle(done);
    }
    if (thread)
        CloseHandle(thread);
    CLock2 hold(m_lock2);
    ClearNotifications(buffer);
    return TRUE;
}

// The calls in StopNotifications and CheckNotifications are made with lock 2 held. Besides
// dropping the entries it stops the playing buffer and removes TSM_BUFFER_NOTIFY, so
// PollNotifications passes over it.
void CSoundManager::ClearNotifications(TSMBUFFER* buffer)
{
    // StopNotifications has already taken the timer; this serves a check that ends the
    // notifications itself, possibly from that very timer's callback.
    if (buffer->timer) {
        UINT timer = buffer->timer;
        buffer->timer = 0;
        timeKillEvent(timer);
    }
    if (buffer->stopEvent) {
        CloseHandle(buffer->stopEvent);
        buffer->stopEvent = nullptr;
    }
    if (buffer->buffer)
        DSBuffer_Stop(buffer->buffer);
    buffer->count = 0;
    std::free(buffer->entries);
    buffer->entries = nullptr;
    buffer->notificationsOn = 0;
    buffer->flags &= ~TSM_BUFFER_NOTIFY;
}

// Handles at most one notification per call: the next in order, if the play cursor has passed it.
// The checks must therefore come more often than the notifications are spaced, or they fall behind
// the sound.
void CSoundManager::CheckNotifications(TSMBUFFER* buffer)
{
    CLock2 hold(m_lock2);
    if (!buffer->buffer || !buffer->entries || buffer->next >= buffer->count)
        return;
    DWORD play = 0;
    if (FAILED(DSBuffer_GetCurrentPosition(buffer->buffer, &play, nullptr)))
        return;
    DWORD next = buffer->next;
    const TSMNOTIFY& entry = buffer->entries[next];
    DWORD cur = entry.position;
    // The entry before the first one is the last one, since the cursor of a looping buffer comes
    // round from there.
    DWORD prev = buffer->entries[next == 0 ? buffer->count - 1 : next - 1].position;
    LONG span = LONG(cur - prev);
    LONG diff = LONG(cur - play);
    // With entries at 999 and 1999 and the second one due, the span is 1000. A cursor at 1500
    // leaves 499 bytes: not passed. At 2100 the difference is -101: passed. At 200 it is 1799,
    // more than the span, so the cursor has wrapped: passed. For the first entry the span is zero
    // or negative, and only a cursor beyond it counts.
    if (diff >= 0 && (diff <= span || span <= 0))
        return; // not passed yet
    // Copied first, because the callback may clear the notifications and free the memory that
    // entry refers to.
    TSMNotifyProc callback = entry.callback;
    DWORD value = entry.value;
    // Called under lock 2 and before next advances: the callbacks find their context through
    // entries[next]. A callback must not free the buffer, which is read again right after it.
    if (callback)
        callback(this, buffer, value);
    if (!buffer->entries)
        return; // the callback cleared the notifications
    buffer->next = next + 1;
    if (buffer->next == buffer->count) {
        // A looping buffer starts a new round unless a stop was signalled. Otherwise next stays at
        // count, which ends a worker thread; in the modes without one, the clearing is done here.
        if ((buffer->flags & TSM_BUFFER_LOOP) && !Signalled(buffer->stopEvent))
            buffer->next = 0;
        else if (m_openFlags & TSM_OPEN_NO_THREAD)
            ClearNotifications(buffer);
    }
}

// For the owner to call regularly. The first call only notes the time, and later ones do nothing
// until more than the notification period has gone by.
BOOL CSoundManager::PollNotifications()
{
    ClearError();
    if (!CheckOpened())
        return FALSE;
    DWORD now = timeGetTime();
    if (!m_polled) {
        m_polled = true;
        m_lastPoll = now;
        return TRUE;
    }
    // The unsigned difference stays right when the millisecond clock wraps: from 0xFFFFFFF0 to 5
    // it gives 21.
    if (DWORD(now - m_lastPoll) <= m_notifyPeriod)
        return TRUE;
    m_lastPoll = now;
    for (DWORD i = 0; i < m_bufferCount; ++i) {
        TSMBUFFER* b = m_buffers[i];
        if (b && b->notificationsOn && (b->flags & TSM_BUFFER_NOTIFY))
            CheckNotifications(b);
    }
    // Done here in every mode: it is on this thread, not in the end callback, that finished
    // play-once sounds are freed.
    FreeEndedFiles();
    return TRUE;
}

// ---- raw buffers ---------------------------------------------------------------

TSMBUFFER* CSoundManager::CreateRawBuffer(DWORD bytes, DWORD rate, DWORD bits, DWORD channels, DWORD type)
{
    ClearError();
    if (!CheckOpened())
        return nullptr;
    if (bytes == 0) {
        Fail(TSMERR_BADARG, 1);
        return nullptr;
    }
    // The two low bits choose 2D or 3D; the other bits, such as TSM_TYPE_NOTIFY, go on to
    // CreateBuffer unchanged.
    DWORD mode = type & 3;
    if (mode != TSM_TYPE_3D && mode != TSM_TYPE_2D) {
        Fail(TSMERR_BADARG, 5);
        return nullptr;
    }
    WAVEFORMATEX format {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = WORD(channels);
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = WORD(bits);
    // Bytes per frame: 16 bits and 2 channels give 4, and at 22050 frames a second 88200 bytes per
    // second.
    format.nBlockAlign = WORD(bits / 8 * channels);
    format.nAvgBytesPerSec = format.nBlockAlign * rate;
    DSBUFFERDESC desc {};
    desc.dwSize = sizeof desc;
    desc.dwFlags = 0x100E2;
    desc.dwBufferBytes = bytes;
    desc.lpwfxFormat = &format;
    int slot = TakeEmptySlot();
    // Nothing is allocated without a free slot. The zeroed record starts with no entries, no timer
    // and no events, the state the notification code takes as "off".
    auto* record = slot < 0 ? nullptr : static_cast<TSMBUFFER*>(std::calloc(1, sizeof(TSMBUFFER)));
    if (!record) {
        Fail(TSMERR_FATAL);
        return nullptr;
    }
    record->size = kTsmBufferSize;
    if (!CreateBuffer(&desc, record, type)) {
        std::free(record);
        return nullptr;
    }
    m_buffers[slot] = record;
    return record;
}

// ---- streams -------------------------------------------------------------------

void CSoundManager::SetStreamBuffering(DWORD partCount, DWORD partSize)
{
    // Stored as given and used by streams opened afterwards with TSM_STREAM_BUFFERING;
    // StreamFileAny refuses a ring that comes out empty or too large.
    m_streamPartCount = partCount;
    m_streamPartSize = partSize;
}

// Frees what a stream holds (not its ring); `closeSource` closes the source.
void CSoundManager::FreeStream(TSMSTREAM* stream, bool closeSource)
{
    if (closeSource)
        stream->close(stream->user);
    std::free(stream->part);
    // Comes after the close above, which is still handed this pointer.
    if (stream->flags & TSM_STREAM_OWNS_USER)
        std::free(stream->user);
    std::free(stream);
}

// Refills the part of the ring that has just been played with the next bytes of the source. It
// runs inside CheckNotifications, under lock 2, with value being the last byte of that part. A
// failure signals the stop event, so the notifications end instead of repeating old data for ever.
void CSoundManager::StreamPartCallback(CSoundManager* manager, TSMBUFFER* ring, DWORD value)
{
    auto* stream = static_cast<TSMSTREAM*>(ring->entries[ring->next].context);
    if (stream->partDone)
        stream->partDone(manager, stream, stream->user);
    DWORD now = timeGetTime();
    DWORD elapsed = now - stream->lastRefill;
    stream->lastRefill = now;
    // More milliseconds than the whole ring lasts have gone by, so the cursor has overrun data
    // that was not renewed. It is put back to the end of the part being refilled.
    if (elapsed > stream->ringLength)
        DSBuffer_SetCurrentPosition(ring->buffer, value); // the refill came too late
    // With parts of 1000 bytes, the value 1999 gives the start 1000.
    DWORD partStart = value - stream->partSize + 1;
    DWORD left = stream->totalBytes > stream->bytesSent ? stream->totalBytes - stream->bytesSent : 0;
    DWORD n = std::min(stream->partSize, left);
    // When nothing is left to send, n is 0 and no read is made; the whole part then comes from the
    // start of the data or from silence.
    if (n > 0 && !stream->read(stream->part, n, stream->user)) {
        SetEvent(ring->stopEvent);
        return;
    }
    // The source ends inside this part. With 2500 bytes in all, 2000 sent and parts of 1000, n is
    // 500: a looping stream takes the other 500 bytes from the start of the data and its count
    // restarts at 500.
    if (n < stream->partSize) {
        if (stream->flags & (TSM_BUFFER_LOOP | TSM_STREAM_LOOP)) {
            if (stream->loop)
                stream->loop(manager, stream, stream->user);
            // The seek must answer exactly the offset noted at the opening; any other answer
            // counts as a failure.
            if (stream->seek(LONG(stream->dataStart), 1, stream->user) != LONG(stream->dataStart)
                || !stream->read(stream->part + n, stream->partSize - n, stream->user)) {
                SetEvent(ring->stopEvent);
                return;
            }
            stream->bytesSent = stream->partSize - n;
        } else {
            stream->bytesSent += n;
            // Silence follows the last bytes, since the ring plays on until StreamEndCallback
            // stops it.
            std::memset(stream->part + n, 0, stream->partSize - n);
        }
    } else {
        stream->bytesSent += n;
    }
    if (!manager->FillBuffer(ring, partStart, stream->partSize, stream->part))
        SetEvent(ring->stopEvent);
}

// Called each time the cursor passes the point of the ring where the data ends, on every lap,
// though only the last pass is the real end.
void CSoundManager::StreamEndCallback(CSoundManager* manager, TSMBUFFER* ring, DWORD)
{
    auto* stream = static_cast<TSMSTREAM*>(ring->entries[ring->next].context);
    if (stream->flags & (TSM_BUFFER_LOOP | TSM_STREAM_LOOP))
        return;
    // The count starts at the whole laps in the data. With a ring of 1000 and 2500 bytes it is 2,
    // and the end point is 500: the passes give 1, 0 and -1, so the third one, at byte 2500, stops
    // the ring.
    if (--stream->laps < 0) {
        SetEvent(ring->stopEvent);
        DSBuffer_Stop(ring->buffer);
        // The user's callback runs under lock 2 inside the check that still uses the ring, so it
        // must not release the stream.
        if (stream->end)
            stream->end(manager, stream, stream->user);
    }
}

// The common body of the four StreamFile calls. It opens the source, sizes a ring, fills it whole,
// sets one notification per part plus one for the end, and starts it looping. Data shorter than
// the ring is loaded and played as an ordinary sound instead, and stream->sound rather than
// stream->ring then tells the other stream methods which case they have.
BOOL CSoundManager::StreamFileAny(const TSMSTREAMCALLBACKS* callbacks, const char* name, TSM3DPARAMS* params,
                                  DWORD flags, TSMSTREAM** out, TSMOpenProc open, TSMReadProc read,
                                  TSMSeekProc seek, TSMCloseProc close, void* user)
{
    ClearError();
    if (!CheckOpened())
        return FALSE;
    if (params && (!Check3D() || !ParamsOk(params, 2)))
        return FALSE;
    if (!name)
        return Fail(TSMERR_BADARG, 1);
    if (!out)
        return Fail(TSMERR_BADARG, 3);
    if (!open || !read || !seek || !close)
        return Fail(TSMERR_BADARG, 4);
    *out = nullptr;
    auto* stream = static_cast<TSMSTREAM*>(std::calloc(1, sizeof(TSMSTREAM)));
    if (!stream)
        return Fail(TSMERR_ALLOC);
    stream->size = kTsmStreamSize;
    stream->open = open;
    stream->read = read;
    stream->seek = seek;
    stream->close = close;
    stream->user = user;
    if (callbacks) {
        stream->end = callbacks->end;
        stream->loop = callbacks->loop;
        stream->partDone = callbacks->part;
    }
    DWORD total = 0, rate = 0, bits = 0, channels = 0;
    if (!open(name, &total, &rate, &bits, &channels, user)) {
        std::free(stream);
        return Fail(TSMERR_USERINFO);
    }
    DWORD bytesPerSecond = bits / 8 * rate * channels;
    DWORD frame = bits / 8 * channels;
    // Both values are divisors further down, so a format giving zero is refused here.
    if (bytesPerSecond == 0 || frame == 0) {
        close(user);
        std::free(stream);
        return Fail(TSMERR_USERINFO);
    }
    stream->partCount = 32;
    // By default the ring holds about one second in 32 parts, each rounded up to 4 bytes. At 88200
    // bytes per second a part is 2757, rounded to 2760, and the ring 88320 bytes, or 1001 ms.
    stream->partSize = ((bytesPerSecond + 31) / 32 + 3) / 4 * 4;
    if (flags & TSM_STREAM_BUFFERING) {
        stream->partCount = m_streamPartCount;
        stream->partSize = m_streamPartSize;
    }
    // Multiplied in 64 bits, so that a large part size and count cannot wrap round and slip under
    // the limit.
    uint64_t ring = uint64_t(stream->partSize) * stream->partCount;
    if (ring == 0 || ring > 0x10000000u) {
        close(user);
        std::free(stream);
        return Fail(TSMERR_BADARG, 2);
    }
    DWORD ringBytes = DWORD(ring);
    stream->ringLength = DWORD(uint64_t(ringBytes) * 1000 / bytesPerSecond);
    stream->totalBytes = total;
    stream->flags = flags;
    bool virtual3D = (m_openFlags & TSM_OPEN_VIRTUAL3D) != 0;
    // Sounds loop by TSM_BUFFER_LOOP alone, so a stream's loop flag is translated for the
    // short-file case.
    DWORD replay = flags | ((flags & TSM_STREAM_LOOP) ? TSM_BUFFER_LOOP : 0);

    if (ringBytes > total) {
        // A short file plays as a sound.
        close(user);
        stream->sound = static_cast<TSMSOUND*>(std::calloc(1, sizeof(TSMSOUND)));
        if (!stream->sound) {
            std::free(stream);
            return Fail(TSMERR_ALLOC);
        }
        // LoadSoundUser opens the source anew, so the open callback must work a second time with
        // the same user state after a close.
        BOOL ok = LoadSoundUser(name, stream->sound, open, read, close, user, 0)
            && (params ? PlaySound3D(stream->sound, params, replay) : PlaySound2D(stream->sound, replay));
        if (!ok) {
            // The size is set only in a loaded sound; the zeroed record of a failed load has
            // nothing to free. The error is kept aside because FreeSound may replace it.
            if (stream->sound->size == kTsmSoundSize) {
                int code = m_lastError;
                DWORD detail = m_lastDetail;
                FreeSound(stream->sound);
                Fail(code, detail);
            }
            std::free(stream->sound);
            std::free(stream);
            return FALSE;
        }
        *out = stream;
        return TRUE;
    }

    // With virtual 3D the ring is a plain 2D buffer marked for it, not a 3D one.
    DWORD type = (params ? (virtual3D ? TSM_TYPE_2D | TSM_TYPE_VIRTUAL3D : TSM_TYPE_3D) : TSM_TYPE_2D)
        | TSM_TYPE_NOTIFY;
    TSMBUFFER* ringBuffer = CreateRawBuffer(ringBytes, rate, bits, channels, type);
    // Undoes everything from here on. Code 0 means the failing call has already set the error,
    // which is read first since the cleanup may overwrite it. The source is still open at this
    // point, so FreeStream closes it.
    auto giveUp = [&](int code, DWORD detail) {
        int keep = code ? code : m_lastError;
        DWORD keepDetail = code ? detail : m_lastDetail;
        if (ringBuffer) {
            int slot = IndexOfBuffer(ringBuffer);
            DestroyBuffer(ringBuffer);
            std::free(ringBuffer);
            if (slot >= 0)
                m_buffers[slot] = nullptr;
        }
        FreeStream(stream, true);
        return Fail(keep, keepDetail);
    };
    if (!ringBuffer)
        return giveUp(0, 0);
    ringBuffer->flags |= TSM_BUFFER_RING | 0x80;
    stream->ring = ringBuffer;
    BYTE* first = static_cast<BYTE*>(std::malloc(ringBytes));
    if (!first)
        return giveUp(TSMERR_ALLOC, 0);
    // Must be asked before the first read moves the source: this is the offset a looping stream
    // returns to.
    stream->dataStart = DWORD(seek(0, 2, user));
    if (!read(first, ringBytes, user)) {
        std::free(first);
        return giveUp(TSMERR_READFILE, 0);
    }
    // The whole ring counts as sent though nothing has been heard yet; each refill then continues
    // from there.
    stream->bytesSent = ringBytes;
    stream->part = static_cast<BYTE*>(std::malloc(stream->partSize));
    auto* entries = static_cast<TSMNOTIFY*>(std::calloc(stream->partCount + 1, sizeof(TSMNOTIFY)));
    if (!stream->part || !entries) {
        std::free(first);
        std::free(entries);
        return giveUp(TSMERR_ALLOC, 0);
    }
    for (DWORD i = 0; i < stream->partCount; ++i)
        entries[i] = { TSM_NOTIFY_BYTES, stream->partSize * (i + 1) - 1, StreamPartCallback, stream, 0 };
    DWORD endAt = total % ringBytes;
    // An end point in the same frame as a part's last byte moves back one frame, so that the two
    // notifications stay apart and the end comes first. With 4-byte frames and a part ending at
    // 999, an end at 996 becomes 992.
    for (DWORD i = 0; i < stream->partCount; ++i) {
        if ((stream->partSize * (i + 1) - 1) / frame == endAt / frame) {
            endAt = endAt / frame * frame;
            endAt = endAt >= frame ? endAt - frame : 0;
            break;
        }
    }
    entries[stream->partCount] = { TSM_NOTIFY_BYTES, endAt, StreamEndCallback, stream, 0 };
    stream->laps = LONG(total / ringBytes);
    BOOL ok = FillBuffer(ringBuffer, 0, ringBytes, first);
    std::free(first);
    ok = ok && SetNotifications(ringBuffer, stream->partCount + 1, entries);
    std::free(entries);
    if (!ok)
        return giveUp(0, 0);
    // The ring itself is always started looping, so the wish to repeat the data is kept in a flag
    // of its own.
    if (flags & TSM_BUFFER_LOOP) {
        stream->flags |= TSM_STREAM_LOOP;
        ringBuffer->flags |= TSM_STREAM_LOOP;
    }
    if (params) {
        // Applied before the start, so that the first bytes are already heard from the right
        // place.
        CommitDeferred();
        if (!Apply3D(ringBuffer, params))
            return giveUp(0, 0);
    }
    // Without this the first refill would measure its delay from zero, take itself for late and
    // move the cursor.
    stream->lastRefill = timeGetTime();
    {
        // The notifications are already running, so lock 2 keeps a check from acting on the ring
        // while it is being started.
        CLock2 hold(m_lock2);
        if (!StartBuffer(ringBuffer, flags | TSM_BUFFER_LOOP, 0))
            return giveUp(0, 0);
    }
    Trace("Streaming file %s : %p", name, static_cast<void*>(stream));
    *out = stream;
    return TRUE;
}

BOOL CSoundManager::StreamFile(const char* name, DWORD flags, TSMSTREAM** stream, TSMOpenProc open, TSMReadProc read,
                               TSMSeekProc seek, TSMCloseProc close, void* user)
{
    return StreamFileAny(nullptr, name, nullptr, flags, stream, open, read, seek, close, user);
}

BOOL CSoundManager::StreamFile3D(const char* name, TSM3DPARAMS* params, DWORD flags, TSMSTREAM** stream,
                                 TSMOpenProc open, TSMReadProc read, TSMSeekProc seek, TSMCloseProc close,
                                 void* user)
{
    // Refused here because StreamFileAny takes null parameters to mean a 2D stream.
    if (!params) {
        ClearError();
        return Fail(TSMERR_BADARG, 2);
    }
    return StreamFileAny(nullptr, name, params, flags, stream, open, read, seek, close, user);
}

BOOL CSoundManager::StreamFileEx(const TSMSTREAMCALLBACKS* callbacks, const char* name, DWORD flags,
                                 TSMSTREAM** stream, TSMOpenProc open, TSMReadProc read, TSMSeekProc seek,
                                 TSMCloseProc close, void* user)
{
    return StreamFileAny(callbacks, name, nullptr, flags, stream, open, read, seek, close, user);
}

BOOL CSoundManager::StreamFile3DEx(const TSMSTREAMCALLBACKS* callbacks, const char* name, TSM3DPARAMS* params,
                                   DWORD flags, TSMSTREAM** stream, TSMOpenProc open, TSMReadProc read,
                                   TSMSeekProc seek, TSMCloseProc close, void* user)
{
    if (!params) {
        ClearError();
        return Fail(TSMERR_BADARG, 2);
    }
    return StreamFileAny(callbacks, name, params, flags, stream, open, read, seek, close, user);
}

// Ends a stream and frees it; the pointer is dead afterwards. The order matters: the notifications
// must stop before the source closes and the ring goes, since a refill uses both, and the stream
// goes last because the entries point to it.
BOOL CSoundManager::ReleaseStream(TSMSTREAM* stream)
{
    ClearError();
    if (!stream || stream->size != kTsmStreamSize)
        return Fail(TSMERR_BADARG, 1);
    StopStream(stream);
    if (stream->sound) {
        FreeSound(stream->sound);
        std::free(stream->sound);
        stream->sound = nullptr;
        // The source of a short file was closed when it was loaded, so only the user state and the
        // record remain.
        if (stream->flags & TSM_STREAM_OWNS_USER)
            std::free(stream->user);
        std::free(stream);
        return TRUE;
    }
    TSMBUFFER* ring = stream->ring;
    StopNotifications(ring); // waits for a worker, clears under lock 2
    stream->close(stream->user);
    int slot = IndexOfBuffer(ring);
    DestroyBuffer(ring);
    std::free(ring);
    if (slot >= 0)
        m_buffers[slot] = nullptr;
    // The source has been closed just above, so it must not be closed a second time.
    FreeStream(stream, false);
    return TRUE;
}

void CSoundManager::ChangeFlags(TSMBUFFER* buffer, DWORD set, DWORD clear)
{
    // The checks change the same flags word from other threads, so the read and the write must be
    // one step. A bit in both masks ends up set.
    CLock2 hold(m_lock2);
    buffer->flags = (buffer->flags & ~clear) | set;
}

// The whole body of a stream call: it expects a parameter named stream, evaluates just one of its
// two arguments, and returns on every path, so nothing may follow it.
#define SOUND_STREAM_CALL(soundCall, bufferCall)                                                               \
    ClearError();                                                                                              \
    if (!stream || stream->size != kTsmStreamSize)                                                             \
        return Fail(TSMERR_BADARG, 1);                                                                         \
    if (stream->sound)                                                                                         \
        return soundCall;                                                                                      \
    return bufferCall;

BOOL CSoundManager::IsStreamPlaying(TSMSTREAM* stream)
{
    SOUND_STREAM_CALL(IsSoundPlaying(stream->sound), IsBufferPlaying(stream->ring))
}
BOOL CSoundManager::StopStream(TSMSTREAM* stream) { SOUND_STREAM_CALL(StopSound(stream->sound), StopBuffer(stream->ring)) }
BOOL CSoundManager::PauseStream(TSMSTREAM* stream)
{
    SOUND_STREAM_CALL(PauseSound(stream->sound), PauseBuffer(stream->ring))
}
BOOL CSoundManager::ResumeStream(TSMSTREAM* stream)
{
    SOUND_STREAM_CALL(ResumeSound(stream->sound), ResumeBuffer(stream->ring))
}
BOOL CSoundManager::SetStreamFrequency(TSMSTREAM* stream, DWORD frequency)
{
    SOUND_STREAM_CALL(SetSoundFrequency(stream->sound, frequency), SetBufferFrequency(stream->ring, frequency))
}
BOOL CSoundManager::SetStreamVolume(TSMSTREAM* stream, DWORD volume)
{
    SOUND_STREAM_CALL(SetSoundVolume(stream->sound, volume), SetBufferVolume(stream->ring, volume))
}
BOOL CSoundManager::SetStreamPan(TSMSTREAM* stream, LONG pan)
{
    SOUND_STREAM_CALL(SetSoundPan(stream->sound, pan), SetBufferPan(stream->ring, pan))
}
BOOL CSoundManager::Apply3DStream(TSMSTREAM* stream, TSM3DPARAMS* params)
{
    SOUND_STREAM_CALL(Apply3DSound(stream->sound, params), Apply3D(stream->ring, params))
}

BOOL CSoundManager::GetStreamInfo(TSMSTREAM* stream, BYTE* info)
{
    ClearError();
    if (!stream || stream->size != kTsmStreamSize)
        return Fail(TSMERR_BADARG, 1);
    if (stream->ring)
        return GetBufferInfo(stream->ring, info);
    // A file played as a sound has no ring, so the first of its buffers that still exists answers.
    // If there is none, the result is FALSE without an error being set.
    for (DWORD i = 0; i < stream->sound->indexCapacity; ++i) {
        DWORD index = stream->sound->indices[i];
        if (index < m_bufferCount && m_buffers[index])
            return GetBufferInfo(m_buffers[index], info);
    }
    return FALSE;
}

#undef SOUND_STREAM_CALL

BOOL CSoundManager::GetStreamTotalBytes(TSMSTREAM* stream, DWORD* bytes)
{
    ClearError();
    if (!stream || stream->size != kTsmStreamSize)
        return Fail(TSMERR_BADARG, 1);
    if (!bytes)
        return Fail(TSMERR_BADARG, 2);
    *bytes = stream->totalBytes;
    return TRUE;
}

BOOL CSoundManager::GetStreamBytesSent(TSMSTREAM* stream, DWORD* bytes)
{
    ClearError();
    if (!stream || stream->size != kTsmStreamSize)
        return Fail(TSMERR_BADARG, 1);
    if (!bytes)
        return Fail(TSMERR_BADARG, 2);
    // The count is changed by refills under lock 2. It includes bytes read ahead but not yet
    // heard, restarts when the data loops, and stays 0 for a file played as a sound.
    CLock2 hold(m_lock2);
    *bytes = stream->bytesSent;
    return TRUE;
}

// ---- files played once ------------------------------------------------------------
// The end notification runs inside a check that still uses the buffer, so it
// only marks the sound; the sound is freed later on the owner's thread.

void CSoundManager::FreeOnEnd(CSoundManager* manager, TSMBUFFER* buffer, DWORD)
{
    // Under lock 2, inside CheckNotifications.
    auto* sound = static_cast<TSMSOUND*>(buffer->entries[buffer->next].context);
    // A sound already taken off the list matches nothing, so a late end notification has no
    // effect.
    for (PlayedOnce& once : manager->m_playedOnce)
        if (once.sound == sound)
            once.ended = true;
}

// Loads a file, plays it in a 2D buffer and leaves its freeing to FreeEndedFiles, also called here
// so that earlier files are cleared away. With wave set, the callbacks are unused and may be null.
BOOL CSoundManager::PlayFileOnceAny(const char* name, TSMOpenProc open, TSMReadProc read, TSMCloseProc close,
                                    void* user, bool wave)
{
    ClearError();
    if (!CheckOpened())
        return FALSE;
    FreeEndedFiles();
    ClearError();
    if (!name)
        return Fail(TSMERR_BADARG, 1);
    auto* sound = static_cast<TSMSOUND*>(std::calloc(1, sizeof(TSMSOUND)));
    if (!sound)
        return Fail(TSMERR_ALLOC);
    BOOL ok = wave ? LoadWaveFile(name, sound, 0) : LoadSoundUser(name, sound, open, read, close, user, 0);
    if (!ok) {
        std::free(sound);
        return FALSE;
    }
    {
        // Listed before the start, so that the end mark finds its entry however short the sound
        // is. From here on the sound is freed through FreePlayedOnce, which also unlists it.
        CLock2 hold(m_lock2);
        m_playedOnce.push_back({ sound, false });
    }
    TSMBUFFER* buffer = GetBuffer(sound, TSM_TYPE_2D | TSM_TYPE_NOTIFY);
    // At 100 percent the notification falls on the start of the last frame. The entry may live on
    // the stack, as SetNotifications copies it.
    TSMNOTIFY end { TSM_NOTIFY_PERCENT, 100, FreeOnEnd, sound, 0 };
    ok = buffer && SetNotifications(buffer, 1, &end) && StartBuffer(buffer, 0, 0);
    if (!ok) {
        int code = m_lastError;
        DWORD detail = m_lastDetail;
        FreePlayedOnce(sound);
        return Fail(code, detail);
    }
    return TRUE;
}

BOOL CSoundManager::PlayFileOnceUser(const char* name, TSMOpenProc open, TSMReadProc read, TSMCloseProc close,
                                     void* user)
{
    return PlayFileOnceAny(name, open, read, close, user, false);
}

BOOL CSoundManager::PlayFileOnce(const char* name)
{
    return PlayFileOnceAny(name, nullptr, nullptr, nullptr, nullptr, true);
}

void CSoundManager::FreePlayedOnce(TSMSOUND* sound)
{
    {
        // Unlisted first, so that neither a late notification nor FreeEndedFiles can reach the
        // sound while it is being freed.
        CLock2 hold(m_lock2);
        m_playedOnce.erase(std::remove_if(m_playedOnce.begin(), m_playedOnce.end(),
                                          [&](const PlayedOnce& once) { return once.sound == sound; }),
                           m_playedOnce.end());
    }
    // Outside lock 2: freeing the buffer waits for its notifications to stop.
    if (sound->size == kTsmSoundSize)
        FreeSound(sound);
    std::free(sound);
}

// Frees the listed sounds that are marked ended or have no buffer at work; with all set, the
// playing ones too. They are collected under lock 2 but freed after it is released, because
// freeing waits for checks that need the lock.
void CSoundManager::FreeEndedFiles(bool all)
{
    // Saved and put back at the end, so that this housekeeping does not disturb the error the
    // caller is about to read.
    int keepError = m_lastError;
    DWORD keepDetail = m_lastDetail;
    std::vector<TSMSOUND*> ended;
    {
        // The end marks and the buffers' flags change under lock 2 in the checks.
        CLock2 hold(m_lock2);
        for (const PlayedOnce& once : m_playedOnce) {
            bool busy = false;
            // A buffer that reached its end before a check saw its last bytes has
            // stopped with its cursor back at the start: it has ended too.
            for (DWORD i = 0; i < once.sound->indexCapacity && !busy && !all && !once.ended; ++i) {
                DWORD index = once.sound->indices[i];
                TSMBUFFER* b = index < m_bufferCount ? m_buffers[index] : nullptr;
                // A paused buffer is idle too but will be resumed, so it keeps its sound alive.
                busy = b && ((b->flags & TSM_BUFFER_PAUSED) || !IsBufferIdle(b));
            }
            if (!busy)
                ended.push_back(once.sound);
        }
    }
    for (TSMSOUND* sound : ended)
        FreePlayedOnce(sound);
    m_lastError = keepError;
    m_lastDetail = keepDetail;
}
