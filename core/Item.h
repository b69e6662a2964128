// The item base as the core uses it: a named object placed on a screen that
// lets go of its surfaces before the display is rebuilt and re-creates them
// after; and the registry of item classes, by class name.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class CItem;
class CScriptObject;
struct ITEM;

class CItem {
public:
    // The class loaders of the registry.
    using Loader = bool (*)(int fileHandle, void** description);
    using Creater = CItem* (*)(void* description, CScriptObject* owner);
    using Destroyer = void (*)(void* description, CScriptObject* owner);

    explicit CItem(uint32_t kind = 0);
    virtual ~CItem() = default;
    CItem(const CItem&) = delete;
    CItem& operator=(const CItem&) = delete;

    virtual void Release() { }
    virtual void Refresh() { }

    const std::string& GetName() const { return m_name; }
    void SetName(const char* name) { m_name = name ? name : ""; }
    uint32_t GetKind() const { return m_kind; }

    // Registers an item class; false when the name is registered already.
    static bool AddLoader(
        const char* className, Loader loader, Creater creater, Destroyer destroyer, uint32_t descriptionSize);
    static bool HasLoader(const char* className);
    // Tests: forgets every class.
    static void ResetLoaders();

private:
    std::string m_name;
    uint32_t m_kind;
};

struct ITEMLOADER {
    CItem::Loader loader = nullptr;
    CItem::Creater creater = nullptr;
    CItem::Destroyer destroyer = nullptr;
    uint32_t descriptionSize = 0;
};
