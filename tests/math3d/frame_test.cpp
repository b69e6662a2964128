#include "Near.h"
#include "math3d/Frame.h"

namespace {

class FrameTest : public testing::Test {
protected:
    void SetUp() override { C3DFrame::ResetWorld(); }
    void TearDown() override { C3DFrame::ResetWorld(); }
};

const CQuaternion kTurnZ(C3DVector(0, 0, 1), kPi / 2);
const CQuaternion kTurnX(C3DVector(1, 0, 0), kPi / 2);

TEST_F(FrameTest, NewFramesHangUnderTheRootNewestFirst)
{
    C3DFrame a;
    C3DFrame b;
    EXPECT_EQ(a.GetParent(), g_pWorldFrame);
    EXPECT_EQ(g_pWorldFrame->GetFirstChild(), &b);
    EXPECT_EQ(b.GetNextSibling(), &a);
    EXPECT_EQ(a.GetPrevSibling(), &b);
    C3DFrame c(&a, C3DVector(1, 2, 3));
    C3DFrame d(nullptr);
    EXPECT_EQ(c.GetParent(), &a);
    EXPECT_EQ(d.GetParent(), g_pWorldFrame);
}

TEST_F(FrameTest, SelfReferenceGivesIdentity)
{
    C3DFrame parent(nullptr, C3DVector(5, 0, 0), kTurnX, 2.0f);
    C3DFrame f(&parent, C3DVector(1, 2, 3), kTurnZ, 3.0f);
    EXPECT_TRUE(VectorNear(f.GetPosition(&f), C3DVector(), 0));
    EXPECT_TRUE(QuaternionNear(f.GetOrientation(&f), CQuaternion(), 0));
    EXPECT_EQ(f.GetScale(&f), 1.0f);
    EXPECT_TRUE(VectorNear(f.GetPosition(&parent), C3DVector(1, 2, 3), 0));
    EXPECT_EQ(f.GetScale(&parent), 3.0f);
}

TEST_F(FrameTest, WorldValuesUnderNestedFramesWithScale)
{
    C3DFrame a(nullptr, C3DVector(10, 0, 0), kTurnZ, 2.0f);
    C3DFrame b(&a, C3DVector(1, 0, 0), kTurnX, 3.0f);
    // b's origin: a's origin + a's turn of (2 * (1, 0, 0)) = (10, 2, 0).
    EXPECT_TRUE(VectorNear(b.GetPosition(g_pWorldFrame), C3DVector(10, 2, 0)));
    EXPECT_TRUE(QuaternionNear(b.GetOrientation(g_pWorldFrame), kTurnZ * kTurnX));
    EXPECT_FLOAT_EQ(b.GetScale(g_pWorldFrame), 6.0f);

    C3DFrame c(&b, C3DVector(0, 1, 0), CQuaternion(C3DVector(1, 1, 1), 0.7f), 0.5f);
    C3DFrame other(nullptr, C3DVector(-3, 4, 1), CQuaternion(C3DVector(0, 1, 1), -1.3f), 0.25f);
    // Expressed in an unrelated frame and carried back to the world.
    C3DVector p = c.GetPosition(&other);
    other.UpdateWorld();
    C3DVector back = other.m_WorldPosition + RotateVector(other.m_WorldOrientation, p * other.m_WorldScale);
    EXPECT_TRUE(VectorNear(back, c.GetPosition(nullptr), 1e-4f));
    EXPECT_TRUE(
        QuaternionNear(other.GetOrientation(nullptr) * c.GetOrientation(&other), c.GetOrientation(nullptr)));
    EXPECT_FLOAT_EQ(c.GetScale(&other) * 0.25f, c.GetScale(nullptr));
}

TEST_F(FrameTest, SettersInAnyReferenceRoundTrip)
{
    C3DFrame a(nullptr, C3DVector(1, 2, 3), CQuaternion(C3DVector(1, 2, 0), 0.8f), 2.0f);
    C3DFrame b(&a, C3DVector(-1, 0, 4), CQuaternion(C3DVector(0, 1, 0), 1.9f), 0.5f);
    C3DFrame f(&b);
    C3DFrame ref(nullptr, C3DVector(7, -2, 0), CQuaternion(C3DVector(3, 0, 1), -0.4f), 4.0f);
    const C3DFrame* refs[] = { nullptr, g_pWorldFrame, &a, &b, &ref, &f };
    const C3DVector p(0.5f, -1.5f, 2.5f);
    const CQuaternion q(C3DVector(-1, 2, 1), 1.1f);
    for (const C3DFrame* r : refs) {
        if (r == &f)
            continue;
        f.SetPosition(r, p);
        EXPECT_TRUE(VectorNear(f.GetPosition(r), p, 1e-5f));
        f.SetOrientation(r, q);
        EXPECT_TRUE(QuaternionNear(f.GetOrientation(r), q, 1e-5f));
        f.SetScale(r, 1.5f);
        EXPECT_NEAR(f.GetScale(r), 1.5f, 1e-5f);
        // The position was kept through the orientation and scale changes of other references.
        f.SetPosition(r, p);
        f.Translate(r, C3DVector(1, 1, 1));
        EXPECT_TRUE(VectorNear(f.GetPosition(r), p + C3DVector(1, 1, 1), 1e-5f));
        f.Scale(r, 2.0f);
        EXPECT_NEAR(f.GetScale(r), 3.0f, 1e-5f);
    }
}

TEST_F(FrameTest, SelfReferenceSetters)
{
    C3DFrame parent(nullptr, C3DVector(), CQuaternion(), 2.0f);
    C3DFrame f(&parent, C3DVector(1, 0, 0), kTurnZ, 1.0f);
    // Translating along the frame's own x moves along the world y, scaled by the world scale.
    f.Translate(&f, C3DVector(1, 0, 0));
    EXPECT_TRUE(VectorNear(f.GetPosition(nullptr), C3DVector(2, 2, 0)));
    f.Scale(&f, 5.0f);
    EXPECT_EQ(f.GetScale(&parent), 1.0f);
    f.SetPosition(&f, C3DVector(0, 1, 0));
    // One step along the own y (world -x), scaled by 2.
    EXPECT_TRUE(VectorNear(f.GetPosition(nullptr), C3DVector(0, 2, 0)));
}

TEST_F(FrameTest, RotateByParentPreMultipliesBySelfPostMultiplies)
{
    C3DFrame a(nullptr, C3DVector(), kTurnZ);
    a.Rotate(g_pWorldFrame, kTurnX);
    EXPECT_TRUE(QuaternionNear(a.GetOrientation(nullptr), kTurnX * kTurnZ));
    C3DFrame b(nullptr, C3DVector(), kTurnZ);
    b.Rotate(&b, kTurnX);
    EXPECT_TRUE(QuaternionNear(b.GetOrientation(nullptr), kTurnZ * kTurnX));
    EXPECT_FALSE(QuaternionNear(a.GetOrientation(nullptr), b.GetOrientation(nullptr)));
    // About another frame's axes: the parent is turned by a quarter about z.
    C3DFrame parent(nullptr, C3DVector(), kTurnZ);
    C3DFrame c(&parent);
    C3DFrame other(nullptr, C3DVector(), kTurnX);
    c.Rotate(&other, kTurnZ);
    CQuaternion expected
        = other.GetOrientation(nullptr) * kTurnZ * other.GetOrientation(nullptr).Conjugate() * kTurnZ;
    EXPECT_TRUE(QuaternionNear(c.GetOrientation(nullptr), expected));
}

TEST_F(FrameTest, TheRootIgnoresChanges)
{
    C3DFrame other(nullptr, C3DVector(1, 2, 3), kTurnX, 2.0f);
    C3DFrame* root = g_pWorldFrame;
    root->SetPosition(nullptr, C3DVector(1, 1, 1));
    root->Translate(root, C3DVector(1, 1, 1));
    root->SetOrientation(nullptr, kTurnZ);
    root->Rotate(root, kTurnZ);
    root->SetScale(nullptr, 3.0f);
    root->Scale(root, 3.0f);
    root->SetParent(&other, true);
    root->DetachToWorld(true);
    *root = other;
    EXPECT_TRUE(VectorNear(root->GetPosition(nullptr), C3DVector(), 0));
    EXPECT_TRUE(QuaternionNear(root->GetOrientation(nullptr), CQuaternion(), 0));
    EXPECT_EQ(root->GetScale(nullptr), 1.0f);
    EXPECT_EQ(root->GetParent(), nullptr);
    EXPECT_TRUE(root->IsWorldValid());
    // The root expressed in another frame.
    EXPECT_TRUE(
        VectorNear(root->GetPosition(&other), RotateVector(kTurnX.Conjugate(), C3DVector(-0.5f, -1, -1.5f))));
    EXPECT_EQ(root->GetScale(&other), 0.5f);
}

TEST_F(FrameTest, ZeroScaleBecomesOneExceptDirectlyUnderTheRoot)
{
    EXPECT_EQ(ScaleProduct(0.0f, 5.0f), 1.0f);
    EXPECT_EQ(ScaleProduct(2.0f, 3.0f), 6.0f);
    EXPECT_EQ(ScaleQuotient(2.0f, 3.0f), 1.5f);
    EXPECT_EQ(ScaleQuotient(2.0f, 0.0f), 1.0f);
    EXPECT_EQ(ScaleZeroToOne(std::nanf("")), 1.0f);

    C3DFrame top(nullptr, C3DVector(), CQuaternion(), 0.0f);
    EXPECT_EQ(top.GetScale(nullptr), 0.0f);
    C3DFrame parent(nullptr, C3DVector(), CQuaternion(), 2.0f);
    C3DFrame child(&parent, C3DVector(), CQuaternion(), 0.0f);
    EXPECT_EQ(child.GetScale(nullptr), 1.0f);
    // Scaling by 0 relative to the parent gives 1, setting 0 directly is stored.
    child.SetScale(&parent, 4.0f);
    child.Scale(&parent, 0.0f);
    EXPECT_EQ(child.GetScale(&parent), 1.0f);
    child.SetScale(&parent, 0.0f);
    EXPECT_EQ(child.m_LocalScale, 0.0f);
    child.SetScale(nullptr, 0.0f);
    EXPECT_EQ(child.m_LocalScale, 1.0f);
}

TEST_F(FrameTest, SetParentRefusals)
{
    C3DFrame a(nullptr, C3DVector(1, 0, 0));
    C3DFrame b(&a, C3DVector(0, 1, 0));
    C3DFrame c(&b, C3DVector(0, 0, 1));
    b.SetParent(&b, true);
    b.SetParent(&a, true);
    EXPECT_EQ(b.GetParent(), &a);
    EXPECT_TRUE(VectorNear(b.GetPosition(&a), C3DVector(0, 1, 0), 0));
    // A frame cannot move under its own subtree.
    a.SetParent(&c, true);
    a.SetParent(&b, false);
    EXPECT_EQ(a.GetParent(), g_pWorldFrame);
    EXPECT_TRUE(a.HasDescendant(&c, false));
    EXPECT_FALSE(c.HasDescendant(&a, false));
    EXPECT_TRUE(VectorNear(c.GetPosition(nullptr), C3DVector(1, 1, 1)));
}

TEST_F(FrameTest, HasDescendantWithSiblings)
{
    C3DFrame a, b;
    C3DFrame a1(&a), b1(&b);
    // Under the root: b first, then a.
    EXPECT_TRUE(b.HasDescendant(&a1, true));
    EXPECT_FALSE(b.HasDescendant(&a1, false));
    EXPECT_FALSE(a.HasDescendant(&b1, true));
    EXPECT_TRUE(g_pWorldFrame->HasDescendant(&b1, false));
    EXPECT_FALSE(a.HasDescendant(&a, false));
}

TEST_F(FrameTest, SetParentKeepsTheWorldPlacementWhenAsked)
{
    C3DFrame oldParent(nullptr, C3DVector(1, 2, 3), CQuaternion(C3DVector(1, 0, 1), 0.6f), 2.0f);
    C3DFrame newParent(nullptr, C3DVector(-4, 0, 1), CQuaternion(C3DVector(0, 1, 2), -1.2f), 0.5f);
    C3DFrame f(&oldParent, C3DVector(1, 1, 0), kTurnZ, 3.0f);
    C3DVector p = f.GetPosition(nullptr);
    CQuaternion q = f.GetOrientation(nullptr);
    float s = f.GetScale(nullptr);
    f.SetParent(&newParent, true);
    EXPECT_EQ(f.GetParent(), &newParent);
    EXPECT_TRUE(VectorNear(f.GetPosition(nullptr), p, 1e-5f));
    EXPECT_TRUE(QuaternionNear(f.GetOrientation(nullptr), q));
    EXPECT_FLOAT_EQ(f.GetScale(nullptr), s);
    // Without keepWorld the local placement stays.
    f.SetParent(&oldParent, false);
    EXPECT_FLOAT_EQ(f.GetScale(&oldParent), 12.0f);
}

TEST_F(FrameTest, DestroyingAFrameHandsItsChildrenToItsParent)
{
    C3DFrame grand(nullptr, C3DVector(0, 0, 5), kTurnX, 2.0f);
    C3DFrame c1, c2;
    C3DVector p1, p2;
    CQuaternion q2;
    {
        C3DFrame middle(&grand, C3DVector(1, 0, 0), kTurnZ, 3.0f);
        c1.SetParent(&middle, false);
        c2.SetParent(&middle, false);
        c2.SetPosition(&middle, C3DVector(0, 1, 0));
        c2.SetOrientation(&middle, kTurnX);
        p1 = c1.GetPosition(nullptr);
        p2 = c2.GetPosition(nullptr);
        q2 = c2.GetOrientation(nullptr);
    }
    EXPECT_EQ(c1.GetParent(), &grand);
    EXPECT_EQ(c2.GetParent(), &grand);
    EXPECT_TRUE(VectorNear(c1.GetPosition(nullptr), p1, 1e-5f));
    EXPECT_TRUE(VectorNear(c2.GetPosition(nullptr), p2, 1e-5f));
    EXPECT_TRUE(QuaternionNear(c2.GetOrientation(nullptr), q2));
    EXPECT_FLOAT_EQ(c2.GetScale(nullptr), 6.0f);
}

TEST_F(FrameTest, DetachToWorld)
{
    C3DFrame a(nullptr, C3DVector(3, 0, 0), kTurnZ, 2.0f);
    C3DFrame b(&a, C3DVector(1, 0, 0));
    C3DFrame c(&b, C3DVector(1, 0, 0));
    C3DVector pb = b.GetPosition(nullptr), pc = c.GetPosition(nullptr);
    b.DetachToWorld(true);
    EXPECT_EQ(b.GetParent(), g_pWorldFrame);
    EXPECT_EQ(c.GetParent(), &a);
    EXPECT_TRUE(VectorNear(b.GetPosition(nullptr), pb));
    EXPECT_TRUE(VectorNear(c.GetPosition(nullptr), pc));
}

TEST_F(FrameTest, CopiesAndAssignment)
{
    C3DFrame parent(nullptr, C3DVector(1, 0, 0));
    C3DFrame f(&parent, C3DVector(0, 2, 0), kTurnZ, 3.0f);
    C3DFrame copy(f);
    EXPECT_EQ(copy.GetParent(), &parent);
    EXPECT_EQ(parent.GetFirstChild(), &copy);
    EXPECT_TRUE(VectorNear(copy.GetPosition(&parent), C3DVector(0, 2, 0), 0));
    EXPECT_TRUE(QuaternionNear(copy.GetOrientation(&parent), kTurnZ, 0));
    EXPECT_EQ(copy.GetScale(&parent), 3.0f);

    C3DFrame rootCopy(*g_pWorldFrame);
    EXPECT_EQ(rootCopy.GetParent(), g_pWorldFrame);
    EXPECT_EQ(rootCopy.GetScale(nullptr), 1.0f);

    copy = *g_pWorldFrame;
    EXPECT_EQ(copy.GetParent(), g_pWorldFrame);
    EXPECT_TRUE(VectorNear(copy.GetPosition(nullptr), C3DVector(), 0));
    // Assigning a child of this frame would hang it under itself: it stays, with the values.
    C3DFrame child(&copy, C3DVector(4, 4, 4));
    copy = child;
    EXPECT_EQ(copy.GetParent(), g_pWorldFrame);
    EXPECT_TRUE(VectorNear(copy.GetPosition(nullptr), C3DVector(4, 4, 4), 0));
}

TEST_F(FrameTest, ChangesInvalidateTheSubtreeOnly)
{
    C3DFrame a(nullptr, C3DVector(1, 0, 0));
    C3DFrame b(&a, C3DVector(1, 0, 0));
    C3DFrame c(&b, C3DVector(1, 0, 0));
    C3DFrame other;
    EXPECT_TRUE(VectorNear(c.GetPosition(nullptr), C3DVector(3, 0, 0), 0));
    other.UpdateWorld();
    EXPECT_TRUE(a.IsWorldValid() && b.IsWorldValid() && c.IsWorldValid());
    b.SetPosition(&a, C3DVector(0, 5, 0));
    EXPECT_TRUE(a.IsWorldValid());
    EXPECT_FALSE(b.IsWorldValid());
    EXPECT_FALSE(c.IsWorldValid());
    EXPECT_TRUE(other.IsWorldValid());
    EXPECT_TRUE(VectorNear(c.GetPosition(nullptr), C3DVector(2, 5, 0), 0));
    // Reading a parent does not validate the children.
    a.Translate(g_pWorldFrame, C3DVector(0, 0, 1));
    a.UpdateWorld();
    EXPECT_FALSE(c.IsWorldValid());
    EXPECT_TRUE(VectorNear(c.GetPosition(nullptr), C3DVector(2, 5, 1), 0));
}

} // namespace
