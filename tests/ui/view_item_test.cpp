// View items: bodies read by the class's loader (empty names, exact values,
// names past the body, bodies cut short), the items made from them and the
// class in the item registry.
#include "items_fixture.h"

#include "core/Item.h"
#include "kit/item_body_writer.h"
#include "kit/level_writer.h"
#include "ui/ViewItem.h"

using namespace uitest;

namespace {

// Bodies go through a real file here: Load writes the bytes, opens them with the core's file
// manager and gives the handle to CViewItem::Loader. Each test therefore calls Start() before its
// first Load, which uses m_core.
class ViewItemTest : public ItemsFixture {
protected:
    // Reads `bytes` as one body; the description (null when refused).
    std::unique_ptr<SViewDescription> Load(const kit::Bytes& bytes)
    {
        WriteData("Lvl/view.bin", bytes);
        CFileManager& files = m_core->GetFileManager();
        int handle = 0;
        EXPECT_TRUE(files.Open(&handle, "Lvl\\view.bin", "rb"));
        // Starts null so that the check after the read can hold the loader to both halves of its
        // result: true comes with a description, false leaves none behind.
        void* description = nullptr;
        const bool read = CViewItem::Loader(handle, &description);
        files.Close(handle);
        EXPECT_EQ(read, description != nullptr);
        // The loader hands its result out as a void pointer; the cast back gives unique_ptr the
        // real type to delete, and the test owns the description from here.
        return std::unique_ptr<SViewDescription>(static_cast<SViewDescription*>(description));
    }
};

// The order is x, y, z, w, as the comparison in BodiesRead reads it, so the 1 is w and this is no
// rotation.
const float kIdentity[4] = { 0.0f, 0.0f, 0.0f, 1.0f };
const float kOrigin[3] = { 0.0f, 0.0f, 0.0f };

TEST_F(ViewItemTest, BodiesRead)
{
    Start();
    // Four different values with both signs, so swapped components show. Their squares add to
    // 0.95, so a loader that normalised the quaternion would fail the exact comparison too.
    const float turn[4] = { 0.1f, -0.2f, 0.3f, 0.9f };
    const float place[3] = { 1.5f, -2.0f, 1e-3f };
    struct Case {
        kit::Bytes body;
        const char* name;
        const float* orientation;
        const float* position;
        float fieldOfView;
    } cases[] = {
        { KitViewItemBody("", turn, place, 1.25f), "", turn, place, 1.25f }, // N = 0: orientation follows
        { KitViewItemBody("Porte", kIdentity, kOrigin, 0.75f), "Porte", kIdentity, kOrigin, 0.75f },
        { KitViewItemBody(std::string("Ab\0cd", 5), turn, kOrigin, 0.5f), "Ab", turn, kOrigin, 0.5f },
    };
    // In the last case the stored name is five bytes with a zero inside: the name ends at the
    // zero, as "Ab", but the orientation must still be read after all five bytes.
    for (const Case& c : cases) {
        auto desc = Load(c.body);
        ASSERT_TRUE(desc) << c.name;
        EXPECT_EQ(desc->name, c.name);
        const float got[8] = { desc->orientation.x, desc->orientation.y, desc->orientation.z,
            desc->orientation.w, desc->position.x, desc->position.y, desc->position.z, desc->fieldOfView };
        const float want[8] = { c.orientation[0], c.orientation[1], c.orientation[2], c.orientation[3],
            c.position[0], c.position[1], c.position[2], c.fieldOfView };
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(got[i], want[i]) << c.name << " value " << i; // exact
    }
}

TEST_F(ViewItemTest, BadBodiesRefused)
{
    Start();
    // A whole body, from which one case cuts the last two bytes: its name still reads and its
    // values do not, yet it gives the same log line as a bad name length.
    kit::Bytes good = KitViewItemBody("Vue", kIdentity, kOrigin, 0.75f);
    struct Case {
        const char* what;
        kit::Bytes body;
        const char* line;
    } cases[] = {
        { "name past the body", KitItemBody().Length(100, "Vue").F32(0.0f).Bytes(), "longueur du nom" },
        { "name past the scratch buffer", KitItemBody().U32(0xFFFFFFFFu).Bytes(), "longueur du nom" },
        { "values cut short", kit::Bytes(good.begin(), good.end() - 2), "longueur du nom" },
        { "length cut short", kit::Bytes { 3, 0 }, "lecture description" },
        { "empty", kit::Bytes {}, "lecture description" },
    };
    for (const Case& c : cases) {
        // The log grows over the cases, so only the text added after this point is searched;
        // otherwise a line left by an earlier case could satisfy a later one.
        const size_t before = Log().size();
        EXPECT_FALSE(Load(c.body)) << c.what;
        EXPECT_NE(Log().substr(before).find(c.line), std::string::npos) << c.what << ": " << Log().substr(before);
    }
}

TEST_F(ViewItemTest, ItemsFromDescriptions)
{
    Start();
    auto desc = Load(KitViewItemBody("Fenetre", kIdentity, kOrigin, 0.75f));
    ASSERT_TRUE(desc);
    std::unique_ptr<CItem> item(CViewItem::Creater(desc.get(), nullptr));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->GetKind(), uint32_t(ITEM_KIND_VIEW));
    EXPECT_EQ(item->GetName(), "Fenetre");
    // The item keeps the pointer, not a copy. desc is declared before item and so destroyed after
    // it, which keeps that pointer valid for the item's whole life.
    EXPECT_EQ(static_cast<CViewItem*>(item.get())->GetDescription(), desc.get());
    EXPECT_EQ(item->GetWidth(), 0.0f);
    EXPECT_FALSE(item->HitTest(0.0f, 0.0f));
    EXPECT_FALSE(static_cast<CViewItem*>(item.get())->Create("Autre", "x"));
    EXPECT_EQ(CViewItem::Creater(nullptr, nullptr), nullptr);
    // Nothing to compare: the call only has to return when given no description.
    CViewItem::Free(nullptr, nullptr);
}

TEST_F(ViewItemTest, RegistryReadsAndSkipsBodies)
{
    Start();
    // The registry outlives a single test, so it is emptied first; the first registration then
    // succeeds and the second is refused as a duplicate.
    CItem::ResetLoaders();
    ASSERT_TRUE(CViewItem::RegisterLoader());
    EXPECT_FALSE(CViewItem::RegisterLoader());
    // A body whose name runs past it is dropped and the next record still reads.
    kit::Bytes file;
    KitWriteItemRecord(file, { "Bad", "CViewItem", KitItemBody().Length(40, "x").Bytes(), {}, {} });
    KitWriteItemRecord(file, { "Good", "CViewItem", KitViewItemBody("Good", kIdentity, kOrigin, 0.75f), {}, {} });
    WriteData("Lvl/records.bin", file);
    CFileManager& files = m_core->GetFileManager();
    int handle = 0;
    ASSERT_TRUE(files.Open(&handle, "Lvl\\records.bin", "rb"));
    ITEM bad, good;
    EXPECT_EQ(CItem::ReadRecord(handle, &bad), CItem::ReadResult::Dropped);
    EXPECT_EQ(CItem::ReadRecord(handle, &good), CItem::ReadResult::Read);
    files.Close(handle);
    ASSERT_NE(good.description, nullptr);
    EXPECT_EQ(static_cast<SViewDescription*>(good.description)->name, "Good");
    CItem* item = good.creater(good.description, nullptr);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetName(), "Good");
    // The item goes first because it points at the description, which the class's destroyer then
    // frees.
    delete item;
    CItem::Destroyer("CViewItem", good.description, nullptr);
}

} // namespace
