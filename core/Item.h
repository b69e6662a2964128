// The item base: everything placed on a screen or in a scene (sprites, buttons,
// images, texts, the panorama and what stands in it, video and view items). It
// holds what every item shares (name, kind, place and size as fractions of the
// screen, visibility, the active and notify flags, the script told of its
// events) and the operations scenes, interfaces and the core call on any item.
//
// Item classes register a loader by class name; a scene's item records name
// their class, whose loader reads the record's body into a description from
// which the class later makes the item. Every item also enters the object
// registry while it lives.
//
// Every item has one owner, the one that deletes it (the core's list of
// script-created items, a scene's record, a widget, a page's background...).
// Every other holder keeps a CItemRef, which the item's destruction clears: a
// holder finds null where a deleted item was, never the freed item.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CDirectDrawSurface;
class CItem;
class CScriptObject;
struct ITEM;

enum {
    ITEM_KIND_BUTTON,
    ITEM_KIND_FLARE,
    ITEM_KIND_JPEG,
    ITEM_KIND_KEYBOARD_RECEIVER,
    ITEM_KIND_LINK_TEXT,
    ITEM_KIND_LIST_BOX,
    ITEM_KIND_SAVE,
    ITEM_KIND_SCROLL,
    ITEM_KIND_SLIDER,
    ITEM_KIND_SPRITE,
    ITEM_KIND_SPW,
    ITEM_KIND_TEXT,
    ITEM_KIND_TGA,
    ITEM_KIND_VERTICAL_SLIDER,
    ITEM_KIND_VIDEO,
    ITEM_KIND_VIEW,
    ITEM_KIND_WARP,
    ITEM_KIND_ZONE,
    ITEM_KIND_ANY, // in registry queries
};

// Item records' strings are read into a scratch buffer of this size, terminator included.
constexpr uint32_t ITEM_SCRATCH_SIZE = 65536;

class CItemRef;

class CItem {
public:
    // The class loaders of the registry.
    using LoaderFn = bool (*)(int fileHandle, void** description);
    using CreaterFn = CItem* (*)(void* description, CScriptObject* owner);
    using DestroyerFn = void (*)(void* description, CScriptObject* owner);

    explicit CItem(uint32_t kind = 0);
    // Runs the base Destroy; the item leaves the object registry.
    virtual ~CItem();
    CItem(const CItem&) = delete;
    CItem& operator=(const CItem&) = delete;

    // Stores the name, place and size, computes the hit rectangle and takes the
    // back buffer's surface as the target.
    virtual bool Init(const char* name, float x, float y, float width, float height);
    // Forgets the timing, place and size (name, flags and rectangle stay).
    virtual void Destroy();
    virtual void Draw() { }
    // Whether Draw draws nothing at all, wherever the item stands (a text of
    // blanks, say); an item that cannot tell says false.
    virtual bool DrawsNothing() const { return false; }
    // Elapsed time since the last update (0 for the first one).
    virtual void Update(uint32_t time);
    // Visible, active and inside the rectangle, every edge included.
    virtual bool HitTest(float x, float y);
    virtual void AddSpans() { }
    virtual void SetPosition(float x, float y);
    virtual void SetSize(float width, float height);
    virtual float GetX() { return m_x; }
    virtual float GetY() { return m_y; }
    virtual float GetWidth() { return m_width; }
    virtual float GetHeight() { return m_height; }
    virtual float GetDrawWidth() { return GetWidth(); }
    virtual float GetDrawHeight() { return GetHeight(); }
    virtual void Release() { }
    virtual void Refresh() { }
    virtual void SetVisible(bool visible) { m_visible = visible; }
    // Around a display rebuild, a scene's item lets go of what it holds in the
    // display's form (surfaces, textures, pictures converted to the screen's format)
    // and makes it again for the display made again. Nothing else of the item
    // changes: the scene is neither left nor entered for it.
    virtual void ReleaseDisplay() { }
    virtual void RestoreDisplay() { }

    const std::string& GetName() const { return m_name; }
    void SetName(const char* name) { m_name = name ? name : ""; }
    uint32_t GetKind() const { return m_kind; }
    bool IsVisible() const { return m_visible; }
    bool IsActive() const { return m_active; }
    void SetActive(bool active) { m_active = active; }
    int32_t GetElapsed() const { return m_elapsed; }
    // The next Update counts no time passed: the item was not shown meanwhile.
    void RestartClock() { m_lastUpdate = -1; }
    CDirectDrawSurface* GetTarget() const { return m_target; }
    // The surface the item draws into (Init takes the back buffer): a screen may have
    // some items draw into a picture of its own.
    void SetTarget(CDirectDrawSurface* target) { m_target = target; }
    float GetLeft() const { return m_left; }
    float GetRight() const { return m_right; }
    float GetTop() const { return m_top; }
    float GetBottom() const { return m_bottom; }
    void SetLocDescr(int32_t location, int32_t description) { m_locationText = location, m_descriptionText = description; }
    int32_t GetLocationText() const { return m_locationText; }
    int32_t GetDescriptionText() const { return m_descriptionText; }

    // The owner that deletes the item (null: none yet). A holder that is not the
    // owner keeps a CItemRef.
    const void* GetOwner() const { return m_owner; }
    void SetOwner(const void* owner) { m_owner = owner; }

    // Notifications: the script told of the item's events and its owner.
    void SetScriptHandle(uint32_t handle) { m_scriptHandle = handle; }
    uint32_t GetScriptHandle() const { return m_scriptHandle; }
    void SetNotify(bool on, CScriptObject* target) { m_notify = on, m_notifyTarget = target; }
    bool GetNotify() const { return m_notify; }
    CScriptObject* GetNotifyTarget() const { return m_notifyTarget; }
    // Queues an action notification for the item's script when notifying.
    void NotifyScript(const char* action, uintptr_t first, uint32_t second);

    // The class registry. AddLoader: false (and a log line) when the name is registered already.
    static bool AddLoader(
        const char* className, LoaderFn loader, CreaterFn creater, DestroyerFn destroyer, uint32_t descriptionSize);
    static bool HasLoader(const char* className);
    // Reads one item record into the record.
    static bool Create(int fileHandle, ITEM* record);
    enum class ReadResult { Read, Dropped, Broken };
    // Create's three answers: the record was read; it was skipped (no class for
    // it, or the class could not read it) and the file stands at the next
    // record; or the record is broken (bad length or size, short file, empty
    // registry) and the file cannot be read on.
    static ReadResult ReadRecord(int fileHandle, ITEM* record);
    // Frees a description through its class's destroyer.
    static void Destroyer(const char* className, void* description, CScriptObject* owner);
    static const char* KindName(uint32_t kind);
    // Tests: forgets every class.
    static void ResetLoaders();

protected:
    void ComputeRectangle();

    CDirectDrawSurface* m_target = nullptr;
    int32_t m_lastUpdate = -1;
    int32_t m_elapsed = 0;
    float m_width = 0.0f;
    float m_height = 0.0f;
    float m_x = 0.0f;
    float m_y = 0.0f;
    std::string m_name;
    float m_left = 0.0f;
    float m_right = 0.0f;
    float m_top = 0.0f;
    float m_bottom = 0.0f;
    bool m_visible = true;
    bool m_active = true;
    bool m_notify = false;
    uint32_t m_scriptHandle = 0xFFFFFFFFu;
    CScriptObject* m_notifyTarget = nullptr;
    int32_t m_locationText = -1;
    int32_t m_descriptionText = -1;
    uint32_t m_kind;

private:
    friend class CItemRef;
    // The references to the item, cleared by its destruction.
    CItemRef* m_references = nullptr;
    const void* m_owner = nullptr;
};

// A reference to an item held by someone other than its owner: null once the
// item is deleted. Copies are references of their own. Items live on the main
// thread, and so do their references.
class CItemRef {
public:
    CItemRef() = default;
    CItemRef(CItem* item) { Reset(item); }
    CItemRef(const CItemRef& other) { Reset(other.m_item); }
    CItemRef& operator=(const CItemRef& other)
    {
        Reset(other.m_item);
        return *this;
    }
    CItemRef& operator=(CItem* item)
    {
        Reset(item);
        return *this;
    }
    ~CItemRef() { Reset(nullptr); }

    void Reset(CItem* item = nullptr);
    CItem* Get() const { return m_item; }
    CItem* operator->() const { return m_item; }
    operator CItem*() const { return m_item; }

private:
    friend class CItem;
    CItem* m_item = nullptr;
    CItemRef* m_previous = nullptr;
    CItemRef* m_next = nullptr;
};

struct ITEMLOADER {
    CItem::LoaderFn loader = nullptr;
    CItem::CreaterFn creater = nullptr;
    CItem::DestroyerFn destroyer = nullptr;
    uint32_t descriptionSize = 0;
};

// One item of a scene as read from its level file.
struct ITEM {
    std::string name;
    CItem::CreaterFn creater = nullptr;
    void* description = nullptr;
    uint32_t bodySize = 0;
    std::string className;
    CItem* item = nullptr;
};

// Every living item, by address, with the state it was last given.
enum {
    OBJECT_CREATED,
    OBJECT_DESTROYED,
    OBJECT_PREREFRESHED,
    OBJECT_REFRESHED,
    OBJECT_DELETED,
    OBJECT_INSTABLE,
    OBJECT_ANY_STATE = 7,
};

struct SObjectEntry {
    std::string name;
    uint32_t kind = 0;
    uint32_t state = OBJECT_CREATED;
    uint32_t previousState = OBJECT_CREATED;
    uint32_t generation = 0;
    bool changed = false;
};

class CObjectRegistry {
public:
    using Pair = std::pair<CItem* const, SObjectEntry>;
    using List = std::vector<const Pair*>;

    // Enters the item (its first entry stays); nothing for null.
    static void Register(CItem* item);
    // The item leaves the registry (when it dies).
    static void Unregister(CItem* item);
    static bool SetState(CItem* item, uint32_t state);
    // Append the matching entries to the list; return the list's length.
    static size_t Find(List& list, uint32_t state = OBJECT_ANY_STATE, uint32_t kind = ITEM_KIND_ANY);
    static size_t FindChanged(List& list, uint32_t kind = ITEM_KIND_ANY);
    static size_t FindUnchanged(List& list, uint32_t kind = ITEM_KIND_ANY);
    static size_t FindSince(List& list, uint32_t generation, uint32_t kind = ITEM_KIND_ANY);
    static void NextGeneration();
    static void ClearChanged(uint32_t state = OBJECT_ANY_STATE, uint32_t kind = ITEM_KIND_ANY);
    static const char* StateName(uint32_t state);
    static uint32_t GetGeneration();
    static const SObjectEntry* Entry(CItem* item);
    static size_t Count();
    // Tests: an empty registry at generation 0.
    static void Reset();
};
