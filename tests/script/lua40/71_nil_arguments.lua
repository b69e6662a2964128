-- an argument that may be left out but is given as nil: 4.0 checks it as any other value,
-- and the call changes nothing
function eh(m) ERR = m end
function try(f, args)
  ERR = nil
  local r = call(f, args, "x", eh)
  if ERR then return ERR end
  return "ok " .. tostring(r)
end
t = {1, 2, 3}
print(try(tremove, {t, nil; n = 2}), getn(t), t[3])
print(try(tremove, {{}, nil; n = 2}))
print(try(tinsert, {t, nil, 4; n = 3}), getn(t))
print(try(tremove, {t}), getn(t))
print(try(date, {nil; n = 1}))
print(try(assert, {1, nil; n = 2}))
print(try(assert, {nil, nil; n = 2}))
print(try(dostring, {"X = 1", nil; n = 2}), X)
print(try(dofile, {nil; n = 1}))
print(try(collectgarbage, {nil; n = 1}))
print(try(call, {print, {}, nil; n = 3}))
print(try(getinfo, {1, nil; n = 2}))
print(try(getinfo, {print, nil; n = 2}))
print(try(readfrom, {nil; n = 1}), _INPUT == _STDIN)
print(try(writeto, {nil; n = 1}), _OUTPUT == _STDOUT)
print(try(flush, {nil; n = 1}))
print(try(rename, {nil, nil; n = 2}))
print(try(rename, {nil, "x"; n = 2}))
print(try(rename, {"x", nil; n = 2}))
print(try(openfile, {nil, nil; n = 2}))
print(try(openfile, {"71_nil_arguments.lua", nil; n = 2}))
f = openfile("71_nil_arguments.lua", "r")
print(try(seek, {f, nil; n = 2}))
print(try(seek, {f, "set", nil; n = 3}))
print(try(seek, {f, "start"}))
print(try(seek, {f, "set", 3}), seek(f), seek(f, "end") > 3)
closefile(f)
print(try(setlocale, {"C", nil; n = 2}))
print(try(setlocale, {nil; n = 1}))
print(try(setlocale, {"C", "colour"}))
-- nothing left out: the same calls as before
print(try(tremove, {t, 1}), getn(t))
print(try(dostring, {"X = 2", "chunk"}), X)
print(try(getinfo, {print, "S"}) ~= nil, try(collectgarbage, {}), try(flush, {}))
