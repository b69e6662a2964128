#include "Near.h"
#include "math3d/AnimRecords.h"
#include "math3d/AnimTrack.h"
#include "math3d/Frame.h"

namespace {

class AnimTrackTest : public testing::Test {
protected:
    void SetUp() override { C3DFrame::ResetWorld(); }
};

CDbAnimation LinearRecord()
{
    CDbAnimation r;
    r.name = "porte";
    r.frameCount = 0x55;
    r.rotationKeys = { { 0, CQuaternion() }, { 10, CQuaternion(C3DVector(0, 0, 1), 1.0f) } };
    r.positionKeys = { { 0, C3DVector(0, 0, 0) }, { 10, C3DVector(10, 20, 30) }, { 20, C3DVector(0, 0, 0) } };
    CDbVectorKey s0, s1;
    s0.time = 0;
    s0.value = C3DVector(0.0f, 5.0f, 5.0f); // x 0 becomes 1.0
    s1.time = 10;
    s1.value = C3DVector(3.0f, 0.0f, 0.0f);
    r.scaleKeys = { s0, s1 };
    return r;
}

TEST_F(AnimTrackTest, FindKeyIsALowerBound)
{
    const std::vector<C3DScaleKey> keys = { { 0, 1 }, { 5, 2 }, { 5, 3 }, { 9, 4 } };
    struct Case {
        float t;
        int index;
    } cases[] = { { -1, 0 }, { 0, 0 }, { 2, 1 }, { 5, 1 }, { 6, 3 }, { 9, 3 }, { 9.5f, 4 } };
    for (const Case& c : cases)
        EXPECT_EQ(FindKey(keys, c.t) - keys.begin(), c.index) << c.t;
    const std::vector<C3DScaleKey> none;
    EXPECT_TRUE(FindKey(none, 1.0f) == none.end());
}

TEST_F(AnimTrackTest, BuildTakesTheLinearListsWhenNoSplineKeyExists)
{
    C3DAnimTrack track;
    C3DAnimTrack::Build(LinearRecord(), track);
    EXPECT_EQ(track.name, "porte");
    EXPECT_EQ(track.frameCount, 0x55u);
    ASSERT_EQ(track.rotationKeys.size(), 2u);
    ASSERT_EQ(track.positionKeys.size(), 3u);
    ASSERT_EQ(track.scaleKeys.size(), 2u);
    EXPECT_EQ(track.scaleKeys[0].value, 1.0f);
    EXPECT_EQ(track.positionKeys[1].time, 10.0f);
    EXPECT_TRUE(track.timedRecords.empty()) << "a record's events are its event keys";
}

TEST_F(AnimTrackTest, OneSplineListMakesAllChannelsSplines)
{
    CDbAnimation r = LinearRecord();
    CDbPositionSplineKey k;
    k.time = 3;
    k.value = C3DVector(1, 2, 3);
    r.positionSplineKeys = { k };
    C3DAnimTrack track;
    C3DAnimTrack::Build(r, track);
    EXPECT_TRUE(track.rotationKeys.empty());
    EXPECT_TRUE(track.scaleKeys.empty());
    ASSERT_EQ(track.positionKeys.size(), 1u);
    EXPECT_TRUE(VectorNear(track.positionKeys[0].value, C3DVector(1, 2, 3), 0));

    C3DSplineAnimTrack spline;
    C3DSplineAnimTrack::Build(r, spline);
    EXPECT_EQ(spline.positionKeys.size(), 1u);
    EXPECT_TRUE(spline.scaleKeys.empty());
    C3DSplineAnimTrack none;
    C3DSplineAnimTrack::Build(LinearRecord(), none);
    EXPECT_TRUE(none.positionKeys.empty());
    EXPECT_TRUE(none.timedRecords.empty());
}

TEST_F(AnimTrackTest, ApplyAtAndBetweenKeys)
{
    C3DAnimTrack track;
    C3DAnimTrack::Build(LinearRecord(), track);
    C3DFrame parent(nullptr, C3DVector(100, 0, 0), CQuaternion(C3DVector(1, 0, 0), 0.5f), 2.0f);
    C3DFrame frame(&parent);
    struct Case {
        float t;
        C3DVector position;
        float angle;
        float scale;
    } cases[] = {
        { -5, C3DVector(0, 0, 0), 0.0f, 1.0f },
        { 0, C3DVector(0, 0, 0), 0.0f, 1.0f },
        { 5, C3DVector(5, 10, 15), 0.5f, 2.0f },
        { 10, C3DVector(10, 20, 30), 1.0f, 3.0f },
        { 15, C3DVector(5, 10, 15), 1.0f, 3.0f },
        { 25, C3DVector(0, 0, 0), 1.0f, 3.0f },
    };
    for (const Case& c : cases) {
        track.Apply(c.t, frame, 31);
        EXPECT_TRUE(VectorNear(frame.GetPosition(&parent), c.position, 1e-5f)) << c.t;
        EXPECT_TRUE(
            SameRotation(frame.GetOrientation(&parent), CQuaternion(C3DVector(0, 0, 1), c.angle), 1e-5f))
            << c.t;
        EXPECT_NEAR(frame.GetScale(&parent), c.scale, 1e-6f) << c.t;
    }
}

TEST_F(AnimTrackTest, FlagsSelectChannelsAndZeroMeansAll)
{
    CDbAnimation r;
    r.positionKeys = { { 0, C3DVector(1, 1, 1) } };
    C3DAnimTrack positionOnly;
    C3DAnimTrack::Build(r, positionOnly);
    C3DFrame frame(nullptr, C3DVector(), CQuaternion(C3DVector(0, 1, 0), 0.3f), 4.0f);
    positionOnly.Apply(0, frame, 0);
    EXPECT_TRUE(VectorNear(frame.GetPosition(nullptr), C3DVector(1, 1, 1), 0));
    EXPECT_TRUE(SameRotation(frame.GetOrientation(nullptr), CQuaternion(C3DVector(0, 1, 0), 0.3f)));
    EXPECT_EQ(frame.GetScale(nullptr), 4.0f);

    C3DAnimTrack track;
    C3DAnimTrack::Build(LinearRecord(), track);
    C3DFrame other;
    track.Apply(10, other, ANIM_SCALE);
    EXPECT_EQ(other.GetScale(nullptr), 3.0f);
    EXPECT_TRUE(VectorNear(other.GetPosition(nullptr), C3DVector(), 0));
}

TEST_F(AnimTrackTest, BlendWeightZeroKeepsWeightOneApplies)
{
    C3DAnimTrack track;
    C3DAnimTrack::Build(LinearRecord(), track);
    const C3DVector start(3, 4, 5);
    const CQuaternion startRotation(C3DVector(1, 0, 0), 0.4f);
    C3DFrame blended(nullptr, start, startRotation, 1.5f);
    track.Blend(5, 0.0f, blended, 7);
    EXPECT_TRUE(VectorNear(blended.GetPosition(nullptr), start, 1e-6f));
    EXPECT_TRUE(SameRotation(blended.GetOrientation(nullptr), startRotation, 1e-6f));
    EXPECT_EQ(blended.GetScale(nullptr), 1.5f);

    C3DFrame applied;
    track.Apply(5, applied, 7);
    track.Blend(5, 1.0f, blended, 7);
    EXPECT_TRUE(VectorNear(blended.GetPosition(nullptr), applied.GetPosition(nullptr), 1e-5f));
    EXPECT_TRUE(SameRotation(blended.GetOrientation(nullptr), applied.GetOrientation(nullptr), 1e-5f));
    EXPECT_NEAR(blended.GetScale(nullptr), applied.GetScale(nullptr), 1e-6f);

    C3DFrame half(nullptr, C3DVector(), CQuaternion(), 1.0f);
    track.Blend(5, 0.5f, half, ANIM_POSITION | ANIM_SCALE);
    EXPECT_TRUE(VectorNear(half.GetPosition(nullptr), C3DVector(2.5f, 5, 7.5f), 1e-5f));
    EXPECT_NEAR(half.GetScale(nullptr), 1.5f, 1e-6f);
}

TEST_F(AnimTrackTest, InterpolatedScaleOfZeroBecomesOne)
{
    const C3DScaleKey k1 = { 0, 2.0f }, k2 = { 2, -2.0f };
    EXPECT_EQ(LerpScaleKey(k1, 1.0f, k2), 1.0f);
    EXPECT_EQ(LerpScaleKey(k1, 0.5f, k2), 1.0f); // 2 + (-4)(0.25) = 1
    EXPECT_EQ(LerpScaleKey(k1, 1.5f, k2), -1.0f);
}

TEST_F(AnimTrackTest, EaseCurve)
{
    struct Case {
        float u, d, s, expected;
    } cases[] = {
        { 0.3f, 0, 0, 0.3f },
        { 0.25f, 1, 1, 2 * 0.25f * 0.25f },
        { 0.5f, 1, 1, 0.5f },
        { 0.75f, 1, 1, 1 - 2 * 0.25f * 0.25f },
        { 0.1f, 0, 0.5f, (1 / 1.5f) / 0.5f * 0.01f },
        { 0.6f, 0, 0.5f, (1 / 1.5f) * (1.2f - 0.5f) },
        { 1.0f, 0, 0.5f, 1.0f },
        { 0.9f, 0.5f, 0, 1 - (1 / 1.5f) / 0.5f * 0.01f },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(EaseCurve(c.u, c.d, c.s), c.expected, 1e-6f) << c.u << " " << c.d << " " << c.s;
}

TEST_F(AnimTrackTest, SplineKeysAtAndBetweenKeys)
{
    CDbAnimation r;
    CDbPositionSplineKey p0, p1;
    p0.time = 0;
    p0.value = C3DVector(0, 0, 0);
    p0.outTangent = C3DVector(0, 4, 0);
    p1.time = 10;
    p1.value = C3DVector(10, 0, 0);
    p1.inTangent = C3DVector(0, -4, 0);
    CDbRotationSplineKey r0, r1;
    r0.time = 0;
    r1.time = 10;
    r1.value = CQuaternion(C3DVector(0, 0, 1), 1.0f);
    r0.outTangent = r0.value;
    r1.inTangent = r1.value;
    r.positionSplineKeys = { p0, p1 };
    r.rotationSplineKeys = { r0, r1 };
    C3DSplineAnimTrack track;
    C3DSplineAnimTrack::Build(r, track);

    C3DFrame frame;
    track.Apply(10, frame, 0);
    EXPECT_TRUE(VectorNear(frame.GetPosition(nullptr), C3DVector(10, 0, 0), 0));
    // Midway: h1 = h2 = 0.5, h3 = 0.125, h4 = -0.125.
    track.Apply(5, frame, 0);
    EXPECT_TRUE(VectorNear(frame.GetPosition(nullptr), C3DVector(5, 1, 0), 1e-5f));
    EXPECT_TRUE(SameRotation(frame.GetOrientation(nullptr), CQuaternion(C3DVector(0, 0, 1), 0.5f), 1e-5f));
    track.ApplyLinear(5, frame, ANIM_POSITION);
    EXPECT_TRUE(VectorNear(frame.GetPosition(nullptr), C3DVector(5, 0, 0), 1e-5f));

    C3DFrame blended;
    track.BlendLinear(5, 0.5f, blended, ANIM_POSITION);
    EXPECT_TRUE(VectorNear(blended.GetPosition(nullptr), C3DVector(2.5f, 0, 0), 1e-5f));
    track.Blend(5, 1.0f, blended, ANIM_POSITION);
    EXPECT_TRUE(VectorNear(blended.GetPosition(nullptr), C3DVector(5, 1, 0), 1e-5f));
}

} // namespace
