#include "math3d/Frame.h"

C3DFrame* g_pWorldFrame = nullptr;

static int s_WorldFrameRefs = 0;

float ScaleZeroToOne(float scale)
{
    return (scale == 0.0f || scale != scale) ? 1.0f : scale;
}

float ScaleProduct(float a, float b)
{
    return ScaleZeroToOne(a * b);
}

float ScaleQuotient(float a, float b)
{
    return ScaleZeroToOne((1.0f / a) * b);
}

// World position of a point given in frame f's coordinates; f's cache is current.
static C3DVector ToWorld(const C3DFrame& f, const C3DVector& p)
{
    return f.m_WorldPosition + RotateVector(f.m_WorldOrientation, p * f.m_WorldScale);
}

// A world point in frame f's coordinates; f's cache is current.
static C3DVector FromWorld(const C3DFrame& f, const C3DVector& w)
{
    return InverseRotateVector(f.m_WorldOrientation, w - f.m_WorldPosition) * (1.0f / f.m_WorldScale);
}

C3DVector C3DFrame::PointToWorld(const C3DVector& p) const
{
    UpdateWorld();
    return ToWorld(*this, p);
}

C3DVector C3DFrame::PointFromWorld(const C3DVector& w) const
{
    UpdateWorld();
    return FromWorld(*this, w);
}

C3DFrame::C3DFrame()
    : m_LocalScale(1.0f)
    , m_WorldScale(1.0f)
    , m_pParent(nullptr)
    , m_bWorldValid(false)
    , m_pPrev(nullptr)
    , m_pNext(nullptr)
    , m_pFirstChild(nullptr)
{
    if (g_pWorldFrame)
        Link(g_pWorldFrame);
}

C3DFrame::C3DFrame(C3DFrame* parent, const C3DVector& position, const CQuaternion& orientation, float scale)
    : m_LocalOrientation(orientation)
    , m_LocalPosition(position)
    , m_LocalScale(scale)
    , m_WorldScale(1.0f)
    , m_pParent(nullptr)
    , m_bWorldValid(false)
    , m_pPrev(nullptr)
    , m_pNext(nullptr)
    , m_pFirstChild(nullptr)
{
    if (!parent)
        parent = g_pWorldFrame;
    if (parent)
        Link(parent);
}

C3DFrame::C3DFrame(const C3DFrame& other)
    : m_LocalScale(1.0f)
    , m_WorldScale(1.0f)
    , m_pParent(nullptr)
    , m_bWorldValid(false)
    , m_pPrev(nullptr)
    , m_pNext(nullptr)
    , m_pFirstChild(nullptr)
{
    Assign(other);
}

C3DFrame::C3DFrame(int)
    : m_LocalScale(1.0f)
    , m_WorldScale(1.0f)
    , m_pParent(nullptr)
    , m_bWorldValid(true)
    , m_pPrev(nullptr)
    , m_pNext(nullptr)
    , m_pFirstChild(nullptr)
{
}

C3DFrame::~C3DFrame()
{
    if (m_pParent) {
        MoveChildrenTo(m_pParent);
        Unlink();
    }
}

const C3DFrame* C3DFrame::Resolve(const C3DFrame* ref)
{
    return ref ? ref : g_pWorldFrame;
}

C3DFrame& C3DFrame::Assign(const C3DFrame& other)
{
    if (IsWorld() || &other == this)
        return *this;
    if (other.IsWorld() || !other.m_pParent) {
        Unlink();
        if (g_pWorldFrame)
            Link(g_pWorldFrame);
        m_LocalOrientation = CQuaternion();
        m_LocalPosition = C3DVector();
        m_LocalScale = 1.0f;
    } else {
        C3DFrame* parent = other.m_pParent;
        // A frame cannot hang under itself or its own subtree: it then stays where it is.
        if (parent != this && !HasDescendant(parent, false)) {
            Unlink();
            Link(parent);
        }
        m_LocalOrientation = other.m_LocalOrientation;
        m_LocalPosition = other.m_LocalPosition;
        m_LocalScale = other.m_LocalScale;
    }
    EndChange();
    return *this;
}

void C3DFrame::EndChange()
{
    if (m_bWorldValid) {
        InvalidateWorld(m_pFirstChild);
        m_bWorldValid = false;
    }
}

C3DFrame::Reference C3DFrame::Classify(const C3DFrame*& ref) const
{
    ref = Resolve(ref);
    if (ref == this)
        return Reference::Self;
    if (IsWorld() || !m_pParent) {
        if (ref->IsWorld())
            return Reference::Local;
        ref->UpdateWorld();
        return Reference::FromRoot;
    }
    if (ref == m_pParent)
        return Reference::Local;
    if (ref->IsWorld()) {
        UpdateWorld();
        return Reference::World;
    }
    m_pParent->UpdateWorld();
    ref->UpdateWorld();
    return Reference::Other;
}

C3DVector C3DFrame::GetPosition(const C3DFrame* ref) const
{
    switch (Classify(ref)) {
    case Reference::Self:
        return C3DVector();
    case Reference::Local:
        return m_LocalPosition;
    case Reference::World:
        return m_WorldPosition;
    case Reference::FromRoot:
        return FromWorld(*ref, m_LocalPosition);
    case Reference::Other:
        break;
    }
    return FromWorld(*ref, ToWorld(*m_pParent, m_LocalPosition));
}

CQuaternion C3DFrame::GetOrientation(const C3DFrame* ref) const
{
    switch (Classify(ref)) {
    case Reference::Self:
        return CQuaternion();
    case Reference::Local:
        return m_LocalOrientation;
    case Reference::World:
        return m_WorldOrientation;
    case Reference::FromRoot:
        return ref->m_WorldOrientation.InverseMultiply(m_LocalOrientation);
    case Reference::Other:
        break;
    }
    return ref->m_WorldOrientation.InverseMultiply(m_pParent->m_WorldOrientation * m_LocalOrientation);
}

float C3DFrame::GetScale(const C3DFrame* ref) const
{
    switch (Classify(ref)) {
    case Reference::Self:
        return 1.0f;
    case Reference::Local:
        return m_LocalScale;
    case Reference::World:
        return m_WorldScale;
    case Reference::FromRoot:
        return ScaleQuotient(ref->m_WorldScale, m_LocalScale);
    case Reference::Other:
        break;
    }
    return ScaleZeroToOne(ScaleProduct(m_pParent->m_WorldScale, m_LocalScale) * (1.0f / ref->m_WorldScale));
}

void C3DFrame::SetPosition(const C3DFrame* ref, const C3DVector& p)
{
    if (IsWorld() || !m_pParent)
        return;
    ref = Resolve(ref);
    if (ref == m_pParent) {
        m_LocalPosition = p;
    } else {
        m_pParent->UpdateWorld();
        C3DVector world = p;
        if (!ref->IsWorld()) {
            ref->UpdateWorld();
            world = RotateVector(ref->m_WorldOrientation, p * ref->m_WorldScale) + ref->m_WorldPosition;
        }
        m_LocalPosition = FromWorld(*m_pParent, world);
    }
    EndChange();
}

void C3DFrame::Translate(const C3DFrame* ref, const C3DVector& d)
{
    if (IsWorld() || !m_pParent)
        return;
    ref = Resolve(ref);
    if (ref == m_pParent) {
        m_LocalPosition = m_LocalPosition + d;
        EndChange();
    } else if (ref == this) {
        UpdateWorld();
        Translate(g_pWorldFrame, RotateVector(m_WorldOrientation, d * m_WorldScale));
    } else {
        SetPosition(ref, GetPosition(ref) + d);
    }
}

void C3DFrame::SetOrientation(const C3DFrame* ref, const CQuaternion& q)
{
    if (IsWorld() || !m_pParent)
        return;
    ref = Resolve(ref);
    if (ref == m_pParent) {
        m_LocalOrientation = q;
    } else {
        m_pParent->UpdateWorld();
        if (ref->IsWorld()) {
            m_LocalOrientation = m_pParent->m_WorldOrientation.InverseMultiply(q);
        } else {
            ref->UpdateWorld();
            m_LocalOrientation = m_pParent->m_WorldOrientation.InverseMultiply(ref->m_WorldOrientation * q);
        }
    }
    EndChange();
}

void C3DFrame::Rotate(const C3DFrame* ref, const CQuaternion& q)
{
    if (IsWorld() || !m_pParent)
        return;
    ref = Resolve(ref);
    if (ref == m_pParent) {
        m_LocalOrientation = q * m_LocalOrientation;
    } else if (ref == this) {
        m_LocalOrientation = m_LocalOrientation * q;
    } else {
        m_pParent->UpdateWorld();
        ref->UpdateWorld();
        CQuaternion world = m_pParent->m_WorldOrientation * m_LocalOrientation;
        CQuaternion turned = ref->m_WorldOrientation * (q * ref->m_WorldOrientation.InverseMultiply(world));
        m_LocalOrientation = m_pParent->m_WorldOrientation.InverseMultiply(turned);
    }
    EndChange();
}

void C3DFrame::SetScale(const C3DFrame* ref, float s)
{
    if (IsWorld() || !m_pParent)
        return;
    ref = Resolve(ref);
    if (ref == m_pParent) {
        m_LocalScale = s;
    } else {
        m_pParent->UpdateWorld();
        if (ref->IsWorld()) {
            m_LocalScale = ScaleZeroToOne(s / m_pParent->m_WorldScale);
        } else {
            ref->UpdateWorld();
            m_LocalScale = ScaleZeroToOne(ScaleProduct(ref->m_WorldScale, s) / m_pParent->m_WorldScale);
        }
    }
    EndChange();
}

void C3DFrame::Scale(const C3DFrame* ref, float f)
{
    if (IsWorld() || !m_pParent)
        return;
    ref = Resolve(ref);
    if (ref == m_pParent) {
        m_LocalScale = ScaleZeroToOne(m_LocalScale * f);
    } else if (ref != this) {
        float scale = GetScale(ref);
        m_pParent->UpdateWorld();
        ref->UpdateWorld();
        float product = ScaleProduct(ScaleProduct(scale, f), ref->m_WorldScale);
        m_LocalScale = ScaleZeroToOne(product / m_pParent->m_WorldScale);
    }
    EndChange();
}

void C3DFrame::SetParent(C3DFrame* newParent, bool keepWorld)
{
    if (!newParent)
        newParent = g_pWorldFrame;
    if (IsWorld() || !newParent || newParent == this || newParent == m_pParent)
        return;
    if (HasDescendant(newParent, false))
        return;
    if (keepWorld && m_pParent)
        KeepWorldPlacement(newParent);
    Unlink();
    Link(newParent);
    EndChange();
}

void C3DFrame::KeepWorldPlacement(const C3DFrame* newParent)
{
    if (!m_pParent)
        return;
    newParent = Resolve(newParent);
    const C3DFrame& oldParent = *m_pParent;
    oldParent.UpdateWorld();
    newParent->UpdateWorld();
    m_LocalScale = ScaleZeroToOne(
        ScaleProduct(oldParent.m_WorldScale, m_LocalScale) * (1.0f / newParent->m_WorldScale));
    m_LocalPosition = FromWorld(*newParent, ToWorld(oldParent, m_LocalPosition));
    m_LocalOrientation
        = newParent->m_WorldOrientation.InverseMultiply(oldParent.m_WorldOrientation * m_LocalOrientation);
}

void C3DFrame::MoveChildrenTo(C3DFrame* newParent)
{
    C3DFrame* child = m_pFirstChild;
    while (child) {
        C3DFrame* next = child->m_pNext;
        child->SetParent(newParent, true);
        child = next;
    }
}

void C3DFrame::DetachToWorld(bool keepWorld)
{
    if (IsWorld() || !m_pParent || m_pParent->IsWorld())
        return;
    MoveChildrenTo(m_pParent);
    SetParent(g_pWorldFrame, keepWorld);
}

void C3DFrame::Link(C3DFrame* parent)
{
    m_pParent = parent;
    m_pPrev = nullptr;
    m_pNext = parent->m_pFirstChild;
    if (m_pNext)
        m_pNext->m_pPrev = this;
    parent->m_pFirstChild = this;
}

void C3DFrame::Unlink()
{
    if (m_pParent) {
        if (m_pParent->m_pFirstChild == this)
            m_pParent->m_pFirstChild = m_pNext;
        if (m_pPrev)
            m_pPrev->m_pNext = m_pNext;
        if (m_pNext)
            m_pNext->m_pPrev = m_pPrev;
    }
    m_pPrev = nullptr;
    m_pNext = nullptr;
}

bool C3DFrame::HasDescendant(const C3DFrame* f, bool withSiblings) const
{
    for (const C3DFrame* frame = this; frame; frame = withSiblings ? frame->m_pNext : nullptr) {
        if (frame != this && frame == f)
            return true;
        const C3DFrame* child = frame->m_pFirstChild;
        if (child && (child == f || child->HasDescendant(f, true)))
            return true;
    }
    return false;
}

void C3DFrame::UpdateWorld() const
{
    if (m_bWorldValid)
        return;
    if (!m_pParent || m_pParent->IsWorld()) {
        m_WorldOrientation = m_LocalOrientation;
        m_WorldPosition = m_LocalPosition;
        m_WorldScale = m_LocalScale;
    } else {
        const C3DFrame& parent = *m_pParent;
        parent.UpdateWorld();
        m_WorldOrientation = parent.m_WorldOrientation * m_LocalOrientation;
        m_WorldPosition = ToWorld(parent, m_LocalPosition);
        m_WorldScale = ScaleZeroToOne(m_LocalScale * parent.m_WorldScale);
    }
    m_bWorldValid = true;
}

void C3DFrame::InvalidateWorld(C3DFrame* first)
{
    for (C3DFrame* frame = first; frame; frame = frame->m_pNext) {
        if (frame->m_bWorldValid) {
            InvalidateWorld(frame->m_pFirstChild);
            frame->m_bWorldValid = false;
        }
    }
}

void C3DFrame::InitWorld()
{
    if (s_WorldFrameRefs++ == 0)
        g_pWorldFrame = new C3DFrame(0);
}

void C3DFrame::ReleaseWorld()
{
    if (s_WorldFrameRefs <= 0)
        return;
    if (--s_WorldFrameRefs == 0 && g_pWorldFrame) {
        C3DFrame* root = g_pWorldFrame;
        g_pWorldFrame = nullptr;
        delete root;
    }
}

void C3DFrame::ResetWorld()
{
    C3DFrame* root = g_pWorldFrame;
    if (!root)
        return;
    for (C3DFrame* child = root->m_pFirstChild; child;) {
        C3DFrame* next = child->m_pNext;
        child->m_pPrev = nullptr;
        child->m_pNext = nullptr;
        child = next;
    }
    root->m_pFirstChild = nullptr;
    root->m_LocalOrientation = root->m_WorldOrientation = CQuaternion();
    root->m_LocalPosition = root->m_WorldPosition = C3DVector();
    root->m_LocalScale = root->m_WorldScale = 1.0f;
    root->m_bWorldValid = true;
}
