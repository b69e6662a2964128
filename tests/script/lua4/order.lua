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
-- tables filled 1, 2, ... n in order, then keys of every other kind
function pairs_of(t) local s = "" for k, v in t do s = s .. k .. "=" .. v .. " " end return s end
function nexts(t) local s = "" local k, v = next(t, nil) while k do s = s .. k .. "=" .. v .. " " k, v = next(t, k) end return s end
local a = {} for i = 1, 8 do a[i] = i end a[3] = nil a[3] = 33 a[9] = 9 a[10] = 10
print(pairs_of(a), nexts(a))
local b = {} b[1] = 1 b[2] = 2 b["3"] = "s" b[3] = "n" b[4] = 4
print(pairs_of(b), nexts(b))
local c = {} c[1] = 1 c[2] = 2 c[4] = 4 c[3] = 3 c[5] = 5
print(pairs_of(c))
local d = {} d[1] = 1 d[1.5] = 2 d[2] = 3 d[3] = 4
print(pairs_of(d))
local e = {} e[1] = 1 e[0] = 0 e[-1] = -1 e[2] = 2 e[3] = 3
print(pairs_of(e))
local f = {} f[2] = 2 f[1] = 1 f[3] = 3
print(pairs_of(f))
local g = {} g.x = 1 g[1] = 1 g[2] = 2 g[3] = 3
print(pairs_of(g))
local h = {} h[1] = 1 h[2] = 2 tinsert(h, 3) h[4] = 4 rawset(h, 5, 5) rawset(h, 7, 7) h[6] = 6
print(pairs_of(h))
local m = {} for i = 1, 5 do m[i] = i end
print(pairs_of(m), nexts(m))
for i = 6, 40 do m[i] = i end m[12] = nil m[40] = nil
print(pairs_of(m))
m[40] = 40 m[41] = 41 m.x = "x"
print(pairs_of(m))
local r = {} for i = 1, 20 do r[i] = i end for i = 1, 20 do r[i] = nil end
r[1] = "a" r[2] = "b" r[21] = "c" r[30] = "d"
print(pairs_of(r))
local u = {} for i = 1, 3 do u[i] = i end settag(u, newtag()) u[4] = 4 u[6] = 6 u[5] = 5
print(pairs_of(u))
local o = {} for i = 1, 30 do o[i] = i end
foreach(o, function(k, v) if v > 25 then %o[k - 20] = nil end end) o[31] = 1 o[33] = 3 o[32] = 2
print(pairs_of(o))
-- two tables filled by turns, and tables filled, dropped and collected before others are made
local t1, t2 = {}, {} for i = 1, 9 do t1[i] = i t2[i] = -i end t2[11] = 11 t1.z = 0
print(pairs_of(t1), pairs_of(t2))
local gone = ""
for r = 1, 6 do
  local a = {} a[1] = 1 a[2] = 2 a = nil collectgarbage() collectgarbage()
  for j = 1, 8 do local b = {x = j} b[3] = 3 b[4] = 4 gone = gone .. pairs_of(b) end
  gone = gone .. "/ "
end
print(gone)
-- a table filled, then given a tag whose settable method sees its stores, then without it
local q = {} q[1] = 1 q[2] = 2 local tg = newtag() settag(q, tg)
settagmethod(tg, "settable", function(t, k, v) rawset(t, k, v) end)
q[3] = 3 q[5] = 5 local q2 = {} q2[1] = 1 q2[2] = 2
settagmethod(tg, "settable", nil)
q[4] = 4 q[6] = 6 q2[3] = 3 q2[5] = 5 q2[4] = 4
print(pairs_of(q), pairs_of(q2))
-- getn of tables filled in order: with their last keys taken away, one in the middle, all,
-- one put back; a key past them in a table of a user tag (stored as 5.1 stores it); a field n
local g = {} for i = 1, 10 do g[i] = i end
local s = getn(g)
g[10] = nil g[9] = nil s = s .. " " .. getn(g)
g[3] = nil s = s .. " " .. getn(g)
for i = 1, 8 do g[i] = nil end s = s .. " " .. getn(g)
g[1] = 1 s = s .. " " .. getn(g)
local h = {} for i = 1, 4 do h[i] = i end settag(h, newtag()) h[7] = 7 s = s .. " " .. getn(h)
local w = {} w[1] = 1 w[2] = 2 w.n = 1 s = s .. " " .. getn(w)
print(s)
