-- order with a table and a number or a string calls the lt method of the table's tag
local T = newtag()
local show = function(v) if type(v) == "table" then return "t" end return v end
settagmethod(T, "lt", function(a, b, e) write("  lt(", %show(a), ", ", %show(b), ")\n") return 1 end)
local t = settag({}, T)
print(t < 5)
print(5 < t)
print(t <= "x")
print(t > 5)
print(5 >= t)
