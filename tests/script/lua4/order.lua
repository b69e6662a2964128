-- the order in which tables give their keys, as 4.0 places them
function keys(t) local s = "" for k, v in t do s = s .. k .. " " end return s end
-- filled 1..5 in order, then other keys
local t = {} for i = 1, 5 do t[i] = i end t.x = 1 t.y = 2
print(keys(t))
-- a list made by a constructor, then grown
local l = {"a", "b", "c"} l[4] = "d" l.n = 4 l[5] = "e"
print(keys(l))
-- a constructor with computed keys
local k = "dyn" local c = {[k] = 1, one = 1, [k .. "2"] = 2}
print(keys(c))
-- a walk that removes each key it is given
local w = {a = 1, b = 2, c = 3, d = 4, e = 5}
local s = "" for k, v in w do w[k] = nil s = s .. k .. " " end
print(s, next(w))
-- tinsert
local q = {} for i = 1, 6 do tinsert(q, i * 10) end
print(keys(q))
