-- numbers reach a concat method as text
local T = newtag()
local show = function(v) if type(v) == "table" then return "t" end return type(v) .. ":" .. v end
settagmethod(T, "concat", function(a, b, e) return %show(a) .. "|" .. %show(b) .. "|" .. e end)
local t = settag({}, T)
print(1 .. t)
print(t .. 2.5)
print("s" .. t)
print(1/3 .. t)
