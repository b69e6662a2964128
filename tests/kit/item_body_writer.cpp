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

KitItemBody& KitItemBody::U8(uint8_t value)
{
    m_bytes.push_back(value);
    return *this;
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
