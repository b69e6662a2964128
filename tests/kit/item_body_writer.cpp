#include "kit/item_body_writer.h"

#include "os/bytes.h"

#include <cstring>

KitItemBody& KitItemBody::String(const std::string& text)
{
    return Length(int32_t(text.size()), text);
}

KitItemBody& KitItemBody::Length(int32_t length, const std::string& bytes)
{
    U32(uint32_t(length));
    if (length > 0)
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

KitItemBody& KitItemBody::U32(uint32_t value)
{
    CByteWriter(m_bytes).U32(value);
    return *this;
}

KitItemBody& KitItemBody::F32(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return U32(bits);
}

KitItemBody& KitItemBody::U8(uint8_t value)
{
    m_bytes.push_back(value);
    return *this;
}

std::vector<uint8_t> KitSpwItemBody(const KitSpwItem& item)
{
    KitItemBody body;
    body.String(item.name).String(item.file).U32(uint32_t(item.animations.size()));
    body.U8(item.clickable ? 1 : 0).U32(item.cursorKind);
    for (const KitSpwAnim& a : item.animations) {
        body.String(a.name).U8(a.idle).U8(a.hasStart).U8(a.hasLoop).U8(a.hasEnd);
        body.U32(a.startFirst).U32(a.startLast).U32(a.loopFirst).U32(a.loopLast).U32(uint32_t(a.loopCount));
        body.U32(a.endFirst).U32(a.endLast).U8(a.notifyStart).U8(a.notifyLoop).U8(a.notifyEnd);
        const KitSpwCues& c = a.cues;
        body.U32(c.volume).U32(uint32_t(c.pitch)).U32(c.chance).F32(c.minDistance).F32(c.maxDistance);
        body.U32(c.interval).U32(uint32_t(c.names.size()));
        for (const std::string& n : c.names)
            body.String(n);
        body.U32(uint32_t(a.variants.size()));
        for (const KitSpwVariant& v : a.variants)
            body.String(v.name).U32(v.chance).U32(v.delay);
    }
    return body.String(item.initialAnimation).Bytes();
}

std::vector<uint8_t> KitWarpItemBody(const std::string& name, const std::string& file)
{
    return KitItemBody().String(name).String(file).Bytes();
}

std::vector<uint8_t> KitZoneItemBody(const std::string& name, const std::vector<C3DVector>& corners,
    const std::string& target1, const std::string& target2, const std::string& target3, uint8_t loadFlag,
    const std::string& extra1, const std::string& extra2)
{
    KitItemBody body;
    body.String(name);
    for (const C3DVector& c : corners)
        body.F32(c.x).F32(c.y).F32(c.z);
    body.String(target1).String(target2).String(target3).U8(loadFlag);
    if (loadFlag)
        body.String(extra1).String(extra2);
    return body.Bytes();
}

std::vector<uint8_t> KitViewItemBody(
    const std::string& name, const float orientation[4], const float position[3], float fieldOfView)
{
    KitItemBody body;
    body.Length(int32_t(name.size()), name);
    for (int i = 0; i < 4; ++i)
        body.F32(orientation[i]);
    for (int i = 0; i < 3; ++i)
        body.F32(position[i]);
    return body.F32(fieldOfView).Bytes();
}
