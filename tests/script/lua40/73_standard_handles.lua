-- closefile leaves a standard file open and usable, and says it succeeded; a current file
-- that is no handle, and date's formats (a `!' is text)
function eh(m) ERR = m end
function try(f, args)
  ERR = nil
  local r = call(f, args, "x", eh)
  if ERR then return ERR end
  return r
end
print(closefile(_STDOUT), closefile(_STDERR), closefile(_STDIN))
write(_STDOUT, "still open\n")
write("and current\n")
print(flush(_STDOUT), flush(_STDERR), tag(_STDOUT) == tag(_STDIN))
print(try(closefile, {{}}))
_OUTPUT = {}
print(try(write, {"x"}))
_OUTPUT = _STDOUT
_INPUT = 1
print(try(read, {}))
_INPUT = _STDIN
print(try(date, {""}))
print(date("!abc"), date("a%%b"))
