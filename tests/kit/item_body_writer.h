// Bodies of a scene's item records, written from readable values in the order
// the item class reads them: strings with their 32-bit length (an empty string
// as length 0), 32-bit numbers, and lengths of a test's own choosing.
#pragma once

#include "math3d/Vector.h"

#include <cstdint>
#include <string>
#include <vector>

class KitItemBody {
public:
    KitItemBody& String(const std::string& text);
    // A length as given, followed by `bytes` (none for a length of 0 or less).
    KitItemBody& Length(int32_t length, const std::string& bytes = std::string());
    KitItemBody& U32(uint32_t value);
    KitItemBody& F32(float value);
    KitItemBody& U8(uint8_t value);
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    operator const std::vector<uint8_t>&() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// The body of a panorama item: its name and its ZU6 file.
std::vector<uint8_t> KitWarpItemBody(const std::string& name, const std::string& file);
// The body of a zone item: name, four corners, three targets, the load flag and,
// when the flag is not 0, the two names of the load request.
std::vector<uint8_t> KitZoneItemBody(const std::string& name, const std::vector<C3DVector>& corners,
    const std::string& target1, const std::string& target2, const std::string& target3, uint8_t loadFlag,
    const std::string& extra1 = std::string(), const std::string& extra2 = std::string());

// The body of a view item: its name (length without terminator), orientation
// x, y, z, w, position x, y, z and field of view.
std::vector<uint8_t> KitViewItemBody(
    const std::string& name, const float orientation[4], const float position[3], float fieldOfView);
