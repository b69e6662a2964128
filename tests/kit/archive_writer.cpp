#include "kit/archive_writer.h"

#include "files/Lzss.h"
#include "os/bytes.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <random>

namespace kit {

namespace {

struct VectorTarget {
    Bytes out;
    size_t cursor = 0;
    BYTE buffer[16384];
};

BYTE* WriteToVector(LONG count, void* context)
{
    auto* t = static_cast<VectorTarget*>(context);
    size_t n = size_t(count);
    if (n == 0)
        return t->buffer;
    if (t->out.size() < t->cursor + n)
        t->out.resize(t->cursor + n);
    memcpy(t->out.data() + t->cursor, t->buffer, n);
    t->cursor += n;
    return t->buffer;
}

BYTE* SeekVector(LONG position, void* context)
{
    auto* t = static_cast<VectorTarget*>(context);
    t->cursor = size_t(position);
    return t->buffer;
}

std::vector<std::string> SplitPath(const std::string& path)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '\\' || c == '/') {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(part);
    return parts;
}

struct Node {
    std::string name;
    bool folder = true;
    const ArchiveEntry* file = nullptr;
    uint32_t offset = 0;
    uint32_t storedSize = 0;
    Bytes stored;
    std::vector<std::unique_ptr<Node>> children;

    Node* Child(const std::string& childName, bool isFolder)
    {
        for (auto& c : children)
            if (c->name == childName && c->folder == isFolder)
                return c.get();
        children.push_back(std::make_unique<Node>());
        children.back()->name = childName;
        children.back()->folder = isFolder;
        return children.back().get();
    }
};

void Serialize(const Node& folder, CByteWriter& out)
{
    out.U32(uint32_t(folder.children.size()));
    for (const auto& c : folder.children) {
        out.U32(uint32_t(c->name.size()));
        out.Bytes(c->name.data(), c->name.size());
        out.U32(c->folder ? 1u : 2u);
        if (c->folder) {
            Serialize(*c, out);
        } else {
            out.U32(uint32_t(c->file->data.size()));
            out.U32(c->file->compressed ? 1u : 0u);
            out.U32(c->offset);
        }
    }
}

} // namespace

Bytes ToBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

Bytes LzssCompress(const Bytes& data, const std::vector<size_t>& splits)
{
    auto target = std::make_unique<VectorTarget>();
    CLzss codec;
    codec.Init(LZSS_VERSION);
    codec.SetCallbacks(WriteToVector, SeekVector, sizeof target->buffer, target.get());
    codec.Open(LZSS_WRITE);
    size_t at = 0;
    for (size_t split : splits) {
        size_t n = std::min(split, data.size() - at);
        codec.Write(data.data() + at, int(n));
        at += n;
    }
    codec.Write(data.data() + at, int(data.size() - at));
    codec.Close();
    return target->out;
}

BYTE* LzssSource::Next(LONG count, void* context)
{
    auto* s = static_cast<LzssSource*>(context);
    s->piece.assign(size_t(count), 0);
    for (size_t i = 0; i < size_t(count) && s->offset + i < s->data.size(); ++i)
        s->piece[i] = s->data[s->offset + i];
    s->offset += size_t(count);
    return s->piece.data();
}

BYTE* LzssSource::Restart(LONG position, void* context)
{
    auto* s = static_cast<LzssSource*>(context);
    s->offset = size_t(position);
    ++s->restarts;
    return s->piece.data();
}

Bytes SampleData(size_t size, uint32_t seed)
{
    static const char* words[] = { "Erreur", "Scp\\Global.scp", "function ", "end\r\n", "local ", "nChapitre",
        "CreateSprite(", "\"Spr\\I_Loupe.spr\"", "    ", "0, 0, 640, 480", "true", "return ", "if ",
        " then\r\n", "bVisible", "sNom" };
    std::mt19937 rng(seed);
    Bytes out;
    out.reserve(size);
    while (out.size() < size) {
        uint32_t r = rng();
        switch (r % 4) {
        case 0: { // raw bytes
            int n = 1 + int((r >> 8) % 8);
            for (int i = 0; i < n; ++i)
                out.push_back(uint8_t(rng()));
            break;
        }
        case 1: { // an image-like ramp
            uint8_t v = uint8_t(r >> 8);
            int n = 4 + int((r >> 16) % 24);
            for (int i = 0; i < n; ++i)
                out.push_back(uint8_t(v + i / 3));
            break;
        }
        default: {
            const char* w = words[(r >> 8) % (sizeof words / sizeof words[0])];
            out.insert(out.end(), w, w + strlen(w));
            break;
        }
        }
    }
    out.resize(size);
    return out;
}

void ArchiveWriter::AddFile(const std::string& path, const Bytes& data, bool compressed)
{
    m_entries.push_back({ path, data, compressed });
}

void ArchiveWriter::AddFile(const std::string& path, const std::string& text, bool compressed)
{
    AddFile(path, ToBytes(text), compressed);
}

void ArchiveWriter::AddFolder(const std::string& path)
{
    std::string p = path;
    if (p.empty() || (p.back() != '\\' && p.back() != '/'))
        p += '\\';
    m_entries.push_back({ p, {}, false });
}

bool ArchiveWriter::AddHostFolder(const std::string& hostFolder, bool compressed)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(hostFolder, ec))
        return false;
    for (const auto& e : fs::recursive_directory_iterator(hostFolder, ec)) {
        std::string rel = fs::relative(e.path(), hostFolder, ec).string();
        for (char& c : rel)
            if (c == '/')
                c = '\\';
        if (e.is_directory())
            AddFolder(rel);
        else if (e.is_regular_file())
            AddFile(rel, ReadHostFile(e.path().string()), compressed);
    }
    return true;
}

Bytes ArchiveWriter::Build() const
{
    Node root;
    uint32_t folders = 0, files = 0;
    std::vector<Node*> fileNodes;
    for (const ArchiveEntry& e : m_entries) {
        std::vector<std::string> parts = SplitPath(e.path);
        bool isFolder = !e.path.empty() && (e.path.back() == '\\' || e.path.back() == '/');
        Node* at = &root;
        for (size_t i = 0; i < parts.size(); ++i)
            at = at->Child(parts[i], i + 1 < parts.size() || isFolder);
        if (!isFolder && !parts.empty()) {
            at->file = &e;
            at->stored = e.compressed ? LzssCompress(e.data) : e.data;
            fileNodes.push_back(at);
        }
    }
    // count what the tree holds
    std::function<void(const Node&)> count = [&](const Node& n) {
        for (const auto& c : n.children) {
            if (c->folder) {
                ++folders;
                count(*c);
            } else {
                ++files;
            }
        }
    };
    count(root);

    uint32_t offset = 0;
    m_placed.clear();
    for (Node* n : fileNodes) {
        n->offset = offset;
        n->storedSize = uint32_t(n->stored.size());
        offset += n->storedSize;
    }
    Bytes directory;
    CByteWriter directoryOut(directory);
    Serialize(root, directoryOut);

    Bytes out(32 + size_t(dataGap), 0xCC); // the header, then the gap
    std::fill_n(out.begin(), 32, 0);
    memcpy(out.data(), magic.data(), std::min<size_t>(16, magic.size()));
    StoreLe32(&out[16], folders);
    StoreLe32(&out[20], files);
    uint32_t directoryAt, dataBase;
    if (directoryFirst) {
        directoryAt = uint32_t(out.size());
        out.insert(out.end(), directory.begin(), directory.end());
        dataBase = uint32_t(out.size());
        for (Node* n : fileNodes)
            out.insert(out.end(), n->stored.begin(), n->stored.end());
    } else {
        dataBase = uint32_t(out.size());
        for (Node* n : fileNodes)
            out.insert(out.end(), n->stored.begin(), n->stored.end());
        directoryAt = uint32_t(out.size());
        out.insert(out.end(), directory.begin(), directory.end());
    }
    StoreLe32(&out[24], directoryAt);
    StoreLe32(&out[28], dataBase);
    for (Node* n : fileNodes)
        m_placed.push_back({ n->file->path, n->offset, n->storedSize });
    return out;
}

bool ArchiveWriter::WriteTo(const std::string& hostPath) const
{
    return WriteHostFile(hostPath, Build());
}

bool WriteHostFile(const std::string& hostPath, const Bytes& data)
{
    std::error_code ec;
    std::filesystem::path p(hostPath);
    if (p.has_parent_path())
        std::filesystem::create_directories(p.parent_path(), ec);
    std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    return bool(out);
}

bool WriteHostFile(const std::string& hostPath, const std::string& text)
{
    return WriteHostFile(hostPath, ToBytes(text));
}

Bytes ReadHostFile(const std::string& hostPath)
{
    std::ifstream in(hostPath, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TempFolder::TempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "morvane-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (mkdtemp(buf.data()))
        m_path = buf.data();
}

TempFolder::~TempFolder()
{
    std::error_code ec;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ec);
}

std::string TempFolder::Make(const std::string& relative) const
{
    std::string p = m_path + "/" + relative;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(p).parent_path(), ec);
    return p;
}

} // namespace kit
