/*
 * Checks CZu6Loader, which reads and writes files of six square JPEG faces in three layouts: bare
 * offsets, a table of entries, and a table with tagged chunks. A loader must first accept the
 * version text, then be opened; after that each ReadFace delivers the next face in a fixed order
 * that differs from the file's, and ReadBlock looks for further chunks of the face last read.
 * Expected pixels come from decoding the same JPEG with the kit. The input comes from the kit's
 * writer, from the loader's own writing side, from hand-typed bytes and through a file manager.
 */
#include "files/Zu6.h"
#include "kit/hand_bytes.h"
#include "kit/jpeg_writer.h"
#include "kit/reader_checks.h"
#include "kit/zu6_writer.h"
#include "os/bytes.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

constexpr uint32_t kSize = 16;

// JPEG loses detail, so the loader's output cannot be compared with rgb itself. The expected bytes
// are what rgb becomes after one encoding and decoding, in blue, green, red order.
std::vector<uint8_t> Reference(const std::vector<uint8_t>& rgb, uint32_t size)
{
    std::vector<uint8_t> jpeg = KitEncodeJpeg(rgb.data(), size, size, 3);
    std::vector<uint8_t> bgr;
    uint32_t w, h;
    EXPECT_TRUE(KitDecodeJpegBgr(jpeg, &bgr, &w, &h));
    return bgr;
}

struct Face {
    CMemPixelBuffer buffer;
    explicit Face(uint32_t size = kSize, uint32_t formatId = PFID_R8G8B8)
        : buffer(size, size, PixelFormatFromId(formatId))
    {
        // Starts from zeros, so tests can tell which bytes a read has changed.
        memset(buffer.m_data, 0, size_t(size) * size * buffer.BytesPerPixel());
    }
};

// Every loader needs this step before it is opened or used for writing; without it those calls
// fail.
CZu6Loader* Usable(CZu6Loader& loader)
{
    EXPECT_TRUE(loader.CheckVersion("v2.00.00"));
    return &loader;
}

// A usable loader opened on a file image.
bool Opened(CZu6Loader& loader, const std::vector<uint8_t>& file)
{
    Usable(loader);
    return loader.OpenMemory(file.data(), uint32_t(file.size()));
}

TEST(Zu6Loader, OnlyTheExactVersionTextMakesItUsable)
{
    KitZu6Set set = KitMakeZu6(ZU6_VERSION_CHUNKS, kSize, false);
    // Near misses: another number, a digit missing, a space too many, a capital V and the empty
    // text.
    for (const char* text : { "v2.00.01", "v3.00.00", "v2.00.0", "v2.00.00 ", "V2.00.00", "" }) {
        CZu6Loader loader;
        EXPECT_FALSE(loader.CheckVersion(text)) << text;
        // The file itself is good, so only the failed version check can make the opening fail.
        EXPECT_FALSE(loader.OpenMemory(set.file.data(), uint32_t(set.file.size()))) << text;
    }
    CZu6Loader loader;
    EXPECT_FALSE(loader.CheckVersion(nullptr));
    EXPECT_TRUE(loader.CheckVersion("v2.00.00"));
    EXPECT_TRUE(loader.OpenMemory(set.file.data(), uint32_t(set.file.size())));
}

// reportedSize is 0 for the oldest layout, which stores no width or height.
struct LayoutCase {
    uint32_t version;
    uint16_t reportedSize;
    int order[6]; // the file's face delivered by each ReadFace
};

class Zu6Layouts : public testing::TestWithParam<LayoutCase> { };

TEST_P(Zu6Layouts, DeliversTheSixFacesInItsOrderThenStops)
{
    const LayoutCase& c = GetParam();
    KitZu6Set set = KitMakeZu6(c.version, kSize, false);
    CZu6Loader loader;
    ASSERT_TRUE(Opened(loader, set.file));
    EXPECT_EQ(loader.GetWidth(), c.reportedSize);
    EXPECT_EQ(loader.GetHeight(), c.reportedSize);
    for (int k = 0; k < 6; ++k) {
        Face face;
        ASSERT_TRUE(loader.ReadFace(face.buffer)) << k;
        // order turns the count of calls into the file's face: in the chunked layout the first
        // call gives face 2, the second face 0.
        std::vector<uint8_t> want = Reference(set.rgb[c.order[k]], kSize);
        EXPECT_EQ(0, memcmp(face.buffer.m_data, want.data(), want.size())) << "face " << k;
    }
    // The faces do not start over after the sixth.
    Face seventh;
    EXPECT_FALSE(loader.ReadFace(seventh.buffer));
    loader.Close();
    // Close ends reading as well: the faces are out of reach until the loader is opened again.
    Face afterClose;
    EXPECT_FALSE(loader.ReadFace(afterClose.buffer));
}

INSTANTIATE_TEST_SUITE_P(Versions, Zu6Layouts,
    testing::Values(LayoutCase { ZU6_VERSION_OFFSETS, 0, { 4, 5, 0, 1, 2, 3 } },
        LayoutCase { ZU6_VERSION_PLAIN, kSize, { 2, 0, 5, 1, 3, 4 } },
        LayoutCase { ZU6_VERSION_CHUNKS, kSize, { 2, 0, 5, 1, 3, 4 } }));

TEST(Zu6Loader, OldestLayoutCarriesTheDeliveryFlags)
{
    KitZu6Set set = KitMakeZu6(ZU6_VERSION_OFFSETS, kSize, false);
    CZu6Loader loader;
    ASSERT_TRUE(Opened(loader, set.file));
    // The file holds no flags in this layout, so the loader must supply them: 0x40 plus one bit
    // for the place in the delivery order, from 0x41 for the first face to 0x60 for the sixth.
    for (uint32_t k = 0; k < 6; ++k)
        EXPECT_EQ(loader.GetHeader().faces[k].flags, 0x40u | (1u << k));
}

TEST(Zu6Loader, RefusesUnknownVersionsAndMagic)
{
    KitZu6Set set = KitMakeZu6(ZU6_VERSION_CHUNKS, kSize, false);
    std::vector<uint8_t> later = set.file;
    // Byte 4 is the low byte of the little-endian version, so 0x20001 becomes 0x20002.
    later[4] = 0x02; // 0x20002
    std::vector<uint8_t> magic = set.file;
    magic[2] = '7';
    std::vector<uint8_t> older = KitMakeZu6(ZU6_VERSION_OFFSETS, kSize, false).file;
    older[0] = 'X';
    // Six bytes end in the middle of the version field; the size has to be checked before the
    // field is read.
    std::vector<uint8_t> tiny = { 'Z', 'U', '6', 0, 1, 0 };
    for (const auto* file : { &later, &magic, &older, &tiny }) {
        CZu6Loader loader;
        Usable(loader);
        EXPECT_FALSE(loader.OpenMemory(file->data(), uint32_t(file->size())));
    }
}

TEST(Zu6Loader, EachMagicByteCountsButTheFourth)
{
    for (uint32_t version : { ZU6_VERSION_OFFSETS, ZU6_VERSION_PLAIN, ZU6_VERSION_CHUNKS }) {
        const std::vector<uint8_t> good = KitMakeZu6(version, 8, false).file;
        for (size_t i = 0; i < 4; ++i) {
            std::vector<uint8_t> file = good;
            // Changes a single bit, so the comparison must cover the whole byte. The file must
            // still open when that byte is the fourth.
            file[i] ^= 0x01;
            CZu6Loader loader;
            Usable(loader);
            EXPECT_EQ(loader.OpenMemory(file.data(), uint32_t(file.size())), i == 3)
                << version << " byte " << i;
        }
    }
}

TEST(Zu6Loader, PlainLayoutHasNoBlocks)
{
    KitZu6Set set = KitMakeZu6(ZU6_VERSION_PLAIN, kSize, false);
    CZu6Loader loader;
    ASSERT_TRUE(Opened(loader, set.file));
    Face face;
    ASSERT_TRUE(loader.ReadFace(face.buffer));
    Face alpha(kSize, PFID_A8R8G8B8);
    // In this layout the table leads straight to the JPEG data, with no chunks to search, so both
    // kinds fail even after a face has been read.
    EXPECT_FALSE(loader.ReadBlock(alpha.buffer, ZU6_ALPHA));
    EXPECT_FALSE(loader.ReadBlock(alpha.buffer, ZU6_ZBF));
}

TEST(Zu6Loader, AlphaBlocksFollowTheirFaces)
{
    KitZu6Set set = KitMakeZu6(ZU6_VERSION_CHUNKS, kSize, true);
    CZu6Loader loader;
    ASSERT_TRUE(Opened(loader, set.file));
    Face alpha(kSize, PFID_A8R8G8B8);
    EXPECT_FALSE(loader.ReadBlock(alpha.buffer, ZU6_ALPHA)); // no face read yet
    const int order[6] = { 2, 0, 5, 1, 3, 4 };
    for (int k = 0; k < 6; ++k) {
        Face face;
        ASSERT_TRUE(loader.ReadFace(face.buffer));
        ASSERT_TRUE(loader.ReadBlock(alpha.buffer, ZU6_ALPHA));
        // Alpha is the fourth byte of each 32-bit pixel. The kit's alpha is kept by file face, so
        // it needs the same reordering as the pictures.
        for (uint32_t i = 0; i < kSize * kSize; ++i)
            ASSERT_EQ(alpha.buffer.m_data[4 * i + 3], set.alpha[order[k]][i])
                << "face " << k << " pixel " << i;
    }
}

// A chunked file of six faces of the given size, face 0 with these extra chunks.
std::vector<uint8_t> OneFaceFile(
    uint32_t size, const std::vector<uint8_t>& alphaRuns, const std::vector<uint8_t>& depth = {})
{
    std::array<KitZu6Face, 6> faces;
    // All six faces share one picture; the tests that use this file look only at the chunks and
    // sizes of the face delivered first.
    std::vector<uint8_t> rgb = KitPicture(size, size, 0);
    for (auto& f : faces)
        f.jpeg = KitEncodeJpeg(rgb.data(), size, size, 3);
    // File entry 2 is delivered first.
    faces[2].alphaRuns = alphaRuns;
    faces[2].depth = depth;
    return KitWriteZu6(ZU6_VERSION_CHUNKS, uint16_t(size), uint16_t(size), faces);
}

TEST(Zu6Loader, AlphaRunsContinueAcrossRowsAndStopWithTheirRow)
{
    // Each pair is a count less one and a value: 3, 9 gives four pixels of 9, and 0, 200 gives one
    // of 200.
    std::vector<uint8_t> file = OneFaceFile(2, { 3, 9, 0, 200 });
    CZu6Loader loader;
    ASSERT_TRUE(Opened(loader, file));
    Face face(2);
    ASSERT_TRUE(loader.ReadFace(face.buffer));
    // Four rows for a face of two: the fill goes by the destination's rows, and the fifth pixel,
    // 200, lands in the third row. 0x11 marks pixels that were not reached.
    CMemPixelBuffer alpha(2, 4, PixelFormatFromId(PFID_A8R8G8B8));
    memset(alpha.m_data, 0x11, 2 * 4 * 4);
    ASSERT_TRUE(loader.ReadBlock(alpha, ZU6_ALPHA));
    const uint8_t want[8] = { 9, 9, 9, 9, 200, 0x11, 0x11, 0x11 };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(alpha.m_data[4 * i + 3], want[i]) << i;
    EXPECT_EQ(alpha.m_data[0], 0x11); // colour bytes untouched

    // A run still going when its row ends after the last pair stops there.
    std::vector<uint8_t> longRun = OneFaceFile(2, { 5, 7 });
    CZu6Loader second;
    ASSERT_TRUE(Opened(second, longRun));
    ASSERT_TRUE(second.ReadFace(face.buffer));
    memset(alpha.m_data, 0x11, 2 * 4 * 4);
    ASSERT_TRUE(second.ReadBlock(alpha, ZU6_ALPHA));
    const uint8_t cut[8] = { 7, 7, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11 };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(alpha.m_data[4 * i + 3], cut[i]) << i;
}

TEST(Zu6Loader, FaceWithoutAlphaBecomesOpaque)
{
    std::vector<uint8_t> file = OneFaceFile(4, {}, { 1, 2, 3, 4, 5 });
    CZu6Loader loader;
    ASSERT_TRUE(Opened(loader, file));
    Face face(4);
    ASSERT_TRUE(loader.ReadFace(face.buffer));
    Face alpha(4, PFID_A8R8G8B8);
    // The result says that no alpha was found, yet the destination does change: every alpha byte
    // becomes 0xff and the colour bytes stay as they were.
    EXPECT_FALSE(loader.ReadBlock(alpha.buffer, ZU6_ALPHA));
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(alpha.buffer.m_data[4 * i + 3], 0xff);
        EXPECT_EQ(alpha.buffer.m_data[4 * i], 0);
    }
    // The depth block is found and passed over.
    EXPECT_TRUE(loader.ReadBlock(alpha.buffer, ZU6_ZBF));
    EXPECT_EQ(alpha.buffer.m_data[0], 0);
}

TEST(Zu6Loader, FaceWhoseFirstChunkIsNotItsImageFails)
{
    std::vector<uint8_t> file = OneFaceFile(4, { 15, 1 });
    // The file header has 14 bytes and each table entry 16, with the face's offset in the entry's
    // second word. Entry 2 is the face delivered first.
    size_t offset = LoadLe32(&file[14 + 16 * 2 + 4]);
    ASSERT_EQ(file[offset], 'J');
    // Puts another tag on the image chunk. Opening still works, as the tag is checked only when
    // the face is read.
    memcpy(&file[offset], "AL\0\0", 4);
    CZu6Loader loader;
    ASSERT_TRUE(Opened(loader, file));
    Face face(4);
    EXPECT_FALSE(loader.ReadFace(face.buffer));
}

// Damaged files: each mends a size, offset or length read from the file.
TEST(Zu6Loader, SizesAndOffsetsAreCheckedAgainstTheFile)
{
    std::vector<uint8_t> good = OneFaceFile(4, { 15, 1 });
    const size_t entry = 14 + 16 * 2; // the first delivered face
    const size_t offset = LoadLe32(&good[entry + 4]);
    // Each case overwrites one 32-bit word, at the position at, in a fresh copy of the good file.
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        bool faceReads;
    };
    // The size 0x7ffffff0 added to an offset of 110 or more passes 0x7fffffff, so a signed 32-bit
    // sum would turn negative. A chunk's length counts its own four bytes, so 2 is below the
    // smallest possible length.
    const Case cases[] = {
        { "face offset past the file", entry + 4, uint32_t(good.size()) + 10, false },
        { "face size past the file", entry + 8, 0x7ffffff0u, false },
        { "image chunk longer than its face", offset + 4, 0x10000u, false },
        { "image chunk shorter than its header", offset + 4, 2, false },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> file = good;
        StoreLe32(&file[c.at], c.value);
        CZu6Loader loader;
        // The file opens with the bad value in it; the table entries and chunk lengths are tested
        // when a face is read.
        ASSERT_TRUE(Opened(loader, file)) << c.what;
        Face face(4);
        CLogCatcher log;
        EXPECT_EQ(loader.ReadFace(face.buffer), c.faceReads) << c.what;
    }

    // An alpha chunk whose length runs past the file.
    std::vector<uint8_t> file = good;
    size_t imageLength = LoadLe32(&file[offset + 4]);
    // The length covers itself and the data but not the tag, so the next chunk starts four bytes
    // further on than offset plus length.
    size_t alphaChunk = offset + 4 + imageLength;
    ASSERT_EQ(file[alphaChunk], 'A');
    // The stored length is 4 + 2 = 6; changing its two low bytes makes it 0xfff0, or 65520.
    file[alphaChunk + 4] = 0xf0;
    file[alphaChunk + 5] = 0xff;
    CZu6Loader loader;
    ASSERT_TRUE(Opened(loader, file));
    Face face(4);
    // The image chunk is intact, so the face still reads; the bad length matters only to the
    // search for alpha.
    ASSERT_TRUE(loader.ReadFace(face.buffer));
    Face alpha(4, PFID_A8R8G8B8);
    CLogCatcher log;
    EXPECT_FALSE(loader.ReadBlock(alpha.buffer, ZU6_ALPHA));
    // Alpha goes only into 32-bit pixels.
    EXPECT_FALSE(loader.ReadBlock(face.buffer, ZU6_ALPHA));
}

TEST(Zu6Loader, FaceLargerThanItsDestinationIsRefused)
{
    KitZu6Set set = KitMakeZu6(ZU6_VERSION_CHUNKS, kSize, false);
    CZu6Loader loader;
    ASSERT_TRUE(Opened(loader, set.file));
    Face small(kSize / 2);
    CLogCatcher log;
    EXPECT_FALSE(loader.ReadFace(small.buffer));
    // The face counts as read: the next call delivers the next face.
    Face face;
    ASSERT_TRUE(loader.ReadFace(face.buffer));
    // File face 0 is second in the delivery order, so the refused face 2 was passed over and not
    // offered again.
    std::vector<uint8_t> want = Reference(set.rgb[0], kSize);
    EXPECT_EQ(0, memcmp(face.buffer.m_data, want.data(), want.size()));
}

TEST(Zu6Writer, WritesTheChunkedLayout)
{
    // Only the size and format of this buffer matter here, because the image blocks written below
    // are empty.
    CMemPixelBuffer source(32, 32, PixelFormatFromId(PFID_R8G8B8));
    CZu6Loader writer;
    std::vector<uint8_t> image;
    EXPECT_FALSE(writer.CreateMemory(&image, source)); // not usable yet
    Usable(writer);
    CMemPixelBuffer wrong(32, 32, PixelFormatFromId(PFID_A8R8G8B8));
    EXPECT_FALSE(writer.CreateMemory(&image, wrong));
    ASSERT_TRUE(writer.CreateMemory(&image, source));
    const uint8_t runs[] = { 255, 0, 255, 9 };
    EXPECT_FALSE(writer.WriteBlock(ZU6_ALPHA, runs, sizeof runs)); // no face begun
    for (int i = 0; i < 6; ++i) {
        // Each image block begins the next face, and a block of another kind belongs to the face
        // begun last. The alpha written at i == 1 therefore goes to file face 1.
        ASSERT_TRUE(writer.WriteBlock(ZU6_JPG, nullptr, 0));
        if (i == 1) {
            ASSERT_TRUE(writer.WriteBlock(ZU6_ALPHA, runs, sizeof runs));
        }
    }
    // A file holds six faces, so a seventh image block is refused.
    EXPECT_FALSE(writer.WriteBlock(ZU6_JPG, nullptr, 0));
    EXPECT_FALSE(writer.WriteBlock(ZU6_ZBF, nullptr, 4));
    // The table is compared only after CloseWrite and Close, when the file is complete.
    ASSERT_TRUE(writer.CloseWrite());
    writer.Close();

    // 14 bytes of header and 6 * 16 bytes of table make 110.
    ASSERT_GE(image.size(), 110u);
    EXPECT_EQ(0, memcmp(image.data(), "ZU6\0", 4));
    EXPECT_EQ(LoadLe32(&image[4]), ZU6_VERSION_CHUNKS);
    EXPECT_EQ(image[8], 32);
    EXPECT_EQ(image[10], 32);
    EXPECT_EQ(image[12], 24);
    EXPECT_EQ(image[13], 6);
    uint32_t expected = 110;
    for (uint32_t i = 0; i < 6; ++i) {
        size_t e = 14 + 16 * i;
        // An empty image chunk is 8 bytes, a tag and a length. Face 1 has an alpha chunk of 8 + 4
        // bytes more, 20 in all. The offsets are therefore 110, 118, 138, 146, 154 and 162, and
        // the file ends at 170.
        uint32_t size = i == 1 ? 8 + 8 + 4 : 8;
        EXPECT_EQ(LoadLe32(&image[e]), 16u);
        EXPECT_EQ(LoadLe32(&image[e + 4]), expected) << i;
        EXPECT_EQ(LoadLe32(&image[e + 8]), size) << i;
        // The flags combine a bit for each kind of block the face has with a bit for its place in
        // the file.
        EXPECT_EQ(LoadLe32(&image[e + 12]), (ZU6_JPG | (1u << i)) | (i == 1 ? ZU6_ALPHA : 0u)) << i;
        EXPECT_EQ(0, memcmp(&image[expected], "JPG\0", 4));
        EXPECT_EQ(LoadLe32(&image[expected + 4]), 4u);
        expected += size;
    }
    EXPECT_EQ(image.size(), expected);
    // Past face 0, which takes 8 bytes, and the image chunk of face 1, another 8: byte 126.
    size_t alpha = 110 + 8 + 8;
    EXPECT_EQ(0, memcmp(&image[alpha], "AL\0\0", 4));
    EXPECT_EQ(LoadLe32(&image[alpha + 4]), 8u);

    // Read back: the alpha block is found behind the empty image.
    CZu6Loader reader;
    ASSERT_TRUE(Opened(reader, image));
    Face face(32);
    CLogCatcher log;
    // A face that cannot be decoded still counts as read. Four failed calls thus make file face 1
    // the current one, and its alpha can be found although its image is empty.
    EXPECT_FALSE(reader.ReadFace(face.buffer)); // writer face 2: an empty image
    EXPECT_FALSE(reader.ReadFace(face.buffer)); // writer face 0
    EXPECT_FALSE(reader.ReadFace(face.buffer)); // writer face 5
    EXPECT_FALSE(reader.ReadFace(face.buffer)); // writer face 1
    Face alphaFace(32, PFID_A8R8G8B8);
    ASSERT_TRUE(reader.ReadBlock(alphaFace.buffer, ZU6_ALPHA));
    EXPECT_EQ(alphaFace.buffer.m_data[3], 0);
    // The first pair covers 255 + 1 = 256 pixels, so pixel 256 is the first one of the second run.
    EXPECT_EQ(alphaFace.buffer.m_data[4 * 256 + 3], 9);
}

TEST(Zu6Loader, ErrorTexts)
{
    CZu6Loader loader;
    char text[64];
    loader.GetErrorText(-8101, text, sizeof text);
    EXPECT_STREQ(text, "Erreur de lecture !");
    loader.GetErrorText(-8110, text, sizeof text);
    // The c is written as \x63 because a hex escape takes in every hex digit that follows; "\xe9c"
    // would be read as one larger number. The e in the next text is split off for the same reason.
    EXPECT_STREQ(text, "Erreur d'\xe9\x63riture !");
    loader.GetErrorText(-8104, text, sizeof text);
    EXPECT_STREQ(text, "Erreur decompression des donn\xe9\x65s impossible !");
    // A code without a text of its own gets the general message.
    loader.GetErrorText(0, text, sizeof text);
    EXPECT_STREQ(text, "Erreur inconu !");
    // Room for six characters and the closing zero: the text is cut to fit and still ended
    // properly.
    char small[7];
    loader.GetErrorText(-8105, small, sizeof small);
    EXPECT_STREQ(small, "Erreur");
}

} // namespace

#include "files/ReaderFiles.h"
#include "kit/reader_files.h"

namespace {

TEST(Zu6LoaderFiles, ReadsLooseFilesAndArchiveEntries)
{
    KitZu6Set set = KitMakeZu6(ZU6_VERSION_CHUNKS, kSize, true);
    CReaderFiles tree;
    // The same file in three places: loose on disk, stored in an archive and packed in an archive.
    // One set of expected pixels serves all three.
    tree.AddLoose("Warp\\Loose.zu6", set.file);
    tree.AddEntry("Warp\\Stored.zu6", set.file);
    tree.AddEntry("Warp\\Packed.zu6", set.file, true);
    tree.Mount();
    // Must come before Open, because a loader made without a file manager uses this one.
    SetReaderFileManager(&tree.Files());
    const int order[6] = { 2, 0, 5, 1, 3, 4 };
    // The second name differs in case from the one added, so the lookup must ignore case.
    for (const char* name : { "Warp\\Loose.zu6", "warp\\stored.ZU6", "Warp\\Packed.zu6" }) {
        CZu6Loader loader; // the engine's file manager
        Usable(loader);
        ASSERT_TRUE(loader.Open(name)) << name;
        EXPECT_EQ(loader.GetWidth(), kSize);
        for (int k = 0; k < 6; ++k) {
            Face face;
            Face alpha(kSize, PFID_A8R8G8B8);
            ASSERT_TRUE(loader.ReadFace(face.buffer)) << name << " " << k;
            ASSERT_TRUE(loader.ReadBlock(alpha.buffer, ZU6_ALPHA)) << name << " " << k;
            std::vector<uint8_t> want = Reference(set.rgb[order[k]], kSize);
            EXPECT_EQ(0, memcmp(face.buffer.m_data, want.data(), want.size())) << name << " " << k;
            // One pixel is enough to tell the faces' alpha apart here: 37 is row 2, column 5 of a
            // face 16 pixels wide.
            EXPECT_EQ(alpha.buffer.m_data[4 * 37 + 3], set.alpha[order[k]][37]) << name << " " << k;
        }
        loader.Close();
    }
    CZu6Loader missing;
    Usable(missing);
    EXPECT_FALSE(missing.Open("Warp\\Missing.zu6"));
    EXPECT_FALSE(missing.Open(nullptr));
    // Also drops the pointer to the manager inside tree before tree goes out of scope. A loader
    // left with no manager must fail to open even a name that exists.
    SetReaderFileManager(nullptr);
    CZu6Loader noFiles;
    Usable(noFiles);
    EXPECT_FALSE(noFiles.Open("Warp\\Loose.zu6"));
}

TEST(Zu6WriterFiles, CreatesAFileThroughTheFileManager)
{
    CReaderFiles tree;
    tree.AddLoose("Warp\\Out.zu6", {});
    CMemPixelBuffer source(8, 8, PixelFormatFromId(PFID_R8G8B8));
    // This loader gets its file manager directly and does not depend on the one set for the
    // readers.
    CZu6Loader writer(&tree.Files());
    Usable(writer);
    ASSERT_TRUE(writer.Create("Warp\\Out.zu6", source));
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(writer.WriteBlock(ZU6_JPG, nullptr, 0));
    ASSERT_TRUE(writer.CloseWrite());
    writer.Close();

    // Writes the same blocks to memory as a yardstick: both ways of writing must give the same
    // bytes.
    std::vector<uint8_t> image;
    CZu6Loader memory;
    Usable(memory);
    ASSERT_TRUE(memory.CreateMemory(&image, source));
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(memory.WriteBlock(ZU6_JPG, nullptr, 0));
    ASSERT_TRUE(memory.CloseWrite());
    EXPECT_EQ(kit::ReadHostFile(tree.Base() + "CMN/CMN/Warp/Out.zu6"), image);
}

// The reader against a file written byte by byte from the format's layout
// (not by the test kit's writers).
// A 2 x 2 JPEG of one colour per face, and the blue, green, red bytes it decodes to.
struct SolidFace {
    // jpeg goes into the file unchanged; bgr is what the kit decodes from it, 2 * 2 * 3 = 12 bytes
    // to compare the loader's output with.
    std::vector<uint8_t> jpeg;
    std::vector<uint8_t> bgr;
    explicit SolidFace(uint8_t shade)
    {
        std::vector<uint8_t> rgb(2 * 2 * 3);
        for (size_t i = 0; i < rgb.size(); i += 3) {
            rgb[i] = shade;
            rgb[i + 1] = uint8_t(255 - shade);
            rgb[i + 2] = uint8_t(shade / 2);
        }
        jpeg = KitEncodeJpeg(rgb.data(), 2, 2, 3, 100);
        uint32_t w, h;
        EXPECT_TRUE(KitDecodeJpegBgr(jpeg, &bgr, &w, &h));
    }
};

std::vector<SolidFace> SixFaces()
{
    std::vector<SolidFace> faces;
    // The shades 20, 60, 100, 140, 180 and 220 lie far enough apart to keep the decoded faces
    // different, which Delivered needs to tell them apart.
    for (uint8_t i = 0; i < 6; ++i)
        faces.emplace_back(uint8_t(20 + 40 * i));
    return faces;
}

// Reads the six faces in delivery order; the file face each one is.
std::vector<int> Delivered(CZu6Loader& loader, const std::vector<SolidFace>& faces)
{
    // Needs a loader just opened, with no face read yet. A face that matches none of the six is
    // listed as -1, so the caller's comparison of the order fails.
    std::vector<int> order;
    for (int k = 0; k < 6; ++k) {
        CMemPixelBuffer dest(2, 2, PixelFormatFromId(PFID_R8G8B8));
        EXPECT_TRUE(loader.ReadFace(dest)) << k;
        int found = -1;
        for (int i = 0; i < 6; ++i)
            if (memcmp(dest.m_data, faces[i].bgr.data(), 12) == 0)
                found = i;
        order.push_back(found);
    }
    CMemPixelBuffer dest(2, 2, PixelFormatFromId(PFID_R8G8B8));
    EXPECT_FALSE(loader.ReadFace(dest));
    return order;
}

TEST(Zu6HandMade, ReadsAHandMadeChunkedFile)
{
    const std::vector<SolidFace> faces = SixFaces();
    kit::HandBytes f;
    f.Text("ZU6\0", 4).U32(0x20001).U16(2).U16(2).U8({ 24, 6 });
    // Each entry is the number 16, the offset, the size and the flags. Offset and size are 0 until
    // the data is in place. Face 2, which gets two more chunks, has 0x180 set as well.
    for (int i = 0; i < 6; ++i)
        f.U32(16).U32(0).U32(0).U32(0x40u | (1u << i) | (i == 2 ? 0x180u : 0u));
    ASSERT_EQ(f.b.size(), 110u);
    for (int i = 0; i < 6; ++i) {
        const size_t start = f.b.size();
        f.Text("JPG\0", 4).U32(uint32_t(4 + faces[i].jpeg.size())).Append(faces[i].jpeg);
        if (i == 2) {
            // The depth chunk stands before the alpha chunk, so the loader has to step over it by
            // its length to find the alpha.
            f.Text("ZBF\0", 4).U32(4 + 3).U8({ 1, 2, 3 });
            f.Text("AL\0\0", 4).U32(4 + 4).U8({ 1, 10, 1, 20 }); // row 0 alpha 10, row 1 alpha 20
        }
        f.Set32(14 + 16 * i + 4, uint32_t(start));
        // The size covers all chunks of the face, not just the image.
        f.Set32(14 + 16 * i + 8, uint32_t(f.b.size() - start));
    }
    CZu6Loader loader;
    ASSERT_TRUE(loader.CheckVersion("v2.00.00"));
    ASSERT_TRUE(loader.OpenMemory(f.b.data(), uint32_t(f.b.size())));
    EXPECT_EQ(loader.GetWidth(), 2);
    EXPECT_EQ(loader.GetHeight(), 2);

    CMemPixelBuffer dest(2, 2, PixelFormatFromId(PFID_R8G8B8));
    ASSERT_TRUE(loader.ReadFace(dest));
    EXPECT_EQ(0, memcmp(dest.m_data, faces[2].bgr.data(), 12));
    CMemPixelBuffer alpha(2, 2, PixelFormatFromId(PFID_A8R8G8B8));
    memset(alpha.m_data, 0, 16);
    ASSERT_TRUE(loader.ReadBlock(alpha, ZU6_ALPHA));
    EXPECT_EQ(alpha.m_data[3], 10);
    EXPECT_EQ(alpha.m_data[7], 10);
    EXPECT_EQ(alpha.m_data[11], 20);
    EXPECT_EQ(alpha.m_data[15], 20);
    // The depth chunk lies before the alpha chunk already read, so each search must start again
    // from the face's first chunk.
    EXPECT_TRUE(loader.ReadBlock(alpha, ZU6_ZBF));
    // The next face has no alpha block: opaque.
    ASSERT_TRUE(loader.ReadFace(dest));
    EXPECT_EQ(0, memcmp(dest.m_data, faces[0].bgr.data(), 12));
    EXPECT_FALSE(loader.ReadBlock(alpha, ZU6_ALPHA));
    EXPECT_EQ(alpha.m_data[11], 0xff);
    loader.Close();

    // No new version check is needed: Close leaves the loader usable, and opening again starts the
    // delivery from the beginning.
    ASSERT_TRUE(loader.OpenMemory(f.b.data(), uint32_t(f.b.size())));
    EXPECT_EQ(Delivered(loader, faces), (std::vector<int> { 2, 0, 5, 1, 3, 4 }));
}

TEST(Zu6HandMade, ReadsHandMadePlainAndOffsetFiles)
{
    const std::vector<SolidFace> faces = SixFaces();
    kit::HandBytes plain;
    plain.Text("ZU6\0", 4).U32(0x20000).U16(2).U16(2).U8({ 24, 6 });
    for (int i = 0; i < 6; ++i)
        plain.U32(16).U32(0).U32(0).U32(0x40u | (1u << i));
    for (int i = 0; i < 6; ++i) {
        // The offset leads straight to the JPEG bytes, with no tag or length in front, and the
        // size is that of the JPEG alone.
        plain.Set32(14 + 16 * i + 4, uint32_t(plain.b.size()));
        plain.Set32(14 + 16 * i + 8, uint32_t(faces[i].jpeg.size()));
        plain.Append(faces[i].jpeg);
    }
    CZu6Loader loader;
    ASSERT_TRUE(loader.CheckVersion("v2.00.00"));
    ASSERT_TRUE(loader.OpenMemory(plain.b.data(), uint32_t(plain.b.size())));
    EXPECT_EQ(loader.GetWidth(), 2);
    EXPECT_EQ(Delivered(loader, faces), (std::vector<int> { 2, 0, 5, 1, 3, 4 }));

    // "ZU6" and one more byte, the version, 8 bytes nobody reads, six offsets.
    kit::HandBytes old;
    old.Text("ZU6x", 4).U32(0x10000).U8({ 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff, 0x11, 0x22 });
    for (int i = 0; i < 6; ++i)
        old.U32(0);
    // 4 + 4 + 8 + 6 * 4 = 40 bytes stand before the first image.
    ASSERT_EQ(old.b.size(), 40u);
    for (int i = 0; i < 6; ++i) {
        // This layout gives only where each image starts, not how long it is.
        old.Set32(16 + 4 * i, uint32_t(old.b.size()));
        old.Append(faces[i].jpeg);
    }
    CZu6Loader oldest;
    ASSERT_TRUE(oldest.CheckVersion("v2.00.00"));
    ASSERT_TRUE(oldest.OpenMemory(old.b.data(), uint32_t(old.b.size())));
    // The header has no size fields, so the loader reports 0 even after a successful opening; the
    // destination's size has to be known some other way.
    EXPECT_EQ(oldest.GetWidth(), 0);
    EXPECT_EQ(oldest.GetHeight(), 0);
    EXPECT_EQ(Delivered(oldest, faces), (std::vector<int> { 4, 5, 0, 1, 2, 3 }));
}

} // namespace
