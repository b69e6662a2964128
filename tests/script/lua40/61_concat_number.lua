-- a number on a concat method's left reaches it as text, on its right as it is
local T = newtag()
local show = function(v) if type(v) == "table" then return "t" end return type(v) .. ":" .. v end
settagmethod(T, "concat", function(a, b, e) return %show(a) .. "|" .. %show(b) .. "|" .. e end)
local t = settag({}, T)
print(1 .. t)
print(t .. 2.5)
print("s" .. t)
print(1/3 .. t)
print(t .. 1 .. 2)
