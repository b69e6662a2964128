// The scripts' global functions, in the package's order: the Lua name and the engine
// function. Argument checks, conversions and results follow from the function's C++ type
// (const char*: string, nil allowed; int: whole; float: real; uint8_t: byte; a pointer to a
// bound class: its user type). A name that stands twice chains: the later registration
// passes a call it refuses to the earlier one. Included with SCRIPT_API(name, function).
SCRIPT_API("Log", CScriptFunction::Log)
SCRIPT_API("Random", CScriptFunction::Random)
SCRIPT_API("tonumber", CScriptFunction::tonumber)
SCRIPT_API("tostring", CScriptFunction::tostring)
SCRIPT_API("SetGameVersion", CScriptFunction::SetGameVersion)
SCRIPT_API("GetGameVersion", CScriptFunction::GetGameVersion)
