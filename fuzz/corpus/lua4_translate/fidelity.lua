local T = newtag()
settagmethod(T, "gettable", function(t, k) return rawget(t, k) or k end)
settagmethod(T, "settable", function(t, k, v) rawset(t, k, v .. "!") end)
settagmethod(T, "lt", function(a, b) return 1 end)
settagmethod(T, "add", function(a, b, e) return e end)
local o = settag({x = 1; [1] = "one"}, T)
o.y = 2
print(o.x, o.y, o.z, o < 5, 5 >= o, o - 2, 2 ^ 3, -0, (strfind("abc", "(b)")))
for i = 1, 10 do i = i + 3 write(i, " ") end
for k, v in {a = 1} do k = nil end
print([[
long]], format("%2$s %1$s", "a", "b"), gsub("abc", "%w", "%0"))
