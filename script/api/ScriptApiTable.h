// The scripts' global functions, in the package's order: the Lua name and the engine
// function. Argument checks, conversions and results follow from the function's C++ type
// (const char*: string, nil allowed; int: whole; float: real; uint8_t: byte; a pointer to a
// bound class: its user type). A name that stands twice chains: the later registration
// passes a call it refuses to the earlier one. Included with SCRIPT_API(name, function).
SCRIPT_API("SendCommand", CScriptFunction::SendCommand)
SCRIPT_API("ExitGame", CScriptFunction::ExitGame)
SCRIPT_API("Log", CScriptFunction::Log)
SCRIPT_API("ReInitGame", CScriptFunction::ReInitGame)
SCRIPT_API("ExecuteScript", CScriptFunction::ExecuteScript)
SCRIPT_API("BuildCmnPath", CScriptFunction::BuildCmnPath)
SCRIPT_API("GetTime", CScriptFunction::GetTime)
SCRIPT_API("Random", CScriptFunction::Random)
SCRIPT_API("tonumber", CScriptFunction::tonumber)
SCRIPT_API("tostring", CScriptFunction::tostring)
SCRIPT_API("SetGameVersion", CScriptFunction::SetGameVersion)
SCRIPT_API("GetGameVersion", CScriptFunction::GetGameVersion)
SCRIPT_API("SkipFlips", CScriptFunction::SkipFlips)
SCRIPT_API("ClearInputEvent", CScriptFunction::ClearInputEvent)
SCRIPT_API("IsRenderHardware", CScriptFunction::IsRenderHardware)
SCRIPT_API("SetMousePos", CScriptFunction::SetMousePos)
SCRIPT_API("CenterMouse", CScriptFunction::CenterMouse)
SCRIPT_API("SetCursor", CScriptFunction::SetCursor)
SCRIPT_API("ReleaseCursor", CScriptFunction::ReleaseCursor)
SCRIPT_API("ChangeCursor", CScriptFunction::ChangeCursor)
SCRIPT_API("ShowCursor", CScriptFunction::ShowCursor)
SCRIPT_API("ShowMessageHBox", CScriptFunction::ShowMessageHBox)
SCRIPT_API("ShowMessageTBox", CScriptFunction::ShowMessageTBox)
SCRIPT_API("CloseMessageBox", CScriptFunction::CloseMessageBox)
SCRIPT_API("StartPuzzle", CScriptFunction::StartPuzzle)
SCRIPT_API("StopPuzzle", CScriptFunction::StopPuzzle)
SCRIPT_API("StopPuzzleIm", CScriptFunction::StopPuzzleIm)
SCRIPT_API("PausePuzzle", CScriptFunction::PausePuzzle)
SCRIPT_API("ResumePuzzle", CScriptFunction::ResumePuzzle)
SCRIPT_API("GetPuzzle", CScriptFunction::GetPuzzle)
SCRIPT_API("GetCurScript", CScriptFunction::GetCurScript)
SCRIPT_API("AddInventoryItem", CScriptFunction::AddInventoryItem)
SCRIPT_API("AddVariableSav", CScriptFunction::AddVariableSav)
SCRIPT_API("SaveGameSav", CScriptFunction::SaveGameSav)
SCRIPT_API("RestaureGameSav", CScriptFunction::RestaureGameSav)
SCRIPT_API("QuickSaveSav", CScriptFunction::QuickSaveSav)
SCRIPT_API("QuickLoadSav", CScriptFunction::QuickLoadSav)
SCRIPT_API("SelectGameSav", CScriptFunction::SelectGameSav)
SCRIPT_API("IsEmptySav", CScriptFunction::IsEmptySav)
SCRIPT_API("UpdateGameSav", CScriptFunction::UpdateGameSav)
SCRIPT_API("UpdateTextSav", CScriptFunction::UpdateTextSav)
SCRIPT_API("GetTextSav", CScriptFunction::GetTextSav)
SCRIPT_API("GetSaveTime", CScriptFunction::GetSaveTime)
SCRIPT_API("GetMemoVar", CScriptFunction::GetMemoVar)
SCRIPT_API("GetSectionMemoVar", CScriptFunction::GetSectionMemoVar)
SCRIPT_API("SetMemoVar", CScriptFunction::SetMemoVar)
SCRIPT_API("SetSectionMemoVar", CScriptFunction::SetSectionMemoVar)
SCRIPT_API("GfxEngineUpdate", CScriptFunction::GfxEngineUpdate)
// Levels, views, camera and screen effects
// Sound
// Sprite animations and behaviours
// Items and widgets
// Menus and pages
// Inventory, dragging, dialogues and interface commands
// Documentation database and printing
