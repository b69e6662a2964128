// The page check: holds the documents (README.md, ARCHITECTURE.md, docs/*.md) to
// the rules of their form, one line per fault, and exits 1 when there is one.
//
// A page is read as blocks. A fenced block (``` or ~~~) and an indented one (four
// spaces more than the list item it stands in, after a blank line) are code: a
// command is kept whole, so code is not checked. A line starting with "|" is a row
// of a table: a row cannot be wrapped, so only its cells' sentences are checked. A
// heading ("#") is checked for its width only. Every other block is a unit: a
// paragraph (lines up to a blank line or another block), or a list item (its
// marker's line and the lines indented under it, up to the next marker). A
// numbered marker ("1.", "2)") starts an item only after a blank line or in a
// list, as Markdown reads it: a wrapped line of a paragraph that starts with one
// is the paragraph's. Markdown lets a list that starts at one ("1.", "1)") break
// into a paragraph, though, so such a wrapped line is a fault of its own.
//
// - Width: no line over 80 characters (code points), but for a line that holds
//   one word alone after its indent and marker.
// - Wrap: no line of a unit but its last is cut short: the first word of the next
//   line would have fitted after it (with a space) within 76 characters, so that a
//   page may be filled at any column from 76 to 80. A word may go down when the
//   next line would otherwise start with what reads as a block's marker ("-",
//   "+", "*", "1.", "2)", "#", ">", "|"), and so may a line ended by a hard
//   break (two spaces or a backslash).
// - Paragraph: no unit over 1,200 characters, its lines joined by one space
//   without their indent and marker.
// - Sentence: no sentence over 60 words. A sentence ends at a word ending with
//   ".", "!" or "?" (closing brackets, quotes or emphasis after it) when the next
//   word does not start with a lower-case letter ("e.g. the" goes on), and at the
//   end of its unit or table cell. A word is a run without spaces that holds a
//   letter or a digit; a code span (`...`) is one word, whatever it holds.
//   Sentences over 40 words are counted, and listed with --long.
//
// morvane_page_check [--long] <repository>    the README, ARCHITECTURE.md and docs/*.md
// morvane_page_check [--long] <page.md>...    those pages
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr size_t kWidth = 80;
// A page may be filled at any column from kFill to kWidth: a line is cut short only
// when the next word would have fitted within kFill.
constexpr size_t kFill = 76;
constexpr size_t kParagraph = 1200;
constexpr size_t kSentence = 60;
constexpr size_t kLongSentence = 40;

size_t CodePoints(const std::string& text)
{
    return static_cast<size_t>(std::count_if(text.begin(), text.end(),
                                             [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

size_t Indent(const std::string& line)
{
    return line.find_first_not_of(' ') == std::string::npos ? line.size() : line.find_first_not_of(' ');
}

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The words of a text: runs between spaces, a code span kept whole in the run
// that holds it.
std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '`') {
            const size_t run = text.find_first_not_of('`', i) == std::string::npos ? text.size() - i
                                                                                     : text.find_first_not_of('`', i) - i;
            const size_t close = text.find(std::string(run, '`'), i + run);
            const size_t end = close == std::string::npos ? i + run : close + run;
            word += text.substr(i, end - i);
            i = end;
        } else if (text[i] == ' ' || text[i] == '\t') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
            ++i;
        } else {
            word += text[i++];
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

bool CountsAsWord(const std::string& word)
{
    return word.find('`') != std::string::npos
           || std::any_of(word.begin(), word.end(), [](char c) {
                  return std::isalnum(static_cast<unsigned char>(c)) || (static_cast<unsigned char>(c) & 0x80);
              });
}

bool EndsSentence(const std::string& word)
{
    static const char* const kAbbreviations[] = { "e.g.", "i.e.", "etc.", "cf.", "vs." };
    for (const char* abbreviation : kAbbreviations)
        if (word == abbreviation || word == std::string("(") + abbreviation)
            return false;
    size_t end = word.size();
    while (end > 0 && std::string(")]\"'*_").find(word[end - 1]) != std::string::npos)
        --end;
    return end > 0 && (word[end - 1] == '.' || word[end - 1] == '!' || word[end - 1] == '?');
}

// The length of a list item's marker at the start of <line> ("- ", "  1. ", with
// the spaces around it), 0 when it has none.
size_t ItemMarker(const std::string& line)
{
    size_t i = Indent(line);
    const size_t start = i;
    if (i < line.size() && std::string("-+*").find(line[i]) != std::string::npos) {
        ++i;
    } else {
        while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])))
            ++i;
        if (i == start || i >= line.size() || (line[i] != '.' && line[i] != ')'))
            return 0;
        ++i;
    }
    if (i >= line.size() || line[i] != ' ')
        return 0;
    while (i < line.size() && line[i] == ' ')
        ++i;
    return i;
}

// Whether the line's marker is a number's ("1.", "2)"), not a bullet's.
bool NumberedMarker(const std::string& line)
{
    const size_t i = Indent(line);
    return i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]));
}

// Whether the line's marker is the number one's ("1.", "1)"), which starts a list
// even in the middle of a paragraph.
bool MarkerOfOne(const std::string& line)
{
    const size_t i = Indent(line);
    return ItemMarker(line) && line.compare(i, 1, "1") == 0 && (line[i + 1] == '.' || line[i + 1] == ')');
}

bool ReadsAsMarker(const std::string& word)
{
    if (word.size() == 1 && std::string("-+*>|#").find(word[0]) != std::string::npos)
        return true;
    if (word.find_first_not_of('#') == std::string::npos)
        return true;
    return ItemMarker(word + " ") == word.size() + 1;
}

struct Checker {
    bool listLong = false;
    int faults = 0;
    int longSentences = 0;
    int units = 0;
    int sentences = 0;

    void Fault(const std::string& page, size_t line, const std::string& what)
    {
        printf("%s:%zu: %s\n", page.c_str(), line, what.c_str());
        ++faults;
    }

    void Sentences(const std::string& page, size_t line, const std::string& text)
    {
        const std::vector<std::string> words = Words(text);
        size_t count = 0;
        std::string start;
        for (size_t i = 0; i < words.size(); ++i) {
            if (count == 0)
                start = words[i];
            if (CountsAsWord(words[i]))
                ++count;
            const bool last = i + 1 == words.size();
            if (last || (EndsSentence(words[i]) && !std::islower(static_cast<unsigned char>(words[i + 1][0])))) {
                if (count > 0)
                    ++sentences;
                if (count > kSentence)
                    Fault(page, line, "a sentence of " + std::to_string(count) + " words (at most "
                                          + std::to_string(kSentence) + "): \"" + start + " ...\"");
                else if (count > kLongSentence) {
                    ++longSentences;
                    if (listLong)
                        printf("%s:%zu: (long) a sentence of %zu words: \"%s ...\"\n", page.c_str(), line, count,
                               start.c_str());
                }
                count = 0;
            }
        }
    }

    // A paragraph or list item: its lines as written, the first at <first>;
    // <marker> is the width of the first line's indent and marker.
    void Unit(const std::string& page, size_t first, const std::vector<std::string>& lines, size_t marker)
    {
        ++units;
        std::string joined;
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            const std::string text = Trim(i == 0 ? line.substr(marker) : line);
            const size_t width = CodePoints(line);
            if (width > kWidth && Words(text).size() > 1)
                Fault(page, first + i, "a line of " + std::to_string(width) + " characters (at most 80)");
            if (i + 1 < lines.size()) {
                const bool hardBreak = (line.size() >= 2 && line.compare(line.size() - 2, 2, "  ") == 0)
                                       || (!line.empty() && line.back() == '\\');
                const std::vector<std::string> next = Words(Trim(lines[i + 1]));
                const std::string kept = line.substr(0, line.find_last_not_of(' ') + 1);
                if (!hardBreak && !next.empty() && CodePoints(kept) + 1 + CodePoints(next[0]) <= kFill
                    && !(next.size() > 1 && ReadsAsMarker(next[1])))
                    Fault(page, first + i, "a line cut short: \"" + next[0] + "\" from the next line fits after it");
            }
            if (!joined.empty())
                joined += ' ';
            joined += text;
        }
        const size_t characters = CodePoints(joined);
        if (characters > kParagraph)
            Fault(page, first, "a paragraph of " + std::to_string(characters) + " characters (at most 1,200)");
        Sentences(page, first, joined);
    }

    void Row(const std::string& page, size_t line, const std::string& row)
    {
        if (row.find_first_not_of("-:| ") == std::string::npos)
            return;
        std::string cell;
        for (size_t i = 0; i < row.size(); ++i) {
            if (row[i] == '`') {
                const size_t close = row.find('`', i + 1);
                const size_t end = close == std::string::npos ? row.size() : close + 1;
                cell += row.substr(i, end - i);
                i = end - 1;
            } else if (row[i] == '|' && (i == 0 || row[i - 1] != '\\')) {
                Sentences(page, line, cell);
                cell.clear();
            } else {
                cell += row[i];
            }
        }
        Sentences(page, line, cell);
    }

    void Page(const std::string& page)
    {
        std::ifstream in(page);
        if (!in) {
            Fault(page, 0, "cannot be read");
            return;
        }
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
        }
        std::vector<std::string> unit;
        bool unitIsItem = false;
        size_t unitFirst = 0;
        size_t unitMarker = 0;
        size_t listIndent = 0; // the content's indent of the list item last seen, 0 out of a list
        bool fenced = false;
        std::string fence;
        bool blankBefore = true;
        auto close = [&]() {
            if (!unit.empty())
                Unit(page, unitFirst, unit, unitMarker);
            unit.clear();
        };
        for (size_t n = 0; n < lines.size(); ++n) {
            const std::string& line = lines[n];
            const std::string text = Trim(line);
            const size_t number = n + 1;
            if (fenced) {
                if (text.compare(0, fence.size(), fence) == 0)
                    fenced = false;
                continue;
            }
            if (text.compare(0, 3, "```") == 0 || text.compare(0, 3, "~~~") == 0) {
                close();
                fenced = true;
                fence = text.substr(0, 3);
                continue;
            }
            if (text.empty()) {
                close();
                blankBefore = true;
                continue;
            }
            const size_t indent = Indent(line);
            const bool wasBlank = blankBefore;
            blankBefore = false;
            if (const size_t marker = ItemMarker(line); marker && (unit.empty() || unitIsItem || !NumberedMarker(line))) {
                close();
                unitIsItem = true;
                listIndent = marker;
                unitFirst = number;
                unitMarker = listIndent;
                unit.push_back(line);
                continue;
            }
            if (wasBlank && indent < listIndent)
                listIndent = 0;
            if ((wasBlank || unit.empty()) && indent >= listIndent + 4) {
                close();
                // Code: this line and those after it at its indent or blank.
                while (n + 1 < lines.size() && (Trim(lines[n + 1]).empty() || Indent(lines[n + 1]) >= listIndent + 4))
                    ++n;
                while (n > 0 && Trim(lines[n]).empty())
                    --n;
                blankBefore = false;
                continue;
            }
            if (text[0] == '|') {
                close();
                Row(page, number, text);
                continue;
            }
            if (text[0] == '#') {
                close();
                if (CodePoints(line) > kWidth)
                    Fault(page, number, "a heading of " + std::to_string(CodePoints(line)) + " characters (at most 80)");
                continue;
            }
            if (unit.empty()) {
                unitIsItem = false;
                unitFirst = number;
                unitMarker = indent;
            } else if (!unitIsItem && MarkerOfOne(line)) {
                Fault(page, number, "a line that starts a list inside a paragraph");
            }
            unit.push_back(line);
        }
        close();
    }
};

} // namespace

int main(int argc, char** argv)
{
    Checker checker;
    std::vector<std::string> pages;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--long") {
            checker.listLong = true;
        } else if (std::filesystem::is_directory(arg)) {
            pages.push_back(arg + "/README.md");
            pages.push_back(arg + "/ARCHITECTURE.md");
            std::vector<std::string> docs;
            for (const auto& entry : std::filesystem::directory_iterator(arg + "/docs"))
                if (entry.path().extension() == ".md")
                    docs.push_back(entry.path().string());
            std::sort(docs.begin(), docs.end());
            pages.insert(pages.end(), docs.begin(), docs.end());
        } else {
            pages.push_back(arg);
        }
    }
    if (pages.empty()) {
        fprintf(stderr, "usage: morvane_page_check [--long] <repository> | <page.md>...\n");
        return 2;
    }
    for (const std::string& page : pages)
        checker.Page(page);
    printf("%zu pages, %d paragraphs and items, %d sentences: %d faults, %d sentences over %zu words\n", pages.size(),
           checker.units, checker.sentences, checker.faults, checker.longSentences, kLongSentence);
    return checker.faults == 0 ? 0 : 1;
}
