/*
 * Keeps the wall as a table of 3 by 6 numbers whose rows and columns are rotated, each number
 * choosing the sprite frame drawn in its cell. Start puts the puzzle's screen in place of the
 * current interface and Close gives the old one back. The screen calls PressButton, which shifts
 * the tiles, tests for the solution and, once it is reached, sets the script flag and has the
 * screen open the wall. From then on m_solved blocks further presses until the next Start.
 */
#include "game/puzzles/PuzzleCrypte.h"

#include "core/Core.h"
#include "game/interface/MainInterface.h"
#include "game/puzzles/PuzzleCrypteInterface.h"
#include "game/screens/ScreenSwap.h"
#include "log/Log.h"
#include "script/ScriptGlobals.h"
#include "script/ScriptManager.h"
#include "ui/JpegItem.h"
#include "ui/SprItem.h"

namespace {

const char kScript[] = "scp\\PuzzleCrypte.scp";
const char kInterfaceScript[] = "scp\\PuzzleCrypteInterface.scp";
const char kSolvedFlag[] = "bPuzzleCrypteResolu";

// Each number from 1 to 18 appears once. The rows are those of the solution, out of place and
// partly turned: the top one is the solved bottom row 3, 6, 9, 12, 15, 18 moved one place to the
// left.
constexpr int32_t kStart[CPuzzleCrypte::kRows][CPuzzleCrypte::kColumns] = {
    { 6, 9, 12, 15, 18, 3 },
    { 10, 13, 16, 1, 4, 7 },
    { 2, 5, 8, 11, 14, 17 },
};

// The tiles' grid on the screen: a twelfth of its width apart, a sixteenth of its height.
constexpr float kTilesX = 0.13833334f;
constexpr float kTilesY = 0.42f;
constexpr float kTileStepX = 0.083333336f;
constexpr float kTileStepY = 0.0625f;

// Moves the values of a line of cells `direction` places along it, those that leave
// one end coming back at the other.
template <size_t N> void Rotate(int32_t* (&cells)[N], int32_t direction)
{
    // The line is built in a copy first, because writing into the cells directly would overwrite
    // values still to be read.
    int32_t moved[N];
    // The remainder of a negative number is negative in C++, so N is added and the remainder taken
    // again. With N = 3, i = 0 and direction -1: -1 % 3 is -1, plus 3 is 2, so the top tile goes
    // to the bottom. The signed casts keep the unsigned N from spoiling the sum.
    for (size_t i = 0; i < N; ++i)
        moved[((int64_t(i) + direction) % int64_t(N) + int64_t(N)) % int64_t(N)] = *cells[i];
    for (size_t i = 0; i < N; ++i)
        *cells[i] = moved[i];
}

} // namespace

CPuzzleCrypte::CPuzzleCrypte()
{
    InitTiles();
}

CPuzzleCrypte::~CPuzzleCrypte()
{
    CPuzzleCrypte::Close();
}

bool CPuzzleCrypte::Start()
{
    if (!CScriptObject::Create("Crypte", kScript, 100.0f))
        return false;
    CCore* core = CCore::Existing();
    if (!core)
        return false;
    // A screen of an earlier Start gives the screen back first.
    GiveScreenBack(m_savedInterface, m_interface);
    // Read after an earlier screen is gone, so what is saved is the interface underneath and not
    // this puzzle's own old screen.
    m_savedInterface = core->GetCurInterface();
    // The screen forwards to the interface it covers, and reads the tool bar of the in-game one only.
    if (!m_savedInterface)
        Log("Erreur( CPuzzleCrypte \\ Start ) : aucune interface courante, rien ne lui sera transmis !\n");
    else if (!dynamic_cast<CMainInterface*>(m_savedInterface))
        Log("Erreur( CPuzzleCrypte \\ Start ) : l'interface courante n'est pas l'interface du jeu !\n");
    m_interface = new CPuzzleCrypteInterface;
    m_interface->SetModule(this, m_savedInterface);
    if (!m_interface->Create(kInterfaceScript)) {
        Log("Erreur( CPuzzleCrypte \\ Start ) : ecran du puzzle non cree !\n");
        // The new screen was not yet made current, so deleting it is enough and the previous
        // interface simply stays.
        delete m_interface;
        m_interface = nullptr;
        m_savedInterface = nullptr;
        return false;
    }
    core->SetCurInterface(m_interface);

    // A picture or sprite that cannot be read says so in its own line and draws nothing.
    delete m_background;
    m_background = new CJpegItem;
    m_background->Create("JPG_CRYPTEFOND", "Jpg\\P_CrypteFond.jpg", core->GetDirectDrawWindow(), 0.0f, 0.0f);
    m_background->SetVisible(true);
    delete m_tileSprite;
    m_tileSprite = new CSprItem;
    m_tileSprite->Create("SPR_CRYPTECARREAU", "Spr\\P_CarreauxCrypte.spr", 0, 0.0f, 0.0f, 800, 600);
    m_tileSprite->SetVisible(true);
    m_solved = false;
    InitTiles();
    return true;
}

void CPuzzleCrypte::Close()
{
    // The screen goes whether or not an interface was current at Start.
    GiveScreenBack(m_savedInterface, m_interface);
    delete m_background;
    m_background = nullptr;
    delete m_tileSprite;
    m_tileSprite = nullptr;
    CScriptObject::Close();
}

float CPuzzleCrypte::TileX(int32_t column)
{
    // Column 0 stands at 0.138 and column 5 at 0.138 + 5 * 0.083 = 0.555 of the screen's width.
    return kTilesX + float(column) * kTileStepX;
}

float CPuzzleCrypte::TileY(int32_t row)
{
    return kTilesY + float(row) * kTileStepY;
}

void CPuzzleCrypte::Draw()
{
    if (m_background)
        m_background->Draw();
    if (!m_tileSprite)
        return;
    for (int32_t r = 0; r < kRows; ++r)
        for (int32_t c = 0; c < kColumns; ++c) {
            // Tile 1 uses frame 0 and tile 18 frame 17. SetTile does not check its value, so a
            // number without a frame is drawn with the frame set before it.
            const int32_t frame = m_tiles[r][c] - 1;
            if (frame >= 0 && frame < m_tileSprite->GetFrameCount())
                m_tileSprite->SetFrame(frame);
            m_tileSprite->SetPosition(TileX(c), TileY(r));
            m_tileSprite->Draw();
        }
}

void CPuzzleCrypte::Release()
{
    if (m_background)
        m_background->Release();
    if (m_tileSprite)
        m_tileSprite->Release();
}

void CPuzzleCrypte::Refresh()
{
    if (m_background)
        m_background->Refresh();
    if (m_tileSprite)
        m_tileSprite->Refresh();
}

// ---- the tile rules ------------------------------------------------------------------------

void CPuzzleCrypte::InitTiles()
{
    for (int32_t r = 0; r < kRows; ++r)
        for (int32_t c = 0; c < kColumns; ++c)
            m_tiles[r][c] = kStart[r][c];
}

void CPuzzleCrypte::ShiftColumns(uint32_t mask, int32_t direction)
{
    for (int32_t c = 0; c < kColumns; ++c)
        if (mask & (1u << c)) {
            // Pointers to the cells let Rotate treat a column like a row. The three are written
            // out by hand and must follow kRows.
            int32_t* column[kRows] = { &m_tiles[0][c], &m_tiles[1][c], &m_tiles[2][c] };
            Rotate(column, direction);
        }
}

void CPuzzleCrypte::ShiftRows(uint32_t mask, int32_t direction)
{
    for (int32_t r = 0; r < kRows; ++r)
        if (mask & (1u << r)) {
            int32_t* row[kColumns];
            for (int32_t c = 0; c < kColumns; ++c)
                row[c] = &m_tiles[r][c];
            Rotate(row, direction);
        }
}

bool CPuzzleCrypte::IsSolved() const
{
    // Column 0 has to read 1, 2, 3 from the top and column 5 has to read 16, 17, 18.
    for (int32_t r = 0; r < kRows; ++r)
        for (int32_t c = 0; c < kColumns; ++c)
            if (m_tiles[r][c] != 3 * c + r + 1)
                return false;
    return true;
}

void CPuzzleCrypte::PressButton(int32_t button)
{
    if (m_solved)
        return;
    // The masks have one bit per line: 63 is all six columns, 1 the top row, and 6 (binary 110)
    // the two rows below it.
    switch (button) {
    case BUTTON_LEFT_EYE:
        ShiftColumns(63, -1);
        break;
    case BUTTON_RIGHT_EYE:
        ShiftColumns(63, 1);
        break;
    case BUTTON_LEFT_BAR:
        ShiftRows(1, 1);
        break;
    case BUTTON_RIGHT_BAR:
        ShiftRows(6, 1);
        break;
    default:
        break;
    }
    if (!IsSolved())
        return;
    if (CCore* core = CCore::Existing())
        ScriptSetGlobalBool(core->GetScriptManager()->GetLuaState(), kSolvedFlag, true);
    m_solved = true;
    if (m_interface)
        m_interface->OpenSeal();
}

// The script name passed in is ignored, since Start uses kInterfaceScript. The caller owns the new
// object.
CScriptObject* MakePuzzleCrypte(const char*)
{
    return new CPuzzleCrypte;
}
