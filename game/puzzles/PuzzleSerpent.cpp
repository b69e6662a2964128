/*
 * Runs a board game between the player's Maia and a serpent moved by the computer. Start loads the
 * board file, then builds the screen from the sizes the load put in the rules, and makes it
 * current. From then on Update does one step a frame: it waits for animations, announces a result,
 * or advances the search. A finished search goes through PlayFound, which changes the board and
 * asks the screen for the matching animation. Board, rules and running search belong together, so
 * code that replaces the board or moves out of turn drops the search first.
 */
#include "game/puzzles/PuzzleSerpent.h"

#include "core/Core.h"
#include "core/Neighbours.h"
#include "core/Scene.h"
#include "files/FileManager.h"
#include "game/puzzles/PuzzleSerpentInterface.h"
#include "log/Log.h"
#include "os/bytes.h"
#include "os/crtrand.h"
#include "platform/DirectDrawSurface.h"
#include "script/ScriptGlobals.h"
#include "script/ScriptManager.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// The key under which the stream is created, played and destroyed; the three calls must use the
// same one.
const char kMusic[] = "MusiquePuzzleSerpent";
const char kMusicFile[] = "OGG\\M_Serpent1.ogg";
const char kScript[] = "scp\\PuzzleSerpent.scp";
const char kInterfaceScript[] = "scp\\PuzzleSerpentInterface.scp";
const char kBoardFile[] = "scp\\serpent.ini";
constexpr int32_t kBoardWidth = 6;
constexpr int32_t kBoardHeight = 4;
// The serpent's lengths a board may have: two cells at least, and room for Maia.
constexpr int32_t kMinLength = 2;
// 6 x 4 - 1 = 23 cells, which makes the longest useful board file 4 + 46 + 2 = 52 bytes.
constexpr int32_t kMaxLength = kBoardWidth * kBoardHeight - 1;
// The board file's values: depth, width, height, length, the serpent's cells, Maia's.
constexpr size_t kMaxBoardBytes = 4 + 2 * kMaxLength + 2;
// The dialogue lines: the serpent hit by its own move, Maia's defeat (four lines from the first).
constexpr int32_t kLineSerpentHit = 1462;
constexpr int32_t kLineMaiaLost = 1463;
constexpr uint32_t kBlack = 0xFF000000u;

// Null when there is no core, so callers test the result before use.
CCoreSoundManager* CoreSounds()
{
    CCore* core = CCore::Existing();
    return core ? core->GetSoundManager() : nullptr;
}

// The board file's values, one per byte (its code - 32); past the end, -33 (end of file - 32).
class CBoardValues {
public:
    CBoardValues(const uint8_t* data, size_t size)
        : m_reader(data, size)
    {
    }
    bool AtEnd() const { return m_reader.Left() == 0; }
    // A byte of code 38 gives 6 and a space gives 0. The -33 past the end lies outside every range
    // LoadBoard checks, so a short file fails those checks without a test after each read.
    int32_t Next() { return AtEnd() ? -1 - 32 : int32_t(m_reader.U8()) - 32; }

private:
    CByteReader m_reader;
};

} // namespace

CPuzzleSerpent::CPuzzleSerpent(InterfaceMaker maker)
    : m_maker(maker ? maker : MakePuzzleSerpentInterface)
{
    if (CCoreSoundManager* sounds = CoreSounds()) {
        // Played without end; the stream goes when it ends.
        sounds->CreateStream(kMusic, kMusicFile, 0, 1);
        sounds->PlaySound(kMusic, -1);
        sounds->SetSoundVolume(kMusic, 30);
    }
}

CPuzzleSerpent::~CPuzzleSerpent()
{
    // Close comes first, so the screen is gone and the earlier interface is current again before
    // the scene's script is told. The board is gone by then too, which is why the outcome is read
    // from the script global.
    CPuzzleSerpent::Close();
    if (CCore* core = CCore::Existing()) {
        CScriptManager* scripts = core->GetScriptManager();
        // Starts at 0, so a read that writes nothing counts as not solved.
        uint8_t solved = 0;
        ScriptGetGlobalBool(scripts->GetLuaState(), "bPuzzleSerpentResolu", &solved);
        CScene* scene = core->GetCurScenePtr();
        if (solved && scene)
            scripts->ActionNotifyScript(scene->GetScriptHandle(), "WARP_29", "MaiaWon", 0, 0);
    }
    if (CCoreSoundManager* sounds = CoreSounds())
        sounds->DestroySound(kMusic);
}

bool CPuzzleSerpent::Start()
{
    if (!CScriptObject::Create("Serpent", kScript, 100.0f))
        return false;
    if (!LoadBoard())
        return false;
    CCore* core = CCore::Existing();
    m_savedInterface = core ? core->GetCurInterface() : nullptr;
    DeleteInterface();
    m_interface = m_maker();
    // Needs the rules LoadBoard has just made, and comes before Create so that the screen knows
    // its module and board size while it builds itself.
    m_interface->SetModule(this, m_rules.GetWidth(), m_rules.GetHeight());
    // A screen that is not made whole has no widgets to drive: the puzzle does not start.
    if (!m_interface->Create(kInterfaceScript)) {
        Log("Erreur( CPuzzleSerpent \\ Start ) : ecran du puzzle non cree !");
        DeleteInterface();
        // With no board, Update returns at once, so a failed start leaves no game running.
        m_board.reset();
        return false;
    }
    m_interface->PostCreate(kInterfaceScript);
    if (core)
        core->SetCurInterface(m_interface);
    m_gameOver = false;
    return true;
}

void CPuzzleSerpent::DeleteInterface()
{
    if (!m_interface)
        return;
    CCore* core = CCore::Existing();
    // The earlier interface is put back only if this screen is still the current one; another that
    // took over since is left alone. It happens before the delete, so the core does not keep a
    // pointer to a deleted screen.
    if (core && core->GetCurInterface() == m_interface)
        core->SetCurInterface(m_savedInterface);
    delete m_interface;
    m_interface = nullptr;
}

void CPuzzleSerpent::Close()
{
    m_search.Drop();
    m_board.reset();
    // Whatever was current at Start (even nothing), the screen made there goes.
    DeleteInterface();
    CScriptObject::Close();
}

void CPuzzleSerpent::Draw()
{
    CCore* core = CCore::Existing();
    if (CDirectDrawSurface* back = core ? core->GetBackBuffer() : nullptr)
        Clear(back, CColor(0, 0, 0, 255));
}

void CPuzzleSerpent::Update(uint32_t)
{
    // A running animation holds up everything below, so a result is announced only after the move
    // that led to it has been shown. m_gameOver makes the announcement happen once.
    if (!m_board || m_gameOver || (m_interface && m_interface->IsAnimating()))
        return;
    CSerpentBoard& board = *m_board;
    if (board.m_result == SERPENT_LOST) {
        Log("Le serpent a perdu !");
        m_gameOver = true;
        return;
    }
    if (board.m_result == MAIA_LOST) {
        Log("Maia a perdu !");
        if (m_interface)
            m_interface->RequestAnimation(SERPENT_ANIM_MAIA_LOST, board.m_maiaX, board.m_maiaY);
        m_gameOver = true;
        // One of four lines: the draw times the single-precision 4/32767, in the x87's precision.
        int32_t r = int32_t(double(os::CrtRand()) * double(0.00012207404f));
        CCore* core = CCore::Existing();
        // The screen is tested last, so the line is spoken even without one; the buttons go only
        // when the dialogue call reports success.
        if (core && core->PlayDialog("Serpent", r == 0 ? -2 : 0, kLineMaiaLost + r, kBlack) && m_interface)
            m_interface->ShowButtons(false);
        return;
    }
    // LoadBoard accepts a depth of 0 or less from the file; here it means the computer makes no
    // move of its own.
    if (board.m_side != SERPENT_SIDE || m_rules.GetDepth() < 1 || board.IsLost(SERPENT_SIDE))
        return;
    // The search of the serpent's move, a budget of nodes a frame; it plays on the frame it ends.
    // With no legal move the game waits for Restart or Exit: the position is
    // searched once, not in every frame it stays on the screen.
    if (!m_search.IsRunning()) {
        if (m_noMove && m_noMove->SamePosition(board))
            return;
        m_noMove.reset();
        m_search.BeginMoves(m_rules, board);
    }
    // An unfinished search stays running and goes on in the next frame. At 20000 nodes a frame,
    // one of 50000 nodes ends in the third.
    if (!m_search.Step(m_searchBudget))
        return;
    if (m_search.Kind() != SERPENT_MOVE_NONE)
        PlayFound(m_search.Kind(), m_search.X(), m_search.Y());
    else
        m_noMove = board;
}

// ---- the board file --------------------------------------------------------------------

bool CPuzzleSerpent::LoadBoard()
{
    CCore* core = CCore::Existing();
    if (!core)
        return false;
    CFileManager& files = core->GetFileManager();
    int handle = 0;
    if (!files.Open(&handle, kBoardFile, "rt"))
        return false;
    // Only the first values matter; the rest of the file is not read.
    std::vector<uint8_t> bytes(kMaxBoardBytes);
    DWORD read = files.Read(handle, bytes.data(), DWORD(bytes.size()));
    files.Close(handle);
    // Cut to what was really read, so that the end of a short file is seen as the end and not as
    // zero bytes.
    bytes.resize(std::min<size_t>(read, bytes.size()));
    return LoadBoard(bytes.data(), bytes.size());
}

// Every check that can refuse the file comes before the first change to the search, rules or
// board. Keep that order: Restart relies on a refused file leaving the game as it was.
bool CPuzzleSerpent::LoadBoard(const uint8_t* data, size_t size)
{
    CBoardValues values(data, size);
    int32_t depth = values.Next();
    // Both values are read only to step over them; the board is made from the constants whatever
    // the file says.
    values.Next(); // the width, always 6
    values.Next(); // the height, always 4
    int32_t length = values.Next();
    // Must come before the cells are read, since the arrays below hold kMaxLength entries. An
    // empty file is refused here too, its length being -33.
    if (length < kMinLength || length > kMaxLength) {
        Log("Erreur( CPuzzleSerpent \\ LoadBoard ) : longueur du serpent %d hors de %d a %d !", length, kMinLength,
            kMaxLength);
        return false;
    }
    // The serpent's cells, tail first, each beside the one before it.
    int32_t cellX[kMaxLength], cellY[kMaxLength];
    auto onBoard = [](int32_t x, int32_t y) { return x >= 0 && x < kBoardWidth && y >= 0 && y < kBoardHeight; };
    // Looks only at the first count cells: those already stored while the serpent is read, then
    // the whole serpent for Maia.
    auto serpentAt = [&](int32_t x, int32_t y, int32_t count) {
        for (int32_t j = 0; j < count; ++j)
            if (cellX[j] == x && cellY[j] == y)
                return true;
        return false;
    };
    for (int32_t i = 0; i < length; ++i) {
        // Tests only for a missing x. When the file ends between x and y, y becomes -33 and the
        // board test below refuses the cell.
        if (values.AtEnd()) {
            Log("Erreur( CPuzzleSerpent \\ LoadBoard ) : fichier termine dans le serpent (case %d sur %d) !", i,
                length);
            return false;
        }
        int32_t x = values.Next();
        int32_t y = values.Next();
        if (!onBoard(x, y)) {
            Log("Erreur( CPuzzleSerpent \\ LoadBoard ) : case %d du serpent (%d, %d) hors du plateau !", i, x, y);
            return false;
        }
        if (serpentAt(x, y, i)) {
            Log("Erreur( CPuzzleSerpent \\ LoadBoard ) : case %d du serpent (%d, %d) repetee !", i, x, y);
            return false;
        }
        // The two distances must add up to 1: after (2, 2), the cell (2, 1) gives 1 and passes,
        // while the diagonal (3, 1) gives 2 and is refused.
        if (i > 0 && std::abs(x - cellX[i - 1]) + std::abs(y - cellY[i - 1]) != 1) {
            Log("Erreur( CPuzzleSerpent \\ LoadBoard ) : case %d du serpent (%d, %d) non voisine de la precedente !",
                i, x, y);
            return false;
        }
        cellX[i] = x;
        cellY[i] = y;
    }
    int32_t maiaX = values.Next();
    int32_t maiaY = values.Next();
    // Maia off the board, or missing from the file, is logged but not refused: the board loads
    // without her. Maia on the serpent is refused.
    bool maiaPlaced = onBoard(maiaX, maiaY);
    if (!maiaPlaced)
        Log("Erreur( CPuzzleSerpent \\ LoadBoard ) : Maia (%d, %d) hors du plateau, non placee !", maiaX, maiaY);
    else if (serpentAt(maiaX, maiaY, length)) {
        Log("Erreur( CPuzzleSerpent \\ LoadBoard ) : Maia (%d, %d) sur le serpent !", maiaX, maiaY);
        return false;
    }
    if (depth > kMaxDepth) {
        Log("Erreur( CPuzzleSerpent \\ LoadBoard ) : profondeur %d ramenee a %d !", depth, kMaxDepth);
        depth = kMaxDepth;
    }

    m_search.Drop();
    m_rules = CSerpentRules(kBoardWidth, kBoardHeight, length, depth);
    m_board = std::make_unique<CSerpentBoard>(kBoardWidth, kBoardHeight, MAIA_SIDE);
    m_board->m_length = length;
    // Cells are numbered from 2 at the tail up to length + 1 at the head, so a serpent of 5 holds
    // 2 to 6.
    for (int32_t i = 0; i < length; ++i)
        m_board->SetCell(cellX[i], cellY[i], i + 2);
    m_rules.PlaceSerpentHead(cellX[length - 1], cellY[length - 1], *m_board);
    if (maiaPlaced)
        m_rules.PlaceMaia(maiaX, maiaY, *m_board);
    return true;
}

bool CPuzzleSerpent::Restart()
{
    // Dropped even if the file then fails; in that case Update begins the search again from the
    // unchanged board.
    m_search.Drop();
    if (!LoadBoard()) {
        Log("Erreur( CPuzzleSerpent \\ Restart ) : plateau illisible, la partie reste en l'etat !");
        return false;
    }
    m_gameOver = false;
    return true;
}

// ---- the computer opponent -------------------------------------------------------------

int32_t CPuzzleSerpent::SearchMove(
    int32_t kind, const CSerpentBoard& board, int32_t alpha, int32_t beta, int32_t depth) const
{
    // A search of its own, run to its end in this call, so the one Update spreads over frames is
    // not disturbed.
    CSerpentSearch search;
    search.BeginNode(m_rules, kind, board, alpha, beta, depth);
    search.Step(CSerpentSearch::kUnlimited);
    return search.Score();
}

// Leaves all three arguments untouched when there is no board or no legal move, so the caller must
// set kind to SERPENT_MOVE_NONE beforehand.
void CPuzzleSerpent::ListMoves(int32_t& kind, int32_t& x, int32_t& y) const
{
    if (!m_board)
        return;
    CSerpentSearch search;
    search.BeginMoves(m_rules, *m_board);
    search.Step(CSerpentSearch::kUnlimited);
    if (search.Kind() == SERPENT_MOVE_NONE)
        return;
    kind = search.Kind();
    x = search.X();
    y = search.Y();
}

bool CPuzzleSerpent::PlaySerpentMove()
{
    // The move below changes the board; a search left running would end later and play a second
    // move chosen for the old position.
    m_search.Drop();
    int32_t kind = SERPENT_MOVE_NONE, x = 0, y = 0;
    ListMoves(kind, x, y);
    if (kind == SERPENT_MOVE_NONE)
        return false;
    PlayFound(kind, x, y);
    return true;
}

// Needs a board: Update and PlaySerpentMove come here only with one and with a move found.
void CPuzzleSerpent::PlayFound(int32_t kind, int32_t x, int32_t y)
{
    CSerpentBoard& board = *m_board;
    // Kept from before the move, because the rules change the board in place; a different length
    // afterwards is the sign that the serpent was hit.
    int32_t length = board.m_length;
    if (kind == SERPENT_MOVE_SPELL) {
        m_rules.DoSpell(x, y, board);
        Log("Coup choisi: SPELL to %d %d", x, y);
    } else {
        m_rules.DoGo(x, y, board);
        Log("Coup choisi: GO to %d %d", x, y);
    }
    if (board.m_length == length) {
        if (m_interface)
            m_interface->RequestAnimation(
                kind == SERPENT_MOVE_SPELL ? SERPENT_ANIM_SERPENT_SPELL : SERPENT_ANIM_SERPENT_GO, x, y);
        return;
    }
    // The serpent ran into a mark of Maia.
    if (m_interface)
        m_interface->RequestAnimation(SERPENT_ANIM_SERPENT_HIT, board.m_lastHitX, board.m_lastHitY);
    if (CCore* core = CCore::Existing())
        core->PlayDialog("Serpent", -2, kLineSerpentHit, kBlack);
}

// The argument is not used. The new object starts its music at once but has no board or screen
// until Start.
CScriptObject* MakePuzzleSerpent(const char*)
{
    return new CPuzzleSerpent;
}
