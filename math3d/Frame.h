// The frame hierarchy: every camera, view, sprite, scene, object and light
// places itself through a C3DFrame under the one world root g_pWorldFrame.
//
// A frame keeps its orientation, position and uniform scale relative to its
// parent and a cache of its world values, brought up to date when read. Every
// getter and setter names the reference frame the value is expressed in
// (a null reference stands for the world root). Links do not own: destroying a
// frame hands its children to its parent with their world placement.
#pragma once

#include "math3d/Quaternion.h"
#include "math3d/Vector.h"

class C3DFrame;
extern C3DFrame* g_pWorldFrame;

// The zero-to-one rule of scales: a product or quotient of scales equal to 0
// (or not a number) becomes 1.0.
float ScaleZeroToOne(float scale);
// a * b, then the zero-to-one rule.
float ScaleProduct(float a, float b);
// (1 / a) * b, then the zero-to-one rule.
float ScaleQuotient(float a, float b);

class C3DFrame {
public:
    // Identity child of the world root.
    C3DFrame();
    // Child of parent (the world root when null) with the given local placement.
    explicit C3DFrame(C3DFrame* parent, const C3DVector& position = C3DVector(),
        const CQuaternion& orientation = CQuaternion(), float scale = 1.0f);
    // A frame under the other's parent with its local placement (see Assign).
    C3DFrame(const C3DFrame& other);
    // The world root itself: identity, no parent, world values valid.
    explicit C3DFrame(int);
    ~C3DFrame();

    C3DFrame& operator=(const C3DFrame& other) { return Assign(other); }
    // Relinks this frame as the first child of other's parent with other's local
    // placement; a copy of the root is an identity frame under the root.
    C3DFrame& Assign(const C3DFrame& other);

    // Placement expressed in the reference frame.
    C3DVector GetPosition(const C3DFrame* ref) const;
    CQuaternion GetOrientation(const C3DFrame* ref) const;
    float GetScale(const C3DFrame* ref) const;

    // Placement changes expressed in the reference frame; the root ignores them.
    void SetPosition(const C3DFrame* ref, const C3DVector& position);
    void Translate(const C3DFrame* ref, const C3DVector& offset);
    void SetOrientation(const C3DFrame* ref, const CQuaternion& orientation);
    void Rotate(const C3DFrame* ref, const CQuaternion& rotation);
    void SetScale(const C3DFrame* ref, float scale);
    void Scale(const C3DFrame* ref, float factor);

    // Moves the frame under newParent (the root when null), keeping its world
    // placement when asked. Refused for the root, the frame itself, the current
    // parent and any descendant of the frame (which would close a cycle).
    void SetParent(C3DFrame* newParent, bool keepWorld);
    // Local placement that keeps the world placement under newParent.
    void KeepWorldPlacement(const C3DFrame* newParent);
    void MoveChildrenTo(C3DFrame* newParent);
    // Hands the children to the parent, then moves under the root.
    void DetachToWorld(bool keepWorld);
    void Link(C3DFrame* parent);
    void Unlink();
    // True when f lies in this frame's subtree (and, with withSiblings, in the
    // subtrees of the following siblings).
    bool HasDescendant(const C3DFrame* f, bool withSiblings) const;

    // A point of this frame in world coordinates, and a world point in this
    // frame's coordinates (through the world cache, brought up to date).
    C3DVector PointToWorld(const C3DVector& p) const;
    C3DVector PointFromWorld(const C3DVector& w) const;

    // Brings the world cache up to date, parents first.
    void UpdateWorld() const;
    // Clears the world flags of the sibling chain starting at first and of
    // their subtrees; a frame already invalid is skipped with its subtree.
    static void InvalidateWorld(C3DFrame* first);

    C3DFrame* GetParent() const { return m_pParent; }
    C3DFrame* GetFirstChild() const { return m_pFirstChild; }
    C3DFrame* GetPrevSibling() const { return m_pPrev; }
    C3DFrame* GetNextSibling() const { return m_pNext; }
    bool IsWorldValid() const { return m_bWorldValid; }
    // True for the world root.
    bool IsWorld() const { return this == g_pWorldFrame; }

    // The counted world root: the first InitWorld makes it, the last
    // ReleaseWorld destroys it. Every file that includes this header counts.
    static void InitWorld();
    static void ReleaseWorld();
    // For tests: restores the root's identity and empties its child list
    // (frames left there keep their parent pointer and unlink harmlessly).
    static void ResetWorld();

    // Local placement, relative to the parent.
    CQuaternion m_LocalOrientation;
    C3DVector m_LocalPosition;
    float m_LocalScale;
    // World cache, valid while m_bWorldValid is set. The renderers' kernels may
    // write it and set the flag.
    mutable CQuaternion m_WorldOrientation;
    mutable C3DVector m_WorldPosition;
    mutable float m_WorldScale;

private:
    // How a getter reads its reference frame; brings the caches it needs up to date.
    enum class Reference { Self, Local, World, FromRoot, Other };
    Reference Classify(const C3DFrame*& ref) const;
    void EndChange();
    static const C3DFrame* Resolve(const C3DFrame* ref);

    C3DFrame* m_pParent;

public:
    mutable bool m_bWorldValid;

private:
    C3DFrame* m_pPrev;
    C3DFrame* m_pNext;
    C3DFrame* m_pFirstChild;
};

namespace {
// Keeps the world root alive while this file's static objects live.
struct C3DWorldFrameCounter {
    C3DWorldFrameCounter() { C3DFrame::InitWorld(); }
    ~C3DWorldFrameCounter() { C3DFrame::ReleaseWorld(); }
    C3DWorldFrameCounter(const C3DWorldFrameCounter&) = delete;
    C3DWorldFrameCounter& operator=(const C3DWorldFrameCounter&) = delete;
};
C3DWorldFrameCounter s_WorldFrameCounter;
}
