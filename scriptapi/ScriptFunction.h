// The engine functions behind the scripts' global functions, one static function per name,
// and the package that binds them (ScriptPackage.cpp, generated from ScriptApiTable.h).
#pragma once

#include "script/lua4/Lua4.h"

#include <cstdint>
#include <string>

// Declarations are enough because the header uses these types only through pointers, so including
// it does not pull in their definitions.
struct C3DVector;
class CItem;
class CMenu;
class CPage;
struct CQuaternion;
class CScript;

// The script API's copy of the core's Lua state, taken when the raw functions are
// registered and unregistered.
extern lua_State* g_pScriptLuaState;

// A Lua number as a 32-bit whole number, truncated toward zero; out of range (or not a
// number) gives the integer indefinite value 0x80000000, as the x86 conversion does.
int32_t ScriptWhole(double value);

// Takes the state to work on, as CloseScriptPackage does, while InstallScriptPackage takes none.
int OpenScriptPackage(lua_State* L);
void CloseScriptPackage(lua_State* L);
// Puts the package, the raw functions and the CScript tag in the script manager's seams.
void InstallScriptPackage();

// The names bound by the package, in its order (a name registered twice stands twice).
int GetScriptPackageSize();
const char* GetScriptPackageName(int index);

// Has only static functions and holds no state of its own. The parameter and result types are the
// contract with the generated bindings, so a changed signature has to agree with the table they
// are generated from. No parameter has a default: C++ callers pass each one.
class CScriptFunction {
public:
    // The forms without arguments share their names with those that take a state, so the address
    // of one is ambiguous unless the target type picks it.
    static void RegisterRawFunctions();
    static void UnregisterRawFunctions();
    // Works on the state it is given; the matching UnregisterRawFunctions takes one as well.
    static void RegisterRawFunctions(lua_State* L);
    static void UnregisterRawFunctions(lua_State* L);

    // Core
    static void Log(const char* text);
    static int Random(int limit);
    // The result is an int, so a fraction in the text cannot come back to the script: "2.5" has no
    // exact result here.
    static int tonumber(const char* text);
    // The parameter is a float and a Lua number is a double, so large whole numbers lose digits on
    // the way in: 16777217 arrives as 16777216.
    static std::string tostring(float value);
    static void SetGameVersion(int major, int minor, int release);
    // Returned by value, so the caller holds its own copy. The functions that return const char*
    // hand out a bare pointer, read up to its first zero byte.
    static std::string GetGameVersion();

    static const char* SendCommand(const char* command, const char* argument);
    static void ExitGame();
    static int ReInitGame();
    static int ExecuteScript(const char* file);
    static std::string BuildCmnPath(const char* name);
    // Unsigned 32 bits: a Lua number holds each value exactly, but a signed int cannot hold those
    // above 2147483647. Differences taken in uint32_t stay right across one wrap.
    static uint32_t GetTime();
    static void SkipFlips(int count);
    static void ClearInputEvent();
    static int IsRenderHardware();
    static int SetMousePos(int x, int y);
    static int CenterMouse();
    static int SetCursor(int slot, const char* spriteFile);
    static void ReleaseCursor();
    static int ChangeCursor(int cursor);
    static int ShowCursor(int visible);
    // Takes the id of the text, where ShowMessageTBox takes the text itself; the other parameters
    // are the same in both.
    static int ShowMessageHBox(int id, const char* background, int textId, int first, int second);
    static int ShowMessageTBox(int id, const char* background, const char* text, int first, int second);
    static int CloseMessageBox();
    static int StartPuzzle(const char* name);
    static int StopPuzzle();
    static int StopPuzzleIm();
    static void PausePuzzle();
    static void ResumePuzzle();
    static std::string GetPuzzle();
    static int GetCurScript();

    // Saves and configuration
    static int AddVariableSav(const char* name);
    // The names (separated by blanks) a load gives all from the save or all from their
    // start values (CSaveManager::AddGroup); -1 for fewer than two names.
    static int AddGroupSav(const char* names);
    // The inventory item held exactly when the number global holds `held`
    // (CSaveManager::TieItem); -1 without an item or a global.
    static int TieItemSav(const char* item, const char* global, float held);
    // Slot and name are given here, while the quick save and quick load below take neither.
    static int SaveGameSav(int slot, const char* name);
    static int RestaureGameSav(int slot);
    static int QuickSaveSav();
    static int QuickLoadSav();
    static int SelectGameSav(int slot);
    static int IsEmptySav(int slot);
    static int UpdateGameSav();
    static int UpdateTextSav(const char* profileFolder);
    static const char* GetTextSav(int index);
    static const char* GetSaveTime();
    static const char* GetMemoVar(const char* key);
    static const char* GetSectionMemoVar(const char* section, const char* key);
    // Values go in and come out as text, so a number has to be converted by the caller on both
    // sides.
    static int SetMemoVar(const char* key, const char* value);
    // The section comes first. All three parameters are strings, so a swapped pair still compiles.
    static int SetSectionMemoVar(const char* section, const char* key, const char* value);
    // The last parameter is named unused but is part of the signature, so each C++ caller still
    // has to pass it.
    static int GfxEngineUpdate(int hardware, int sprites32, int screen32, int resolution, int unused);

    // The saved position (levels and views)
    static int SaveWarpState();
    static int RestaureWarpState();
    static int RestaureOrientation();

    // Levels, views, camera and screen effects
    // SaveWarpState stands three times in the table: without arguments, with the position
    // given, and without arguments again, so that both forms reach the engine.
    using SaveWarpStateNone = int (*)();
    using SaveWarpStateGiven = int (*)(
        const char* levelFile, const char* level, const char* decor, const char* scene, CQuaternion*, C3DVector*, float);
    // SaveWarpStateGiven above spells out this type to choose the overload, so a change to these
    // parameters has to be made there too, or the choice no longer compiles. Orientation and
    // position come as pointers, the field of view by value.
    static int SaveWarpState(const char* levelFile, const char* level, const char* decor, const char* scene,
        CQuaternion* orientation, C3DVector* position, float fieldOfView);
    // Takes a file, while DestroyLevel and SetStateLevel take a level; GetCurLevelFileName and
    // GetCurLevelName keep the two apart in the same way.
    static int LoadLevel(const char* file);
    // Four strings from the widest to the narrowest: level, decor, scene, view. The compiler
    // cannot notice a wrong order.
    static int SetStateLevel(const char* level, const char* decor, const char* scene, const char* view);
    static int DestroyLevel(const char* level);
    static int DestroyAllLevel();
    static int DestroyAllLevelIm();
    static const char* GetCurLevelName();
    static const char* GetLevelName();
    static const char* GetCurLevelFileName();
    static const char* GetCurDecorName();
    static const char* GetCurSceneName();
    static void SetPosPlayer(float x, float y);
    static void SetSpeed(float factor);
    // The orientation comes as four floats with w last, then the position, then the field of view:
    // eight floats in a row, so an exchanged pair compiles without a word. SaveWarpState takes the
    // same data through pointers.
    static int SetCurCamera(CScript* script, float qx, float qy, float qz, float qw, float px, float py, float pz,
        float fieldOfView);
    static void LockCamera(int lock);
    static int SetCameraView(const char* view, int smooth);
    static int CenterCameraOn(const char* item);
    static void SetCameraScreen(float x1, float y1, float x2, float y2);
    // Has the same four floats in the same order as SetCameraScreen, so calling one for the other
    // compiles.
    static void SetCameraDeadScreen(float x1, float y1, float x2, float y2);
    static void CenterView(int on);
    static int SetTimeSmoothView(int time);
    static int IsSmoothChangingView();
    static void StartShake(float amplitude, float period);
    static void StopShake();
    static void StartRool(float angle, float period);
    static void StopRool();
    // The flag is text, not a number as the on and off parameters elsewhere in the class are.
    static int StartVideo(const char* file, const char* flag);
    static int IsVideoPlaying();
    static void EnableAmbianceDuringVideo();
    static void DisableAmbianceDuringVideo();
    static int SetStateTransition(int state);
    static int IsTransitionRunning();
    // Channels are bytes from 0 to 255. An int passed from C++ keeps only its low eight bits: 256
    // becomes 0 and 300 becomes 44.
    static void CreateColorFilter(uint8_t red, uint8_t green, uint8_t blue);
    static void DestroyColorFilter();
    static void CreateMask(const char* file);
    static void DestroyMask();

    // Sound
    static int CreateSnd(const char* name, const char* file, int autoDestroy, int soundClass);
    // Takes the same parameters as CreateSnd. The calls below refer to a sound by name, not by
    // file or handle, and name and file are both strings, so their order matters.
    static int CreateStream(const char* name, const char* file, int autoDestroy, int soundClass);
    static int DestroySnd(const char* name);
    static int PlaySnd(const char* name, int loops);
    static int PlaySnd3dEntity(const char* name, int loops, const char* entity, const char* cue);
    static int StopSnd(const char* name);
    static int PauseSound(const char* name);
    static int ResumeSnd(const char* name);
    // Duration comes before the two volumes, and the loop count is last. FadeOutSnd has the same
    // order but no loop count, as it takes no start of playback.
    static int FadeInSnd(const char* name, int duration, int from, int to, int loops);
    static int FadeOutSnd(const char* name, int duration, int from, int to);
    static int SetVolumeSnd(const char* name, int volume);
    static int SetPanSnd(const char* name, int pan);
    // Gives a double although SetVolumeSnd takes an int, so a fraction in the result would be cut
    // off when it is passed back from C++.
    static double GetVolumeSnd(const char* name);
    static double GetPanSnd(const char* name);
    static int SetVolumeSfx(int volume);
    static int SetVolumeSfx3d(int volume);
    static int SetVolumeVoice(int volume);
    static int SetVolumeAmbient(int volume);
    // The four class volumes are read as float and set as int. A float holds whole numbers exactly
    // up to 16777216, so whole volumes survive the trip.
    static float GetVolumeSfx();
    static float GetVolumeSfx3d();
    static float GetVolumeVoice();
    static float GetVolumeAmbient();

    // Sprite animations and behaviours
    static int PlayAnimSprite(CScript* script, const char* sprite, const char* animation, int frame);
    // Takes no frame, unlike PlayAnimSprite; the script comes first in this family, before the
    // sprite's name.
    static int PlayAnimStart(CScript* script, const char* sprite, const char* animation);
    static int PlayAnimLoop(CScript* script, const char* sprite, const char* animation);
    static int PlayAnimEnd(CScript* script, const char* sprite, const char* animation);
    static int StopAnimSprite(CScript* script, const char* sprite);
    static int PauseAnimSprite(CScript* script, const char* sprite, int pause);
    // The rate is a byte, so 255 is the highest that fits. SetSpwFPS has the same limit but takes
    // neither script nor sprite.
    static int SetFPS(CScript* script, const char* sprite, uint8_t rate);
    static void SetSpwFPS(uint8_t rate);
    // From here on an item or sprite is given by name alone, without the script that the animation
    // calls above need.
    static int AnimSprite(const char* item, int on);
    static int AnimPos(const char* item, int frame);
    static int GetAnimPos(const char* item);
    static int GetAnimNbFrames(const char* item);
    static std::string GetEntityCurrentAnim(const char* sprite);
    static int SetNoBehaviour(const char* sprite);
    static int SetExaminable(const char* sprite);
    static int SetActionable(const char* sprite);
    // The Behaviour forms take a flag for on or off, while SetExaminable and SetActionable take
    // only the sprite.
    static int TakableBehaviour(const char* sprite, int on);
    static int ExaminableBehaviour(const char* sprite, int on);
    static int ActionableBehaviour(const char* sprite, int on);
    static int TalkableBehaviour(const char* sprite, int on);

    // Items and widgets
    static CItem* CreateLstBoxItem(const char* name, const char* spriteFile, int font, float x, float y, float width,
        float height);
    // The label is given as a text id, unlike the line of AddLstLine, which is text. After the
    // font come the gap and then the position, so x is the sixth parameter here but the fourth in
    // CreateLstBoxItem.
    static CItem* CreateButtonItem(const char* name, const char* spriteFile, int textId, int font, float gap, float x,
        float y, float textOffset, int referenceWidth, int referenceHeight);
    // The colour stands between the size and the two alignments, which are given as text.
    static CItem* CreateTextItem(const char* name, int textId, int font, float x, float y, float width, float height,
        uint8_t r, uint8_t g, uint8_t b, const char* hAlign, const char* vAlign);
    static CItem* CreateVerticalSliderItem(
        const char* name, const char* spriteFile, float x, float y, float width, float height);
    static CItem* CreateSaveItem(const char* name, float x, float y);
    // The link text is a string here, where CreateTextItem takes a text id.
    static CItem* CreateLinkTextItem(
        const char* name, const char* linkText, int font, float x, float y, float width, float height);
    static CItem* CreateJpegItem(const char* name, const char* file, float x, float y, float width, float height);
    // Takes a colour where CreateJpegItem takes a width and a height.
    static CItem* CreateTgaItem(const char* name, const char* file, float x, float y, uint8_t r, uint8_t g, uint8_t b);
    static CItem* CreateSprItem(const char* name, const char* spriteFile, int animation, float x, float y, int flag);
    // Takes the pointer that the Create functions return. The form by name has a name of its own
    // instead of being an overload, so each can be bound without choosing a type.
    static int DestroyItem(CItem* item);
    static int DestroyItemByName(const char* name);
    static int AddLstLine(const char* listBox, const char* line);
    static int ClearLstLines(const char* listBox);
    static int GetLstPos(const char* listBox);
    static int SetLstPos(const char* listBox, int line);
    // The nine bytes are three colours, each as red, green, blue: the fourth byte is the red of
    // the second colour. SetColorLinkTextItem has the same layout.
    static int SetColorTxtButtonItem(const char* button, uint8_t r1, uint8_t g1, uint8_t b1, uint8_t r2, uint8_t g2,
        uint8_t b2, uint8_t r3, uint8_t g3, uint8_t b3);
    static int SetColorLinkTextItem(const char* linkText, uint8_t r1, uint8_t g1, uint8_t b1, uint8_t r2, uint8_t g2,
        uint8_t b2, uint8_t r3, uint8_t g3, uint8_t b3);
    static int SetMemoSelectionLinkTextItem(const char* linkText, int keep);
    static int SetScriptItem(const char* item, int script);
    // The menu goes between the item and the flag, and as a pointer; SetNotifyZone and
    // SetNotifyWidget need no menu.
    static int SetNotifyItem(const char* item, CMenu* menu, int on);
    static int SetNotifyZone(const char* zone, int on);
    static int SetVisibleItem(const char* item, int visible);
    static int EnableItem(const char* item, int on);
    static int SetItemLocDescr(const char* item, int location, int description);
    static const char* GetItemName(CItem* item);
    static std::string GetWidgetItem(const char* widget);
    static int SetNotifyWidget(const char* widget, int on);

    // Menus and pages
    static CMenu* GetMenuPtr();
    static int DisplayMenu(int on);
    // The menu is a pointer of the type GetMenuPtr returns, and the page is chosen by name within
    // it.
    static int ActivatePage(CMenu* menu, const char* page);
    static CPage* CreatePageMenu(
        CMenu* menu, const char* page, const char* background, const char* activationScript, const char* pageScript);
    static int RefreshPage(CMenu* menu, const char* page);
    static int ChangeScriptPage(CMenu* menu, const char* page, const char* scriptFile);
    // Gives a double, while GetCurScript gives an int and SetScriptItem takes one, so C++ code has
    // to convert between them.
    static double GetScriptPage(CMenu* menu, const char* page);
    static int AddItemMenu(CMenu* menu, const char* page, const char* item);
    // Here the menu is named by a string, as in SetLinkTxtItem, EnableItemMenu, ShowItemMenu and
    // ChangeImageItem; the neighbours with CMenu* need the pointer instead.
    static int SetTxtTxtItem(const char* menu, const char* page, const char* item, const char* text);
    static int SetLinkTxtItem(const char* menu, const char* page, const char* item, const char* linkText);
    static int SetLinkTextLevel(CMenu* menu, const char* page, const char* item, int level);
    static float GetSliderLevel(CMenu* menu, const char* page, const char* item);
    // Value and result of the slider pair are both float, so a level read by GetSliderLevel can be
    // passed back unchanged.
    static int SetSliderLevel(CMenu* menu, const char* page, const char* item, float value);
    static int EnableItemMenu(const char* menu, const char* page, const char* item, int on);
    static int ShowItemMenu(const char* menu, const char* page, const char* item, int visible);
    // Takes no arguments, so unlike ShowItemMenu it cannot be told which item or whether to show
    // or hide.
    static void ShowItemGame();
    static int ChangeImageItem(const char* menu, const char* page, const char* item, const char* file, int variant);
    static int PauseSoundMenu(const char* sound);
    static int ResumeSoundMenu(const char* sound);

    // Inventory, dragging, dialogues and interface commands
    static int AddInventoryItem(const char* item);
    static int SupInventoryItem(const char* item);
    static int IsItemInInventory(const char* item);
    static int SetDraggedItem(const char* item);
    static int RemDraggedItem(const char* item);
    static int IsDraggedItem(const char* item);
    // Asks without naming an item, where IsDraggedItem asks about one; GetDraggedItemName gives
    // the name.
    static int HasDraggedItem();
    static const char* GetDraggedItemName();
    static void UndoDrag();
    // The line is a number and the speaker a name; one colour follows, where the multiple choice
    // form takes two.
    static int PlayDialog(const char* speaker, int mode, int line, uint8_t r, uint8_t g, uint8_t b);
    // The signature has room for four choices and a count beside them, so a C++ caller passes all
    // four numbers even when it offers fewer.
    static int PlayMultipleChoiceDialog(const char* speaker, int count, int first, int second, int third,
        int fourth, uint8_t r1, uint8_t g1, uint8_t b1, uint8_t r2, uint8_t g2, uint8_t b2);
    static int StopDialog();
    static const char* SendCommandInterface(const char* command, const char* argument);
    static const char* GetString(int id);

    // Documentation database and printing
    static int CreateDatabase(const char* scriptFile);
    static int DestroyDatabase();
    static int AddChapter(int chapter, int name);
    static int AddSubChapter(int chapter, int subChapter, int name);
    // Seven of the eight parameters are ints, and only the picture is text, so the order has to be
    // checked by eye. The handle is the third; SetCard, ShowBaseDoc and PrintCard take a handle
    // too.
    static int AddCard(
        int chapter, int subChapter, int handle, int title, int text, const char* picture, int legend, int copyright);
    static int SetCard(int handle);
    // Unsigned, while SetCard takes a signed int: a result above 2147483647 does not fit there.
    static uint32_t GetNextCard();
    static uint32_t GetPrevCard();
    static int ShowBaseDoc(const char* mode, int handle);
    static int CloseBaseDoc();
    static int CreatePrintManager();
    static int DestroyPrintManager();
    static int PrintCard(int handle, int part);
    static int PrintChapter(int chapter, int pictures);
    static int PrintDatabase(int pictures);
    static int PrintScreenshot();
    static int SetGreyscale(int grey);
    static int GetGreyscale();
    static int SetQuality(int quality);
    static int GetQuality();

    // The engine's access to the scripts' globals (not bound), on the core's Lua state:
    // true unless there is no state or the access raised a script error.
    static bool GetGlobalBool(const char* name, uint8_t* flag);
    // The result goes through the pointer and the return value only reports success, so test that
    // before using the number. Lua's double is narrowed to float.
    static bool GetGlobalNumber(const char* name, float* value);
    // Fills a std::string, so the text stays valid after Lua has collected its own.
    static bool GetGlobalString(const char* name, std::string* value);
    // Separate names instead of overloads keep a flag, which is a uint8_t, from being taken for a
    // number by overload resolution.
    static bool SetGlobalBool(const char* name, uint8_t flag);
    static bool SetGlobalNumber(const char* name, float value);
    static bool SetGlobalString(const char* name, const char* value);

    // Raw functions of the documentation database: they read their arguments from the top
    // of the Lua stack and push their own results.
    static int SetCurChapter(lua_State* L);
    // Has the shape of a Lua C function, state in and int out, so it can be registered as it is,
    // without a generated wrapper to convert arguments.
    static int SetCurSubChapter(lua_State* L);
    // Takes the state because a plain C++ signature has only one return value, while a function on
    // the Lua stack can push several and return their count.
    static int GetCard(lua_State* L);

    // Tests: the game version back to 0.0.0.
    static void ResetForTests();
};
