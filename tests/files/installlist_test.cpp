#include "files/FileManager.h"
#include "kit/archive_writer.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <map>

namespace {

struct Expect {
    std::vector<BYTE> locations;
    int inArchive;
};

bool ReadList(CFileManager& fm, const std::string& text)
{
    FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    bool ok = fm.ReadInstallList(f);
    fclose(f);
    return ok;
}

} // namespace

TEST(InstallList, LocationRules)
{
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        std::map<std::string, Expect> files;
    };
    const Case cases[] = {
        { "disc after installed", "AddFile(\"a\",1,0)\nAddFile(\"A\",255,0)\n", true,
            { { "A", { { 255 }, 0 } } } },
        { "installed then disc", "AddFile(\"a\",255,0)\nAddFile(\"a\",1,0)\nAddFile(\"a\",2,0)\n", true,
            { { "A", { { 255, 1, 2 }, 0 } } } },
        { "patch replaces", "AddFile(\"a\",0,0)\nAddFile(\"a\",254,0)\nAddFile(\"a\",255,0)\n", true,
            { { "A", { { 254 }, 0 } } } }, // the first line's flag stays
        { "patch then disc", "AddFile(\"a\",254,0)\nAddFile(\"a\",1,0)\n", true,
            { { "A", { { 254, 1 }, 1 } } } },
        { "first flag stays", "AddFile(\"a\",0,1)\nAddFile(\"a\",1,0)\n", true,
            { { "A", { { 0, 1 }, 1 } } } },
        { "flag is any number", "AddFile(\"a\",0,7)\n", true, { { "A", { { 0 }, 1 } } } },
        { "256 counts as 0", "AddFile(\"a\",256,0)\n", true, { { "A", { { 0 }, 0 } } } },
        { "location 3 fails", "AddFile(\"a\",255,0)\nAddFile(\"b\",3,0)\nAddFile(\"c\",255,0)\n", false,
            { { "A", { { 255 }, 0 } } } },
        { "location 7 fails", "AddFile(\"a\",7,0)\n", false, {} },
        { "numbers carry over", "AddFile(\"a\",2,1)\nAddFile(\"b\")\nAddFile(\"c\", 1)\n", true,
            { { "A", { { 2 }, 1 } }, { "B", { { 2 }, 1 } }, { "C", { { 1 }, 1 } } } },
        { "first numbers default", "AddFile(\"a\")\n", true, { { "A", { { 255 }, 0 } } } },
        { "blank line ends", "AddFile(\"a\",255,0)\n\nAddFile(\"b\",255,0)\n", true,
            { { "A", { { 255 }, 0 } } } },
        { "comment ends", "AddFile(\"a\",255,0)\n-- AddFile(\"b\",255,0)\nAddFile(\"c\",255,0)\n", true,
            { { "A", { { 255 }, 0 } } } },
        { "leading blank does not match", " AddFile(\"a\",255,0)\n", true, {} },
        { "archive after files ends",
            "AddFile(\"a\",255,0)\nAddBigFile(\"x.bf\",0,1)\nAddFile(\"b\",255,0)\n", true,
            { { "A", { { 255 }, 0 } } } },
        { "case folds", "AddFile(\"Scp\\Global.scp\",255,0)\nAddFile(\"SCP\\global.SCP\",1,0)\n", true,
            { { "SCP\\GLOBAL.SCP", { { 255, 1 }, 0 } } } },
        { "last line without line end", "AddFile(\"a\",255,0)\nAddFile(\"b\",1,0)", true,
            { { "A", { { 255 }, 0 } }, { "B", { { 1 }, 0 } } } },
        { "CR LF line ends", "AddFile(\"a\",255,0)\r\nAddFile(\"b\",1,0)\r\n", true,
            { { "A", { { 255 }, 0 } }, { "B", { { 1 }, 0 } } } },
        { "name too long does not fit",
            "AddFile(\"a\",255,0)\nAddFile(\"" + std::string(300, 'x') + "\",255,0)\n", true,
            { { "A", { { 255 }, 0 } } } },
        { "empty name does not fit", "AddFile(\"\",255,0)\n", true, {} },
        { "empty list", "", true, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFileManager fm;
        EXPECT_EQ(ReadList(fm, c.text), c.ok);
        for (const auto& [name, expect] : c.files) {
            const FileRec* rec = fm.FindRegistration(name.c_str());
            ASSERT_NE(rec, nullptr) << name;
            EXPECT_EQ(rec->locations, expect.locations) << name;
            EXPECT_EQ(rec->inArchive, expect.inArchive) << name;
        }
        for (const char* other : { "B", "C" }) {
            if (!c.files.count(other)) {
                EXPECT_EQ(fm.FindRegistration(other), nullptr) << other;
            }
        }
    }
}

TEST(InstallList, VersionAndArchiveLines)
{
    static int seen[3];
    FileManagerCoreSeam seam;
    seam.setGameVersion = [](int a, int b, int c, void*) {
        seen[0] = a;
        seen[1] = b;
        seen[2] = c;
    };
    CFileManager fm;
    fm.SetCoreSeam(seam);
    EXPECT_TRUE(ReadList(fm,
        "SetGameVersion(1.2)\nAddBigFile(\"cmn_cmn.bf\",0,1)\nAddBigFile(\"cmn_med.bf\",2,0)\n"
        "AddBigFile(\"cmn_cmn.bf\",0,0)\nAddFile(\"a\",0,1)\n"));
    EXPECT_EQ(seen[0], 1);
    EXPECT_EQ(seen[1], 2);
    EXPECT_EQ(seen[2], 0);
    ASSERT_NE(fm.FindArchive(0, "cmn_cmn.bf"), nullptr);
    EXPECT_EQ(fm.FindArchive(0, "cmn_cmn.bf")->installed, 0); // the later line's flag
    EXPECT_EQ(fm.FindArchive(0, "CMN_CMN.BF"), nullptr); // archive names keep their case
    EXPECT_EQ(fm.FindArchive(2, "cmn_med.bf")->installed, 0);
    EXPECT_NE(fm.FindRegistration("a"), nullptr);

    CFileManager bad;
    EXPECT_FALSE(ReadList(bad, "AddBigFile(\"a.bf\",0,1)\nAddBigFile(\"b.bf\",3,1)\nAddFile(\"x\",255,0)\n"));
    EXPECT_NE(bad.FindArchive(0, "a.bf"), nullptr);
    EXPECT_EQ(bad.FindRegistration("x"), nullptr);

    CFileManager noVersion; // without a version line the archive lines start at once
    EXPECT_TRUE(ReadList(noVersion, "AddBigFile(\"a.bf\",1,1)\nAddFile(\"x\",255,0)"));
    EXPECT_NE(noVersion.FindArchive(1, "a.bf"), nullptr);
    EXPECT_NE(noVersion.FindRegistration("x"), nullptr);
}

TEST(InstallList, IsFoundInTheFourFoldersAndReadOnce)
{
    kit::TempFolder temp;
    CFileManager fm;
    fm.SetBasePath((temp.Path() + "/").c_str());
    EXPECT_FALSE(fm.LoadInstallList("INS\\Install.ins")); // nowhere
    kit::WriteHostFile(temp.Make("CMN/MED/INS/Install.ins"), "AddFile(\"from cmn med\",255,0)\n");
    kit::WriteHostFile(temp.Make("cmn/cmn/ins/install.INS"), "AddFile(\"from cmn cmn\",255,0)\n");
    EXPECT_FALSE(fm.LoadInstallList(nullptr));
    EXPECT_TRUE(fm.LoadInstallList("INS\\Install.ins"));
    EXPECT_NE(fm.FindRegistration("FROM CMN MED"), nullptr);
    EXPECT_EQ(fm.FindRegistration("FROM CMN CMN"), nullptr);
    EXPECT_FALSE(fm.LoadInstallList("INS\\Install.ins")); // files are registered already
    EXPECT_FALSE(fm.LoadInstallList("..\\Install.ins"));

    CFileManager dev;
    FileManagerCoreSeam seam;
    seam.getDevelopmentMode = [](void*) { return true; };
    dev.SetCoreSeam(seam);
    dev.SetBasePath((temp.Path() + "/").c_str());
    EXPECT_TRUE(dev.LoadInstallList(nullptr));
    EXPECT_TRUE(dev.IsDevelopmentMode());
    EXPECT_EQ(dev.FindRegistration("FROM CMN MED"), nullptr);
}
