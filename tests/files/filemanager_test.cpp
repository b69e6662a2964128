#include "files/Davido.h"
#include "files/FileManager.h"
#include "kit/archive_writer.h"
#include "os/fs.h"

#include <cstring>
#include <gtest/gtest.h>
#include <istream>
#include <iterator>
#include <memory>
#include <thread>

using kit::Bytes;

namespace {

// In AddFile the number picks the place: 255 is the installed folders, 254 the patch archive, 0
// and 1 the first and second disc; the flag marks an archive entry. In AddBigFile the number is
// the disc and the flag means the archive is installed. A name listed twice has two places to try:
// Both.txt is sought at 255, then on disc index 1.
const char kList[] = "SetGameVersion(1.2.3)\n"
                     "AddBigFile(\"loc_FR_med.bf\",0,1)\n"
                     "AddBigFile(\"cmn_cmn.bf\",0,1)\n"
                     "AddBigFile(\"cmn_med.bf\",1,0)\n"
                     "AddFile(\"Scp\\Global.scp\",255,0)\n"
                     "AddFile(\"Txt\\Only.txt\",255,0)\n"
                     "AddFile(\"Txt\\Entry.txt\",255,1)\n"
                     "AddFile(\"Spr\\Shared.spr\",0,1)\n"
                     "AddFile(\"Spr\\I_Loupe.spr\",0,1)\n"
                     "AddFile(\"Spr\\Missing.spr\",0,1)\n"
                     "AddFile(\"Vid\\Intro.zar\",1,1)\n"
                     "AddFile(\"Vid\\Loose.zar\",1,0)\n"
                     "AddFile(\"Txt\\Patched.txt\",254,0)\n"
                     "AddFile(\"Both.txt\",255,0)\n"
                     "AddFile(\"Both.txt\",1,0)\n"
                     "AddFile(\"Disc1.txt\",0,0)\n"
                     "AddFile(\"Disc1.txt\",1,0)\n";

// The game's data: installed folders and archives under Datas, disc 2 in a
// folder that stands for drive E.
class GameTree : public ::testing::Test {
protected:
    // Declared ahead of fm, so it is destroyed after it: members go in reverse order, and fm may
    // still hold files under this folder.
    kit::TempFolder temp;
    std::string base;
    CFileManager fm;
    // Stored compressed in cmn_cmn.bf, then compared byte for byte with what the manager unpacks.
    Bytes loupe = kit::SampleData(9000, 77);

    // Context for the disc callback. A test sets give to choose the answer and record to choose
    // whether a drive is noted, then checks asked for the requests and their order.
    struct Disc {
        CFileManager* fm;
        std::vector<int> asked;
        bool give = true;
        bool record = true;
    } disc;

    // The request counts discs from 0 while SetDiscDrive counts from 1, hence the added one: index
    // 1 records disc 2 at drive 4, which is E when A is 0. It is static because it is passed as a
    // plain function, so its state comes in through context.
    static bool Locate(BYTE index, void* context)
    {
        auto* d = static_cast<Disc*>(context);
        d->asked.push_back(index);
        if (d->give && d->record)
            d->fm->SetDiscDrive(BYTE(index + 1), 4); // E:
        return d->give;
    }

    // The order counts: the tree and the list are on disk, and the paths are set, before
    // LoadInstallList has to find INS\Install.ins under LOC/FR/MED.
    void SetUp() override
    {
        base = temp.Path() + "/Datas/";
        auto put = [&](const std::string& rel, const std::string& text) {
            kit::WriteHostFile(temp.Make("Datas/" + rel), text);
        };
        put("LOC/FR/CMN/Scp/Global.scp", "fr cmn global");
        put("CMN/CMN/Scp/Global.scp", "cmn cmn global");
        put("LOC/UK/MED/Scp/Global.scp", "uk med global");
        put("CMN/MED/Txt/Only.txt", "cmn med only");
        // Registered as an archive entry, so this loose copy must not be picked up.
        put("CMN/MED/Txt/Entry.txt", "a loose copy of an entry");
        put("LOC/FR/MED/Unlisted.txt", "unlisted");
        put("CMN/CMN/Both.txt", "installed both");
        put("LOC/FR/MED/INS/Install.ins", kList);

        kit::ArchiveWriter frMed, cmnCmn, disc2, patch;
        // Shared.spr goes into two archives with different texts, so a read shows which archive
        // was searched first.
        frMed.AddFile("Spr\\Shared.spr", "fr med shared");
        cmnCmn.AddFile("Spr\\Shared.spr", "cmn shared");
        cmnCmn.AddFile("Spr\\I_Loupe.spr", loupe, true);
        disc2.AddFile("Vid\\Intro.zar", "intro from disc 2");
        patch.AddFile("Txt\\Patched.txt", "patched");
        // Installed archives sit in cd1 under the data folder, but the patch archive sits in a
        // language folder and so changes with the language.
        frMed.WriteTo(temp.Make("Datas/cd1/loc_FR_med.bf"));
        cmnCmn.WriteTo(temp.Make("Datas/cd1/cmn_cmn.bf"));
        patch.WriteTo(temp.Make("Datas/LOC/FR/patch.bf"));
        disc2.WriteTo(temp.Make("disc2/DATAS/cmn_med.bf"));
        kit::WriteHostFile(temp.Make("disc2/DATAS/CMN/CMN/Vid/Loose.zar"), "loose from disc 2");
        kit::WriteHostFile(temp.Make("disc2/DATAS/CMN/CMN/Both.txt"), "disc both");
        // Its first registration names disc index 0, yet the only copy is on the second disc.
        kit::WriteHostFile(temp.Make("disc2/DATAS/CMN/CMN/Disc1.txt"), "disc1 read from disc 2");

        ClearDrives();
        SetDrive('E', (temp.Path() + "/disc2").c_str(), "MIRASE3_CD2", DRIVE_CDROM);
        disc.fm = &fm;
        fm.SetDiscCallback(Locate, &disc);
        fm.SetDataFolder("datas");
        fm.SetBasePath(base.c_str());
        // A fatal failure here keeps the test body from running on a half-built tree.
        ASSERT_TRUE(fm.LoadInstallList("INS\\Install.ins"));
    }

    void TearDown() override { ClearDrives(); }

    // What Open delivers for a name ("" when it fails).
    std::string OpenRead(const char* name)
    {
        // The buffer is sized from GetFileSize and then cut to the count Read returns, so a short
        // read shows up as a shorter string instead of trailing zero bytes.
        int h = -1;
        if (!fm.Open(&h, name, "rb"))
            return "";
        std::string out(fm.GetFileSize(h), '\0');
        out.resize(fm.Read(h, out.data(), DWORD(out.size())));
        fm.Close(h);
        return out;
    }

    std::string StreamRead(const char* name)
    {
        std::istream* s = fm.OpenStream(name, std::ios::in | std::ios::binary);
        if (!s)
            return "";
        // Buffer iterators take the raw bytes; formatted extraction would skip white space.
        std::string out((std::istreambuf_iterator<char>(*s)), std::istreambuf_iterator<char>());
        fm.CloseStream(s);
        return out;
    }
};

} // namespace

TEST_F(GameTree, SearchOrder)
{
    struct Case {
        const char* name;
        std::string open;
        std::string stream;
    };
    const Case cases[] = {
        { "Scp\\Global.scp", "fr cmn global", "fr cmn global" }, // LOC\FR\CMN before CMN\CMN
        { "scp\\GLOBAL.SCP", "fr cmn global", "fr cmn global" }, // registrations ignore case
        { "Scp/Global.scp", "fr cmn global", "" }, // only Open turns "/" into "\"
        { "Txt\\Only.txt", "cmn med only", "cmn med only" }, { "Unlisted.txt", "", "" }, // not registered
        { "Txt\\Entry.txt", "", "" }, // an archive entry at 255 is never found
        { "Spr\\Shared.spr", "fr med shared", "fr med shared" }, // loc_FR_med.bf before cmn_cmn.bf
        { "Spr\\Missing.spr", "", "" }, { "Txt\\Patched.txt", "patched", "patched" },
        { "Both.txt", "installed both", "installed both" }, // 255 then a disc without drive: no prompt
    };
    // Handles and streams search separately, so both are tried with the same name; a "/" is where
    // their results part.
    for (const Case& c : cases) {
        EXPECT_EQ(OpenRead(c.name), c.open) << c.name;
        EXPECT_EQ(StreamRead(c.name), c.stream) << c.name;
    }
    std::string packed = OpenRead("Spr\\I_Loupe.spr"); // compressed in cmn_cmn.bf
    EXPECT_EQ(Bytes(packed.begin(), packed.end()), loupe);
    // Even the names that were not found led to no request for a disc.
    EXPECT_TRUE(disc.asked.empty());
    int major, minor, patch;
    fm.GetGameVersion(&major, &minor, &patch);
    // Folds the three parts into one number: 1 * 100 + 2 * 10 + 3 = 123.
    EXPECT_EQ(major * 100 + minor * 10 + patch, 123);
}

// The language is changed after the list is loaded, so folders, archives and the patch must be
// chosen at open time. loc_FR_med.bf stays registered but is passed over for UK.
TEST_F(GameTree, LanguageFoldersAndArchives)
{
    fm.SetLanguage(CFileManager::LanguageIndex("uk"));
    EXPECT_EQ(OpenRead("Scp\\Global.scp"), "uk med global");
    EXPECT_EQ(OpenRead("Spr\\Shared.spr"), "cmn shared"); // no loc_UK archive registered
    EXPECT_EQ(OpenRead("Txt\\Patched.txt"), ""); // no LOC\UK\patch.bf
    EXPECT_EQ(CFileManager::LanguageIndex("xx"), 0);
    EXPECT_EQ(CFileManager::LanguageIndex("SP"), 7);
}

// The steps depend on each other: the first open makes the callback record drive E, and the later
// opens rely on that drive without asking again.
TEST_F(GameTree, DiscsAreAskedForOnlyWhenNothingElseRemains)
{
    EXPECT_EQ(OpenRead("Vid\\Intro.zar"), "intro from disc 2");
    EXPECT_EQ(disc.asked, std::vector<int> { 1 });
    EXPECT_EQ(fm.GetDiscDrive(2), 4);
    // with disc 2's drive recorded, [255, 1] is read from the disc, and [0, 1] from disc 2 without asking for
    // disc 1
    EXPECT_EQ(OpenRead("Both.txt"), "disc both");
    EXPECT_EQ(OpenRead("Disc1.txt"), "disc1 read from disc 2");
    EXPECT_EQ(StreamRead("Vid\\Loose.zar"), "loose from disc 2");
    EXPECT_EQ(disc.asked, std::vector<int> { 1 });

    char path[MAX_PATH];
    ASSERT_TRUE(fm.FindFile(path, "Vid\\Loose.zar"));
    EXPECT_EQ(std::string(path), temp.Path() + "/disc2/DATAS/CMN/CMN/Vid/Loose.zar");
    EXPECT_EQ(disc.asked, (std::vector<int> { 1, 1 })); // FindFile confirms the disc once
    // FindFile hands back a path on the disk, which an entry inside an archive does not have.
    EXPECT_FALSE(fm.FindFile(path, "Vid\\Intro.zar")); // an archive entry
}

// A request for a disc closes the other files even when it is refused. Their records stay in the
// table but are empty, so the old handles give 0 bytes, size 0, position -1 and a failed seek.
TEST_F(GameTree, AskingForADiscClosesTheOtherFiles)
{
    int other = 0;
    ASSERT_TRUE(fm.Open(&other, "Scp\\Global.scp", "rb"));
    int entry = 0;
    ASSERT_TRUE(fm.Open(&entry, "Spr\\Shared.spr", "rb"));
    disc.give = false;
    int h = 0;
    EXPECT_FALSE(fm.Open(&h, "Vid\\Loose.zar", "rb"));
    EXPECT_EQ(disc.asked, std::vector<int> { 1 });
    // Must be fatal, since the next line dereferences the record.
    ASSERT_NE(fm.GetFile(other), nullptr);
    EXPECT_TRUE(fm.GetFile(other)->IsEmpty());
    EXPECT_TRUE(fm.GetFile(entry)->IsEmpty());
    char buf[4];
    EXPECT_EQ(fm.Read(other, buf, 4), 0u);
    EXPECT_EQ(fm.GetFileSize(other), 0u);
    EXPECT_EQ(fm.Tell(other), -1);
    EXPECT_FALSE(fm.Seek(other, 0, 0));

    char path[MAX_PATH];
    EXPECT_FALSE(fm.FindFile(path, "Vid\\Loose.zar")); // no drive recorded: no prompt
    EXPECT_EQ(disc.asked, std::vector<int> { 1 });
}

// A file read on one thread while another thread's open asks for a disc, which
// closes every other file: each read sees the whole record or an empty one.
TEST_F(GameTree, AThreadReadsWhileAnotherAsksForADisc)
{
    // Refusing leaves disc 2 without a drive, so all 200 opens ask again, which the final count
    // relies on.
    disc.give = false;
    const std::string expected = "fr cmn global";
    // A plain bool is enough: only the reader thread touches it until join, and the main thread
    // looks at it afterwards.
    bool wrong = false;
    std::thread reader([&] {
        for (int round = 0; round < 200 && !wrong; ++round) {
            int h = 0;
            if (!fm.Open(&h, "Scp\\Global.scp", "rb"))
                continue;
            std::string got;
            char c;
            long size = long(fm.GetFileSize(h));
            // Reading one byte at a time leaves many gaps in which the other thread can close the
            // file.
            while (fm.Read(h, &c, 1) == 1)
                got += c;
            // The size is 13, or 0 if the file was closed before the call.
            wrong = size != 0 && size != long(expected.size());
            // The file may close midway, so a prefix such as "fr c" is accepted; a wrong byte or
            // extra bytes are not. The earlier result is kept by the "wrong ||".
            wrong = wrong || expected.compare(0, got.size(), got) != 0;
            fm.Close(h);
        }
    });
    for (int round = 0; round < 200; ++round) {
        int h = 0;
        EXPECT_FALSE(fm.Open(&h, "Vid\\Loose.zar", "rb"));
        // A failed open still holds a handle, so it is closed too.
        fm.Close(h);
    }
    // The reader uses locals of this test by reference, so it must end before they are read or
    // destroyed.
    reader.join();
    EXPECT_FALSE(wrong);
    EXPECT_EQ(disc.asked.size(), 200u);
}

// A yes from the callback is not enough: the open also needs a recorded drive. Each of the two
// opens asks once and then gives up, with no second request.
TEST_F(GameTree, ACallbackThatRecordsNoDriveFails)
{
    disc.record = false; // says yes, records nothing
    EXPECT_EQ(OpenRead("Vid\\Intro.zar"), "");
    EXPECT_EQ(StreamRead("Vid\\Loose.zar"), "");
    EXPECT_EQ(disc.asked, (std::vector<int> { 1, 1 }));
}

// The new archive is registered last but searched between loc_FR_med.bf and cmn_cmn.bf, so the
// search does not follow registration order. AddBigFile accepts it without the file being there;
// the failure comes only when a search reaches it.
TEST_F(GameTree, ARegisteredArchiveThatCannotBeMountedEndsTheSearch)
{
    ASSERT_TRUE(fm.AddBigFile("loc_FR_cmn.bf", 0, true)); // registered, not on the disk
    EXPECT_EQ(OpenRead("Spr\\Shared.spr"), "fr med shared"); // found before it
    EXPECT_EQ(OpenRead("Spr\\I_Loupe.spr"), ""); // cmn_cmn.bf is not tried
}

TEST_F(GameTree, HandlesAndRecords)
{
    // A marker value: calls with a null name or mode must leave it alone and use up no number, so
    // the next open gets 1.
    int h = 77;
    EXPECT_FALSE(fm.Open(&h, nullptr, "rb"));
    EXPECT_FALSE(fm.Open(&h, "Scp\\Global.scp", nullptr));
    EXPECT_EQ(h, 77);
    EXPECT_FALSE(fm.Open(&h, "Nope.txt", "rb"));
    EXPECT_EQ(h, 1); // the failed open keeps its handle, with an empty record
    ASSERT_NE(fm.GetFile(1), nullptr);
    EXPECT_TRUE(fm.GetFile(1)->IsEmpty());
    fm.Close(1);
    EXPECT_EQ(fm.GetFile(1), nullptr);
    fm.Close(1); // ignored

    int loose = 0, entry = 0;
    ASSERT_TRUE(fm.Open(&loose, "Scp\\Global.scp", "rb"));
    ASSERT_TRUE(fm.Open(&entry, "Spr\\I_Loupe.spr", "rb"));
    EXPECT_EQ(loose, 2); // never reused before a reset
    EXPECT_EQ(entry, 3);
    struct Case {
        int handle;
        DWORD size;
        long seekTo;
        std::string next3;
    };
    std::string l(loupe.begin() + 100, loupe.begin() + 103);
    // "fr cmn global" has 13 characters, and seeking to 3 skips "fr ", leaving "cmn" next. The
    // compressed entry must behave the same, with bytes 100 to 102 of the sample.
    const Case cases[] = { { loose, 13, 3, "cmn" }, { entry, 9000, 100, l } };
    for (const Case& c : cases) {
        EXPECT_EQ(fm.GetFileSize(c.handle), c.size);
        EXPECT_EQ(fm.Tell(c.handle), 0); // size leaves the position
        EXPECT_TRUE(fm.Seek(c.handle, c.seekTo, 0));
        EXPECT_EQ(fm.Tell(c.handle), c.seekTo);
        char buf[3];
        EXPECT_EQ(fm.Read(c.handle, buf, 3), 3u);
        EXPECT_EQ(std::string(buf, 3), c.next3);
        // The last argument works as in fseek: 0 counts from the start, 2 from the end.
        EXPECT_TRUE(fm.Seek(c.handle, 0, 2));
        EXPECT_EQ(fm.Read(c.handle, buf, 3), 0u);
        EXPECT_TRUE(fm.Eof(c.handle));
        EXPECT_EQ(fm.Read(c.handle, buf, 0), 0u);
    }
    // Archive entries take no writes and report 0, while an unknown handle reports -1. A length of
    // 0 gives 0 even for an unknown handle.
    EXPECT_EQ(fm.Write(entry, "x", 1), 0);
    EXPECT_FALSE(fm.PutChar(entry, 'x'));
    EXPECT_EQ(fm.Write(999, "x", 1), -1);
    EXPECT_EQ(fm.Write(999, "x", 0), 0);
    EXPECT_EQ(fm.Read(999, &h, 0), 0u);
    EXPECT_FALSE(fm.Seek(999, 0, 0));
    EXPECT_EQ(fm.Tell(999), -1);

    fm.CloseAllExcept(entry);
    EXPECT_TRUE(fm.GetFile(loose)->IsEmpty());
    EXPECT_FALSE(fm.GetFile(entry)->IsEmpty());
    // No file has handle -1, so none is spared.
    fm.CloseAllExcept(-1);
    EXPECT_TRUE(fm.GetFile(entry)->IsEmpty());

    // Reset drops the records, registrations and callback and restarts the numbering, so the
    // failed open below gets handle 1 again.
    fm.Reset();
    EXPECT_EQ(fm.GetFile(entry), nullptr);
    EXPECT_EQ(fm.FindRegistration("Scp\\Global.scp"), nullptr);
    EXPECT_FALSE(fm.Open(&h, "Scp\\Global.scp", "rb")); // no callback after a reset
    EXPECT_EQ(h, 1);
}

TEST_F(GameTree, WritesGoToLooseFiles)
{
    fm.AddFile("Save.tmp", FILE_LOCATION_INSTALLED, false);
    int h = 0;
    ASSERT_TRUE(fm.Open(&h, "Save.tmp", "wb"));
    EXPECT_EQ(fm.Write(h, "abc", 3), 3);
    EXPECT_TRUE(fm.PutChar(h, 'd'));
    fm.Close(h);
    // Save.tmp existed nowhere, so this also shows where a new file is created: the language's MED
    // folder. It is read back after Close, when buffered bytes have been written out.
    EXPECT_EQ(kit::ReadHostFile(base + "LOC/FR/MED/Save.tmp"), kit::ToBytes("abcd"));
}

TEST_F(GameTree, NamesThatLeaveTheirRootAreRefused)
{
    kit::WriteHostFile(temp.Make("secret.txt"), "secret");
    // The target exists, so a refusal cannot be mistaken for a missing file: from
    // Datas/LOC/FR/MED, four steps up reach the temporary root that holds secret.txt. The name is
    // registered so that lack of registration is not the cause either.
    fm.AddFile("..\\..\\..\\..\\secret.txt", FILE_LOCATION_INSTALLED, false);
    FileManagerCoreSeam dev;
    dev.getDevelopmentMode = [](void*) { return true; };
    // Development mode needs no registration, so for this manager the names must be turned down
    // for their form alone.
    CFileManager devFm;
    devFm.SetCoreSeam(dev);
    devFm.SetBasePath(base.c_str());
    devFm.LoadInstallList(nullptr);
    for (const char* name : { "..\\..\\..\\..\\secret.txt", "Scp\\..\\..\\..\\..\\..\\secret.txt",
             "\\etc\\hostname", "/etc/hostname", "C:\\secret.txt", "Z:secret.txt" }) {
        for (CFileManager* m : { &fm, &devFm }) {
            int h = 0;
            EXPECT_FALSE(m->Open(&h, name, "rb")) << name;
            EXPECT_EQ(m->OpenStream(name, std::ios::in | std::ios::binary), nullptr) << name;
            char path[MAX_PATH];
            EXPECT_FALSE(m->FindFile(path, name)) << name;
        }
    }
    // 300 letters exceed the 260 of MAX_PATH on Windows, so the name cannot fit a path buffer.
    std::string longName(300, 'a');
    int h = 0;
    EXPECT_FALSE(devFm.Open(&h, longName.c_str(), "rb"));
}

TEST_F(GameTree, DevelopmentModeSearchesTheFoldersOnly)
{
    FileManagerCoreSeam dev;
    dev.getDevelopmentMode = [](void*) { return true; };
    CFileManager d;
    // The seam is set before the list is loaded, so the manager is in development mode from its
    // first search.
    d.SetCoreSeam(dev);
    d.SetBasePath(base.c_str());
    EXPECT_TRUE(d.LoadInstallList("INS\\Install.ins"));
    int h = 0;
    EXPECT_TRUE(d.Open(&h, "Unlisted.txt", "rb")); // no callback needed, no registration
    EXPECT_FALSE(d.Open(&h, "Spr\\Shared.spr", "rb")); // archives play no part
    char path[MAX_PATH];
    ASSERT_TRUE(d.FindFile(path, "scp\\global.scp"));
    // The name was asked for in lower case, but the path comes back in the spelling found on the
    // disk.
    EXPECT_EQ(std::string(path), base + "LOC/FR/CMN/Scp/Global.scp");
    // In this mode a stream accepts "/" as well, unlike the registered search.
    std::istream* s = d.OpenStream("Txt/Only.txt", std::ios::in | std::ios::binary);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(d.CloseStream(s));
    EXPECT_FALSE(d.CloseStream(nullptr));
}

TEST(FileManagerSetUp, PathsDrivesAndArchives)
{
    CFileManager fm;
    struct Case {
        const char* in;
        const char* out;
    };
    for (const Case& c :
        { Case { "C:\\Game", "C:\\Game\\" }, Case { "C:\\Game\\", "C:\\Game\\" }, Case { "", "\\" } }) {
        // A closing backslash is added only when missing; an empty or null path becomes a lone
        // backslash.
        fm.SetBasePath(c.in);
        EXPECT_EQ(fm.GetBasePath(), c.out);
    }
    fm.SetBasePath(nullptr);
    EXPECT_EQ(fm.GetBasePath(), "\\");
    fm.SetDataFolder("datas");
    EXPECT_EQ(fm.GetDataFolder(), "datas\\");

    fm.SetDiscDrive(1, 3);
    // The later call wins: disc 1 loses drive 3 to disc 2.
    fm.SetDiscDrive(2, 3); // a drive belongs to one disc at most
    EXPECT_EQ(fm.GetDiscDrive(1), FILE_NO_DRIVE);
    EXPECT_EQ(fm.GetDiscDrive(2), 3);

    EXPECT_EQ(fm.OpenBigFile("/nonexistent/x.bf"), nullptr);
    // Registration rejects places outside its range: 3 for an archive, and 253 for a file, just
    // below the 254 used for the patch.
    EXPECT_FALSE(fm.AddBigFile("x.bf", 3, true));
    EXPECT_FALSE(fm.AddBigFile(nullptr, 0, true));
    EXPECT_FALSE(fm.AddFile("x", 253, false));
    EXPECT_FALSE(fm.AddFile(nullptr, 255, false));
    // Numbering starts at 1, and the rejected calls above have used up no handle.
    EXPECT_EQ(fm.NewHandle(), 1);
    EXPECT_EQ(fm.NewHandle(), 2);
}
