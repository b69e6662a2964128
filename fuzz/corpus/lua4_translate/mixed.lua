local t = {1, 2; a = "x", [3] = f()}
function t:m(a, ...) return function(b) return %a .. b .. arg.n end end
for k, v in t do if k ~= 1 and v or not k then x = k < 2 end end
repeat local r = 1 until r or nil == 1
s = [[long [[nested]] ]] .. 'q\'' .. "\65\n" -- comment for k, v in t %x
settagmethod(newtag(), "add", function(a, b, e) return e end)
print(strfind("a.b", ".", 1, 1), format("%5.2f %d %q", 1.5, 2.7, "z"), gsub("ab", "(%w)", "%1%1"))
print(call(error, {"boom"}, "x", function(m) end), dostring("return 1"), getn({n = 3}))
