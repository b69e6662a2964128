-- readfrom and writeto take an open handle as well as a name (4.0's older form): the
-- handle becomes the current file as it is; a closed handle is no name, and appendto
-- takes names only
function eh(m) ERR = m end
function try(f, args)
  ERR = nil
  local r = call(f, args, "x", eh)
  if ERR then return ERR end
  return "ok " .. tostring(r == args[1])
end
local name = "72_io_handles.tmp"
remove(name)
local h = openfile(name, "w")
print(try(writeto, {h}), _OUTPUT == h)
write("one line\n")
writeto()
print(_OUTPUT == _STDOUT, tag(h) == tag(_STDOUT))
print(try(writeto, {h}), _OUTPUT == _STDOUT)
local r = openfile(name, "r")
print(try(readfrom, {r}), _INPUT == r)
print(read())
readfrom()
print(_INPUT == _STDIN, tag(r) == tag(h))
print(try(readfrom, {r}), _INPUT == _STDIN)
print(try(appendto, {_STDOUT}), _OUTPUT == _STDOUT)
print(try(readfrom, {_STDIN}), _INPUT == _STDIN)
print(remove(name))
