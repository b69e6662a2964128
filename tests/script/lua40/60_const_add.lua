-- x + k and x - k with an integer constant reach the add method, with k or -k
local T = newtag()
settagmethod(T, "add", function(a, b, e) return e .. "(" .. tostring(b) .. ")" end)
settagmethod(T, "sub", function(a, b, e) return e .. "[" .. tostring(b) .. "]" end)
local t = settag({}, T)
print(t + 2, t - 2, t - -3, t + 0, t - 0)
-- a constant that is not an integer keeps its own event
print(t - 2.5, t - 40000000)
-- without an add method the error names the operand
function catch(f) last = "(no error)" call(f, {}, "x", function(e) last = e end) return last end
g = {}
print(catch(function() return g - 1 end))
