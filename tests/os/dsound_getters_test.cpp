// The DirectSound stand-in's getters share one preamble: under the lock the
// call is counted and a failure set for it answered; a required output left
// out is refused, an optional one is not.
#include "os/dsound.h"
#include "os/dsstandin.h"
#include "os/dxstandin.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Gives each test a sound object, one 3D buffer and the property set reached through that buffer.
// Two machines are reset, since sound state is in dsstandin while call counts and injected
// failures are in dxstandin.
class DSoundGettersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dxstandin::Reset();
        dsstandin::Reset();
        // Output and reverb are chosen before the sound object is created; the property set cases
        // ask for EAX reverb properties.
        dsstandin::GetMachine().output = dsstandin::Output::Loopback;
        dsstandin::GetMachine().reverb = true;
        ASSERT_EQ(DirectSoundCreate(nullptr, &m_sound, nullptr), DS_OK);
        // One channel of 16 bits makes 2 bytes a sample, so 22050 samples a second are 44100
        // bytes, and the 4410 byte buffer below lasts a tenth of a second.
        WAVEFORMATEX format = { WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0 };
        DSBUFFERDESC desc = { sizeof(DSBUFFERDESC), DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME, 4410, 0, &format, {} };
        ASSERT_EQ(m_sound->CreateSoundBuffer(&desc, &m_buffer, nullptr), DS_OK);
        ASSERT_EQ(m_buffer->QueryInterface(IID_IKsPropertySet, reinterpret_cast<LPVOID*>(&m_properties)), DS_OK);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when an ASSERT in SetUp has failed, so any of these
        // pointers may still be null.
        if (m_properties)
            m_properties->Release();
        if (m_buffer)
            m_buffer->Release();
        if (m_sound)
            m_sound->Release();
        EXPECT_EQ(dsstandin::LiveBuffers(), 0u);
        dsstandin::Reset();
        dxstandin::Reset();
    }

    IDirectSound* m_sound = nullptr;
    IDirectSoundBuffer* m_buffer = nullptr;
    IKsPropertySet* m_properties = nullptr;
};

// One row of the table: a getter's name and two ways to call it.
struct GetterCase {
    const char* call;
    // The getter with all its outputs, then with the ones it may do without left
    // out (its answer: `leftOut`).
    std::function<HRESULT(IDirectSoundBuffer*, IKsPropertySet*)> whole;
    std::function<HRESULT(IDirectSoundBuffer*, IKsPropertySet*)> partial;
    HRESULT leftOut;
};

// The outputs are static so that the captureless lambdas can write to them and they outlive each
// call. Rows share them, so their contents mean nothing between calls; only the results are
// compared.
const std::vector<GetterCase>& Cases()
{
    static DWORD a, b;
    static WAVEFORMATEX format;
    static BYTE value[4];
    static ULONG n;
    static const std::vector<GetterCase> cases = {
        { "IDirectSoundBuffer::GetCurrentPosition",
          [](IDirectSoundBuffer* buffer, IKsPropertySet*) { return buffer->GetCurrentPosition(&a, &b); },
          [](IDirectSoundBuffer* buffer, IKsPropertySet*) { return buffer->GetCurrentPosition(nullptr, nullptr); },
          DS_OK },
        { "IDirectSoundBuffer::GetFormat",
          [](IDirectSoundBuffer* buffer, IKsPropertySet*) { return buffer->GetFormat(&format, sizeof(format), &a); },
          [](IDirectSoundBuffer* buffer, IKsPropertySet*) { return buffer->GetFormat(nullptr, 0, nullptr); },
          DSERR_INVALIDPARAM },
        { "IDirectSoundBuffer::GetVolume",
          [](IDirectSoundBuffer* buffer, IKsPropertySet*) { return buffer->GetVolume(reinterpret_cast<LONG*>(&a)); },
          [](IDirectSoundBuffer* buffer, IKsPropertySet*) { return buffer->GetVolume(nullptr); },
          DSERR_INVALIDPARAM },
        { "IKsPropertySet::Get",
          [](IDirectSoundBuffer*, IKsPropertySet* properties) {
              return properties->Get(DSPROPSETID_EAXBUFFER_ReverbProperties, DSPROPERTY_EAXBUFFER_REVERBMIX, nullptr,
                                     0, value, sizeof(value), &n);
          },
          [](IDirectSoundBuffer*, IKsPropertySet* properties) {
              // With no room for the value and no place for its size, this Get still succeeds,
              // unlike the getters whose only output is required.
              return properties->Get(DSPROPSETID_EAXBUFFER_ReverbProperties, DSPROPERTY_EAXBUFFER_REVERBMIX, nullptr,
                                     0, nullptr, 0, nullptr);
          },
          DS_OK },
        { "IKsPropertySet::QuerySupport",
          [](IDirectSoundBuffer*, IKsPropertySet* properties) {
              return properties->QuerySupport(DSPROPSETID_EAX_ReverbProperties, DSPROPERTY_EAX_ALL, &a);
          },
          [](IDirectSoundBuffer*, IKsPropertySet* properties) {
              return properties->QuerySupport(DSPROPSETID_EAX_ReverbProperties, DSPROPERTY_EAX_ALL, nullptr);
          },
          DSERR_INVALIDPARAM },
    };
    return cases;
}

TEST_F(DSoundGettersTest, EveryGetterIsCountedAnswersItsFailureAndChecksItsOutputs)
{
    for (const GetterCase& c : Cases()) {
        SCOPED_TRACE(c.call);
        // Counts start again for each row, so the 2 expected below is one whole and one partial
        // call.
        dxstandin::ResetCallCounts();
        EXPECT_EQ(c.whole(m_buffer, m_properties), DS_OK);
        EXPECT_EQ(c.partial(m_buffer, m_properties), c.leftOut);
        // The partial call is counted even where it is refused for a missing output.
        EXPECT_EQ(dxstandin::CallCount(c.call), 2u);
        // Without further arguments the failure applies to one call: the next one fails and the
        // one after it succeeds again.
        dxstandin::FailCall(c.call, DSERR_GENERIC);
        EXPECT_EQ(c.whole(m_buffer, m_properties), DSERR_GENERIC);
        EXPECT_EQ(c.whole(m_buffer, m_properties), DS_OK);
        // A failure set for the call is answered before its outputs are looked at.
        dxstandin::FailCall(c.call, DSERR_GENERIC);
        // For a getter that refuses missing outputs, the generic error in place of
        // DSERR_INVALIDPARAM proves the order.
        EXPECT_EQ(c.partial(m_buffer, m_properties), DSERR_GENERIC);
    }
}

TEST_F(DSoundGettersTest, OptionalOutputsAreFilledAlone)
{
    DWORD written = 0;
    // Asking only for the size is how a caller learns how much room the format needs.
    EXPECT_EQ(m_buffer->GetFormat(nullptr, 0, &written), DS_OK);
    EXPECT_EQ(written, sizeof(WAVEFORMATEX));
    WAVEFORMATEX format = {};
    EXPECT_EQ(m_buffer->GetFormat(&format, sizeof(format), nullptr), DS_OK);
    EXPECT_EQ(format.nSamplesPerSec, 22050u);
    // Starts at 1 so that the 0 read back shows the call wrote it; the buffer was never played, so
    // its position is still the start.
    DWORD write = 1;
    EXPECT_EQ(m_buffer->GetCurrentPosition(nullptr, &write), DS_OK);
    EXPECT_EQ(write, 0u);
}

TEST_F(DSoundGettersTest, ALostBufferAnswersItsPositionAsLost)
{
    dsstandin::LoseBuffers();
    DWORD play = 0, write = 0;
    EXPECT_EQ(m_buffer->GetCurrentPosition(&play, &write), DSERR_BUFFERLOST);
    WAVEFORMATEX format = {};
    // The format belongs to the buffer's description and not to its lost memory, so it can still
    // be read.
    EXPECT_EQ(m_buffer->GetFormat(&format, sizeof(format), nullptr), DS_OK);
}

} // namespace
